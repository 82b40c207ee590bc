/*
 * Loads one supplier's part of an order, renders it as a letter or an order file, guards its
 * sending, and exports and imports orders as text. LoadOrder fills the object's fields, from which
 * the letter and the order file are built. Sending rests on a claim: ClaimForSending keeps a
 * transaction open that holds the part, MarkOnItsWay commits a mark beside it, and SetSentStatus,
 * MarkNoReply or MarkNotSent ends it. Import takes a file for one run, stores the order and a
 * record of the file in one transaction, and then removes or moves the file.
 */
#include "orders/OrderDataModuleUnit.h"

#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/FieldReader.h"
#include "core/FileWriter.h"
#include "core/LineSource.h"
#include "core/Money.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TakenFiles.h"
#include "core/TextLines.h"
#include "core/ib/IBTransactionScope.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <ibase.h>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace {

const QString OrderModule = QStringLiteral("TOrder");

// The letter's table: a column's title and width; a name, maker or date is cut to its width, a code,
// price, quantity or sum is never cut (its column widens to its widest value).
struct TLetterColumn {
    const char *Title;
    int Width;
    bool Cut;
};
// GetOrderText fills its rows by position, so the order of the columns here must match the order
// of the values there.
constexpr TLetterColumn LetterColumns[] = {{"Код Т", 10, false}, {"Наименование", 30, true}, {"Код П", 10, false},
                                           {"Производитель", 20, true}, {"Срок", 10, true}, {"Цена", 10, false},
                                           {"Кол.", 4, false}, {"Сумма", 10, false}};

// The first line of the order text file: receiving point and supplier (whole; 0 when unreadable);
// further fields ignored.
const TFieldReader &OrderHeaderReader()
{
    static const TFieldReader reader([] {
        TLineFormat format;
        format.Fields = {TFieldDef(0, QStringLiteral("Получатель"), TFieldKind::Text, true),
                         TFieldDef(1, QStringLiteral("Поставщик"), TFieldKind::Integer, true)};
        return format;
    }());
    return reader;
}

// A goods line of the order text file: goods code and quantity (whole, 0 to 999 999, not empty);
// further fields ignored.
const TFieldReader &OrderLineReader()
{
    static const TFieldReader reader([] {
        TLineFormat format;
        format.Fields = {TFieldDef(0, QStringLiteral("Код"), TFieldKind::Text, true),
                         TFieldDef(1, QStringLiteral("Количество"), TFieldKind::Quantity, true).Filled()};
        return format;
    }());
    return reader;
}

// A receiving point's ID as written: whole and not negative.
constexpr TNumberRule PointRule{0, 2147483647, 0};

int ProgramVersion() { return GlobalVars ? GlobalVars->Version : 0; }

QString VersionTag() { return QStringLiteral(" tolvaro v1.") + QString::number(ProgramVersion()); }

// The last two characters of "00" + the number.
QString TwoDigits(int Value) { return (QStringLiteral("00") + QString::number(Value)).right(2); }

// These two give null without the data module instead of throwing, because TOrder's constructor
// calls them; DB() below throws in the same case.
TIBDatabase *Database() { return DBModule ? &DBModule->IBDatabase : nullptr; }
TIBTransaction *WriteTransaction() { return DBModule ? &DBModule->IBTransactionWrite : nullptr; }

