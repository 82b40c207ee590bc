/*
 * Moves supplier price lists between files and the database: two text formats come in, stored
 * lists go out as CSV or as a spreadsheet. An import reads its file twice, first to log faulty
 * lines and count good rows, then to pass batches through TakeBatch to SaveRows. SaveRows clears
 * each supplier's list at its first row, enters the rows in blocks, stamps the date and commits,
 * all in one transaction. Rows, RowsRead, Refused, FFlood and FProgress carry state between these
 * steps, so an import first resets the rows, counts and log limiter. Both exports share one query,
 * whose column order the CSV import also expects.
 */
#include "orders/PriceDataModuleUnit.h"

#include "core/BusyGuard.h"
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/DateReader.h"
#include "core/Desktop.h"
#include "core/FieldReader.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/Vat.h"
#include "core/ib/IBError.h"
#include "core/ib/IBTransactionScope.h"

#include <QFileInfo>
#include <QHash>
#include <QDateTime>
#include <QDir>
#include <QSet>
#include <map>
#include <utility>
#include <ibase.h>
#include <xlsxwriter.h>

namespace {

const QString PriceModule = QStringLiteral("PriceDataModuleUnit");

// Without GlobalVars the entry is dropped silently, so a handler that is already dealing with one
// failure needs no check of its own before it logs.
void WriteErrorLog(const QString &Function, const QString &Message)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(PriceModule, Function, Message, false);
}

// What a value of a price file is, its field's name in parentheses: "Цена (Price)".
QString FieldCaption(const QString &Key)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("PrDate"), QStringLiteral("Дата прайс-листа")},
        {QStringLiteral("PrTime"), QStringLiteral("Время прайс-листа")},
        {QStringLiteral("Rest"), QStringLiteral("Остаток")},
        {QStringLiteral("Price"), QStringLiteral("Цена")},
        {QStringLiteral("RPrice"), QStringLiteral("Цена реестра")},
        {QStringLiteral("WLife"), QStringLiteral("Срок годности")},
        {QStringLiteral("firstinprice"), QStringLiteral("Дата первого поступления")},
        {QStringLiteral("SupplierID"), QStringLiteral("Поставщик")},
        {QStringLiteral("ManufCode"), QStringLiteral("Код производителя")},
        {QStringLiteral("MinPack"), QStringLiteral("Мин. упаковка")},
        {QStringLiteral("SaleByAmount"), QStringLiteral("Кратность")},
        {QStringLiteral("Jvls"), QStringLiteral("ЖВЛС")},
        {QStringLiteral("ActionID"), QStringLiteral("Акция")},
    };
    // A key that is not in the table stands for itself: "Foo" gives "Foo (Foo)", so a label
    // without a caption still makes a usable message.
    return names.value(Key, Key) + QStringLiteral(" (") + Key + QLatin1Char(')');
}

// Goods line fields of the semicolon price file; values past the 14th are never cut.
enum TSprField { fCode, fName, fManuf, fPacking, fRest, fPrice, fJvls, fRPrice, fWLife, fManufCode, fMinPack = 11,
                 // Positions count from zero. fManufCode is 9, the value at 10 has no field here,
                 // and numbering resumes at 11, which makes fActionID 13, the 14th value of the
                 // line.
                 fSaleByAmount, fActionID };

const TFieldReader &SprPriceReader()
{
    // Built on the first call and reused afterwards. The fields at positions 0 to 9 are marked
    // true and the last three are not, in step with the limit of ten values that ImportSprPrice
    // reports; a change to one calls for the same change to the other.
    static const TFieldReader reader([] {
        TLineFormat f;
        f.UpperLatin = true;
        f.Fields = {
            {fCode, QStringLiteral("Код"), TFieldKind::Text, true},
            {fName, QStringLiteral("Наименование"), TFieldKind::Text, true},
            {fManuf, QStringLiteral("Производитель"), TFieldKind::Text, true},
            {fPacking, QStringLiteral("Упаковка"), TFieldKind::Text, true},
            {fRest, QStringLiteral("Остаток"), TFieldKind::Integer, true},
            TFieldDef(fPrice, QStringLiteral("Цена"), TFieldKind::Money, true).Filled(),
            {fJvls, QStringLiteral("ЖВЛС"), TFieldKind::Text, true},
            {fRPrice, QStringLiteral("Цена реестра"), TFieldKind::Money, true},
            {fWLife, QStringLiteral("Срок годности"), TFieldKind::Date, true},
            {fManufCode, QStringLiteral("Код производителя"), TFieldKind::Integer, true},
            {fMinPack, QStringLiteral("Мин. упаковка"), TFieldKind::Integer},
            {fSaleByAmount, QStringLiteral("Кратность"), TFieldKind::Integer},
            {fActionID, QStringLiteral("Акция"), TFieldKind::Integer},
        };
        return f;
    }());
    return reader;
}

// A whole number of a line: none when it could not be read (the reader logged it).
std::optional<int> Whole(const TFieldLine &Values, int Index)
{
    // The failure has to be tested before the number is taken. The empty optional reaches the
    // database as NULL through SetAddInputs, so an unreadable stock or code is stored as unknown
    // and not mistaken for a real 0.
    if (Values.Failed(Index))
        return std::nullopt;
    return Values.Integer(Index);
}

// A refusal of the row's own values: a conversion, a constraint (a rule of a trigger's included), an
// overflow. Anything else (a lock, a lost connection, the disk, the file size, resources, a clash of
// the keys the database generates) is no fault of the row and ends the save.
bool RowRefused(const EIBError &e)
{
    // One matching code anywhere in the error is enough, but a lock conflict overrides the match:
    // such an error ends the save even if it also carries one of these codes. SaveRows asks this
    // for a whole block and AddPriceString for a single row, so both judge errors by the same
    // list.
    for (const long code :
         {isc_convert_error, isc_string_truncation, isc_transliteration_failed, isc_malformed_string, isc_arith_except,
          isc_numeric_out_of_range, isc_exception_integer_overflow, isc_exception_float_overflow,
          isc_exception_integer_divide_by_zero, isc_date_range_exceeded, isc_datetime_range_exceeded, isc_not_valid,
          isc_not_valid_for, isc_check_constraint, isc_foreign_key, isc_except, isc_except2})
        if (e.HasGDSCode(code))
            return !e.IsLockConflict();
    return false;
}

// The inputs of PRICE_ADD_STRING in their order, with their types.
struct TAddInput {
    const char *Name;
    const char *Type;
};
// The order is shared by three places: the generated block passes its arguments to the procedure
// by position, SetAddInputs fills them by index, and TSaveStatements looks them up by name in this
// sequence. An input added or moved here needs the same change in SetAddInputs.
constexpr TAddInput AddInputs[] = {
    {"IN_SUPPLIERID", "INTEGER"},     {"IN_GOODSCODE", "VARCHAR(50)"},  {"IN_GOODSNAME", "VARCHAR(150)"},
    {"IN_MANUFNAME", "VARCHAR(100)"}, {"IN_MANUFCODE", "INTEGER"},      {"IN_PACKING", "VARCHAR(50)"},
    {"IN_REST", "INTEGER"},           {"IN_PRICE", "DOUBLE PRECISION"}, {"IN_RPRICE", "DOUBLE PRECISION"},
    {"IN_WLIFE", "DATE"},             {"IN_MINPACK", "INTEGER"},        {"IN_SALEBYAMOUNT", "INTEGER"},
    {"IN_JVLS", "INTEGER"},           {"IN_ACTIONID", "INTEGER"}};
// Fourteen at present. In a block each row takes one parameter more, its word, so the distance
// between two rows in TStatement::Inputs is 15.
constexpr int AddInputCount = int(std::size(AddInputs));

