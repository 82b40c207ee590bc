#include "orders/PriceDataModuleUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FieldReader.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/HelperRoutines.h"
#include "core/LineSource.h"
#include "core/ib/IBError.h"
#include "core/ib/IBTransactionScope.h"

#include <QSet>
#include <ibase.h>

namespace {

const QString ModuleName = QStringLiteral("PriceDataModuleUnit");

void WriteErrorLog(const QString &Function, const QString &Message)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(ModuleName, Function, Message, false);
}

// Goods line fields of the semicolon price file; values past the 14th are never cut.
enum TSprField { fCode, fName, fManuf, fPacking, fRest, fPrice, fJvls, fRPrice, fWLife, fManufCode, fMinPack = 11,
                 fSaleByAmount, fActionID };

const TFieldReader &SprPriceReader()
{
    static const TFieldReader reader([] {
        TLineFormat f;
        f.UpperLatin = true;
        f.Fields = {
            {fCode, QStringLiteral("Код"), TFieldKind::Text, true},
            {fName, QStringLiteral("Наименование"), TFieldKind::Text, true},
            {fManuf, QStringLiteral("Производитель"), TFieldKind::Text, true},
            {fPacking, QStringLiteral("Упаковка"), TFieldKind::Text, true},
            {fRest, QStringLiteral("Остаток"), TFieldKind::Integer, true},
            {fPrice, QStringLiteral("Цена"), TFieldKind::Float, true},
            {fJvls, QStringLiteral("ЖВЛС"), TFieldKind::Text, true},
            {fRPrice, QStringLiteral("Цена реестра"), TFieldKind::Float, true},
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

bool ConnectionLost(const EIBError &e)
{
    return e.HasGDSCode(isc_att_shutdown) || e.HasGDSCode(isc_shutdown) || e.HasGDSCode(isc_network_error) ||
           e.HasGDSCode(isc_lost_db_connection);
}

} // namespace

// The four procedures of a save, prepared once, with their inputs looked up once.
struct TPriceDataModule::TSaveStatements {
    TIBStoredProc PriceClear, PriceAddString, SetPriceDate, WordsAdd;
    TIBParam *ClearSupplier, *SupplierID, *GoodsCode, *GoodsName, *ManufName, *ManufCode, *Packing, *Rest,
        *Price, *RPrice, *WLife, *MinPack, *SaleByAmount, *Jvls, *ActionID, *DateSupplier, *Date, *Time, *Word;

    TSaveStatements(TIBDatabase *Db, TIBTransaction *Tr)
        : PriceClear(Db, Tr, QStringLiteral("PRICE_CLEAR")), PriceAddString(Db, Tr, QStringLiteral("PRICE_ADD_STRING")),
          SetPriceDate(Db, Tr, QStringLiteral("SUPPLIER_SET_PRICEDATE")), WordsAdd(Db, Tr, QStringLiteral("WORDS_ADD"))
    {
        ClearSupplier = &PriceClear.ParamByName(QStringLiteral("IN_SUPPLIERID"));
        auto in = [this](const char *name) { return &PriceAddString.ParamByName(QLatin1String(name)); };
        SupplierID = in("IN_SUPPLIERID");
        GoodsCode = in("IN_GOODSCODE");
        GoodsName = in("IN_GOODSNAME");
        ManufName = in("IN_MANUFNAME");
        ManufCode = in("IN_MANUFCODE");
        Packing = in("IN_PACKING");
        Rest = in("IN_REST");
        Price = in("IN_PRICE");
        RPrice = in("IN_RPRICE");
        WLife = in("IN_WLIFE");
        MinPack = in("IN_MINPACK");
        SaleByAmount = in("IN_SALEBYAMOUNT");
        Jvls = in("IN_JVLS");
        ActionID = in("IN_ACTIONID");
        DateSupplier = &SetPriceDate.ParamByName(QStringLiteral("IN_SUPPLIERID"));
        Date = &SetPriceDate.ParamByName(QStringLiteral("IN_DATE"));
        Time = &SetPriceDate.ParamByName(QStringLiteral("IN_TIME"));
        Word = &WordsAdd.ParamByName(QStringLiteral("IN_WORD"));
    }

    void SetRow(const TPrString &Row)
    {
        SupplierID->SetAsInteger(Row.SupplierID);
        GoodsCode->SetAsString(Row.Code());
        GoodsName->SetAsString(Row.Name());
        ManufName->SetAsString(Row.Manuf());
        ManufCode->SetAsInteger(Row.ManufCode);
        Packing->SetAsString(Row.Packing());
        Rest->SetAsInteger(Row.Rest);
        Price->SetAsDouble(Row.Price);
        RPrice->SetAsDouble(Row.RPrice());
        WLife->SetAsDate(Row.WLife);
        MinPack->SetAsInteger(Row.MinPack);
        SaleByAmount->SetAsInteger(Row.SaleByAmount);
        Jvls->SetAsInteger(Row.Jvls ? 1 : 0);
        ActionID->SetAsInteger(Row.ActionID);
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

void TPriceDataModule::ClearRows()
{
    Rows.clear();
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

bool TPriceDataModule::ThrottledProgress(int Max, int Position, bool Force)
{
    FProgress.Interval = ProgressInterval;
    return FProgress.Report(Max, Position, Force);
}

bool TPriceDataModule::CheckPriceFile(const QString &FileName)
{
    DoLog(QStringLiteral("Проверка содержания файла (") + FileName + QStringLiteral(")"), false, false);
    if (!ReadFirstLine(FileName).toLower().contains(QStringLiteral("sprprice")))
        return false;
    DoLog(QStringLiteral("Файл tolvaro (") + FileName + QStringLiteral(")"), false, false);
    return true;
}

void TPriceDataModule::ReadSprPriceHeader(const QString &Header, QDate &PrDate, QTime &PrTime)
{
    // Date and time after the first "=", separated by the first blank.
    const QString rest = Trim(Header.mid(Header.indexOf(QLatin1Char('=')) + 1));
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const QString dateText = blank < 0 ? QString() : rest.left(blank);
    const QString timeText = Trim(blank < 0 ? rest : rest.mid(blank + 1));
    QString error;
    PrDate = StrToDateSafe(dateText, error);
    if (!error.isEmpty()) {
        DoLog(rest, false, true);
        DoLog(QStringLiteral("PrDate ") + error, false, true);
        PrDate = QDate::currentDate();
    }
    PrTime = StrToTimeSafe(timeText, error);
    if (!error.isEmpty()) {
        DoLog(rest, false, true);
        DoLog(QStringLiteral("PrTime ") + error, false, true);
        PrTime = QTime::currentTime();
    }
}

std::unique_ptr<TPrString> TPriceDataModule::ParseSprPriceLine(const TFieldLine &Values, const QString &Line,
                                                               int SupplierID, const QDate &PrDate,
                                                               const QTime &PrTime)
{
    try {
        for (const TFieldError &e : Values.Errors()) {
            DoLog(Line, false, true);
            DoLog(e.Message(), false, true);
        }
        auto row = std::make_unique<TPrString>();
        row->SupplierID = SupplierID;
        row->PrDate = PrDate;
        row->PrTime = PrTime;
        row->SetCode(Values.Text(fCode));
        row->SetName(Values.Text(fName));
        row->SetManuf(Values.Text(fManuf));
        row->SetPacking(Values.Text(fPacking));
        row->Rest = Values.Integer(fRest);
        row->Price = Values.Float(fPrice);
        const QString jvls = Values.Text(fJvls);
        row->Jvls = !jvls.isEmpty() && jvls != QLatin1String("0");
        row->SetRPrice(Values.Float(fRPrice));
        row->WLife = Values.Date(fWLife);
        row->ManufCode = Values.Integer(fManufCode);
        row->MinPack = Values.Integer(fMinPack);
        row->SaleByAmount = Values.Integer(fSaleByAmount);
        row->ActionID = Values.Integer(fActionID);
        row->FirstInPrice = QDate();
        if (row->Name().isEmpty())
            return nullptr;
        return row;
    } catch (const std::exception &e) {
        DoLog(Line, false, true);
        DoLog(QStringLiteral("Неизвестная ошибка разбора строки ") + DBErrorText(e), false, true);
        return nullptr;
    }
}

bool TPriceDataModule::ImportSprPrice(const QString &FileName, int SupplierID)
{
    TBusyGuard busy(this);
    try {
        DoLog(QStringLiteral("Загрузка прас-листа из файла (МА): ") + Trim(FileName), false, false);
        ClearRows();
        TLineSource source(FileName);

        QDate prDate;
        QTime prTime;
        QString line;
        try {
            if (!source.Next(line))
                throw std::runtime_error("файл пуст");
            ReadSprPriceHeader(line, prDate, prTime);
        } catch (const std::exception &e) {
            DoLog(QStringLiteral("Заголовок не распознан ") + DBErrorText(e), false, true);
            prDate = QDate::currentDate();
            prTime = QTime::currentTime();
        }

        const TFieldReader &reader = SprPriceReader();
        const int count = source.Count();
        FProgress.Interval = ProgressInterval;
        FProgress.Start(count);
        Rows.reserve(size_t(count));
        while (source.Next(line)) {
            // Fewer than ten values: reported and skipped without progress.
            if (reader.CountFields(line) < reader.MinCount()) {
                DoLog(line, false, true);
                DoLog(QStringLiteral("Количество значений в строке меньше 10"), false, true);
                continue;
            }
            if (auto row = ParseSprPriceLine(reader.Read(line, source.LineNo()), line, SupplierID, prDate, prTime))
                Rows.push_back(std::move(row));
            FProgress.Step(source.LineNo() - 1);
        }
        FProgress.Finish();

        DoLog(QStringLiteral("Загружено ") + QString::number(Rows.size()) + QStringLiteral(" строк"), false, false);
        return SavePriceToDB(SupplierID);
    } catch (const std::exception &e) {
        DoLog(QStringLiteral("Прайс-лист не импортирован ") + DBErrorText(e), false, true);
        WriteErrorLog(QStringLiteral("ImportSprPrice "), DBErrorText(e));
        return false;
    }
}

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

bool TPriceDataModule::SavePriceToDB(int SupplierID)
{
    DoLog(QStringLiteral("Запись прайс-листа в БД"), false, false);
    int current = SupplierID;
    try {
        if (!DBModule || !DBModule->IsConnected())
            throw std::runtime_error("Нет подключения к БД");
        // One transaction for the whole save: a supplier's old list is replaced only as a whole,
        // and anything that leaves this block early rolls it back.
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        TSaveStatements st(&DBModule->IBDatabase, &scope.Transaction());

        QList<int> suppliers;
        QStringList dates, times;
        QSet<QString> words;
        const int count = static_cast<int>(Rows.size());
        int total = 0;
        int lastPosition = -1;
        bool pending = false;
        ThrottledProgress(count, 0, true);
        for (int i = 0; i < count; ++i) {
            const TPrString &row = *Rows[i];
            if (SupplierID != 0 && row.SupplierID != SupplierID)
                continue;
            if (SupplierID != 0 ? suppliers.isEmpty() : !suppliers.contains(row.SupplierID)) {
                suppliers << row.SupplierID;
                dates << FormatSettings().DateToStr(row.PrDate);
                times << FormatSettings().TimeToStr(row.PrTime);
                current = row.SupplierID;
                ClearSupplierPrice(st, row.SupplierID);
            }
            try {
                st.SetRow(row);
                st.PriceAddString.ExecProc();
                const QString word = LeadingWordChars(row.Name()).left(50);
                if (!word.isEmpty() && !words.contains(word)) {
                    try {
                        st.Word->SetAsString(word);
                        st.WordsAdd.ExecProc();
                        words.insert(word);
                    } catch (const EIBError &e) {
                        WriteErrorLog(QStringLiteral("SavePriceToDB"), DBErrorText(e));
                    }
                }
                ++total;
            } catch (const EIBError &e) {
                // A row held by another transaction means another load of this list, and a lost
                // connection loses every row: both end the save. Other refusals skip the row.
                if (e.IsLockConflict() || ConnectionLost(e)) {
                    current = row.SupplierID;
                    throw;
                }
                WriteErrorLog(QStringLiteral("SavePriceToDB (PRICE_ADD_STRING) "), DBErrorText(e));
                DoLog(QStringLiteral("Ошибка при добавлении строки прайс-листа в БД (") + DBErrorText(e) +
                          QStringLiteral(")"),
                      false, true);
            }
            lastPosition = i;
            pending = !ThrottledProgress(count, i);
        }
        if (pending)
            ThrottledProgress(count, lastPosition, true);

        // The stamp also ends the rows of the old list that this one did not bring again,
        // so it cannot be left out: a failure fails the save.
        for (int k = 0; k < suppliers.size(); ++k) {
            try {
                current = suppliers[k];
                st.DateSupplier->SetAsInteger(suppliers[k]);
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
        DoLog(QStringLiteral("Прайс-листа записан в БД (") + QString::number(total) + QStringLiteral(")"), false,
              false);
        return true;
    } catch (const std::exception &e) {
        // The scope has rolled back: the old lists and dates stay.
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        const QString text = ib && ib->IsLockConflict() ? LoadedElsewhereText(current) : DBErrorText(e);
        WriteErrorLog(QStringLiteral("SavePriceToDB"), DBErrorText(e));
        DoLog(QStringLiteral("Прайс-листа не записан в БД (") + text + QStringLiteral(")"), false, true);
        return false;
    }
}

QString TPriceDataModule::LoadedElsewhereText(int SupplierID)
{
    return QStringLiteral("прайс-лист поставщика %1 сейчас загружается на другом рабочем месте, "
                          "загрузка отменена; повторите её позже")
        .arg(SupplierID);
}
