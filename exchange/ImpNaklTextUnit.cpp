/*
 * Reads a text invoice into Nakl: a header line after the [header] tag, then goods lines after
 * [body]. LoadFromFile drives the work, ParseHeader fills Nakl.Header, and ParseLine either
 * appends one goods line or turns it down with a logged reason. Three shared field readers
 * describe the layouts by field position. Messages of one kind pass through FFlood, which holds
 * back repeats and sums them up after the last line, while the counters go on counting. The header
 * has to be parsed first, because CheckLineSum names the invoice by its number and date.
 */
#include "exchange/ImpNaklTextUnit.h"

#include "core/FieldReader.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImportValues.h"
#include "core/LineSource.h"
#include "core/Money.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/Vat.h"
#include "exchange/FailureTally.h"

#include <QFileInfo>

namespace {

using TParser = QVariant (*)(const QString &, QString &);

// The parsers share one shape: the value is returned and a problem is told through Error, so a
// field reader can call any of them.
QVariant ParseInt(const QString &S, QString &Error) { return ImportStrToInt(S, Error); }
// A quantity: whole, 0 to 999 999; anything else is unreadable.
QVariant ParseQuantity(const QString &S, QString &Error)
{
    // Starts at 0, so the number alone does not tell an unreadable quantity from a written 0;
    // ParseLine asks Failed(gQuantity) for that.
    double value = 0;
    ReadNumber(S, QuantityRule, value, &Error);
    return int(value);
}
// Prices and sums: read whole, rounded to the kopeck; a negative one is refused (0).
QVariant ParseMoney(const QString &S, QString &Error)
{
    double value = 0;
    ReadMoney(S, value, &Error);
    return value;
}
QVariant ParseDate(const QString &S, QString &Error) { return ImportStrToDate(S, Error); }

// Texts are taken as written; the name of a parsed field is the message of an unreadable value.
TFieldDef Text(int Index, bool Trimmed = false)
{
    return TFieldDef(Index, QString(), TFieldKind::Text, false, 0, Trimmed);
}
TFieldDef Parsed(int Index, const QString &Message, TParser Parser, bool Required = false)
{
    // ParseLine also uses the message as the key for holding back repeats, so two fields with the
    // same message would share one limit.
    TFieldDef d(Index, Message, TFieldKind::Custom, Required, 0, false);
    d.Parse = Parser;
    return d;
}

// The values are field positions counted from 0; position 2 is skipped.
enum THeaderField { hNom, hDate, hPointCode = 3 };

const TFieldReader &HeaderReader()
{
    // Built once, on the first call, and shared by later loads.
    static const TFieldReader reader([] {
        TLineFormat f;
        f.Split = TSplitRule::NoTrailing;
        // The date has no message of its own because ParseHeader words that error itself.
        f.Fields = {Text(hNom), Parsed(hDate, QString(), ParseDate), Text(hPointCode, true)};
        return f;
    }());
    return reader;
}

// Positions in the line, counted from 0, with 9, 10, 14 and 19 unused. Names without a number
// continue from the one before, so gSert is 12 and gSertURL is 22; inserting a name would shift
// those that follow up to the next explicit number.
enum TGoodsField { gCode, gName, gManuf, gCountry, gQuantity, gPricePSSNDS, gPricePRNONDS, gPricePSNONDS,
                   gPricePRSNDS, gGTD = 11, gSert, gSeryPR, gWLife = 15, gShCod, gRegDate, gRPrice,
                   gSumSNDS = 20, gJVLS, gSertURL };

const TFieldReader &GoodsReader()
{
    static const TFieldReader reader([] {
        TLineFormat f;
        f.Split = TSplitRule::NoTrailing;
        // gJVLS is the one field marked as required.
        f.Fields = {
            Text(gCode, true), Text(gName), Text(gManuf), Text(gCountry),
            Parsed(gQuantity, QStringLiteral("Количество не распознана: "), ParseQuantity),
            Parsed(gPricePSSNDS, QStringLiteral("Цена поставщика с НДС не распознана: "), ParseMoney),
            Parsed(gPricePRNONDS, QStringLiteral("Цена производителя без НДС не распознана: "), ParseMoney),
            Parsed(gPricePSNONDS, QStringLiteral("Цена поставщика без НДС не распознана: "), ParseMoney),
            Parsed(gPricePRSNDS, QStringLiteral("Цена производителя с НДС не распознана: "), ParseMoney),
            Text(gGTD), Text(gSert), Text(gSeryPR),
            Parsed(gWLife, QStringLiteral("Срок годности не распознан: "), ParseDate),
            Text(gShCod),
            Parsed(gRegDate, QStringLiteral("Дата регистрации препарата в реестре не распознана: "), ParseDate),
            Parsed(gRPrice, QStringLiteral("Реестровая цена не распознана: "), ParseMoney),
            Parsed(gSumSNDS, QStringLiteral("Итого по строке с НДС не распознана: "), ParseMoney),
            Parsed(gJVLS, QStringLiteral("Признак ЖВ не распознана: "), ParseInt, true),
            Text(gSertURL),
        };
        return f;
    }());
    return reader;
}

// Field 12: series ^ registration number ^ certifying body ^ end date.
const TFieldReader &CertificateReader()
{
    static const TFieldReader reader([] {
        TLineFormat f;
        // Works on the text of the gSert field, a small line inside the goods line with its own
        // separator.
        f.Separator = QLatin1Char('^');
        f.Split = TSplitRule::NoTrailing;
        f.Fields = {Text(0), Text(1), Text(2),
                    Parsed(3, QStringLiteral("Дата окончания действия сертификата не распознана: "), ParseDate)};
        return f;
    }());
    return reader;
}

constexpr int CommentWidth = 250; // NAKL_HEADER.INCOMMENT

QString MissingField(int Index)
{
    return QStringLiteral("индекс поля %1 вне диапазона").arg(Index);
}

} // namespace