// A row's values into the inputs of PRICE_ADD_STRING, given in the order of AddInputs.
void SetAddInputs(const TPrString &Row, TIBParam *const *In)
{
    // An unknown number is sent as NULL explicitly. The parameters belong to prepared statements
    // that are used again for later rows, so skipping the call would leave the value of an earlier
    // row in place.
    const auto setWhole = [](TIBParam *Param, const std::optional<int> &Value) {
        if (Value)
            Param->SetAsInteger(*Value);
        else
            Param->SetNull();
    };
    In[0]->SetAsInteger(Row.SupplierID);
    In[1]->SetAsString(Row.Code());
    In[2]->SetAsString(Row.Name());
    In[3]->SetAsString(Row.Manuf());
    setWhole(In[4], Row.ManufCode);
    In[5]->SetAsString(Row.Packing());
    setWhole(In[6], Row.Rest);
    In[7]->SetAsDouble(Row.Price);
    In[8]->SetAsDouble(Row.RPrice());
    In[9]->SetAsDate(Row.WLife);
    setWhole(In[10], Row.MinPack);
    setWhole(In[11], Row.SaleByAmount);
    In[12]->SetAsInteger(Row.Jvls ? 1 : 0);
    setWhole(In[13], Row.ActionID);
}

// Rows sent several at a time: one EXECUTE BLOCK enters up to Capacity rows (and the new words
// among their names), so that a server gets one round trip per block rather than one per row.
// A failing block changes nothing (the engine undoes a failed statement as a whole).
class TPriceBatch {
public:
    // Row is borrowed, not owned: it points at an element of TPriceDataModule::Rows. The entry
    // must be sent and cleared before TakeBatch replaces Rows, which is why SaveRows empties the
    // block at the end of each batch.
    struct TEntry {
        const TPrString *Row;
        QString Word; // empty: no new word
    };

    TPriceBatch(TIBDatabase *Db, TIBTransaction *Tr, int Capacity) : FDb(Db), FTr(Tr), FCapacity(Capacity) {}

    const std::vector<TEntry> &Entries() const { return FEntries; }
    bool Full() const { return int(FEntries.size()) >= FCapacity; }
    void Add(const TPrString &Row, const QString &Word) { FEntries.push_back({&Row, Word}); }
    void Clear() { FEntries.clear(); }

    // Fills and runs the block for exactly the rows gathered. The entries stay in place
    // afterwards, on success as on failure, because SaveRows still needs them to count the stored
    // rows or to repeat them one by one; the caller has to call Clear itself.
    void Send()
    {
        if (FEntries.empty())
            return;
        const int count = int(FEntries.size());
        TStatement &s = Statement(count);
        for (int i = 0; i < count; ++i) {
            // The inputs of row i start at i * 15: row 0 uses 0 to 13 with its word at 14, and row
            // 2 starts at 30 with its word at 44.
            TIBParam *const *in = &s.Inputs[size_t(i) * (AddInputCount + 1)];
            SetAddInputs(*FEntries[size_t(i)].Row, in);
            // NULL is what the IF test of the block looks for, so a row without a new word skips
            // WORDS_ADD.
            if (FEntries[size_t(i)].Word.isEmpty())
                in[AddInputCount]->SetNull();
            else
                in[AddInputCount]->SetAsString(FEntries[size_t(i)].Word);
        }
        s.Query->ExecSQL();
    }

private:
    struct TStatement {
        std::unique_ptr<TIBQuery> Query;
        std::vector<TIBParam *> Inputs; // per row: the procedure's inputs, then the word
    };

    // The block for Count rows, prepared once (a full one and at most one shorter one per save).
    TStatement &Statement(int Count)
    {
        // The SQL text depends on the number of rows, so a statement is kept for each count that
        // has occurred. A count met again costs no new Prepare, only new parameter values.
        auto it = FStatements.find(Count);
        if (it != FStatements.end())
            return it->second;
        QStringList declared, body;
        for (int i = 0; i < Count; ++i) {
            QStringList args;
            for (int k = 0; k < AddInputCount; ++k) {
                // Names are built from the row and the input, so they stay unique within the
                // block. With Count = 2 the declaration runs P0_0 to P0_13, W0, P1_0 to P1_13, W1,
                // which makes 30 parameters.
                const QString name = QStringLiteral("P%1_%2").arg(i).arg(k);
                declared << name + QLatin1Char(' ') + QLatin1String(AddInputs[k].Type) + QStringLiteral(" = :") + name;
                args << name;
            }
            const QString word = QStringLiteral("W%1").arg(i);
            // The word is declared right after the 14 inputs of its row. Send relies on this place
            // when it steps through Inputs; declaring the words together at the end would shift
            // the values of every row after the first.
            declared << word + QStringLiteral(" VARCHAR(50) = :") + word;
            body << QStringLiteral("EXECUTE PROCEDURE PRICE_ADD_STRING(") + args.join(QStringLiteral(", ")) +
                        QStringLiteral(");")
                 << QStringLiteral("IF (%1 IS NOT NULL) THEN EXECUTE PROCEDURE WORDS_ADD(%1);").arg(word);
        }
        TStatement s;
        s.Query = std::make_unique<TIBQuery>(FDb, FTr);
        s.Query->SetSQL(QStringLiteral("EXECUTE BLOCK (") + declared.join(QStringLiteral(", ")) +
                        QStringLiteral(") AS BEGIN\n") + body.join(QLatin1Char('\n')) + QStringLiteral("\nEND"));
        s.Query->Prepare();
        // The names appear in the order they were declared.
        for (int i = 0; i < s.Query->ParamCount(); ++i)
            s.Inputs.push_back(&s.Query->Params(i));
        // The move carries over the owning pointer and the vector but leaves the query where it
        // is, so the addresses collected in Inputs remain valid. A std::map also keeps its
        // elements in place when others are added, so the returned reference outlives later calls.
        return FStatements.emplace(Count, std::move(s)).first->second;
    }

    TIBDatabase *FDb;
    TIBTransaction *FTr;
    int FCapacity;
    std::vector<TEntry> FEntries;
    std::map<int, TStatement> FStatements;
};

// The entry of a row's name in the word list.
QString WordOf(const TPrString &Row)
{
    // The cut at 50 characters fits the VARCHAR(50) that the block declares for a word. Names
    // whose leading words agree in the first 50 characters therefore share one entry.
    return LeadingWordChars(Row.Name()).left(50);
}

} // namespace

// The procedures of a save, prepared once, with their inputs looked up once; rows go in blocks.
struct TPriceDataModule::TSaveStatements {
    // PriceAddString and WordsAdd serve only the repeat of a refused block row by row in
    // AddPriceString; the ordinary path runs through Batch.
    TIBStoredProc PriceClear, PriceAddString, SetPriceDate, WordsAdd;
    // These point at parameters inside the procedures above and own nothing. They hold only as
    // long as this object, so it should stay where it was built and not be copied.
    TIBParam *ClearSupplier, *DateSupplier, *Date, *Time, *Word;
    TIBParam *AddString[AddInputCount];
    TPriceBatch Batch;

    TSaveStatements(TIBDatabase *Db, TIBTransaction *Tr, int BatchRows)
        : PriceClear(Db, Tr, QStringLiteral("PRICE_CLEAR")), PriceAddString(Db, Tr, QStringLiteral("PRICE_ADD_STRING")),
          SetPriceDate(Db, Tr, QStringLiteral("SUPPLIER_SET_PRICEDATE")), WordsAdd(Db, Tr, QStringLiteral("WORDS_ADD")),
          Batch(Db, Tr, BatchRows)
    {
        ClearSupplier = &PriceClear.ParamByName(QStringLiteral("IN_SUPPLIERID"));
        // Filled in the order of AddInputs, which gives the array the same layout as one row of a
        // block. That lets SetAddInputs fill either of them.
        for (int k = 0; k < AddInputCount; ++k)
            AddString[k] = &PriceAddString.ParamByName(QLatin1String(AddInputs[k].Name));
        DateSupplier = &SetPriceDate.ParamByName(QStringLiteral("IN_SUPPLIERID"));
        Date = &SetPriceDate.ParamByName(QStringLiteral("IN_DATE"));
        Time = &SetPriceDate.ParamByName(QStringLiteral("IN_TIME"));
        Word = &WordsAdd.ParamByName(QStringLiteral("IN_WORD"));
    }
};

