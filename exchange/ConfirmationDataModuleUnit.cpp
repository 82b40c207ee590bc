/*
 * Turns a distributor's order confirmation file into one stored confirmation document.
 * LoadConfirmation picks a parser by the first line; the parsers fill the order number, the
 * supplier's two digits, the date, the time and, for the detailed form, the goods lines. The
 * supplier is then checked against the folder and replaced by the full ID before
 * SaveConfirmationToDB writes header and lines in one transaction. The steps share the object's
 * fields, so their order matters, and RejectReason carries a final refusal from any of them to the
 * caller. Repeated errors pass through FFlood, which limits what is logged both while reading and
 * while storing.
 */
#include "exchange/ConfirmationDataModuleUnit.h"

#include "core/DBUnit.h"
#include "core/DateReader.h"
#include "core/FieldReader.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

const QString ModuleName = QStringLiteral("ConfirmationDataModuleUnit");

void WriteErrorLog(const QString &Message)
{
    // Without GlobalVars the message is dropped here; callers report the failure through AddLog as
    // well. The routine name is fixed, so whatever comes through here is filed under
    // SaveConfirmationToDB.
    if (GlobalVars)
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("SaveConfirmationToDB"), Message);
}

enum THeaderField { hNumber, hDate, hTime };

const TFieldReader &HeaderReader()
{
    // Built on the first call and shared afterwards, so the format is not put together again for
    // each file.
    static const TFieldReader reader([] {
        TLineFormat f;
        f.UpperLatin = true;
        f.Fields = {{hNumber, QStringLiteral("Номер заказа"), TFieldKind::Text, true},
                    {hDate, QStringLiteral("Дата"), TFieldKind::Date, true},
                    {hTime, QStringLiteral("Время"), TFieldKind::Time, true}};
        return f;
    }());
    return reader;
}

// Both quantities come before both prices here, while TConfirmString keeps each quantity beside
// its price; the values are therefore matched by these names, not by position.
enum TLineField { lCode, lManufCode, lOrdQuantity, lRefQuantity, lOrdPrice, lRefPrice };

const TFieldReader &LineReader()
{
    static const TFieldReader reader([] {
        TLineFormat f;
        f.UpperLatin = true;
        f.Fields = {{lCode, QStringLiteral("Код"), TFieldKind::Text, true},
                    {lManufCode, QStringLiteral("Код производителя"), TFieldKind::Integer, true},
                    {lOrdQuantity, QStringLiteral("Заказано"), TFieldKind::Quantity, true},
                    {lRefQuantity, QStringLiteral("Отгружено"), TFieldKind::Quantity, true},
                    {lOrdPrice, QStringLiteral("Заказ цена не распознана"), TFieldKind::Money, true},
                    {lRefPrice, QStringLiteral("Заказ отгрузки не распознана"), TFieldKind::Money, true}};
        return f;
    }());
    return reader;
}

// A stored confirmation equal to the new one ID (same order and supplier, its date when the new one
// has one, the same lines): "repeats ..." naming it; "" when there is none.
QString StoredConfirmation(TIBTransaction &Transaction, int ID, const QDate &Date)
{
    // "is not distinct from" treats two nulls as equal. With "=" a line with a null GOODSID would
    // count 0 on both sides and pass as equal unseen.
    const QString same = QStringLiteral(
        "X.GOODSID is not distinct from N.GOODSID and X.ORDQUANTITY is not distinct from N.ORDQUANTITY "
        "and X.ORDPRICE is not distinct from N.ORDPRICE and X.REFQUANTITY is not distinct from N.REFQUANTITY "
        "and X.REFPRICE is not distinct from N.REFPRICE");
    // Uses the caller's transaction because the new header and its lines are not committed yet and
    // can be seen only from there.
    TIBQuery q(&DBModule->IBDatabase, &Transaction);
    // Compares the two bodies as sets with repeats: equal totals, and each new line occurring
    // equally often in both. New A, A, B against stored A, B, B has 3 lines each, but A occurs 2
    // times against 1, so they differ. Equal totals make the check in one direction enough. Two
    // headers without lines count as equal. With a null :D, coalesce compares DOCDATE with itself,
    // so the date no longer narrows the search.
    q.SetSQL(QStringLiteral("select first 1 R.DOCNOM, R.DOCDATE from REFUSALS_HEADER R "
                            "join REFUSALS_HEADER H on H.ID = :ID "
                            "where R.ID <> H.ID and R.DOCNOM = H.DOCNOM and R.SUPPLIERID = H.SUPPLIERID "
                            "and R.DOCDATE = coalesce(cast(:D as date), R.DOCDATE) "
                            "and (select count(*) from REFUSALS_BODY B where B.REFID = R.ID) = "
                            "    (select count(*) from REFUSALS_BODY B where B.REFID = H.ID) "
                            "and not exists (select 1 from REFUSALS_BODY N where N.REFID = H.ID and "
                            "    (select count(*) from REFUSALS_BODY X where X.REFID = H.ID and %1) <> "
                            "    (select count(*) from REFUSALS_BODY X where X.REFID = R.ID and %1)) "
                            "order by R.ID")
                 .arg(same));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
    q.ParamByName(QStringLiteral("D")).SetAsDate(Date);
    q.Open();
    if (q.Eof())
        return QString();
    return QStringLiteral("повторяет подтверждение заказа №") + q.FieldByName(QStringLiteral("DOCNOM")).AsString() +
           QStringLiteral(" от ") + FormatSettings().DateToStr(q.FieldByName(QStringLiteral("DOCDATE")).AsDate()) +
           QStringLiteral(", уже записанное в БД");
}

} // namespace