void TImpNaklText::AddLog(const QString &Message, bool Error)
{
    // A log callback that throws must not break off the import, so its error goes to the error log
    // instead.
    try {
        if (OnLog)
            OnLog(Message, false, Error);
    } catch (const std::exception &e) {
        if (GlobalVars)
            GlobalVars->WriteErrorLog(QStringLiteral("ImpNaklTextUnit"), QStringLiteral("AddLog"),
                                      QString::fromUtf8(e.what()));
    }
}

void TImpNaklText::LoadFromFile(const QString &FileName)
{
    // Everything a former load left is reset before the file is checked, so a missing file gives
    // an empty invoice and zero counters.
    Nakl.Clear();
    Refused = 0;
    Faults = 0;
    SumsOff = 0;
    if (!QFileInfo(FileName).isFile()) {
        AddLog(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), true);
        return;
    }
    TLineSource source(FileName);
    QString line;
    const bool header = source.NextTag(u"[header]", line) && source.NextNonEmpty(line);
    // The result of ParseHeader is not used: goods lines are read even when the header was
    // incomplete.
    if (header)
        ParseHeader(Trim(line));
    else
        AddLog(QStringLiteral("Заголовок накладной [HEADER] - не обнаружен"), true);

    // The body tag is looked for from the header line on.
    const bool body = header && (TLineSource::IsTag(line, u"[body]") || source.NextTag(u"[body]", line));
    bool any = false;
    TThrottledProgress progress(OnProgress);
    progress.Start(source.Count());
    FFlood.Clear();
    while (body && source.Next(line)) {
        any = true;
        // Refused counts unreadable lines and lines left out for their content alike, since both
        // return false.
        if (!ParseLine(Trim(line), source.LineNo()))
            ++Refused;
        progress.Step(source.LineNo());
    }
    progress.Finish();
    for (const TLogFlood::TSummary &summary : FFlood.TakeSummaries())
        AddLog(summary.Text, true);
    for (const QString &note : source.LostCharacterNotes())
        AddLog(note, true);
    // Covers a missing header, a missing [body] tag and a tag with nothing after it, as the loop
    // runs in none of these cases.
    if (!any)
        AddLog(QStringLiteral("Заголовок накладной [BODY] - не обнаружен"), true);
    AddLog(QStringLiteral("Загружено ") + QString::number(Nakl.Lines.size()) + QStringLiteral(" строк"), false);
}

bool TImpNaklText::ParseHeader(const QString &Line)
{
    const TFieldLine v = HeaderReader().Read(Line);
    TNaklHeader &h = Nakl.Header;
    // Fields are stored as they are found, so a header cut off after the number still leaves InNom
    // filled.
    if (v.Has(hNom))
        h.InNom = v.Text(hNom);
    if (!v.Has(hDate)) {
        AddLog(QStringLiteral("Строка не распознана (") + MissingField(hDate) + QStringLiteral("): ") + Line, true);
        return false;
    }
    h.InDate = v.Date(hDate);
    if (v.Failed(hDate)) {
        CountFailure(TFailure::ValueNotRead);
        AddLog(QStringLiteral("Входящая дата документа не распознана: ") + Line, true);
        // An unreadable date is replaced by today's, counted and logged, and the rest of the
        // header is still read.
        h.InDate = QDate::currentDate();
    }
    if (!v.Has(hPointCode)) {
        AddLog(QStringLiteral("Строка не распознана (") + MissingField(hPointCode) + QStringLiteral("): ") + Line,
               true);
        return false;
    }
    h.PointCode = v.Text(hPointCode);
    h.InComment.clear();
    // Each field adds two characters at least: enough of them for what the column keeps.
    for (const QString &field : v.Tail(hPointCode, CommentWidth))
        h.InComment += field + QStringLiteral(", ");
    return true;
}