TPriceDataModule::TPriceDataModule(QObject *Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("PriceDataModule"));
}

TPriceDataModule::~TPriceDataModule()
{
    ClearRows();
}

// Resets the counts together with the rows, because TakeBatch compares what it reads with RowsRead
// and a count left from an earlier file would look like a changed one. The log limiter and
// RejectReason are not touched here.
void TPriceDataModule::ClearRows()
{
    Rows.clear();
    RowsRead = 0;
    Refused = 0;
}

void TPriceDataModule::DoLog(const QString &Message, bool Header, bool Error)
{
    if (OnLog)
        OnLog(Message, Header, Error);
}

void TPriceDataModule::DoProgress(int Max, int Position)
{
    if (OnProgress)
        OnProgress(Max, Position);
}

// Copies the interval on each call, so a change of ProgressInterval takes effect during a running
// save. SaveRows reads a false result as a position not yet shown and forces the last such one at
// the end.
bool TPriceDataModule::ThrottledProgress(int Max, int Position, bool Force)
{
    FProgress.Interval = ProgressInterval;
    return FProgress.Report(Max, Position, Force);
}

bool TPriceDataModule::CheckPriceFile(const QString &FileName)
{
    return CheckPriceFile(FileName, ReadFirstLine(FileName));
}

// The format is recognized by the word "sprprice" anywhere in the first line, in upper or lower
// case. Nothing beyond that line is examined, so a true result says nothing about the goods lines.
bool TPriceDataModule::CheckPriceFile(const QString &FileName, const QString &FirstLine)
{
    DoLog(QStringLiteral("Проверка содержания файла (") + FileName + QStringLiteral(")"), false, false);
    if (!FirstLine.toLower().contains(QStringLiteral("sprprice")))
        return false;
    DoLog(QStringLiteral("Файл tolvaro (") + FileName + QStringLiteral(")"), false, false);
    return true;
}

// Takes the text after the first equals sign, or the whole line when there is none, since indexOf
// then gives -1 and mid starts at 0. Neither part can reject the file: a part that cannot be read
// is logged and replaced on its own, so a good date survives a bad time.
void TPriceDataModule::ReadSprPriceHeader(const QString &Header, QDate &PrDate, QTime &PrTime)
{
    // Date and time after the first "=", separated by the first blank.
    const QString rest = Trim(Header.mid(Header.indexOf(QLatin1Char('=')) + 1));
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    // Without a blank the whole text is taken as the time and the date text is empty. With "D T"
    // the date is "D" and the time "T"; further blanks stay in the time part, apart from those
    // Trim removes at its ends.
    const QString dateText = blank < 0 ? QString() : rest.left(blank);
    const QString timeText = Trim(blank < 0 ? rest : rest.mid(blank + 1));
    QString error;
    PrDate = StrToDateSafe(dateText, error);
    if (!error.isEmpty()) {
        DoLog(rest, false, true);
        DoLog(FieldCaption(QStringLiteral("PrDate")) + QStringLiteral(": ") + error, false, true);
        PrDate = QDate::currentDate();
    }
    PrTime = StrToTimeSafe(timeText, error);
    if (!error.isEmpty()) {
        DoLog(rest, false, true);
        DoLog(FieldCaption(QStringLiteral("PrTime")) + QStringLiteral(": ") + error, false, true);
        PrTime = QTime::currentTime();
    }
}

// Builds a row from the values of one line, or returns null when the line gives none.
// ImportSprPrice calls it in both passes, with Log true in the first and false in the second. Log
// must not influence which rows are accepted, as TakeBatch ends the load when the second pass
// gives another number of rows.
std::unique_ptr<TPrString> TPriceDataModule::ParseSprPriceLine(const TFieldLine &Values, const QString &Line,
                                                               int SupplierID, const QDate &PrDate,
                                                               const QTime &PrTime, bool Log)
{
    try {
        // An error listed here does not refuse the row by itself; that is decided below by the
        // price and the name. Log is tested before Admit, so the second pass neither writes a line
        // nor uses up the limiter's allowance for the field.
        for (const TFieldError &e : Values.Errors()) {
            if (!Log || !FFlood.Admit(e.Name))
                continue;
            DoLog(Line, false, true);
            DoLog(e.Message(), false, true);
        }
        // No price, an empty or a negative one, is no row of the list; a register price that cannot
        // be read is none, a whole number that cannot be read is unknown.
        if (Values.Failed(fPrice))
            return nullptr;
        auto row = std::make_unique<TPrString>();
        row->SupplierID = SupplierID;
        row->PrDate = PrDate;
        row->PrTime = PrTime;
        row->SetCode(Values.Text(fCode));
        row->SetName(Values.Text(fName));
        row->SetManuf(Values.Text(fManuf));
        row->SetPacking(Values.Text(fPacking));
        row->Rest = Whole(Values, fRest);
        row->Price = Values.Float(fPrice);
        const QString jvls = Values.Text(fJvls);
        // An empty value and the exact text "0" mean no; other text means yes, so "1" and "00"
        // both set the flag.
        row->Jvls = !jvls.isEmpty() && jvls != QLatin1String("0");
        row->SetRPrice(Values.Float(fRPrice));
        row->WLife = Values.Date(fWLife);
        row->ManufCode = Whole(Values, fManufCode);
        row->MinPack = Whole(Values, fMinPack);
        row->SaleByAmount = Whole(Values, fSaleByAmount);
        row->ActionID = Whole(Values, fActionID);
        row->FirstInPrice = QDate();
        // A readable price is not enough: a row without a name is refused too, and the import
        // counts it in Refused.
        if (row->Name().isEmpty())
            return nullptr;
        return row;
    } catch (const std::exception &e) {
        // An unexpected failure costs only this line. The message serves as the limiter's key, so
        // a fault repeated on many lines does not fill the log.
        if (Log && FFlood.Admit(QStringLiteral("Неизвестная ошибка разбора строки"))) {
            DoLog(Line, false, true);
            DoLog(QStringLiteral("Неизвестная ошибка разбора строки ") + DBErrorText(e), false, true);
        }
        return nullptr;
    }
}