void TConfirmationDataModule::AddLog(const QString &Message, bool Header, bool Error)
{
    if (OnLog)
        OnLog(Message, Header, Error);
}

// Forgets what was read from a file but leaves RejectReason and FFlood alone: LoadConfirmation
// resets the first, the reading and storing steps the second.
void TConfirmationDataModule::Clear()
{
    OrderDocNom = 0;
    SupplierID = 0;
    AcceptDate = QDate();
    AcceptTime = QTime();
    Lines.clear();
    Refused = 0;
    FDetailed = false;
}

bool TConfirmationDataModule::IsConfirmation(const QString &FileName)
{
    // The file check comes first, so that a missing file or a directory gives false before
    // ReadFirstLine is tried.
    return QFileInfo(FileName).isFile() && IsConfirmationLine(ReadFirstLine(FileName));
}

bool TConfirmationDataModule::IsConfirmationLine(const QString &FirstLine)
{
    // Upper-casing makes the match independent of case, so "[dheader]" is found too; the mark may
    // stand anywhere in the line because the receipt notice has a file name after it.
    const QString first = Trim(FirstLine).toUpper();
    return first.contains(QLatin1String("CONFIRMATION")) || first.contains(QLatin1String("[DHEADER]"));
}

bool TConfirmationDataModule::LoadConfirmation(const QString &FileName, int FolderSupplierID,
                                               const QString *FirstLine)
{
    Clear();
    RejectReason.clear();
    if (!QFileInfo(FileName).isFile()) {
        AddLog(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), false, true);
        return false;
    }
    // A caller that has already read the first line passes it to save a second read. If it holds
    // neither mark, no loader runs and the zero order number refuses the file below.
    const QString first = Trim(FirstLine ? *FirstLine : ReadFirstLine(FileName)).toUpper();
    if (first.contains(QLatin1String("CONFIRMATION")))
        LoadShortConfirmation(FileName);
    // Deliberately not an "else": a line with both marks goes through both loaders, and the Clear
    // at the start of the detailed one drops what the short one left.
    if (first.contains(QLatin1String("[DHEADER]"))) {
        RejectReason.clear(); // read as the detailed file after all
        LoadDetailedConfirmation(FileName);
    }
    // The loader has already logged its reason, so nothing is added here.
    if (!RejectReason.isEmpty())
        return false;
    if (OrderDocNom == 0 || SupplierID == 0) {
        AddLog(QStringLiteral("Номер заказа в подтверждении не распознан, подтверждение не записано (") + FileName +
                   QLatin1Char(')'),
               false, true);
        RejectReason = QStringLiteral("номер заказа в подтверждении не распознан");
        return false;
    }
    // The order number carries the last two digits of the supplier ID: it must name the folder's own.
    if (SupplierID != FolderSupplierID % 100) {
        AddLog(QStringLiteral("Подтверждение заказа №%1 относится к другому поставщику (%2), не записано (")
                       .arg(OrderDocNom)
                       .arg(SupplierID) +
                   FileName + QLatin1Char(')'),
               false, true);
        RejectReason = QStringLiteral("подтверждение заказа другого поставщика");
        return false;
    }
    // Until here SupplierID held just two digits, such as 5 from "12340501"; the stored procedures
    // get the folder's full ID, such as 305 (305 % 100 = 5).
    SupplierID = FolderSupplierID;
    return SaveConfirmationToDB();
}