bool TImpNaklText::ParseLine(const QString &Line, int LineNo)
{
    const TFieldReader &reader = GoodsReader();
    const TFieldLine v = reader.Read(Line, LineNo);
    // Left empty when LineNo is 0 or less, so that messages carry no false line number.
    const QString number = LineNo > 0 ? QStringLiteral("строка %1: ").arg(LineNo) : QString();
    auto tell = [&](const QString &Kind, const QString &Message) {
        if (FFlood.Admit(Kind))
            AddLog(Message + number + Line, true);
    };
    // This and drop return false so that the caller can log and leave in a single return
    // statement.
    auto reject = [&](const QString &Reason) {
        if (FFlood.Admit(Reason))
            AddLog(QStringLiteral("Строка не распознана (") + number + Reason + QStringLiteral("): ") + Line, true);
        return false;
    };
    // A line read whole that carries no goods, or no amount.
    auto drop = [&](const QString &Reason) {
        if (FFlood.Admit(Reason))
            AddLog((LineNo > 0 ? QStringLiteral("Строка %1 не загружена (").arg(LineNo)
                               : QStringLiteral("Строка не загружена (")) +
                       Reason + QStringLiteral("): ") + Line,
                   true);
        return false;
    };
    if (v.Short())
        return reject(MissingField(v.Count()));

    auto logErrors = [&](const TFieldLine &Values) {
        for (const TFieldError &e : Values.Errors()) {
            // Counted before repeats are held back, so the tally also includes errors that are not
            // logged one by one.
            CountFailure(TFailure::ValueNotRead);
            if (!FFlood.Admit(e.Name))
                continue;
            AddLog(e.Text, true);
            AddLog(e.Name + number + Line, true);
        }
    };
    logErrors(v);
    // Handed to Nakl.Lines only at the end; each early return frees the unfinished line.
    auto s = std::make_unique<TNaklString>();
    s->Code = v.Text(gCode);
    s->Name = v.Text(gName);
    s->Manuf = v.Text(gManuf);
    s->Country = v.Text(gCountry);
    s->Quantity = v.Value(gQuantity).toInt();
    s->PricePSSNDS = v.Value(gPricePSSNDS).toDouble();
    s->PricePRNONDS = v.Value(gPricePRNONDS).toDouble();
    s->PricePSNONDS = v.Value(gPricePSNONDS).toDouble();
    s->PricePRSNDS = v.Value(gPricePRSNDS).toDouble();
    s->GTD = v.Text(gGTD);
    const TFieldLine sert = CertificateReader().Read(v.Text(gSert));
    logErrors(sert);
    s->Sery = sert.Text(0);
    s->RNom = sert.Text(1);
    s->Organ = sert.Text(2);
    s->SrtDate = sert.Value(3).toDate();
    s->SeryPR = v.Text(gSeryPR);
    s->WLife = v.Value(gWLife).toDate();
    s->ShCod = v.Text(gShCod);
    s->RegDate = v.Value(gRegDate).toDate();
    s->RPrice = v.Value(gRPrice).toDouble();
    s->SumSNDS = v.Value(gSumSNDS).toDouble();
    s->JVLS = v.Value(gJVLS).toInt();
    s->SertURL = v.Text(gSertURL);

    // No VAT percent can be formed from a zero price without VAT.
    if (s->PricePSNONDS == 0)
        return reject(QStringLiteral("цена поставщика без НДС равна 0"));
    // A rate the pair does not give stays what the pair says, so that the repricing names the line;
    // a rate no pair can mean (its prices swapped, say) is no rate at all, nor is one without a price
    // with VAT (empty or unreadable, told below).
    auto given = [&](int Field) { return !v.Failed(Field) && !Trim(v.Text(Field)).isEmpty(); };
    // Given means present and readable. A written 0 counts as given, which the value alone would
    // not show, since a missing price also reads as 0.
    const bool price = given(gPricePSSNDS), sum = given(gSumSNDS);
    bool recognised = true;
    const int rate = PairVatRate(s->PricePSSNDS, s->PricePSNONDS, &recognised);
    // A written price of 0 is taken as rate 0 without looking at the pair's rate.
    if (price && s->PricePSSNDS == 0)
        s->PNDS = 0;
    else if (price && IsPossibleVatRate(rate))
        s->PNDS = rate;
    // PNDS is tested for being set, not for being above 0, so a rate of 0 works too. With 10 % and
    // 50.00 without VAT the price becomes 50 / 100 * 110 = 55.00; the next step goes the other
    // way, 55 / 110 * 100 = 50.00. If both prices are 0, neither is filled.
    if (s->PNDS && s->PricePRSNDS == 0 && s->PricePRNONDS != 0)
        s->PricePRSNDS = RoundFrac(100, s->PricePRNONDS / 100 * (*s->PNDS + 100));
    if (s->PNDS && s->PricePRNONDS == 0 && s->PricePRSNDS != 0)
        s->PricePRNONDS = RoundFrac(100, s->PricePRSNDS / (*s->PNDS + 100) * 100);

    if (s->Code.IsEmpty())
        return drop(QStringLiteral("пустой код товара"));
    if (s->Name.IsEmpty())
        return drop(QStringLiteral("пустое наименование товара"));
    // Has to come before the test for 0, because an unreadable quantity may read as 0 as well.
    // Only the unreadable one counts as a fault.
    if (v.Failed(gQuantity)) {
        ++Faults;
        return drop(QStringLiteral("количество не распознано"));
    }
    if (s->Quantity == 0)
        return drop(QStringLiteral("количество равно 0"));

    // The line's amount: the file's, or the window's (quantity × price with VAT, to the kopeck) where
    // the file gives none or the setting says so; a line without either is left out.
    if (!price && !sum) {
        ++Faults;
        return drop(QStringLiteral("нет ни итога по строке, ни цены поставщика с НДС"));
    }
    // Told only for an empty price; an unreadable one was logged by logErrors.
    if (!price && !v.Failed(gPricePSSNDS))
        tell(QStringLiteral("Цена поставщика с НДС"), QStringLiteral("Цена поставщика с НДС не указана: "));
    // With quantity 3 and price 10.50 the sum becomes 31.50, even over 31.60 in the file, unless
    // NaklDocNoCalkImport is set. Without GlobalVars, or without a price, a sum given in the file
    // stays.
    if (price && (!sum || (GlobalVars && !GlobalVars->NaklDocNoCalkImport)))
        s->SumSNDS = LineAmount(s->Quantity, s->PricePSSNDS);
    if (!sum)
        tell(QStringLiteral("Итого по строке"),
             QStringLiteral("Итого по строке с НДС %1, взято количество * цена с НДС = %2: ")
                 .arg(v.Failed(gSumSNDS) ? QStringLiteral("не распознано") : QStringLiteral("не указано"),
                      FormatSettings().MoneyToStr(s->SumSNDS)));
    // Adds one per line however many of the three are missing; lines left out above were counted
    // there.
    if (!price || !sum || !s->PNDS)
        ++Faults;

    if (!s->PNDS && price) {
        tell(QStringLiteral("ставка НДС невозможна"),
             QStringLiteral("Ставка НДС %1 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без "
                            "ставки: ")
                 .arg(rate));
    } else if (!recognised && s->PricePSSNDS != 0) {
        // An unreadable price with VAT has been logged already.
        CountFailure(TFailure::ValueNotRead);
        // PNDS can be read here: lines with a price but no rate went into the first branch, and a
        // missing price reads as 0 and fails the condition.
        tell(QStringLiteral("ставка НДС"), QStringLiteral("Ставка НДС %1 % не распознана: ").arg(*s->PNDS));
    }
    // Must come before the move below, which empties s. It matters for sums kept from the file, as
    // a recalculated one comes from the same quantity and price.
    if (price && sum)
        CheckLineSum(*s, number + Line);
    Nakl.Lines.push_back(std::move(s));
    return true;
}