// Loads one supplier's list from the semicolon file. The result is true only when SaveRows has
// committed; a rejected file also sets RejectReason, while other failures are reported through the
// log. The database is first touched after the whole file has been read once.
bool TPriceDataModule::ImportSprPrice(const QString &FileName, int SupplierID)
{
    TBusyGuard busy(this);
    try {
        DoLog(QStringLiteral("Загрузка прас-листа из файла (МА): ") + Trim(FileName), false, false);
        ClearRows();
        FFlood.Clear();
        RejectReason.clear();
        TLineSource source(FileName);

        QDate prDate;
        QTime prTime;
        QString line;
        // The header has a handler of its own, so a failure here, an empty file included, is
        // logged and replaced by the current date and time, and the goods lines are still read.
        try {
            if (!source.Next(line))
                throw std::runtime_error("файл пуст");
            ReadSprPriceHeader(line, prDate, prTime);
        } catch (const std::exception &e) {
            DoLog(QStringLiteral("Заголовок не распознан ") + DBErrorText(e), false, true);
            prDate = QDate::currentDate();
            prTime = QTime::currentTime();
        }

        // The file is read through twice: once to log its faulty lines and count its rows, then again
        // into the database a batch of rows at a time, so that no more than a batch is held.
        const TFieldReader &reader = SprPriceReader();
        const int count = source.Count();
        FProgress.Interval = ProgressInterval;
        FProgress.Start(count);
        bool goods = false; // a goods line met
        while (source.Next(line)) {
            // Set before the number of values is tested, so a file whose lines are all too short
            // counts as having goods lines and is rejected below. Blank lines do not set it.
            goods = goods || !Trim(line).isEmpty();
            // Fewer than ten values: reported and skipped without progress.
            if (reader.CountFields(line) < reader.MinCount()) {
                ++Refused;
                if (FFlood.Admit(QStringLiteral("Количество значений в строке меньше 10"))) {
                    DoLog(line, false, true);
                    DoLog(QStringLiteral("Количество значений в строке меньше 10"), false, true);
                }
                continue;
            }
            // The row is built only to learn whether the line is good and is dropped at once. What
            // remains of the first pass is the count, which the second pass has to reach exactly.
            if (ParseSprPriceLine(reader.Read(line, source.LineNo()), line, SupplierID, prDate, prTime, true))
                ++RowsRead;
            else
                ++Refused;
            FProgress.Step(source.LineNo() - 1);
        }
        FProgress.Finish();

        LogFloodSummaries();
        for (const QString &note : source.LostCharacterNotes())
            DoLog(note, false, true);
        DoLog(QStringLiteral("Загружено ") + QString::number(RowsRead) + QStringLiteral(" строк"), false, false);
        // Goods lines none of which could be read are no empty list: the current one stays.
        if (goods && RowsRead == 0) {
            RejectReason = QStringLiteral("в файле нет ни одной читаемой строки прайс-листа");
            DoLog(QStringLiteral("Прайс-лист не загружен: ") + RejectReason, false, true);
            return false;
        }
        source.Rewind();
        // Read past without parsing: the date and time from the first pass still apply. Parsing
        // the header again would log its errors twice and, with a bad header, could give the
        // second pass another time.
        source.Next(line); // the header
        int given = 0;
        return SaveRows(SupplierID, RowsRead, [&] {
            return TakeBatch(given, [&](std::unique_ptr<TPrString> &Row) {
                if (!source.Next(line))
                    return false;
                // The same test as in the first pass, so the same lines are left out. For a short
                // line Row stays null, because TakeBatch has moved the preceding row out before it
                // asks for the next.
                if (reader.CountFields(line) >= reader.MinCount())
                    Row = ParseSprPriceLine(reader.Read(line, source.LineNo()), line, SupplierID, prDate, prTime, false);
                return true;
            });
        });
    } catch (const std::exception &e) {
        LogFloodSummaries();
        DoLog(QStringLiteral("Прайс-лист не импортирован ") + DBErrorText(e), false, true);
        WriteErrorLog(QStringLiteral("ImportSprPrice "), DBErrorText(e));
        return false;
    }
}

// Moves up to LoadBatchRows good rows into Rows and returns false at the end of the file. Given
// sums the rows over all calls. With 5 rows counted and batches of 2 it goes 2, 4, 5, and the
// next, empty batch ends the load. If the file now holds 4 rows, the empty batch finds 4 < 5 and
// throws; with 6 the third batch finds 6 > 5 and throws. SaveRows catches this and rolls back.
bool TPriceDataModule::TakeBatch(int &Given, const std::function<bool(std::unique_ptr<TPrString> &Row)> &ReadRow)
{
    std::vector<std::unique_ptr<TPrString>> batch;
    std::unique_ptr<TPrString> row;
    // The size is tested before ReadRow is called. The other way round, a full batch would still
    // take one more row from the file and lose it.
    while (int(batch.size()) < LoadBatchRows && ReadRow(row))
        if (row)
            batch.push_back(std::move(row));
    Given += int(batch.size());
    // Read again, the file gives other rows than it gave: it has been changed meanwhile.
    if (Given > RowsRead || (batch.empty() && Given < RowsRead))
        throw std::runtime_error("файл изменился во время загрузки");
    if (batch.empty())
        return false;
    // Frees the rows of the batch before, so no entry of the block may still point at them.
    Rows = std::move(batch);
    return true;
}

// Runs once for each supplier of a save, inside the transaction of SaveRows, so a later failure
// brings the old list back. The error is logged here, where the step is known, and thrown on to
// end the save.
void TPriceDataModule::ClearSupplierPrice(TSaveStatements &St, int SupplierID)
{
    try {
        St.ClearSupplier->SetAsInteger(SupplierID);
        St.PriceClear.ExecProc();
    } catch (const std::exception &e) {
        // The old list cannot be ended: the whole save fails rather than mix two lists.
        WriteErrorLog(QStringLiteral("SavePriceToDB (PRICE_CLEAR)"), DBErrorText(e));
        DoLog(QStringLiteral("Ошибка при очистки прайс-листа в БД (") + DBErrorText(e) + QStringLiteral(")"), false,
              true);
        throw;
    }
}

// Enters one row of a refused block. True means the row is stored, even if its word was not; false
// means the row was refused and counted; any other failure is thrown on with Current set to the
// row's supplier.
bool TPriceDataModule::AddPriceString(TSaveStatements &St, const TPrString &Row, const QString &Word, int &Current)
{
    try {
        SetAddInputs(Row, St.AddString);
        St.PriceAddString.ExecProc();
        if (!Word.isEmpty()) {
            try {
                // The row is already in at this point, so a database error from the word list is
                // caught separately. It costs the word but neither the row nor the save.
                St.Word->SetAsString(Word);
                St.WordsAdd.ExecProc();
            } catch (const EIBError &e) {
                if (FFlood.Admit(QStringLiteral("WORDS_ADD")))
                    WriteErrorLog(QStringLiteral("SavePriceToDB"), DBErrorText(e));
            }
        }
        return true;
    } catch (const EIBError &e) {
        // Only a refusal of the row's own values skips the row; any other (another load of this list
        // holding the row, a lost connection, a disk that is full) ends the save.
        if (!RowRefused(e)) {
            Current = Row.SupplierID;
            throw;
        }
        // Adds to the count begun while the file was read, so Refused covers both the lines that
        // could not be read and the rows the database turned down.
        ++Refused;
        if (FFlood.Admit(QStringLiteral("PRICE_ADD_STRING"))) {
            WriteErrorLog(QStringLiteral("SavePriceToDB (PRICE_ADD_STRING) "), DBErrorText(e));
            DoLog(QStringLiteral("Ошибка при добавлении строки прайс-листа в БД (") + DBErrorText(e) +
                      QStringLiteral(")"),
                  false, true);
        }
        return false;
    }
}

void TPriceDataModule::LogFloodSummaries()
{
    // The kinds compared here are the keys given to Admit in AddPriceString. A key renamed there
    // but not here would send its summary to the wrong log.
    for (const TLogFlood::TSummary &summary : FFlood.TakeSummaries()) {
        // Words refused go to the error log only; refused rows to both logs, which keep their first
        // entries the same way.
        if (summary.Kind == QLatin1String("WORDS_ADD")) {
            WriteErrorLog(QStringLiteral("SavePriceToDB"), summary.Text);
            continue;
        }
        DoLog(summary.Text, false, true);
        if (summary.Kind == QLatin1String("PRICE_ADD_STRING"))
            WriteErrorLog(QStringLiteral("SavePriceToDB (PRICE_ADD_STRING) "), summary.Text);
    }
}