// Runs once after reading and once after storing. FFlood is cleared before each of these phases,
// so their counts do not mix.
void TConfirmationDataModule::LogFloodSummaries()
{
    for (const TLogFlood::TSummary &summary : FFlood.TakeSummaries()) {
        AddLog(summary.Text, false, true);
        // Refused lines were written to the error log as well.
        if (summary.Kind == QLatin1String("REFUSALS_ADD_STRING"))
            WriteErrorLog(summary.Text);
    }
}

void TConfirmationDataModule::CutOrderNumber(const QString &Number)
{
    // Guards the cuts below: with a negative length Qt's left() returns the whole string, so a
    // three-digit number would be taken for a document number.
    if (Number.size() < 4) {
        OrderDocNom = 0;
        SupplierID = 0;
        return;
    }
    // Each part read whole: a number cut to its leading digits could name another order.
    const auto whole = [](const QString &S) {
        double value = 0;
        // Text that WholeRule does not accept becomes 0, which LoadConfirmation treats as not
        // recognised.
        return ReadNumber(S, WholeRule, value) ? int(value) : 0;
    };
    // "12340501" gives document "1234" and supplier "05", that is 5; the last two digits "01" are
    // not used.
    OrderDocNom = whole(Number.left(Number.size() - 4));
    SupplierID = whole(Number.mid(Number.size() - 4, 2));
}

void TConfirmationDataModule::LoadShortConfirmation(const QString &FileName)
{
    Clear();
    if (!QFileInfo(FileName).isFile()) {
        AddLog(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), false, true);
        return;
    }
    TLineSource source(FileName);
    QString lines[3];
    for (QString &line : lines)
        if (!source.Next(line)) {
            AddLog(QStringLiteral("В подтверждении получения заказа меньше трёх строк (") + FileName +
                       QLatin1Char(')'),
                   false, true);
            // Setting the reason makes LoadConfirmation stop; the order number, date and time stay
            // cleared.
            RejectReason = QStringLiteral("в подтверждении получения заказа меньше трёх строк");
            return;
        }

    // "CONFIRMATION 12340501.txt": the order number runs from the first blank to the first ".".
    const qsizetype blank = lines[0].indexOf(QLatin1Char(' '));
    // Without a blank the search covers the line from its start. In the example the blank is at
    // 12, and after trimming the dot is at 8, leaving "12340501".
    const QString rest = Trim(lines[0].mid(blank < 0 ? 0 : blank, 99));
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    // With no dot an empty number is passed, which sets both parts to 0 and so gets the notice
    // refused.
    CutOrderNumber(dot < 0 ? QString() : Trim(rest.left(dot)));

    for (const QString &note : source.LostCharacterNotes())
        AddLog(note, false, true);
    QString error;
    const QDate date = StrToDateSafe(Trim(lines[1]), error);
    // The error text is not examined: an unreadable date or time does not by itself refuse the
    // notice.
    SetAccepted(date, StrToTimeSafe(Trim(lines[2]), error));
    AddLog(QStringLiteral("Загружено подтверждение получения заказа №") + QString::number(OrderDocNom));
}

void TConfirmationDataModule::LoadDetailedConfirmation(const QString &FileName)
{
    Clear();
    if (!QFileInfo(FileName).isFile()) {
        AddLog(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), false, true);
        return;
    }
    // Tells SaveConfirmationToDB to report a number of stored lines; a receipt notice has none to
    // report.
    FDetailed = true;
    TLineSource source(FileName);
    QString line;
    // The order of the two calls matters: first the tag is found, then the next non-empty line
    // replaces it in "line" as the header.
    const bool header = source.NextTag(u"[dheader]", line) && source.NextNonEmpty(line);
    // ParseHeader's result is not needed here: after a failure the order number stays 0 and
    // LoadConfirmation refuses the file once the body has been read.
    if (header)
        ParseHeader(line);
    else
        AddLog(QStringLiteral("Заголовок подтверждения [DHEADER] - не обнаружен"), false, true);

    // If nothing stands between the tags, "line" already holds "[dbody]"; searching further would
    // run past it and lose the goods lines.
    const bool body = header && (TLineSource::IsTag(line, u"[dbody]") || source.NextTag(u"[dbody]", line));
    FFlood.Clear();
    TThrottledProgress progress(OnProgress);
    progress.Start(source.Count());
    while (body && source.Next(line)) {
        // Blank lines are neither parsed nor counted, and a refused line counts once however many
        // of its fields are faulty.
        if (!Trim(line).isEmpty() && !ParseLine(line))
            ++Refused;
        progress.Step(source.LineNo());
    }
    progress.Finish();
    LogFloodSummaries();
    for (const QString &note : source.LostCharacterNotes())
        AddLog(note, false, true);
    AddLog(QStringLiteral("Загружено подтверждение получения заказа №") + QString::number(OrderDocNom));
    AddLog(QStringLiteral("Дефектура загружена, ") + QString::number(Lines.size()) + QStringLiteral(" строк"));
    // Refused > 0 separates a file whose goods lines all failed from one that has none; the latter
    // is not refused here and can be stored as a header alone.
    if (Lines.empty() && Refused > 0) {
        AddLog(QStringLiteral("Ни одна строка подтверждения не принята, подтверждение не записано (") + FileName +
                   QLatin1Char(')'),
               false, true);
        RejectReason = QStringLiteral("ни одна строка подтверждения не принята");
    }
}