void TImpNaklText::CheckLineSum(const TNaklString &Line, const QString &Where)
{
    // Only reports: the line is kept with its sum as it is.
    if (!LineSumOffPrice(Line.Quantity, Line.PricePSSNDS, Line.SumSNDS))
        return;
    // Counted before the flood check, so SumsOff also includes mismatches that are not logged
    // singly.
    ++SumsOff;
    if (!FFlood.Admit(QStringLiteral("сумма строки")))
        return;
    const auto format = FormatSettings();
    const TNaklHeader &h = Nakl.Header;
    // The texts go in through one arg call, so a "%1" inside a product name is not taken for a
    // placeholder. The source line is appended afterwards for the same reason.
    AddLog(QStringLiteral("Накладная №%1%2: сумма строки «%3» (код %4) %5 не равна произведению количества на "
                          "цену с НДС %6 (%7 * %8): ")
               .arg(Trim(h.InNom), h.InDate.isValid() ? h.InDate.toString(QStringLiteral(" от dd.MM.yyyy")) : QString(),
                    Trim(Line.Name.Str()), Trim(Line.Code.Str()), format.MoneyToStr(Line.SumSNDS),
                    format.MoneyToStr(LineAmount(Line.Quantity, Line.PricePSSNDS)), QString::number(Line.Quantity),
                    format.MoneyToStr(Line.PricePSSNDS)) +
               Where,
           true);
}