// Saves what is already in Rows as a single batch: exchange makes the function return true on the
// first call and false on the second, so SaveRows goes through the rows once.
bool TPriceDataModule::SavePriceToDB(int SupplierID)
{
    bool given = false;
    return SaveRows(SupplierID, int(Rows.size()), [&] { return !std::exchange(given, true); });
}

// NextRows must leave the next batch in Rows and return true, or return false at the end. A
// SupplierID other than 0 limits the save to that supplier's rows; 0 takes every supplier met in
// them. Count serves only the progress display. Failures do not leave this method as exceptions:
// they are logged, and the result is false.
bool TPriceDataModule::SaveRows(int SupplierID, int Count, const std::function<bool()> &NextRows)
{
    DoLog(QStringLiteral("Запись прайс-листа в БД"), false, false);
    int current = SupplierID;
    try {
        if (!DBModule || !DBModule->IsConnected())
            throw std::runtime_error("Нет подключения к БД");
        // One transaction for the whole save: a supplier's old list is replaced only as a whole,
        // and anything that leaves this block early rolls it back.
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        // Declared after the scope, so it is destroyed before it: the prepared statements are gone
        // by the time the transaction object ends.
        TSaveStatements st(&DBModule->IBDatabase, &scope.Transaction(), SaveBlockRows);

        QList<int> suppliers;
        QStringList dates, times;
        QSet<QString> words;
        const int count = Count;
        int total = 0;
        QHash<int, int> stored; // rows entered, by supplier
        int lastPosition = -1;
        bool pending = false;
        // The rows gathered so far into the database; a refused row leaves the others in.
        auto sendBatch = [&] {
            try {
                st.Batch.Send();
                total += int(st.Batch.Entries().size());
                for (const TPriceBatch::TEntry &entry : st.Batch.Entries())
                    ++stored[entry.Row->SupplierID];
            } catch (const EIBError &e) {
                if (!RowRefused(e)) {
                    // The supplier is remembered for the message about a lock conflict. The first
                    // entry stands for the block, since the error does not say which row met the
                    // lock.
                    current = st.Batch.Entries().front().Row->SupplierID;
                    throw;
                }
                // The block changed nothing: its rows once more one by one, to find the refused ones.
                // A refused row's new word goes with the next row of that word.
                QSet<QString> unrecorded;
                // Suppose rows 1 and 2 share the word W, which only row 1 carries. If row 1 is
                // refused, W goes into unrecorded; row 2 has an empty word, but WordOf finds W
                // there, so row 2 takes it along. Once row 2 is accepted, W is removed again.
                for (const TPriceBatch::TEntry &entry : st.Batch.Entries()) {
                    QString word = entry.Word;
                    if (word.isEmpty() && !unrecorded.isEmpty() && unrecorded.contains(WordOf(*entry.Row)))
                        word = WordOf(*entry.Row);
                    if (AddPriceString(st, *entry.Row, word, current)) {
                        ++total;
                        ++stored[entry.Row->SupplierID];
                        unrecorded.remove(word);
                    } else if (!word.isEmpty()) {
                        unrecorded.insert(word);
                    }
                }
                // Words that no accepted row of this block carried are forgotten, so the next row
                // with such a word, in a later block, counts as its first and sends it again.
                words -= unrecorded;
            }
            st.Batch.Clear();
        };
        ThrottledProgress(count, 0, true);
        // The step adds the size of the batch just finished, before NextRows replaces Rows. With
        // batches of 3 and 2 rows the offset is 0, then 3, and reaches 5 when the load ends, so
        // offset + k is the row's position in the whole load.
        for (int offset = 0; NextRows(); offset += int(Rows.size())) {
            for (int k = 0; k < int(Rows.size()); ++k) {
                const TPrString &row = *Rows[size_t(k)];
                if (SupplierID != 0 && row.SupplierID != SupplierID)
                    continue;
                // With a given supplier the filter above lets only its rows through, so an empty
                // list is enough to tell the first one. Otherwise the list is searched, which also
                // handles a file where the rows of several suppliers alternate: a supplier met
                // again is not cleared a second time.
                if (SupplierID != 0 ? suppliers.isEmpty() : !suppliers.contains(row.SupplierID)) {
                    suppliers << row.SupplierID;
                    // The three lists run in parallel, one entry per supplier. Date and time come
                    // from the supplier's first row; differing values in later rows have no effect
                    // on the stamp.
                    dates << FormatSettings().DateToStr(row.PrDate);
                    times << FormatSettings().TimeToStr(row.PrTime);
                    // Rows still waiting belong to suppliers met earlier and go in first, so the
                    // clearing below comes before any row of the new supplier. For the first
                    // supplier the block is empty and nothing is sent.
                    sendBatch();
                    current = row.SupplierID;
                    ClearSupplierPrice(st, row.SupplierID);
                }
                // A word travels with the first row that has it and is left empty for the rest of
                // the save, which spares the server repeated WORDS_ADD calls.
                QString word = WordOf(row);
                if (word.isEmpty() || words.contains(word))
                    word.clear();
                else
                    words.insert(word);
                st.Batch.Add(row, word);
                if (st.Batch.Full())
                    sendBatch();
                lastPosition = offset + k;
                pending = !ThrottledProgress(count, offset + k);
            }
            // The block holds rows of this batch: it goes before the next batch takes their place.
            sendBatch();
        }
        // The last report may have been held back by the interval; it is forced here so that the
        // display ends on the last row handled.
        if (pending)
            ThrottledProgress(count, lastPosition, true);
        // A list none of whose rows the database took is no list: the supplier's current one stays.
        for (const int supplier : suppliers)
            if (!stored.contains(supplier)) {
                // The exception leaves the transaction uncommitted, so one such supplier also
                // keeps the lists of the other suppliers in the same load as they were.
                current = supplier;
                throw std::runtime_error("база данных не приняла ни одной строки прайс-листа");
            }

        // The stamp also ends the rows of the old list that this one did not bring again,
        // so it cannot be left out: a failure fails the save.
        for (int k = 0; k < suppliers.size(); ++k) {
            try {
                current = suppliers[k];
                st.DateSupplier->SetAsInteger(suppliers[k]);
                // The texts are read back with the formats of FormatSettings, so these must stay
                // the same between the first row of a supplier and this point.
                st.Date->SetAsDate(QDate::fromString(dates[k], FormatSettings().ShortDateFormat));
                st.Time->SetAsTime(QTime::fromString(times[k], FormatSettings().LongTimeFormat));
                st.SetPriceDate.ExecProc();
            } catch (const std::exception &e) {
                WriteErrorLog(QStringLiteral("SUPPLIER_SET_PRICEDATE"), DBErrorText(e));
                DoLog(QStringLiteral("Ошибка при установке даты получения прайс-листа в БД (") + DBErrorText(e) +
                          QStringLiteral(")"),
                      false, true);
                throw;
            }
        }
        scope.Commit();
        // Comes after the commit and in a transaction of its own. It catches its own failures, so
        // a list that is already stored is not reported as failed.
        ClearReplacedVersions(suppliers);
        LogFloodSummaries();
        DoLog(QStringLiteral("Прайс-листа записан в БД (") + QString::number(total) + QStringLiteral(")"), false,
              false);
        return true;
    } catch (const std::exception &e) {
        LogFloodSummaries();
        // The scope has rolled back: the old lists and dates stay.
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        // The user is told which supplier is busy, with the number in current, while the error log
        // below gets the database's own text. This is why the steps above keep current up to date.
        const QString text = ib && ib->IsLockConflict() ? LoadedElsewhereText(current) : DBErrorText(e);
        WriteErrorLog(QStringLiteral("SavePriceToDB"), DBErrorText(e));
        DoLog(QStringLiteral("Прайс-листа не записан в БД (") + text + QStringLiteral(")"), false, true);
        return false;
    }
}