// The key ORDER_FILES keeps a taken order file under: the SHA-256 (hex) of the name of its first taking.
QString TakenFileKey(const QString &Identity)
{
    // The key has 64 characters however long the name is, and the same name gives the same key,
    // which is how a later run finds the row again.
    return QString::fromLatin1(QCryptographicHash::hash(Identity.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TDBModule &DB()
{
    if (!DBModule)
        throw std::runtime_error("Нет соединения с базой данных");
    return *DBModule;
}

} // namespace

// Checks inside the caller's transaction that an order part, and one line if asked, is still as
// the caller read it, and holds the rows against other writers. A difference is thrown as
// RowChanged. Status 0 stands for a part that did not exist when it was read. Nothing is committed
// here, so the hold lasts as long as the caller's transaction.
void HoldOrderPart(TIBTransaction &Transaction, const TOrderPartRead &Read)
{
    TIBDatabase *db = Transaction.DefaultDatabase();
    auto exists = [&](const QString &SQL, const QVariantMap &Params) {
        TIBQuery q(db, &Transaction);
        q.SetSQL(SQL);
        for (auto it = Params.cbegin(); it != Params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        return !q.Eof();
    };
    const QVariantMap part{{QStringLiteral("ORDERID"), Read.OrderID}, {QStringLiteral("SUPPLIERID"), Read.SupplierID}};
    // Status 2 is a prepared part and 3 a sent one, as ClaimForSending and SetSentStatus use them:
    // a part read as sent is refused without asking the database.
    if (Read.Status > 2)
        throw EIBError::RowChanged();
    if (Read.Status == 0) {
        // A part made elsewhere meanwhile is not the one read.
        if (exists(QStringLiteral("select 1 from ORDER_HEADER where ORDERID = :ORDERID and SUPPLIERID = :SUPPLIERID"), part))
            throw EIBError::RowChanged();
    } else if (!IBHoldRow(db, &Transaction, QStringLiteral("ORDER_HEADER"), part,
                          {{QStringLiteral("STATUSID"), Read.Status}})) {
        throw EIBError::RowChanged();
    }
    // LineID 0 means that no line was read. With a GoodsID it is a line about to be added, and one
    // for the same goods made meanwhile counts as a change: if goods 40 had no line in order 12
    // when read but has one now, the caller must read again.
    if (Read.LineID != 0) {
        if (!IBHoldRow(db, &Transaction, QStringLiteral("ORDER_BODY"), {{QStringLiteral("ID"), Read.LineID}}, Read.Line))
            throw EIBError::RowChanged();
    } else if (Read.GoodsID != 0 &&
               exists(QStringLiteral("select 1 from ORDER_BODY where ORDERID = :ORDERID and GOODSID = :GOODSID"),
                      {{QStringLiteral("ORDERID"), Read.OrderID}, {QStringLiteral("GOODSID"), Read.GoodsID}})) {
        throw EIBError::RowChanged();
    }
}

TRefusalTexts OrderRefusalTexts()
{
    TRefusalTexts texts;
    texts.Changed = QStringLiteral("Заказ изменён на другом рабочем месте, изменение не записано. Показан заказ, как "
                                   "он записан сейчас.");
    texts.Held = QStringLiteral("Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, "
                                "изменение не записано. Повторите его позже.");
    texts.Gone = QStringLiteral("Заказ удалён на другом рабочем месте, изменение не записано.");
    return texts;
}

// Whatever is not a changed row gets the text for a held order, so this suits the two kinds of
// conflict and not database errors in general.
QString OrderConflictText(const EIBError &Error)
{
    return Error.IsRowChanged() ? OrderRefusalTexts().Changed : OrderRefusalTexts().Held;
}

// The three procedures share the data module's write transaction, the same one ImportOrderLines
// opens its scope on, so their work is committed or dropped together.
TOrder::TOrder(QObject *Owner)
    : QObject(Owner),
      ORDER_NEW1(Database(), WriteTransaction(), QStringLiteral("ORDER_NEW1")),
      ORDER_ADD_STRING(Database(), WriteTransaction(), QStringLiteral("ORDER_ADD_STRING")),
      ORDER_GET_DOCNOM(Database(), WriteTransaction(), QStringLiteral("ORDER_GET_DOCNOM"))
{
    Clear();
}

// A claim still open is rolled back, which frees the part for others. A mark that MarkOnItsWay
// committed stays in the database for the next claim to find.
TOrder::~TOrder()
{
    ReleaseClaim();
    Clear();
}

// Resets the loaded order but not the claim, LastError or NoReplySent, so an order can be loaded
// while its part is claimed.
void TOrder::Clear()
{
    ID = SupplierID = PointID = StatusID = DocNom = 0;
    SupplierName.clear();
    Code1.clear();
    Code2.clear();
    PointName.clear();
    Comment.clear();
    OrderNumber.clear();
    DocDate = PriceDate = SentDate = AcceptDate = QDate();
    DocTime = PriceTime = SentTime = AcceptTime = QTime();
    TotalSum = 0;
    Lines.clear();
    // "*" is no separator itself: WriteOrderFile replaces it with the one from the format
    // settings.
    DecimalSep = QLatin1Char('*');
    FileExt = QStringLiteral("txt");
}

void TOrder::DoLog(const QString &Msg, bool Header, bool Error)
{
    if (OnLog)
        OnLog(Msg, Header, Error);
}

void TOrder::LogError(const QString &Function, const QString &Message, bool ShowDialog)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(OrderModule, Function, Message, ShowDialog);
}

// The error log gets the database's own text, while the run's log prefers the refusal text when
// the exception carries one.
void TOrder::LogRunFailure(const QString &Function, const std::exception &e)
{
    LogError(Function, DBErrorText(e), false);
    const auto *ib = dynamic_cast<const EIBError *>(&e);
    const QString refusal = ib ? ib->RefusalText() : QString();
    DoLog(refusal.isEmpty() ? DBErrorText(e) : refusal, true, true);
}

// ---------------------------------------------------------------- loading

bool TOrder::LoadOrder(int OrderID, int SupplierID)
{
    Clear();
    LastError.clear();
    // Nothing of a part read halfway stays: a caller never sends part of an order.
    auto fail = [this](const QString &Reason) {
        Clear();
        LastError = Reason;
        return false;
    };
    try {
        // The condition on order_header makes that row necessary despite its outer join. The
        // receiving point, the supplier and the codes may be missing without losing the order.
        auto header = DB().ReadQuery(
            QStringLiteral(
                "select order_summary.id, order_summary.docnom, order_summary.docdate, order_summary.doctime, "
                "order_summary.pointid, points.name as pointsname, order_summary.comment as sumcomment, "
                "order_header.supplierid, supplier.name as suppliername, order_header.statusid, "
                "order_header.comment, order_header.pricedate, order_header.pricetime, "
                "order_header.sentdate, order_header.senttime, order_header.acceptdate, "
                "order_header.accepttime, pointscode.code1, pointscode.code2 "
                "from order_summary "
                "left outer join points on (order_summary.pointid = points.id) "
                "left outer join order_header on (order_summary.id = order_header.orderid) "
                "left outer join supplier on (order_header.supplierid = supplier.id) "
                "left outer join pointscode on ((order_summary.pointid = pointscode.pointid) "
                "and (pointscode.supplierid = order_header.supplierid)) "
                "where (order_header.orderid = :ORDERID) and (order_header.supplierid = :SUPPLIERID)"),
            {{QStringLiteral("ORDERID"), OrderID}, {QStringLiteral("SUPPLIERID"), SupplierID}});
        if (!header)
            return fail(QStringLiteral("заказ не прочитан из базы данных"));
        if (header->Eof())
            return fail(QStringLiteral("заказ не найден"));
        auto field = [&](const char *name) -> TIBField & { return header->FieldByName(QLatin1String(name)); };
        ID = field("ID").AsInteger();
        this->SupplierID = field("SUPPLIERID").AsInteger();
        SupplierName = Trim(field("SUPPLIERNAME").AsString());
        PointID = field("POINTID").AsInteger();
        Code1 = field("CODE1").AsString();
        Code2 = field("CODE2").AsString();
        PointName = Trim(field("POINTSNAME").AsString());
        StatusID = field("STATUSID").AsInteger();
        Comment = Trim(field("COMMENT").AsString());
        const QString summaryComment = Trim(field("SUMCOMMENT").AsString());
        DocNom = field("DOCNOM").AsInteger();
        DocDate = field("DOCDATE").AsDate();
        PriceDate = field("PRICEDATE").AsDate();
        SentDate = field("SENTDATE").AsDate();
        AcceptDate = field("ACCEPTDATE").AsDate();
        DocTime = field("DOCTIME").AsTime();
        PriceTime = field("PRICETIME").AsTime();
        SentTime = field("SENTTIME").AsTime();
        AcceptTime = field("ACCEPTTIME").AsTime();
        // The field lambda reads through header and must not be called after this.
        header.reset();

        // The document number is followed by the last two digits of the supplier and of the
        // program ID: 57, supplier 7 and program 112 give "57" + "07" + "12" = "570712". Files are
        // named by this number.
        OrderNumber = QString::number(DocNom) + TwoDigits(this->SupplierID) +
                      TwoDigits(GlobalVars ? GlobalVars->ProgramID : 0);

        // The part's own comment comes first and the whole order's follows in brackets, as in "A
        // (B)"; if one is empty the other stands alone. The version tag is added in every case, so
        // Comment is not empty after a load.
        if (!summaryComment.isEmpty())
            Comment = Comment.isEmpty() ? summaryComment
                                        : Comment + QStringLiteral(" (") + summaryComment + QLatin1Char(')');
        Comment += VersionTag();

        // The outer join keeps a line whose goods item is no longer in the price list: its price
        // and quantity come from order_body and still count in the total.
        auto body = DB().ReadQuery(
            QStringLiteral("select pricelist.goodscode, pricelist.goodsname, pricelist.manufname, "
                           "pricelist.manufcode, pricelist.wlife, order_body.price, order_body.quantity "
                           "from order_body left outer join pricelist on (order_body.goodsid = pricelist.id) "
                           "where (order_body.orderid = :ORDERID) and (order_body.supplierid = :SUPPLIERID)"),
            {{QStringLiteral("ORDERID"), ID}, {QStringLiteral("SUPPLIERID"), this->SupplierID}});
        if (!body)
            return fail(QStringLiteral("строки заказа не прочитаны из базы данных"));
        // The total adds the same line sums that the letter prints, so the two agree.
        TMoneySum total;
        for (; !body->Eof(); body->Next()) {
            auto line = std::make_unique<TOrderStr>();
            line->GoodsCode = Trim(body->FieldByName(QStringLiteral("GOODSCODE")).AsString());
            line->GoodsName = Trim(body->FieldByName(QStringLiteral("GOODSNAME")).AsString());
            line->ManufName = Trim(body->FieldByName(QStringLiteral("MANUFNAME")).AsString());
            line->ManufCode = body->FieldByName(QStringLiteral("MANUFCODE")).AsInteger();
            line->WLife = body->FieldByName(QStringLiteral("WLIFE")).AsDate();
            line->Price = body->FieldByName(QStringLiteral("PRICE")).AsFloat();
            line->Quantity = body->FieldByName(QStringLiteral("QUANTITY")).AsInteger();
            line->Sum = LineAmount(line->Quantity, line->Price);
            total.Add(line->Sum);
            Lines.push_back(std::move(line));
        }
        TotalSum = total.Value();
        return true;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("LoadOrder"), DBErrorText(e), false);
        return fail(QStringLiteral("заказ не прочитан (") + DBErrorText(e) + QLatin1Char(')'));
    }
}

// ---------------------------------------------------------------- letter

QString TOrder::GetOrderText()
{
    // All values are turned into text before anything is laid out, because the widths depend on
    // the longest of them. A failure is logged and gives an empty string, which the caller has to
    // test for.
    try {
        const TFormatSettings &fs = FormatSettings();
        constexpr int columns = int(std::size(LetterColumns));
        std::vector<QStringList> rows;
        rows.reserve(Lines.size());
        for (const auto &line : Lines)
            rows.push_back({line->GoodsCode, line->GoodsName, QString::number(line->ManufCode), line->ManufName,
                            fs.DateToStr(line->WLife), // no date: blank
                            fs.MoneyToStr(line->Price), QString::number(line->Quantity), fs.MoneyToStr(line->Sum)});
        // Widths start from the table and grow only in columns that are not cut: a goods code of
        // 13 characters widens its column from 10 to 13 in the heading and in every row, while a
        // name of 45 characters leaves its column at 30.
        int widths[columns];
        for (int c = 0; c < columns; ++c) {
            widths[c] = LetterColumns[c].Width;
            if (!LetterColumns[c].Cut)
                for (const QStringList &row : rows)
                    widths[c] = std::max(widths[c], int(row[c].size()));
        }
        auto cells = [&](const QStringList &values) {
            QStringList out;
            // leftJustified without its truncate argument pads but never shortens, which keeps
            // codes and sums whole.
            for (int c = 0; c < columns; ++c)
                out << (LetterColumns[c].Cut ? PadRight(values[c], widths[c]) : values[c].leftJustified(widths[c]));
            // The separator is three characters wide, which the length of the dashes counts on:
            // eight columns at their starting widths make 104 + 3 * 7 = 125.
            return out.join(QStringLiteral(" | "));
        };
        QStringList titles;
        for (const TLetterColumn &c : LetterColumns)
            titles << QString::fromUtf8(c.Title);
        // The heading and the rules are as wide as the lines.
        const QString dashes(std::accumulate(widths, widths + columns, 0) + 3 * (columns - 1), QLatin1Char('-'));
        QStringList text;
        text << QStringLiteral("Заявка на поставку товар") << QStringLiteral("для:  ") + SupplierName
             << QStringLiteral("от:   ") + PointName << Comment << VersionTag() << dashes << cells(titles) << dashes;
        for (const QStringList &row : rows)
            text << cells(row);
        text << dashes << QStringLiteral("Итого на сумму: ") + fs.MoneyToStr(TotalSum) + QStringLiteral(" руб.");
        return text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    } catch (const std::exception &e) {
        DoLog(QStringLiteral("Письмо заказа не составлено: GetMailBody (") + DBErrorText(e) + QLatin1Char(')'), false,
              true);
        return QString();
    }
}

QString TOrder::GetOrderSubject() const
{
    return QStringLiteral("Заказ от ") + PointName + QStringLiteral(" (") + SupplierName + QStringLiteral(") ") +
           FormatSettings().MoneyToStr(TotalSum);
}

// ---------------------------------------------------------------- claim for sending

QString OrderPartName(int OrderID, int DocNom)
{
    // A document number of 0 means that none is known, and the ID takes its place: "Заказ №57",
    // but "Заказ (ID 812)".
    return QStringLiteral("Заказ ") + (DocNom != 0 ? QStringLiteral("№") + QString::number(DocNom)
                                                   : QStringLiteral("(ID ") + QString::number(OrderID) + QLatin1Char(')'));
}

// Gives the reason why a part was passed over. Claimed and Failed give an empty string: the first
// is no skip, and the second has its reason in LastError.
QString SkippedPartText(TSendClaim Claim, int OrderID, int DocNom)
{
    switch (Claim) {
    case TSendClaim::Held:
        return OrderPartName(OrderID, DocNom) +
               QStringLiteral(" пропущен: его сейчас изменяют или отправляют в другом окне или на другом рабочем месте");
    case TSendClaim::BeingSent:
        return OrderPartName(OrderID, DocNom) + QStringLiteral(" пропущен: его сейчас отправляет другое рабочее место "
                                                               "(ожидается ответ почтового сервера)");
    case TSendClaim::NotPrepared:
        return OrderPartName(OrderID, DocNom) + QStringLiteral(" пропущен: он уже не подготовлен к отправке "
                                                               "(отправлен или изменён на другом рабочем месте)");
    case TSendClaim::Claimed:
    case TSendClaim::Failed: break;
    }
    return QString();
}

namespace {

// The marks of earlier sends of a part: its sending moment (a send without the server's reply) and the
// moment of a letter on its way (a send under way, or one cut).
struct TSendingMarks {
    int HeaderID = 0;
    QDateTime NoReply;
    QDateTime OnItsWay;
};

// Reads both marks of a part in one row. A moment that is not set stays an invalid QDateTime, and
// HeaderID stays 0 when the part does not exist.
TSendingMarks ReadSendingMarks(TIBDatabase *Db, TIBTransaction *Transaction, int OrderID, int SupplierID)
{
    TIBQuery mark(Db, Transaction);
    mark.SetSQL(QStringLiteral("select H.ID, H.SENTDATE, H.SENTTIME, S.SENTDATE, S.SENTTIME from ORDER_HEADER H "
                               "left join ORDER_SENDING S on S.HEADERID = H.ID "
                               "where H.ORDERID = :ORDERID and H.SUPPLIERID = :SUPPLIERID"));
    mark.ParamByName(QStringLiteral("ORDERID")).SetValue(OrderID);
    mark.ParamByName(QStringLiteral("SUPPLIERID")).SetValue(SupplierID);
    mark.Open();
    TSendingMarks marks;
    if (!mark.Eof()) {
        marks.HeaderID = mark.Fields(0).AsInteger();
        // Fields are read by position because both tables call their columns SENTDATE and
        // SENTTIME: 1 and 2 are the part's own, 3 and 4 those of the letter on its way.
        if (!mark.Fields(1).IsNull())
            marks.NoReply = QDateTime(mark.Fields(1).AsDate(), mark.Fields(2).AsTime());
        if (!mark.Fields(3).IsNull())
            marks.OnItsWay = QDateTime(mark.Fields(3).AsDate(), mark.Fields(4).AsTime());
    }
    mark.Close();
    return marks;
}

} // namespace

// Takes a part for sending by holding its ORDER_HEADER row in a transaction that stays open in
// FClaim until an outcome or ReleaseClaim ends it. Claimed is the one result that leaves a claim
// behind; Failed leaves its reason in LastError. NoReplySent tells of an earlier letter that may
// have arrived, so that the caller can ask before sending again.
TSendClaim TOrder::ClaimForSending(int OrderID, int SupplierID)
{
    // An object has one claim at a time. An older one on the same part would also be in the way,
    // since the new transaction would meet its hold as a lock conflict.
    ReleaseClaim();
    LastError.clear();
    NoReplySent = QDateTime();
    if (!DBModule || !DBModule->IsConnected()) {
        LastError = QStringLiteral("нет соединения с базой данных");
        return TSendClaim::Failed;
    }
    TIBDatabase *db = &DBModule->IBDatabase;
    // With nowait a row held by another transaction fails at once as a lock conflict instead of
    // blocking the window. With rec_version the last committed values can still be read while
    // someone else is changing the row, which the reading of marks below needs.
    auto claim = std::make_unique<TIBTransaction>(
        db, QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    const QVariantMap part{{QStringLiteral("ORDERID"), OrderID}, {QStringLiteral("SUPPLIERID"), SupplierID}};
    int headerID = 0;
    try {
        // A second round only after a send cut on its way was taken into the part's own mark.
        for (int round = 0;; ++round) {
            claim->StartTransaction();
            // The number is read before the hold, so that a part refused as held or not prepared
            // can still be named by it.
            TIBQuery number(db, claim.get());
            number.SetSQL(QStringLiteral("select DOCNOM from ORDER_SUMMARY where ID = :ID"));
            number.ParamByName(QStringLiteral("ID")).SetValue(OrderID);
            number.Open();
            DocNom = number.Eof() ? 0 : number.Fields(0).AsInteger();
            number.Close();
            if (!IBHoldRow(db, claim.get(), QStringLiteral("ORDER_HEADER"), part, {{QStringLiteral("STATUSID"), 2}}))
                return TSendClaim::NotPrepared;
            // A prepared part with a sending moment went once without the server's reply; one still on its
            // way was cut (its workstation killed meanwhile).
            const TSendingMarks marks = ReadSendingMarks(db, claim.get(), OrderID, SupplierID);
            headerID = marks.HeaderID;
            NoReplySent = marks.NoReply;
            // The row is held at this point, so the mark belongs to no running send: that one
            // would hold the row through its own claim, and the hold above would have failed.
            const bool cut = marks.OnItsWay.isValid();
            if (!cut || round > 0)
                break;
            // The cut send must be recorded even if this claim is rolled back later, hence the
            // commit. It also gives up the hold, and another workstation may step in, so round 1
            // holds the row and checks the status again. That round ends the loop whatever mark it
            // finds.
            TIBQuery keep(db, claim.get());
            // The condition on SENTDATE keeps an earlier moment without a reply: a part with 10:00
            // in its header and a send cut at 11:00 keeps 10:00, and the newer mark is deleted all
            // the same.
            keep.SetSQL(QStringLiteral(
                "update ORDER_HEADER H set H.SENTDATE = (select S.SENTDATE from ORDER_SENDING S where S.HEADERID = H.ID), "
                "H.SENTTIME = (select S.SENTTIME from ORDER_SENDING S where S.HEADERID = H.ID) "
                "where H.ID = :ID and H.SENTDATE is null"));
            keep.ParamByName(QStringLiteral("ID")).SetValue(headerID);
            keep.ExecSQL();
            keep.SetSQL(QStringLiteral("delete from ORDER_SENDING where HEADERID = :ID"));
            keep.ParamByName(QStringLiteral("ID")).SetValue(headerID);
            keep.ExecSQL();
            claim->Commit();
        }
    } catch (const std::exception &e) {
        // The transaction has to be ended first, because the branch below starts the same object
        // again to read the marks.
        TIBTransactionScope::RollbackQuietly(*claim);
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        if (ib && ib->IsLockConflict()) {
            // What the holder's sends committed: a letter on its way now, or an earlier send without a reply.
            try {
                claim->StartTransaction();
                const TSendingMarks marks = ReadSendingMarks(db, claim.get(), OrderID, SupplierID);
                claim->Rollback();
                // A letter on its way comes before an older send without a reply, both as the
                // moment reported and as the result: BeingSent instead of Held.
                NoReplySent = marks.OnItsWay.isValid() ? marks.OnItsWay : marks.NoReply;
                return marks.OnItsWay.isValid() ? TSendClaim::BeingSent : TSendClaim::Held;
            } catch (const std::exception &) {
                TIBTransactionScope::RollbackQuietly(*claim);
            }
            // The marks could not be read, but the lock conflict alone already shows that the part
            // is held.
            return TSendClaim::Held;
        }
        LastError = DBErrorText(e);
        LogError(QStringLiteral("ClaimForSending"), LastError, false);
        return TSendClaim::Failed;
    }
    // The transaction passes to the member once all checks are done, so a failure above never
    // leaves a claim. FOnItsWay says whether this claim has committed a mark, which MarkNotSent
    // depends on.
    FClaim = std::move(claim);
    FClaimHeaderID = headerID;
    FOnItsWay = false;
    return TSendClaim::Claimed;
}

// Tries to hold the row and lets it go again; a lock conflict is the answer yes. False is weaker
// than it looks: it is also returned without a connection and after any other error. The probe is
// a transaction of its own, so a claim of this very object counts as held too.
bool TOrder::HeldElsewhere(int HeaderID)
{
    if (!DBModule || !DBModule->IsConnected())
        return false;
    TIBDatabase *db = &DBModule->IBDatabase;
    TIBTransaction probe(db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    try {
        probe.StartTransaction();
        IBHoldRow(db, &probe, QStringLiteral("ORDER_HEADER"), {{QStringLiteral("ID"), HeaderID}});
        probe.Rollback(); // held for a moment only
        return false;
    } catch (const std::exception &e) {
        TIBTransactionScope::RollbackQuietly(probe);
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        return ib && ib->IsLockConflict();
    }
}

// Does nothing without a claim. The rollback frees the part but does not undo a mark from
// MarkOnItsWay, which was committed separately.
void TOrder::ReleaseClaim()
{
    if (FClaim)
        TIBTransactionScope::RollbackQuietly(*FClaim);
    FClaim.reset();
}

// Runs the statements of an outcome inside the claim's own transaction and commits it, so the new
// status, the removal of the mark and the release of the part take effect together. The callers
// make sure of a claim first. It is gone afterwards in either case: after an error it is rolled
// back, and the part keeps the state it had.
bool TOrder::EndClaim(const QString &Function, const QStringList &Statements, const QVariantMap &Params)
{
    try {
        TIBQuery q(&DBModule->IBDatabase, FClaim.get());
        for (const QString &statement : Statements) {
            q.SetSQL(statement);
            q.ParamByName(QStringLiteral("HEADERID")).SetValue(FClaimHeaderID);
            // Each statement must name :HEADERID, while the others are set only where they occur:
            // WENTDATE belongs to the update and not to the delete that follows it. The search is
            // for a substring, so no parameter's name may be the beginning of another's.
            for (auto it = Params.cbegin(); it != Params.cend(); ++it)
                if (statement.contains(QLatin1Char(':') + it.key()))
                    q.ParamByName(it.key()).SetValue(it.value());
            q.ExecSQL();
        }
        FClaim->Commit();
        FClaim.reset();
        return true;
    } catch (const std::exception &e) {
        LogError(Function, DBErrorText(e), false);
        ReleaseClaim();
        return false;
    }
}

namespace {
// The mark of the letter on its way goes once the outcome is known.
const QString OffItsWay = QStringLiteral("delete from ORDER_SENDING where HEADERID = :HEADERID");
}

// Makes the claim itself when there is none, for the loaded ID and SupplierID, and so works only
// on a part still at status 2. Without StampMoment the sending date and time in the header stay as
// they are.
bool TOrder::SetSentStatus(bool StampMoment)
{
    if (!Claimed() && ClaimForSending(ID, SupplierID) != TSendClaim::Claimed)
        return false;
    return EndClaim(QStringLiteral("SetSentStatus"),
                    {StampMoment ? QStringLiteral("update ORDER_HEADER set STATUSID = 3, SENTDATE = current_date, "
                                                  "SENTTIME = current_time where ID = :HEADERID")
                                 : QStringLiteral("update ORDER_HEADER set STATUSID = 3 where ID = :HEADERID"),
                     OffItsWay});
}

// Belongs between the claim and the handing over of the letter. If the workstation dies after
// that, the claim vanishes with its connection but the mark remains, and the next ClaimForSending
// reports its moment in NoReplySent. On failure the claim is kept and the reason is in LastError.
bool TOrder::MarkOnItsWay()
{
    LastError.clear();
    if (!Claimed()) {
        LastError = QStringLiteral("часть заказа не занята для отправки");
        return false;
    }
    // A transaction of its own, committed at once: the mark outlives this workstation, while the claim
    // keeps the part from every other one.
    TIBDatabase *db = &DBModule->IBDatabase;
    TIBTransaction mark(db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    try {
        TIBTransactionScope scope(mark);
        TIBQuery q(db, &mark);
        // The mark has a table of its own because the header row is held by the claim: an update
        // of it from this second transaction would end in a lock conflict. Matching by HEADERID
        // keeps one row for a part, and a repeated mark renews its moment.
        q.SetSQL(QStringLiteral("update or insert into ORDER_SENDING (HEADERID, SENTDATE, SENTTIME) "
                                "values (:HEADERID, current_date, current_time) matching (HEADERID)"));
        q.ParamByName(QStringLiteral("HEADERID")).SetValue(FClaimHeaderID);
        q.ExecSQL();
        scope.Commit();
    } catch (const std::exception &e) {
        LastError = DBErrorText(e);
        LogError(QStringLiteral("MarkOnItsWay"), LastError, false);
        return false;
    }
    FOnItsWay = true;
    return true;
}

// The status is left at 2, so the part stays prepared and can be claimed again. A sending moment
// at status 2 is what ClaimForSending reads as a send without a reply; SetSentStatus moves the
// part on to 3.
bool TOrder::MarkNoReply(const QDateTime &Went)
{
    if (!Claimed())
        return false;
    // The moment the letter went, which the question about sending it again names; now when unknown.
    if (Went.isValid())
        return EndClaim(QStringLiteral("MarkNoReply"),
                        {QStringLiteral("update ORDER_HEADER set SENTDATE = :WENTDATE, SENTTIME = :WENTTIME "
                                        "where ID = :HEADERID"),
                         OffItsWay},
                        {{QStringLiteral("WENTDATE"), Went.date()}, {QStringLiteral("WENTTIME"), Went.time()}});
    return EndClaim(QStringLiteral("MarkNoReply"),
                    {QStringLiteral("update ORDER_HEADER set SENTDATE = current_date, SENTTIME = current_time "
                                    "where ID = :HEADERID"),
                     OffItsWay});
}

bool TOrder::MarkNotSent()
{
    if (!Claimed())
        return false;
    // Without a mark from this claim there is nothing to delete and a rollback is enough. With
    // one, the delete has to be committed, or the next claim would take the letter for a send that
    // was cut.
    if (!FOnItsWay) {
        ReleaseClaim();
        return true;
    }
    return EndClaim(QStringLiteral("MarkNotSent"), {OffItsWay});
}

// ---------------------------------------------------------------- mail order file

QString TOrder::OrderFileName() const
{
    // The extension comes from the supplier's settings: a plain name, never a path.
    QString ext = Trim(FileExt);
    // Keeps what follows the last slash of either kind, then drops leading dots: "..\out\.dbf"
    // becomes ".dbf" and then "dbf", so order 570712 gets "570712.dbf". lastIndexOf gives -1 when
    // there is no slash, and the text stays whole. If nothing is left, the name has no extension.
    const int cut = qMax(ext.lastIndexOf(QLatin1Char('/')), ext.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        ext = ext.mid(cut + 1);
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext.isEmpty() ? OrderNumber : OrderNumber + QLatin1Char('.') + ext;
}

// Builds a header line and one line for each goods item. Layout 1 adds the maker's code and the
// WLife date to the goods lines, 2 adds Code2 as a last header field, and 3 joins it to Code1 and
// ends the header with an empty field. With codes "12" and "5", layout 3 writes "12.5", while
// layout 2 writes "12" and ends in ";5". Any other value gives the plain form.
QStringList TOrder::OrderFileLines(int Layout, QChar DecimalMark) const
{
    // A copy, so that the supplier's decimal mark does not change the settings the rest of the
    // program uses.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = DecimalMark;
    const QString sep = QStringLiteral(";");
    QString code = Trim(Code1);
    if (Layout == 3)
        code += QLatin1Char('.') + Trim(Code2);
    QString header = Comment + QStringLiteral(", ") + PointName + sep + code + sep +
                     QString::number(Lines.size()) + sep + OrderNumber + sep + fs.DateToStrZero(DocDate) +
                     QLatin1Char(' ') + fs.TimeToStrZero(DocTime) + sep + fs.DateToStrZero(PriceDate) +
                     QLatin1Char(' ') + fs.TimeToStrZero(PriceTime);
    if (Layout == 2)
        header += sep + Trim(Code2);
    else if (Layout == 3)
        header += sep;
    QStringList out{header};
    for (const auto &line : Lines) {
        QString text = line->GoodsCode + sep + QString::number(line->Quantity) + sep + fs.MoneyToStrGeneral(line->Price);
        if (Layout == 1)
            text += sep + QString::number(line->ManufCode) + sep + fs.DateToStrZero(line->WLife);
        out << text;
    }
    return out;
}

// Returns the full name of the file written, or an empty string with the reason in LastError.
QString TOrder::WriteOrderFile(int Layout)
{
    LastError.clear();
    try {
        const QChar mark = DecimalSep == QLatin1Char('*') ? FormatSettings().DecimalSeparator : DecimalSep;
        // TempPath is joined as it stands and must end in a separator. Without GlobalVars the bare
        // name is resolved against the current directory.
        const QString name = QFileInfo((GlobalVars ? GlobalVars->TempPath : QString()) + OrderFileName())
                                 .absoluteFilePath();
        SaveTextLines(name, OrderFileLines(Layout, mark));
        return name;
    } catch (const std::exception &e) {
        LastError = DBErrorText(e);
        DoLog(QStringLiteral("Файл заказа не создан (") + LastError + QLatin1Char(')'), false, true);
        return QString();
    }
}

// ---------------------------------------------------------------- text export

bool TOrder::ExportOrderTXT(const QString &FileName, int OrderID, int SupplierID, QString *Error, bool *NameTaken)
{
    // False has three meanings, which the caller tells apart by the outputs: an order without
    // lines leaves both clear, a failure fills Error, and an existing file sets NameTaken. Passing
    // NameTaken is also what asks for an existing file to be kept.
    if (Error)
        Error->clear();
    if (NameTaken)
        *NameTaken = false;
    try {
        QString sql = QStringLiteral(" select pricelist.goodsname, pricelist.manufname, order_body.quantity, "
                                     "order_body.price  from order_body left outer join pricelist on "
                                     "(order_body.goodsid = pricelist.id)  where (order_body.orderid = :ORDERID)");
        QVariantMap params{{QStringLiteral("ORDERID"), OrderID}};
        // SupplierID 0 exports the lines of all suppliers of the order.
        if (SupplierID != 0) {
            sql += QStringLiteral(" and (order_body.supplierid = :SUPPLIERID)");
            params.insert(QStringLiteral("SUPPLIERID"), SupplierID);
        }
        auto query = DB().ReadQuery(sql, params);
        if (!query)
            throw std::runtime_error("строки заказа не прочитаны из базы данных");
        if (query->Eof())
            return false;
        const TFormatSettings &fs = FormatSettings();
        const QString semicolon = QStringLiteral(";");
        QStringList lines;
        // A separator or a line break inside a name would split its record: each becomes a blank.
        const auto text = [&query, &semicolon](const char *Field) {
            return OneLine(CharsToSpaces(query->FieldByName(QLatin1String(Field)).AsString(), semicolon));
        };
        for (; !query->Eof(); query->Next()) {
            lines << text("GOODSNAME") + semicolon + text("MANUFNAME") + semicolon +
                         QString::number(query->FieldByName(QStringLiteral("QUANTITY")).AsInteger()) + semicolon +
                         fs.MoneyToStrGeneral(query->FieldByName(QStringLiteral("PRICE")).AsFloat()) + semicolon;
        }
        if (!NameTaken) {
            SaveTextLines(FileName, lines);
            return true;
        }
        // The first test spares the writing when the name is plainly in use. CommitNew decides,
        // since another program may create the file between the two.
        if (!FileNameTaken(FileName)) {
            TFileWriter out(FileName);
            out.Write(TextLinesBytes(lines));
            if (out.CommitNew(FileName))
                return true;
        }
        *NameTaken = true; // also when taken meanwhile
        return false;
    } catch (const std::exception &e) {
        if (Error)
            *Error = DBErrorText(e);
        return false;
    }
}

// ---------------------------------------------------------------- text import

int TOrder::SP_ORDER_NEW1(int PointID, int SupplierID)
{
    // 0 stands for a failure, already logged, here and in SP_ORDER_ADD_STRING. ImportOrderLines
    // tests for it and gives up the whole order.
    try {
        return IBConvert::ToInteger(CallStoredProc(
            ORDER_NEW1, {{QStringLiteral("IN_POINTID"), PointID}, {QStringLiteral("IN_SUPPLIERID"), SupplierID}},
            QStringLiteral("OUT_ID")));
    } catch (const std::exception &e) {
        LogRunFailure(QStringLiteral("SP_ORDER_NEW1"), e);
        return 0;
    }
}

int TOrder::SP_ORDER_ADD_STRING(int OrderID, int SupplierID, int GoodsID, int Quantity, double Price)
{
    try {
        return IBConvert::ToInteger(CallStoredProc(ORDER_ADD_STRING,
                                                   {{QStringLiteral("IN_ORDERID"), OrderID},
                                                    {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                                    {QStringLiteral("IN_GOODSID"), GoodsID},
                                                    {QStringLiteral("IN_QUANTITY"), Quantity},
                                                    {QStringLiteral("IN_PRICE"), Price}},
                                                   QStringLiteral("OUT_ID")));
    } catch (const std::exception &e) {
        LogRunFailure(QStringLiteral("SP_ORDER_ADD_STRING"), e);
        return 0;
    }
}

bool TOrder::SP_ORDER_GET_DOCNOM(int OrderID)
{
    try {
        CallStoredProc(ORDER_GET_DOCNOM, {{QStringLiteral("IN_ORDERID"), OrderID}});
        return true;
    } catch (const std::exception &e) {
        LogRunFailure(QStringLiteral("SP_ORDER_GET_DOCNOM"), e);
        return false;
    }
}

bool TOrder::ImportOrderTXT(const QString &FileName)
{
    // For a single file chosen by name: with Listed false a file that is gone or held is reported
    // to the user, and another run's file counts as not imported.
    return ImportOrderFile(FileName, false) == TFileImport::Stored;
}

// Takes one file through the whole import: wait for its writer, take it, see whether an earlier
// run stored it, store it, and finish or give back the file. Stored means the order is in the
// database, even if the file could not be removed. OtherRun means this run never had the file.
// NotStored leaves it for a later run.
TOrder::TFileImport TOrder::ImportOrderFile(const QString &FileName, bool Listed)
{
    // A file its writer may not be done with is left for a later run, before any run takes it.
    if (FileStillWritten(FileName)) {
        DoLog(StillWrittenText(FileName), true, false);
        return TFileImport::NotStored;
    }
    // One run reads a file: it is taken for this run (renamed to a name that marks it) before it is read.
    TTakenFile taken;
    QString why;
    switch (TakeFile(FileName, taken, &why)) {
    case TTakeResult::Taken:
        // Asked again of the file as taken, since its writer may have come back between the first
        // test and the renaming.
        if (!FileStillWritten(taken.Mark))
            break;
        DoLog(StillWrittenText(FileName), true, false);
        // A file left by an earlier run keeps the name it was taken under, because nobody has
        // looked yet whether its order is stored.
        if (QString error; GiveBackFile(taken, error, taken.Again).isEmpty())
            DoLog(error, true, true);
        return TFileImport::NotStored;
    case TTakeResult::Gone:
        // In a folder run another run may well get to a listed file first, so this is passed over
        // in silence.
        if (!Listed)
            DoLog(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), true, true);
        return TFileImport::OtherRun;
    case TTakeResult::Held:
        if (!Listed)
            DoLog(QStringLiteral("Файл загружает другое рабочее место или другой запуск программы (") + FileName +
                      QLatin1Char(')'),
                  true, true);
        return TFileImport::OtherRun;
    case TTakeResult::Failed:
        DoLog(why, true, true);
        return TFileImport::NotStored;
    }
    const QString name = taken.Original; // the file as the user knows it
    bool conflict = false;
    // For a file left by an ended run this turns true only after ORDER_FILES was read and has no
    // row for it. If that read fails, it stays false and the file keeps its taken name below.
    bool unstored = !taken.Again; // known to be no run's stored order
    try {
        if (taken.Again) {
            // Left by a run that ended: its order may be stored already.
            auto q = DB().ReadQuery(QStringLiteral("select LINESLEFT from ORDER_FILES where TAKEN = :T"),
                                    {{QStringLiteral("T"), TakenFileKey(taken.Identity)}});
            if (!q)
                throw std::runtime_error("Ошибка чтения базы данных");
            if (!q->Eof()) {
                // The stored count of refused lines sends the file where the ended run would have
                // put it: 0 removes it, 3 moves it to rejected/.
                FinishTakenFile(taken, q->Fields(0).AsInteger(),
                                QStringLiteral("Заказ из файла ") + name + QStringLiteral(" уже записан, файл "), true);
                return TFileImport::Stored;
            }
            unstored = true;
        }
        TLineSource source(taken.Path);
        // An order needs the header line and at least one goods line.
        if (source.Count() < 2)
            DoLog(QStringLiteral("В Файл меньше двух строк (") + name + QLatin1Char(')'), true, true);
        else if (ImportOrderLines(name, taken, source, &conflict))
            return TFileImport::Stored;
    } catch (const std::exception &e) {
        LogRunFailure(QStringLiteral("ImportOrderFile"), e);
    }
    // Not stored: the file is back under its name for a later try; one whose order another run is
    // storing, or may have stored, keeps the name of its first taking, by which it is known.
    QString error;
    if (GiveBackFile(taken, error, conflict || !unstored).isEmpty())
        DoLog(error, true, true);
    return TFileImport::NotStored;
}

// Called when the order is already committed, so trouble here is logged and never turns the import
// into a failure. With no line refused and the file unchanged it is removed; with 3 refused, or a
// change since it was read, it goes to rejected/.
void TOrder::FinishTakenFile(const TTakenFile &Taken, int Refused, const QString &Done, bool StoredBefore)
{
    // A file that changed after it was read holds more than what was stored: never removed.
    const bool changed = !(FileMarkOf(Taken.Path) == Taken.Mark);
    if (changed)
        DoLog(StillWrittenText(Taken.Original), true, true);
    if (Refused == 0 && !changed) {
        if (!QFile::remove(Taken.Path))
            DoLog(QStringLiteral("Файл не удалён (") + Taken.Path + QLatin1Char(')'), true, true);
        else if (StoredBefore)
            DoLog(Done + QStringLiteral("удалён"), false, false);
        return;
    }
    // Lines not taken stay readable, and the lines taken are not taken again: the file moves to
    // rejected/ beside it.
    const QFileInfo original(Taken.Original);
    const QString folder = original.absolutePath() + QStringLiteral("/rejected/");
    // Holds the folder's message from the start, because MoveToUniqueName, which fills in its own,
    // is not called when the folder cannot be made.
    QString error = QStringLiteral("Не удалось создать каталог ") + folder;
    const QString target =
        QDir().mkpath(folder) ? MoveToUniqueName(Taken.Path, folder, original.fileName(), error) : QString();
    // A file left where it is does no harm later: its row in ORDER_FILES keeps the order from
    // being stored a second time.
    if (target.isEmpty())
        DoLog(Done + QStringLiteral("оставлен в каталоге: ") + error, true, true);
    else
        DoLog(Done + QStringLiteral("перемещён в ") + target, !StoredBefore, !StoredBefore);
}

// Turns the first header field into a receiving point: 17 must exist in POINTS, and 0 takes the
// default point. 0 as a result means that there is no point and the reason is logged. A failed
// read throws instead, which ends the import of this file.
int TOrder::ImportPoint(const QString &Field, const QString &FileName)
{
    const QString notLoaded = QStringLiteral(": заказ не загружен (") + FileName + QLatin1Char(')');
    double value = 0;
    QString error;
    if (!ReadNumber(Field, PointRule, value, &error)) {
        DoLog(QStringLiteral("Получатель ") + error + notLoaded, true, true);
        return 0;
    }
    // None or 0: the point a new order gets.
    if (value == 0) {
        const int point = DB().SP_POINT_GET_DEFAULT(false);
        if (point <= 0)
            DoLog(QStringLiteral("Получатель не указан, а получатель по умолчанию не задан") + notLoaded, true, true);
        return qMax(point, 0);
    }
    // PointRule has already limited the value to whole numbers up to 2147483647, so the conversion
    // loses nothing.
    const int point = int(value);
    auto q = DB().ReadQuery(QStringLiteral("select ID from POINTS where ID = :ID"), {{QStringLiteral("ID"), point}});
    if (!q)
        throw std::runtime_error("Ошибка чтения справочника получателей");
    if (q->Eof()) {
        DoLog(QStringLiteral("Получатель %1 не найден в справочнике").arg(point) + notLoaded, true, true);
        return 0;
    }
    return point;
}

// Works in two passes: all lines are read and checked first, then the order is written in one
// transaction. Leaving before scope.Commit(), by return or by exception, stores nothing. Conflict
// is set only when another run is storing the same file, or has stored it.
bool TOrder::ImportOrderLines(const QString &FileName, const TTakenFile &Taken, TLineSource &Source, bool *Conflict)
{
    QString text;
    // The result can be ignored because ImportOrderFile has made sure of two lines.
    Source.Next(text);
    const TFieldLine first = OrderHeaderReader().Read(text, Source.LineNo());
    if (first.Short()) {
        DoLog(QStringLiteral("В Файл не корректна первая строка (") + FileName + QLatin1Char(')'), true, true);
        return false;
    }
    const int supplierId = first.Integer(1);
    const int pointId = ImportPoint(first.Text(0), FileName);
    if (pointId == 0)
        return false;

    // kept owns the lines and byGoods points into them. The pointers survive the growth of the
    // vector, which moves the unique_ptrs and not the objects behind them.
    std::vector<std::unique_ptr<TOrderStr>> kept;
    QHash<int, TOrderStr *> byGoods; // a goods item named again adds to its line
    int refused = 0;                 // lines not taken
    TLogFlood flood;                 // of one kind of faulty line the first hundred are logged
    // Every refused line is counted, even one the flood limit keeps out of the log: the count goes
    // into ORDER_FILES and decides whether the file is removed.
    const auto refuse = [&](const QString &Kind, const QString &Line, const QString &Why) {
        ++refused;
        if (flood.Admit(Kind)) {
            DoLog(Line, true, true);
            DoLog(Why, true, true);
        }
    };
    while (Source.Next(text)) {
        const QString line = Trim(text);
        const TFieldLine fields = OrderLineReader().Read(line, Source.LineNo());
        if (fields.Short()) {
            refuse(QStringLiteral("Строка не распознана"), line, QStringLiteral("Строка не распознана"));
            continue;
        }
        // A quantity outside its rule is refused, never read as 0 or as its leading digits.
        if (!fields.Errors().empty()) {
            refuse(fields.Errors().front().Name, line, fields.Errors().front().Message());
            continue;
        }
        auto str = std::make_unique<TOrderStr>();
        str->GoodsCode = fields.Text(0);
        str->Quantity = fields.Integer(1);
        // 0 is a database error (already logged): the goods item is not known either way.
        str->GoodsID = DB().GetGoodsID(str->GoodsCode, supplierId);
        if (str->GoodsID <= 0) {
            refuse(QStringLiteral("не найден"), line,
                   QStringLiteral("Товар с кодом ") + str->GoodsCode + QStringLiteral(" не найден"));
            continue;
        }
        if (TOrderStr *same = byGoods.value(str->GoodsID)) {
            const QString repeated = QStringLiteral("Товар с кодом ") + str->GoodsCode + QStringLiteral(" указан повторно: ");
            // Both quantities are at most 999 999, so the sum fits an int. 600 000 and 500 000
            // make 1 100 000 and are refused: the earlier line keeps its 600 000 and only the
            // repeated one counts as not taken.
            const int sum = same->Quantity + str->Quantity;
            if (sum > QuantityRule.Max) {
                refuse(QStringLiteral("повторно"), line, repeated + QStringLiteral("сумма количеств больше 999 999"));
                continue;
            }
            // The summaries below recognise this kind by the same word and log it as information;
            // the two must be changed together.
            if (flood.Admit(QStringLiteral("сложены"))) {
                DoLog(line, false, false);
                DoLog(repeated + QStringLiteral("количества сложены (%1 + %2 = %3)")
                                     .arg(same->Quantity)
                                     .arg(str->Quantity)
                                     .arg(sum),
                      false, false);
            }
            // A line added up counts as taken, so repeats alone do not send the file to rejected/.
            same->Quantity = sum;
            continue;
        }
        // The file carries no prices: the line takes the goods item's price-list price.
        auto price = DB().ReadQuery(QStringLiteral("select PRICE from PRICELIST where ID = :ID"),
                                    {{QStringLiteral("ID"), str->GoodsID}});
        if (!price)
            throw std::runtime_error("Ошибка чтения цены товара");
        str->Price = price->Eof() ? 0.0 : price->FieldByName(QStringLiteral("PRICE")).AsFloat();
        // The pointer has to be taken before the move on the next line, which leaves str empty.
        byGoods.insert(str->GoodsID, str.get());
        kept.push_back(std::move(str));
    }
    // Quantities added up are information, never an error.
    for (const TLogFlood::TSummary &summary : flood.TakeSummaries()) {
        if (summary.Kind == QStringLiteral("сложены"))
            DoLog(QStringLiteral("… ещё %1 строк с повторным кодом товара, количества сложены").arg(summary.Count), false,
                  false);
        else
            DoLog(summary.Text, true, true);
    }
    const QString nothingStored = QStringLiteral("Заказ не записан: нет ни одной строки с товаром (") + FileName +
                                  QLatin1Char(')');
    // With no line left there is no order and no row in ORDER_FILES. The file is not moved to
    // rejected/ either: ImportOrderFile gives it back.
    if (kept.empty()) {
        DoLog(nothingStored, true, true);
        return false;
    }

    // Which file's order failed: the file stays for a later run.
    const QString failed = QStringLiteral("Ошибка при записи заказа в БД (") + FileName + QLatin1Char(')');
    // Opened after all reading and checking of the file, so the write transaction does not stay
    // open while the lines are looked up.
    TIBTransactionScope scope(DB().IBTransactionWrite);
    const int orderId = SP_ORDER_NEW1(pointId, supplierId);
    if (orderId == 0) {
        DoLog(failed, true, true);
        return false;
    }
    // A line the database refuses is a failure of the whole order, never a half-stored one: the file
    // stays for a later run.
    for (const auto &str : kept)
        if (SP_ORDER_ADD_STRING(orderId, supplierId, str->GoodsID, str->Quantity, str->Price) == 0) {
            DoLog(failed, true, true);
            return false;
        }
    if (!SP_ORDER_GET_DOCNOM(orderId)) {
        DoLog(failed, true, true);
        return false;
    }
    // The file is known as stored with its order: taken again after a run that ended before the file
    // was removed, it is not stored twice.
    try {
        // The row is written by the transaction that writes the order, so neither is there without
        // the other. ImportOrderFile relies on this when it meets a file taken earlier.
        TIBQuery q(&DB().IBDatabase, &DB().IBTransactionWrite);
        q.SetSQL(QStringLiteral("insert into ORDER_FILES (TAKEN, ORDERID, LINESLEFT) values (:T, :O, :L)"));
        q.ParamByName(QStringLiteral("T")).SetAsString(TakenFileKey(Taken.Identity));
        q.ParamByName(QStringLiteral("O")).SetAsInteger(orderId);
        q.ParamByName(QStringLiteral("L")).SetAsInteger(refused);
        q.ExecSQL();
    } catch (const EIBError &e) {
        // A duplicate key means that another run has recorded this file, and a lock conflict that
        // one is doing so now. Both leave the order to that run. Any other database error goes on
        // to ImportOrderFile as a failure.
        if (!e.IsLockConflict() && !e.HasGDSCode(isc_unique_key_violation) && !e.HasGDSCode(isc_no_dup))
            throw;
        *Conflict = true;
        DoLog(QStringLiteral("Заказ из файла ") + FileName +
                  QStringLiteral(" записывает другое рабочее место или другой запуск программы"),
              true, true);
        return false;
    }
    // The file as it was taken, not one its writer has added to since.
    if (!(FileMarkOf(Taken.Path) == Taken.Mark)) {
        DoLog(StillWrittenText(FileName), true, false);
        return false;
    }
    // The commit comes before the file is touched: if the file were removed first and the commit
    // failed, the order would be lost. If the run ends between the two, the next one finds the row
    // and only finishes the file.
    scope.Commit();
    FinishTakenFile(Taken, refused,
                    QStringLiteral("Заказ загружен не полностью (не принято строк: %1), файл ").arg(refused), false);
    return true;
}

// Imports the text files of a folder one after another and returns how many this run had to leave
// unstored. Files of other runs are not counted: of five files with three stored, one taken by
// another run and one refused, the result is 1.
int TOrder::OrderImportTXTDir(const QString &Folder)
{
    int left = 0;
    try {
        // "*.txt" in any case: "ORDER.TXT" as well.
        QStringList held;
        for (const QString &file : FilesToTake(Folder, {QStringLiteral("*.txt")}, TakenFileStaleSeconds, &held))
            if (ImportOrderFile(file, true) == TFileImport::NotStored)
                ++left;
        // What other runs hold is theirs: told once, by how many.
        if (!held.isEmpty())
            DoLog(QStringLiteral("Файлы загружает другое рабочее место или другой запуск программы, пропущено: %1 (%2)")
                      .arg(held.size())
                      .arg(QFileInfo(held.first()).fileName() + (held.size() > 1 ? QStringLiteral(", …") : QString())),
                  true, false);
    } catch (const std::exception &e) {
        LogRunFailure(QStringLiteral("OrderImportTXTDir"), e);
        // A failure of the run itself counts as one, so the caller does not get 0 after a folder
        // that could not be read.
        ++left;
    }
    // Runs that ended and whose files are all finished now are forgotten.
    ForgetEndedRuns();
    return left;
}