bool TConfirmationDataModule::ParseHeader(const QString &Line)
{
    const TFieldReader &reader = HeaderReader();
    if (reader.CountFields(Line) < reader.MinCount()) {
        AddLog(QStringLiteral("Строка не распознана: количество значенией меньше 3 (") + Trim(Line) +
                   QLatin1Char(')'),
               false, true);
        return false;
    }
    const TFieldLine v = reader.Read(Line);
    // Keeps the digits 0 to 9 only, so "1234-0501" becomes "12340501" before it is cut.
    QString digits;
    for (const QChar c : v.Text(hNumber))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    CutOrderNumber(digits);
    SetAccepted(v.Date(hDate), v.Time(hTime));
    return true;
}

void TConfirmationDataModule::SetAccepted(const QDate &Date, const QTime &Time)
{
    AcceptDate = Date; // the zero date of the file reads as no date
    // Tests the field just set, so a time never stands without a date; SaveConfirmationToDB then
    // passes nulls for both.
    AcceptTime = AcceptDate.isValid() ? Time : QTime();
}

bool TConfirmationDataModule::ParseLine(const QString &Line)
{
    const TFieldReader &reader = LineReader();
    if (reader.CountFields(Line) < reader.MinCount()) {
        // Admit limits only the logging; the line is refused and counted by the caller either way.
        if (FFlood.Admit(QStringLiteral("short")))
            AddLog(QStringLiteral("Строка не распознана: количество значенией меньше 6 (") + Trim(Line) +
                       QLatin1Char(')'),
                   false, true);
        return false;
    }
    // A number outside its column's rule leaves the line out: it is never stored as 0 or as written.
    const TFieldLine v = reader.Read(Line);
    // Each faulty field is its own kind for the flood limit, so many bad prices do not hide the
    // first bad quantity. An admitted error logs the whole line, then the field with its text.
    for (const TFieldError &e : v.Errors()) {
        if (!FFlood.Admit(e.Name))
            continue;
        AddLog(Trim(Line), false, true);
        AddLog(e.Name + QStringLiteral(" (") + e.Text + QLatin1Char(')'), false, true);
    }
    // Checked after the loop, so that all the faulty fields of the line are reported before it is
    // left out.
    if (!v.Errors().empty())
        return false;
    auto s = std::make_unique<TConfirmString>();
    s->GoodsCode = v.Text(lCode);
    s->ManufCode = v.Integer(lManufCode);
    s->OrdQuantity = v.Integer(lOrdQuantity);
    s->RefQuantity = v.Integer(lRefQuantity);
    s->OrdPrice = v.Float(lOrdPrice);
    s->RefPrice = v.Float(lRefPrice);
    Lines.push_back(std::move(s));
    return true;
}