void TPriceDataModule::ClearReplacedVersions(const QList<int> &Suppliers)
{
    // The engine clears the versions no transaction needs any more where a transaction reads the rows. A failure
    // leaves them to the next reader.
    try {
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        TIBQuery rows(&DBModule->IBDatabase, &scope.Transaction());
        rows.SetSQL(QStringLiteral("select count(*) from PRICELIST_SEARCH where SUPPLIERID = :S"));
        for (int supplier : Suppliers) {
            rows.ParamByName(QStringLiteral("S")).SetValue(supplier);
            // The count itself is not used: to work it out the engine has to visit the supplier's
            // rows. Closing the query allows the same statement to run for the next supplier.
            rows.Open();
            rows.Close();
        }
        scope.Commit();
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("SavePriceToDB (ClearReplacedVersions)"), DBErrorText(e));
    }
}

QString TPriceDataModule::LoadedElsewhereText(int SupplierID)
{
    return QStringLiteral("прайс-лист поставщика %1 сейчас загружается или поставщик изменяется на другом "
                          "рабочем месте, загрузка отменена; повторите её позже")
        .arg(SupplierID);
}

// ---------------------------------------------------------------- own CSV price file

namespace {

QString CsvValue(const TIBField &Field)
{
    const QVariant v = Field.Value();
    // NULL becomes an empty value in quotes, which ParseCsvPriceLine reads back as unknown in the
    // columns that may be unknown. A 0 would come back as a real number.
    if (!v.isValid())
        return QStringLiteral("\"\"");
    QString text;
    switch (Field.DataType()) {
    case TFieldType::Float:
    case TFieldType::BCD: text = FormatSettings().MoneyToStrGeneral(Field.AsFloat()); break; // prices
    case TFieldType::Date: text = FormatSettings().DateToStr(Field.AsDate()); break;
    case TFieldType::Time: text = FormatSettings().TimeToStr(Field.AsTime()); break;
    case TFieldType::DateTime: text = FormatSettings().DateTimeToStr(Field.AsDateTime()); break;
    default: text = Field.AsString(); break;
    }
    // A quote or a line break inside a value would end it, or its record: each becomes a blank.
    return QLatin1Char('"') + OneLine(CharsToSpaces(text, QStringLiteral("\""))).trimmed() + QLatin1Char('"');
}

// The current rows of the suppliers (decimal IDs; empty: every active supplier), the supplier's
// name under NameAlias; null when the query failed (ReadQuery wrote the error log).
std::unique_ptr<TIBQuery> OpenPriceExportQuery(const QStringList &SupplierIDs, const QString &NameAlias)
{
    // Supplier IDs travel as parameters.
    QVariantMap params;
    QStringList filter;
    for (const QString &id : SupplierIDs) {
        // The number of parameters so far makes the name unique: two IDs give S0 and S1, and the
        // conditions are joined with "or".
        const QString name = QStringLiteral("S") + QString::number(params.size());
        params.insert(name, StringToInteger(id));
        filter << QStringLiteral("(pricelist.supplierid = :") + name + QLatin1Char(')');
    }
    // The order of the 18 columns is a contract: ParseCsvPriceLine and ExportPriceExcel take them
    // by index, from supplierid at 0 to firstinprice at 17, so a new column belongs at the end.
    // The condition on inlastprice also leaves out a supplier without current rows, because its
    // joined columns are NULL.
    const QString sql =
        QStringLiteral("select pricelist.supplierid, supplier.name ") + NameAlias +
        QStringLiteral(", supplier.lastpricedate, "
                       "supplier.lastpricetime, pricelist.goodscode, pricelist.goodsname, pricelist.manufname, "
                       "pricelist.packing, pricelist.rest, pricelist.price, pricelist.rprice, pricelist.wlife, "
                       "pricelist.manufcode, pricelist.minpack, pricelist.salebyamount, pricelist.jvls, "
                       "pricelist.actionid, pricelist.firstinprice "
                       "from pricelist right outer join supplier on (pricelist.supplierid = supplier.id) "
                       "where (pricelist.inlastprice = 1) and (") +
        (filter.isEmpty() ? QStringLiteral("supplier.sactive = 1") : filter.join(QStringLiteral(" or "))) +
        QLatin1Char(')');
    return DBModule ? DBModule->ReadQuery(sql, params) : nullptr;
}

} // namespace

// Builds all lines in memory before the writer is opened, so an error while reading the rows
// leaves the target file alone. It is replaced only by the Commit at the end.
bool TPriceDataModule::ExportPriceCSV(const QString &FileName, const QStringList &SupplierIDs)
{
    TBusyGuard busy(this);
    std::unique_ptr<TIBQuery> query = OpenPriceExportQuery(SupplierIDs, QStringLiteral("seppliername"));
    if (!query) {
        DoLog(QStringLiteral("Прайс-лист не экспотирован: ошибка чтения базы данных"), false, true);
        return false;
    }
    try {
        QStringList lines;
        QStringList header;
        // The header takes the field names of the query, NameAlias among them. ImpotPriceCSV skips
        // this line and goes by position, so the names matter only to other readers of the file.
        for (int i = 0; i < query->FieldCount(); ++i)
            header << QLatin1Char('"') + query->Fields(i).FieldName().trimmed() + QLatin1Char('"');
        lines << header.join(QLatin1Char(','));
        for (; !query->Eof(); query->Next()) {
            QStringList values;
            for (int i = 0; i < query->FieldCount(); ++i)
                values << CsvValue(query->Fields(i));
            lines << values.join(QLatin1Char(','));
        }
        const int n = int(lines.size()) - 1;
        FProgress.Interval = ProgressInterval;
        FProgress.Start(n);
        TFileWriter out(FileName);
        for (int k = 0; k <= n; ++k) {
            if (k > 0)
                FProgress.Step(k - 1);
            out.Write(CodePage::ToCp1251(lines[k] + QStringLiteral("\r\n")));
        }
        out.Commit();
        FProgress.Finish();
        return true;
    } catch (const std::exception &e) {
        DoLog(QStringLiteral("Прайс-лист не экспотирован ") + DBErrorText(e), false, true);
        return false;
    }
}

// Reads one line in the column order of the export; the supplier's name at 1 is not used. Unlike
// the semicolon format, where an unreadable stock is merely unknown, any value that cannot be read
// refuses the whole row. Only the first error is kept and reported.
std::unique_ptr<TPrString> TPriceDataModule::ParseCsvPriceLine(const QString &Line, bool Log)
{
    const QStringList v = SplitDelimited(Line, QLatin1Char(','), QLatin1Char('"'));
    if (v.size() < 17) {
        if (Log && FFlood.Admit(QStringLiteral("Количество значений в строке меньше 17"))) {
            DoLog(Line, false, true);
            DoLog(QStringLiteral("Количество значений в строке меньше 17"), false, true);
        }
        return nullptr;
    }
    auto row = std::make_unique<TPrString>();
    QString label;
    QString error;
    auto date = [&](int Index, const char *Label) {
        // Seventeen values are enough for a row, so the date at 17, the eighteenth, may be absent.
        // It is then left invalid without counting as an error.
        if (Index >= v.size())
            return QDate();
        QString e;
        const QDate d = StrToDateSafe(v[Index], e);
        if (!e.isEmpty() && error.isEmpty()) {
            label = QString::fromLatin1(Label);
            error = e;
        }
        return d;
    };
    // Numbers by their column's rule: stock whole, 0 to 999 999; money 0 to 99 999 999,99, to the
    // kopeck; codes and counts whole. A number outside it drops the row.
    auto number = [&](int Index, const TNumberRule &Rule, const char *Label) {
        // On failure the result may be meaningless, but it goes nowhere: the error noted here
        // makes the final test drop the row.
        double value = 0;
        QString e;
        if (!ReadNumber(v[Index], Rule, value, &e) && error.isEmpty()) {
            label = QString::fromLatin1(Label);
            error = e;
        }
        return value;
    };
    // An empty value of a column that may be unknown stays unknown, as the file was written.
    auto known = [&](int Index, const TNumberRule &Rule, const char *Label) -> std::optional<int> {
        if (v[Index].trimmed().isEmpty())
            return std::nullopt;
        return int(number(Index, Rule, Label));
    };
    row->SupplierID = int(number(0, WholeRule, "SupplierID"));
    row->PrDate = date(2, "PrDate");
    {
        QString e;
        row->PrTime = StrToTimeSafe(v[3], e);
        if (!e.isEmpty() && error.isEmpty()) {
            label = QStringLiteral("PrTime");
            error = e;
        }
    }
    row->SetCode(v[4].trimmed());
    row->SetName(v[5].trimmed());
    row->SetManuf(v[6].trimmed());
    row->SetPacking(v[7].trimmed());
    row->Rest = known(8, QuantityRule, "Rest");
    row->Price = number(9, MoneyRule, "Price");
    row->SetRPrice(number(10, MoneyRule, "RPrice"));
    row->WLife = date(11, "WLife");
    row->ManufCode = known(12, WholeRule, "ManufCode");
    row->MinPack = known(13, WholeRule, "MinPack");
    row->SaleByAmount = known(14, WholeRule, "SaleByAmount");
    row->Jvls = number(15, WholeRule, "Jvls") != 0;
    row->ActionID = known(16, WholeRule, "ActionID");
    row->FirstInPrice = date(17, "firstinprice");
    // Tested once after the last column and not after each value, which keeps the reading above
    // free of early exits. Both passes reach the same decision; only the logging depends on Log.
    if (!error.isEmpty()) {
        if (Log && FFlood.Admit(label)) {
            DoLog(Line, false, true);
            DoLog(FieldCaption(label) + QStringLiteral(": ") + error, false, true);
        }
        return nullptr;
    }
    return row;
}

// Loads a file that may hold the lists of several suppliers. There is no result: the outcome shows
// in the log and in the counts RowsRead and Refused.
void TPriceDataModule::ImpotPriceCSV(const QString &FileName)
{
    TBusyGuard busy(this);
    try {
        DoLog(QStringLiteral("Загрузка прас-листа из файла (CSV): ") + Trim(FileName), false, false);
        ClearRows();
        FFlood.Clear();
        if (!QFileInfo(FileName).isFile())
            throw std::runtime_error((QStringLiteral("Файл не найден (") + Trim(FileName) + QLatin1Char(')')).toStdString());
        // Read through once to log the faulty lines and learn the suppliers, then again into the
        // database a batch at a time.
        TLineSource source(FileName);
        const int count = source.Count();
        FProgress.Interval = ProgressInterval;
        FProgress.Start(count);
        QList<int> suppliers;
        QString line;
        source.Next(line); // the header
        while (source.Next(line)) {
            const std::unique_ptr<TPrString> row = ParseCsvPriceLine(line, true);
            if (!row) {
                ++Refused;
                continue;
            }
            ++RowsRead;
            // The suppliers are gathered in the first pass so that the user can be asked about all
            // of them by name before anything in the database changes.
            if (!suppliers.contains(row->SupplierID))
                suppliers << row->SupplierID;
            FProgress.Step(source.LineNo() - 1);
        }
        FProgress.Finish();
        LogFloodSummaries();
        DoLog(QStringLiteral("Загружено ") + QString::number(RowsRead) + QStringLiteral(" строк"), false, false);
        // Without a handler the load goes on unasked. A refusal returns before SaveRows is
        // reached, so the lists in the database stay as they are.
        if (OnConfirmReplace && RowsRead > 0 && !OnConfirmReplace(SupplierNames(suppliers))) {
            DoLog(QStringLiteral("Загрузка прайс-листа отменена"), false, false);
            return;
        }
        source.Rewind();
        source.Next(line);
        int given = 0;
        // Supplier 0 takes the rows of every supplier in the file, in one transaction: their lists
        // are replaced together or not at all.
        SaveRows(0, RowsRead, [&] {
            return TakeBatch(given, [&](std::unique_ptr<TPrString> &Row) {
                if (!source.Next(line))
                    return false;
                Row = ParseCsvPriceLine(line, false);
                return true;
            });
        });
    } catch (const std::exception &e) {
        LogFloodSummaries();
        DoLog(QStringLiteral("Прайс-лист не импортирован ") + DBErrorText(e), false, true);
        WriteErrorLog(QStringLiteral("ImpotPriceCSV "), DBErrorText(e));
    }
}

// Gives one entry per ID in the same order, such as "Name (ID 7)". If the name is empty, not found
// or cannot be read, "(ID 7)" remains, so the question to the user still lists that supplier.
QStringList TPriceDataModule::SupplierNames(const QList<int> &SupplierIDs)
{
    QStringList names;
    for (int id : SupplierIDs) {
        QString name;
        if (auto q = DBModule ? DBModule->ReadQuery(QStringLiteral("select NAME from SUPPLIER where ID = :ID"),
                                                    {{QStringLiteral("ID"), id}})
                              : nullptr)
            if (!q->Eof())
                name = q->Fields(0).AsString().trimmed();
        names << (name.isEmpty() ? QString() : name + QLatin1Char(' ')) + QStringLiteral("(ID ") +
                     QString::number(id) + QLatin1Char(')');
    }
    return names;
}

// ---------------------------------------------------------------- spreadsheet

namespace {

// A failure of the spreadsheet library, by its number (the library's own words are English).
std::string XlsxErrorText(lxw_error Error)
{
    return QStringLiteral("Файл Excel не записан (код ошибки %1)").arg(int(Error)).toStdString();
}

// The workbook is written into the new file of a TFileWriter, which Close() puts in place; left
// without Close(), nothing replaces the file.
class TWorkbook {
public:
    explicit TWorkbook(const QString &FileName) : FWriter(FileName), FFileName(QFile::encodeName(FWriter.TempName()))
    {
        lxw_workbook_options options{};
        // In constant memory mode the library writes a row out once a later one begins.
        // ExportPriceExcel goes back to row 0 after writing row 1, when it fills the blank title
        // cells, so the mode has to stay off.
        options.constant_memory = LXW_FALSE;
        FBook = workbook_new_opt(FFileName.constData(), &options);
        if (!FBook)
            throw std::runtime_error((QStringLiteral("Не удалось создать файл ") + FileName).toStdString());
    }
    ~TWorkbook()
    {
        // Reached with an open book only when the export was abandoned. Closing releases the
        // library's memory; the temporary file is not committed, so the target stays unchanged.
        if (FBook)
            workbook_close(FBook);
    }
    lxw_workbook *Book() const { return FBook; }
    void Close()
    {
        const lxw_error error = workbook_close(FBook);
        // The library frees the book even when closing reports an error. The pointer is therefore
        // cleared before the throw, or the destructor would close it a second time.
        FBook = nullptr;
        if (error != LXW_NO_ERROR)
            throw std::runtime_error(XlsxErrorText(error));
        FWriter.Commit();
    }

private:
    // Must stay above FFileName: members are built in the order of declaration, and FFileName
    // takes its value from FWriter.TempName().
    TFileWriter FWriter;
    QByteArray FFileName;
    lxw_workbook *FBook = nullptr;
};

// An invalid part stays zero, so a time without a date can be passed for a cell that shows only
// the time. Milliseconds become a fraction of the second: 15 s and 250 ms give 15.25.
lxw_datetime ToLxw(const QDate &D, const QTime &T)
{
    lxw_datetime r{};
    if (D.isValid()) {
        r.year = D.year();
        r.month = D.month();
        r.day = D.day();
    }
    if (T.isValid()) {
        r.hour = T.hour();
        r.min = T.minute();
        r.sec = T.second() + T.msec() / 1000.0;
    }
    return r;
}

// The library reports errors as return values. Turning them into exceptions lets the handler of a
// single row or of the whole export deal with them.
void Check(lxw_error Error)
{
    if (Error != LXW_NO_ERROR)
        throw std::runtime_error(XlsxErrorText(Error));
}

} // namespace