bool TConfirmationDataModule::SaveConfirmationToDB()
{
    // Exceptions end in the outer handler with RejectReason still empty, which tells the caller
    // that the file may be tried again later.
    try {
        if (!DBModule || !DBModule->IsConnected())
            throw std::runtime_error("Нет подключения к БД");
        // Never waits on a lock held by an open order window: the confirmation stays for the next run.
        TIBTransaction transaction(&DBModule->IBDatabase, {QStringLiteral("read_committed"),
                                                           QStringLiteral("rec_version"), QStringLiteral("nowait")});
        // Rolls back unless Commit is reached; the early returns below rely on this to leave no
        // header behind.
        TIBTransactionScope scope(transaction);
        int id = 0;
        try {
            TIBStoredProc proc(&DBModule->IBDatabase, &transaction, QStringLiteral("REFUSALS_NEW"));
            // An empty QVariant passes a database null in place of an invalid date.
            const QVariant date = AcceptDate.isValid() ? QVariant(AcceptDate) : QVariant();
            const QVariant time = AcceptTime.isValid() ? QVariant(AcceptTime) : QVariant();
            id = CallStoredProc(proc,
                                {{QStringLiteral("IN_ORDERDOCNOM"), OrderDocNom},
                                 {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                 {QStringLiteral("IN_ACCEPDATE"), date},
                                 {QStringLiteral("IN_ACCEPTIME"), time}},
                                QStringLiteral("OUT_ID"))
                     .toInt();
        } catch (const std::exception &e) {
            WriteErrorLog(DBErrorText(e));
            AddLog(QStringLiteral("Ошибка при добавлении заголовка подтверждения в БД (") + DBErrorText(e) +
                       QLatin1Char(')'),
                   false, true);
            return false;
        }
        if (id == 0) {
            // Only a sent part is confirmed (REFUSALS_NEW).
            AddLog(QStringLiteral("Отправленный заказ №%1 поставщика %2 не найден, подтверждение не записано")
                       .arg(OrderDocNom)
                       .arg(SupplierID),
                   false, true);
            // Unlike the exception above, this is a final refusal, so the reason is set.
            RejectReason = QStringLiteral("отправленный заказ №%1 не найден").arg(OrderDocNom);
            return false;
        }
        // One procedure object serves all the lines and only its parameters change from call to
        // call.
        TIBStoredProc addString(&DBModule->IBDatabase, &transaction, QStringLiteral("REFUSALS_ADD_STRING"));
        FFlood.Clear();
        TThrottledProgress progress(OnProgress);
        progress.Start(int(Lines.size()));
        int stored = 0;
        // Kept apart from Refused until the commit, so a rollback leaves Refused with the count
        // from reading alone.
        int refusedHere = 0;
        for (const auto &s : Lines) {
            // Reports the lines finished before this one: three lines give 0, 1, 2, and the call
            // after the loop gives 3. Refused lines are included despite the variable's name.
            progress.Step(stored++);
            try {
                CallStoredProc(addString, {{QStringLiteral("IN_REFID"), id},
                                           {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                           {QStringLiteral("IN_GOODSCODE"), s->GoodsCode.Str()},
                                           {QStringLiteral("IN_MANUFCODE"), s->ManufCode},
                                           {QStringLiteral("IN_ORDQUANTITY"), s->OrdQuantity},
                                           {QStringLiteral("IN_ORDPRICE"), s->OrdPrice},
                                           {QStringLiteral("IN_REFQUANTITY"), s->RefQuantity},
                                           {QStringLiteral("IN_REFPRICE"), s->RefPrice}});
            } catch (const std::exception &e) {
                // One failing line does not end the transaction: it is counted, even when the
                // flood limit suppresses its message, and the loop goes on.
                ++refusedHere;
                if (!FFlood.Admit(QStringLiteral("REFUSALS_ADD_STRING")))
                    continue;
                WriteErrorLog(DBErrorText(e));
                AddLog(QStringLiteral("Ошибка при добавлении строки дефектуры в БД (") + DBErrorText(e) +
                           QLatin1Char(')'),
                       false, true);
            }
        }
        progress.Step(stored);
        progress.Finish();
        LogFloodSummaries();
        // Must follow the loop, since the comparison needs the new lines in the database, and
        // precede the commit, since a repeat has to be undone.
        RejectReason = StoredConfirmation(transaction, id, AcceptDate);
        if (!RejectReason.isEmpty())
            return false; // rolled back: the order keeps what the stored one gave it
        scope.Commit();
        Refused += refusedHere;
        AddLog(QStringLiteral("Подтверждение записано в БД"));
        // Lines holds only what was read, so just the database refusals are subtracted. Of 10
        // goods lines with 2 unreadable and 1 refused by the database, 8 - 1 = 7 are reported
        // stored and 2 + 1 = 3 refused. A receipt notice passes -1 instead of a line count.
        AddLog(StoredDocumentText(QStringLiteral("Подтверждение заказа №") + QString::number(OrderDocNom), AcceptDate,
                                  QStringLiteral("записано"), FDetailed ? int(Lines.size()) - refusedHere : -1,
                                  Refused));
        return true;
    } catch (const std::exception &e) {
        WriteErrorLog(DBErrorText(e));
        AddLog(QStringLiteral("Подтверждение не записано в БД (") + DBErrorText(e) + QLatin1Char(')'), false, true);
        return false;
    }
}