// Writes the selected lists to a workbook, opens it and returns its path; an empty string means
// failure, with the reason in the log. Without a FileName the file goes to the temporary folder
// under a name made from the current second.
QString TPriceDataModule::ExportPriceExcel(const QStringList &SupplierIDs, const QString &FileName)
{
    TBusyGuard busy(this);
    std::unique_ptr<TIBQuery> query = OpenPriceExportQuery(SupplierIDs, QStringLiteral("suppliername"));
    if (!query) {
        DoLog(QStringLiteral("Прайс-лист не экспотирован: ошибка чтения базы данных"), false, true);
        return QString();
    }
    try {
        const QString file = FileName.isEmpty()
                                 ? (GlobalVars ? GlobalVars->TempPath : QDir::tempPath() + QLatin1Char('/')) +
                                       QStringLiteral("price_") +
                                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                       QStringLiteral(".xlsx")
                                 : FileName;
        QDir().mkpath(QFileInfo(file).absolutePath());
        TWorkbook book(file);
        lxw_worksheet *sheet = workbook_add_worksheet(book.Book(), nullptr);
        auto text = [&](int Row, int Col, const QString &Value, lxw_format *Format) {
            Check(worksheet_write_string(sheet, lxw_row_t(Row), lxw_col_t(Col), Value.toUtf8().constData(), Format));
        };

        lxw_format *title = workbook_add_format(book.Book());
        format_set_bold(title);
        format_set_font_size(title, 14);
        lxw_format *head = workbook_add_format(book.Book());
        format_set_bold(head);
        format_set_border(head, LXW_BORDER_THIN);
        format_set_text_wrap(head);
        format_set_pattern(head, LXW_PATTERN_SOLID);
        format_set_bg_color(head, 0xC0C0C0);
        auto cellFormat = [&](const char *NumFormat) {
            lxw_format *f = workbook_add_format(book.Book());
            format_set_border(f, LXW_BORDER_THIN);
            format_set_text_wrap(f);
            if (NumFormat)
                format_set_num_format(f, NumFormat);
            return f;
        };
        lxw_format *cell = cellFormat(nullptr);
        lxw_format *date = cellFormat("DD.MM.YYYY");
        lxw_format *time = cellFormat("hh.mm.ss");
        // "@" is the spreadsheet's text format. It is used for the packing, so that a value such
        // as 10/20 is not turned into a date when someone edits the cell.
        lxw_format *textCell = cellFormat("@");

        text(0, 0, QStringLiteral("Прайс-лист"), title);
        text(1, 0, QStringLiteral("Дата: ") + FormatSettings().DateToStr(QDate::currentDate()), title);
        for (int r = 0; r < 2; ++r) // the title's format over A1:R2
            for (int c = 1; c < 18; ++c)
                Check(worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), title));
        const double widths[] = {5, 10, 15, 10, 10, 10, 50, 25};
        // Widths are given for the first 8 columns only; the index is tested before the array is
        // read, and columns 8 to 17 take 10.
        for (int c = 0; c < 18; ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), c < 8 ? widths[c] : 10, nullptr);
        static const char *const titles[] = {
            "№", "Код поставщика", "Поставщик", "Дата прайса", "Время прайса", "Код товара", "Наименование товара",
            "Производитель", "Упаковка", "Остаток", "Цена", "Цена реестра", "Срок годности", "Код производителя",
            "Мин. упаковка", "Мин. партия", "ЖВЛС", "Дата появления"};
        for (int c = 0; c < 18; ++c) {
            text(2, c, QString::fromUtf8(titles[c]), head);
            text(3, c, QString::number(c + 1), head);
        }

        // The rows are collected first because the progress display needs their number before
        // writing starts. The query can then be released before the sheet is filled.
        std::vector<QVariantList> rows;
        for (; !query->Eof(); query->Next()) {
            QVariantList values;
            for (int i = 0; i < query->FieldCount(); ++i)
                values << query->Fields(i).Value();
            rows.push_back(std::move(values));
        }
        query.reset();
        const int n = int(rows.size());
        FProgress.Interval = ProgressInterval;
        FProgress.Start(n);
        for (int k = 0; k < n; ++k) {
            // Rows 0 and 1 hold the title, 2 the captions and 3 the column numbers, so the first
            // price row is row 4 counted from zero, the fifth on the sheet.
            const int row = k + 4;
            const QVariantList &v = rows[size_t(k)];
            // A failure is confined to its row: the cells already written stay, the error text
            // replaces the row number in the first column, and the export goes on with the next
            // row.
            try {
                auto blank = [&](int Col) { Check(worksheet_write_blank(sheet, lxw_row_t(row), lxw_col_t(Col), cell)); };
                auto integer = [&](int Col, int Index) {
                    if (!v[Index].isValid())
                        blank(Col);
                    else
                        Check(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(Col),
                                                     double(IBConvert::ToInt64(v[Index])), cell));
                };
                auto money = [&](int Col, int Index) {
                    if (!v[Index].isValid())
                        blank(Col);
                    else
                        Check(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(Col),
                                                     RoundFrac(100, IBConvert::ToFloat(v[Index])), cell));
                };
                auto string = [&](int Index) { return IBConvert::ToString(v[Index]).trimmed(); };
                auto dateCell = [&](int Col, int Index) {
                    const QDate d = IBConvert::ToDate(v[Index]);
                    if (!d.isValid()) {
                        // An empty text with the date format keeps the border of the table, where
                        // skipping the cell would leave a gap in the grid.
                        text(row, Col, QString(), date);
                        return;
                    }
                    lxw_datetime dt = ToLxw(d, QTime());
                    Check(worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(Col), &dt, date));
                };
                Check(worksheet_write_number(sheet, lxw_row_t(row), 0, k + 1, cell));
                integer(1, 0);
                text(row, 2, string(1), cell);
                dateCell(3, 2);
                if (!v[3].isValid()) {
                    text(row, 4, QString(), time);
                } else {
                    lxw_datetime dt = ToLxw(QDate(), IBConvert::ToTime(v[3]));
                    Check(worksheet_write_datetime(sheet, lxw_row_t(row), 4, &dt, time));
                }
                text(row, 5, string(4), cell);
                text(row, 6, string(5), cell);
                text(row, 7, string(6), cell);
                text(row, 8, string(7), textCell);
                integer(9, 8);
                money(10, 9);
                money(11, 10);
                dateCell(12, 11);
                integer(13, 12);
                integer(14, 13);
                integer(15, 14);
                integer(16, 15);
                // Up to here a sheet column is the query index plus one, because column 0 holds
                // the row number: jvls, index 15, goes to column 16. The actionid at index 16 is
                // not shown, so from there column and index agree, and firstinprice goes from 17
                // to 17.
                dateCell(17, 17);
            } catch (const std::exception &e) {
                text(row, 0, DBErrorText(e), cell);
            }
            FProgress.Step(k);
        }
        FProgress.Finish();
        // Has to come before the file is opened: until Close the sheet exists only under the
        // temporary name. An error here goes to the outer handler, and no path is returned.
        book.Close();
        OpenExplorerUrel(file);
        return file;
    } catch (const std::exception &e) {
        DoLog(QStringLiteral("Прайс-лист не экспотирован ") + DBErrorText(e), false, true);
        return QString();
    }
}
