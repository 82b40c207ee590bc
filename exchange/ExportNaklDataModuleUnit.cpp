/*
 * Exports a stored invoice as a text file laid out by an ini template that the supplier's settings
 * choose. ExportNakl reads those settings, WriteNakl loads the template and then the invoice into
 * the module, BuildLines joins the two, and the result is saved under a name no other document
 * holds. Template and invoice are kept as fields, so both loads must succeed before lines are
 * built. Failures travel as false with a text in LastError, and Report turns them into a box or,
 * in automatic mode, a counted log line. AutoExportNakl runs the same path without boxes when the
 * supplier wants it.
 */
#include "exchange/ExportNaklDataModuleUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/IniFile.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/Vat.h"
#include "exchange/FailureTally.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <stdexcept>

namespace {

// The invoice's sums as the invoice shows them: its lines' amounts rounded to the kopeck, added.
const QString HeaderSQL =
    QStringLiteral("select h.id, h.docnom, h.docdate, h.pointid, h.supplierid, h.innom, h.indate, h.incomment, "
                   "h.comment, p.name pointname, s.name suppliername, pc.code1, pc.code2, (select ") +
    MoneySumSql(QStringLiteral("b.sumsnds")) +
    QStringLiteral(" from nakl_body b where b.naklid = h.id) naklsum, (select ") +
    MoneySumSql(QStringLiteral("b.pricepsnonds * b.quantity")) +
    QStringLiteral(" from nakl_body b where b.naklid = h.id) naklsumnonds "
                   "from nakl_header h "
                   "left outer join points p on (p.id = h.pointid) "
                   "left outer join supplier s on (s.id = h.supplierid) "
                   "left outer join pointscode pc on ((pc.pointid = h.pointid) and (pc.supplierid = h.supplierid)) "
                   "where h.id = :ID");

// The outer join keeps invoice lines whose goods are no longer in the price list; their names and
// codes come out empty. The text ends with a space because Load appends the order clause directly
// to it.
const QString LinesSQL = QStringLiteral(
    "select b.id, b.naklid, pl.goodsname, pl.goodscode, pl.manufname, pl.manufcode, pl.packing, b.country, "
    "b.quantity, b.pricepssnds, b.priceprsnds, b.pricepsnonds, b.priceprnonds, b.priceps1nonds, b.pnds, b.gtd, "
    "b.sumsnds, b.sery, b.rnom, b.organ, b.srtdate, b.serypr, b.wlife, b.shcod, b.regdate, b.rprice, b.jvls "
    "from nakl_body b left outer join pricelist pl on (b.goodsid = pl.id) "
    "where b.naklid = :ID ");

// Starts from the invoice, so the caller needs only its ID. The inner join gives no row when the
// invoice or its supplier is missing, and ExportNakl reports both as an invoice not found.
const QString SupplierSQL = QStringLiteral(
    "select supplier.exportnaklpath, supplier.exportnaklmode, supplier.exportnaklauto from nakl_header "
    "inner join supplier on (nakl_header.supplierid = supplier.id) where nakl_header.id = :ID");

const QString NotExported = QStringLiteral("Накладная не выгружена");

// The zero date of the stored documents counts as no date.
bool IsZeroDate(const QDate &D) { return !D.isValid() || D == QDate(1899, 12, 30); }

// Removes every double quote, not only an enclosing pair, and trims afterwards, so blanks that
// stood inside the quotes go too: "\" A12 \"" becomes "A12".
QString Unquoted(const QString &S)
{
    QString r = S;
    r.remove(QLatin1Char('"'));
    return r.trimmed();
}

// The files the export wrote for the invoice that no other invoice's export wrote since; none when
// the database cannot tell (each counts as another document's then).
QSet<QString> WrittenFiles(int NaklID)
{
    // A missing database and a failed read both leave the set empty. The export then takes a free
    // numbered name and does not overwrite a file whose owner it cannot prove.
    QSet<QString> files;
    std::unique_ptr<TIBQuery> q =
        DBModule ? DBModule->ReadQuery(QStringLiteral("select FILENAME from NAKL_EXPORTS where NAKLID = :ID"),
                                       {{QStringLiteral("ID"), NaklID}})
                 : nullptr;
    for (; q && !q->Eof(); q->Next())
        files.insert(q->Fields(0).AsString());
    return files;
}

// Remembers that the export wrote File for the invoice (the file's earlier invoice forgotten); a
// failure is in the error log, and the file counts as another document's at the next export.
void RememberExport(int NaklID, const QString &File)
{
    // Matching on the file name keeps one row per file. When invoice 8 writes a file remembered
    // for invoice 5, the row passes to 8, and 5 no longer treats that file as its own.
    if (DBModule)
        DBModule->WriteQuery(QStringLiteral("update or insert into NAKL_EXPORTS (FILENAME, NAKLID) values (:F, :ID) "
                                            "matching (FILENAME)"),
                             {{QStringLiteral("F"), File}, {QStringLiteral("ID"), NaklID}});
}

// Mode 3 gives "templates/nakl_3.tmp" below the data folder. DBFilesPath is joined as it stands,
// so it must end with a separator; without GlobalVars the path is relative to the current folder.
QString TemplateFileName(int Mode)
{
    const QString data = GlobalVars ? GlobalVars->DBFilesPath : QString();
    return data + QStringLiteral("templates/nakl_") + QString::number(Mode) + QStringLiteral(".tmp");
}

} // namespace

// ---------------------------------------------------------------- TExpNakl

void TExpNakl::Clear()
{
    *this = TExpNakl();
}

// Fills the object from the header and then the lines. After false the content must not be used:
// it is empty when the header could not be read, but holds a header without lines when the second
// query failed. An invoice without lines still loads as true.
bool TExpNakl::Load(int NaklID, bool SortByName)
{
    // Clearing first keeps the lines of a previously loaded invoice from staying in front of the
    // new ones, since the loop below only appends.
    Clear();
    if (!DBModule)
        return false;
    const QVariantMap id{{QStringLiteral("ID"), NaklID}};
    {
        // The block ends the header query before the lines are read.
        std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(HeaderSQL, id);
        if (!q || q->Eof())
            return false;
        ID = q->FieldByName(QStringLiteral("ID")).AsInteger();
        DocNom = q->FieldByName(QStringLiteral("DOCNOM")).AsInteger();
        DocDate = q->FieldByName(QStringLiteral("DOCDATE")).AsDate();
        PointID = q->FieldByName(QStringLiteral("POINTID")).AsInteger();
        PointName = q->FieldByName(QStringLiteral("POINTNAME")).AsString().trimmed();
        SupplierID = q->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
        SupplierName = q->FieldByName(QStringLiteral("SUPPLIERNAME")).AsString().trimmed();
        InNom = q->FieldByName(QStringLiteral("INNOM")).AsString().trimmed();
        InDate = q->FieldByName(QStringLiteral("INDATE")).AsDate();
        InComment = q->FieldByName(QStringLiteral("INCOMMENT")).AsString().trimmed();
        Comment = q->FieldByName(QStringLiteral("COMMENT")).AsString().trimmed();
        NaklSum = q->FieldByName(QStringLiteral("NAKLSUM")).AsFloat();
        NaklSumNoNds = q->FieldByName(QStringLiteral("NAKLSUMNONDS")).AsFloat();
        // The tax is the difference of the two sums in whole kopecks, so it always fits the totals
        // printed beside it. With 118.30 and 107.55 it is 11830 - 10755 = 1075, that is 10.75,
        // without the residue of subtracting floating-point values.
        NaklSumNds = KopecksToMoney(Kopecks(NaklSum) - Kopecks(NaklSumNoNds));
        Code1 = q->FieldByName(QStringLiteral("CODE1")).AsString().trimmed();
        Code2 = q->FieldByName(QStringLiteral("CODE2")).AsString().trimmed();
    }
    // The line ID settles the order of lines with the same goods name, so repeated exports of an
    // unchanged invoice list them alike.
    const QString order = SortByName ? QStringLiteral("order by pl.goodsname, b.id") : QStringLiteral("order by b.id");
    std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(LinesSQL + order, id);
    if (!q)
        return false;
    for (; !q->Eof(); q->Next()) {
        // Looks a field up in the row the query stands on. The reference is used at once, before
        // Next moves to another row.
        auto f = [&q](const char *Name) -> TIBField & { return q->FieldByName(QString::fromLatin1(Name)); };
        TExpNaklLine l;
        l.ID = f("ID").AsInteger();
        l.NaklID = f("NAKLID").AsInteger();
        l.GoodsName = f("GOODSNAME").AsString().trimmed();
        l.GoodsCode = f("GOODSCODE").AsString().trimmed();
        l.ManufName = f("MANUFNAME").AsString().trimmed();
        l.ManufCode = f("MANUFCODE").AsInteger();
        l.Packing = f("PACKING").AsString().trimmed();
        l.Country = f("COUNTRY").AsString().trimmed();
        l.Quantity = f("QUANTITY").AsInteger();
        l.PricePsSNds = f("PRICEPSSNDS").AsFloat();
        l.PricePrSNds = f("PRICEPRSNDS").AsFloat();
        l.PricePsNoNds = f("PRICEPSNONDS").AsFloat();
        l.PricePrNoNds = f("PRICEPRNONDS").AsFloat();
        l.PricePs1NoNds = f("PRICEPS1NONDS").AsFloat();
        l.PNds = f("PNDS").AsInteger();
        l.Gtd = f("GTD").AsString().trimmed();
        l.SumSNds = f("SUMSNDS").AsFloat();
        // The two series fields lose their quotes here, already at loading, whatever symbols the
        // template forbids. The other texts are only trimmed.
        l.Sery = Unquoted(f("SERY").AsString());
        l.RNom = f("RNOM").AsString().trimmed();
        l.Organ = f("ORGAN").AsString().trimmed();
        l.SrtDate = f("SRTDATE").AsDate();
        l.SeryPr = Unquoted(f("SERYPR").AsString());
        l.WLife = f("WLIFE").AsDate();
        l.ShCod = f("SHCOD").AsString().trimmed();
        l.RegDate = f("REGDATE").AsDate();
        l.RPrice = f("RPRICE").AsFloat();
        l.Jvls = f("JVLS").AsInteger();
        Lines.push_back(std::move(l));
    }
    return true;
}

// ---------------------------------------------------------------- template

TExportNaklDataModule::TExportNaklDataModule(QObject *Owner) : QObject(Owner) {}

// Reads the template into the module's fields, replacing the previous one. On failure LastError
// holds the reason; the fields read before the error may already belong to the new file, so the
// template must not be used after false.
bool TExportNaklDataModule::LoadTemplate(const QString &TemplateFile)
{
    const QFileInfo info(TemplateFile);
    if (!info.isFile()) {
        LastError = QStringLiteral("Файл шаблона не найден (") + TemplateFile.trimmed() + QLatin1Char(')');
        return false;
    }
    // The lines are appended below, so without this a second load would print both templates one
    // after the other.
    HeaderLines.clear();
    BodyLines.clear();
    try {
        // Checked before the ini reader opens the file, so that a wrong file of great size is not
        // read into memory first.
        if (info.size() > MaxTemplateSize)
            throw std::runtime_error(QStringLiteral("Файл шаблона слишком велик (%1 байт)").arg(info.size()).toStdString());
        const TIniFile ini(TemplateFile);
        auto str = [&ini](const char *Section, const char *Key, const QString &Default = QString()) {
            return ini.ReadString(QString::fromLatin1(Section), QString::fromLatin1(Key), Default);
        };
        // A template without this key writes a "txt" file. The value is given without its dot,
        // which WriteNakl adds.
        FileExt = str("PARAMETRS", "FILEEXT", QStringLiteral("txt"));
        static const QString badExt = QStringLiteral("\\/:*?\"<>|");
        // MakeFileName cleans only the invoice number, so the extension is checked here. A slash
        // in it would move the file to another folder, and the other characters and control codes
        // are not allowed in Windows file names.
        for (QChar c : FileExt)
            if (badExt.contains(c) || c.unicode() < 32)
                throw std::runtime_error(
                    (QStringLiteral("Недопустимое расширение файла в шаблоне (") + FileExt + QLatin1Char(')')).toStdString());
        // Only a value of exactly one character is taken. An absent key or a longer text falls
        // back to the workstation's separator.
        const QString sep = str("PARAMETRS", "DECIMALSEPARATOR");
        DecimalSep = sep.size() == 1 ? sep.at(0) : FormatSettings().DecimalSeparator;
        UpCase = ini.ReadInteger(QStringLiteral("PARAMETRS"), QStringLiteral("UPCASE"), 0) != 0;
        NumNullValue = str("PARAMETRS", "NUMNULLVALUE");
        DateNullValue = str("PARAMETRS", "DATENULLVALUE");
        // A set of single characters, not a phrase: Text replaces each one wherever it occurs. A
        // template usually needs its own column delimiter here.
        ForbiddenSymbols = str("PARAMETRS", "FORBIDDENSYMBOLS");
        HeaderStart = str("HEADER", "Header_Start");
        // The closing texts are found only under the keys spelled this way, here and for the body.
        // A key spelled otherwise reads as empty, and BuildLines then writes no closing line.
        HeaderEnd = str("HEADER", "Header_Ebd");
        BodyStart = str("BODY", "Body_Start");
        BodyEnd = str("BODY", "Body_Ebd");

        // Where goes into the message so that the author of a template can find the item. Only
        // values longer than the limit are refused; one of exactly MaxItemLength passes.
        auto checkLength = [](const QString &Where, const QString &Value) {
            if (Value.size() > MaxItemLength)
                throw std::runtime_error(QStringLiteral("Слишком длинное значение в шаблоне (%1: %2 символов)")
                                             .arg(Where)
                                             .arg(Value.size())
                                             .toStdString());
        };
        checkLength(QStringLiteral("Header_Start"), HeaderStart);
        checkLength(QStringLiteral("Header_Ebd"), HeaderEnd);
        checkLength(QStringLiteral("Body_Start"), BodyStart);
        checkLength(QStringLiteral("Body_Ebd"), BodyEnd);

        // Reads one half of the template. Body_StrCount=2 makes it read the sections BodyStr1 and
        // BodyStr2, and in each the keys Attr1 to AttrN, where N is that section's AttrCount.
        // Numbering starts at 1, and each section becomes one list of items.
        auto readLines = [&](const QString &Section, const QString &CountKey, const QString &LinePrefix,
                             QList<QStringList> &Lines) {
            // The bound matters because a missing section is not an error: a mistyped huge count
            // would add that many empty lines without ever running out of file.
            const int count = ini.ReadInteger(Section, CountKey, 0);
            if (count < 0 || count > MaxStrCount)
                throw std::runtime_error(QStringLiteral("Недопустимое число строк в шаблоне: %1=%2 (допустимо от 0 до %3)")
                                             .arg(CountKey)
                                             .arg(count)
                                             .arg(MaxStrCount)
                                             .toStdString());
            for (int i = 1; i <= count; ++i) {
                // A missing section has no items: its line is written empty.
                const QString section = LinePrefix + QString::number(i);
                const int attrs = ini.ReadInteger(section, QStringLiteral("AttrCount"), 0);
                if (attrs < 0 || attrs > MaxAttrCount)
                    throw std::runtime_error(
                        QStringLiteral("Недопустимое число элементов в шаблоне: [%1] AttrCount=%2 (допустимо от 0 до %3)")
                            .arg(section)
                            .arg(attrs)
                            .arg(MaxAttrCount)
                            .toStdString());
                QStringList items;
                for (int j = 1; j <= attrs; ++j) {
                    // A gap in the numbering reads as an empty item, which adds nothing to the
                    // line and does not stop the ones after it.
                    const QString item = ini.ReadString(section, QStringLiteral("Attr") + QString::number(j), QString());
                    checkLength(section + QStringLiteral(" Attr") + QString::number(j), item);
                    // Trimmed, so blanks around an item cannot be used for spacing in the output.
                    items << item.trimmed();
                }
                Lines << items;
            }
        };
        readLines(QStringLiteral("HEADER"), QStringLiteral("Header_StrCount"), QStringLiteral("HEADERSTR"), HeaderLines);
        readLines(QStringLiteral("BODY"), QStringLiteral("Body_StrCount"), QStringLiteral("BodyStr"), BodyLines);
    } catch (const std::exception &e) {
        // An error can come after some lines were already read. Both lists are emptied so that
        // half a template is not left behind.
        HeaderLines.clear();
        BodyLines.clear();
        LastError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- values

QString TExportNaklDataModule::IntText(int Value) const
{
    // Zero stands for no value in every whole number, the tax rate included, and is written as the
    // template's own text, which is empty unless NUMNULLVALUE is given.
    return Value == 0 ? NumNullValue : QString::number(Value);
}

// The test is made on the rounded value, so 0.004 is written as the null text and not as a zero,
// while 0.01 is still a sum.
QString TExportNaklDataModule::FloatText(double Value, const TFormatSettings &Fmt) const
{
    // Every fractional value of an invoice is money: rounded to the kopeck.
    return RoundFrac(100, Value) == 0 ? NumNullValue : Fmt.MoneyToStrGeneral(Value);
}

QString TExportNaklDataModule::DateText(const QDate &Value, const TFormatSettings &Fmt) const
{
    // Both an unset date and the stored zero date become the template's text, so the receiving
    // program never sees the zero date as a real one.
    return IsZeroDate(Value) ? DateNullValue : Fmt.DateToStr(Value);
}

// Prepares a free text for one field of a record. Forbidden symbols become spaces and are not
// dropped, so words stay apart: with ';' forbidden, "a;b" gives "a b". The trim comes last because
// a symbol replaced at either end leaves a blank there.
QString TExportNaklDataModule::Text(const QString &Value) const
{
    // A line break would split the record it is written into.
    QString r = OneLine(Value);
    for (QChar &c : r)
        if (ForbiddenSymbols.contains(c))
            c = QLatin1Char(' ');
    return r.trimmed();
}

// Looks up a header item by its name, which must arrive in upper case as BuildLine passes it.
// Found tells an empty value from an unknown name: without it an invoice with no comment would
// print the word H_COMMENT in its place.
QString TExportNaklDataModule::HeaderValue(const QString &Name, const TFormatSettings &Fmt, bool &Found) const
{
    const TExpNakl &n = ExpNakl;
    Found = true;
    if (Name == QLatin1String("H_ID")) return IntText(n.ID);
    if (Name == QLatin1String("H_DOCNOM")) return IntText(n.DocNom);
    if (Name == QLatin1String("H_DOCDATE")) return DateText(n.DocDate, Fmt);
    if (Name == QLatin1String("H_POINTID")) return IntText(n.PointID);
    if (Name == QLatin1String("H_POINTNAME")) return Text(n.PointName);
    if (Name == QLatin1String("H_SUPPLIERID")) return IntText(n.SupplierID);
    if (Name == QLatin1String("H_SUPPLIERNAME")) return Text(n.SupplierName);
    if (Name == QLatin1String("H_INNOM")) return Text(n.InNom);
    if (Name == QLatin1String("H_INDATE")) return DateText(n.InDate, Fmt);
    if (Name == QLatin1String("H_INCOMMENT")) return Text(n.InComment);
    if (Name == QLatin1String("H_COMMENT")) return Text(n.Comment);
    if (Name == QLatin1String("H_NAKLSUM")) return FloatText(n.NaklSum, Fmt);
    if (Name == QLatin1String("H_NAKLSUMNONDS")) return FloatText(n.NaklSumNoNds, Fmt);
    if (Name == QLatin1String("H_NAKLSUMNDS")) return FloatText(n.NaklSumNds, Fmt);
    if (Name == QLatin1String("H_CODE1")) return Text(n.Code1);
    if (Name == QLatin1String("H_CODE2")) return Text(n.Code2);
    // Reached only for a name that matched nothing; BuildLine then writes the item itself.
    Found = false;
    return QString();
}

// The counterpart of HeaderValue for one invoice line. The two sets of names do not mix: an H_
// item in a body line is not found here and is written as plain text. A new field needs its line
// both here and in Load.
QString TExportNaklDataModule::BodyValue(const TExpNaklLine &L, const QString &Name, const TFormatSettings &Fmt,
                                         bool &Found) const
{
    Found = true;
    if (Name == QLatin1String("B_ID")) return IntText(L.ID);
    if (Name == QLatin1String("B_NAKLID")) return IntText(L.NaklID);
    if (Name == QLatin1String("B_GOODSNAME")) return Text(L.GoodsName);
    if (Name == QLatin1String("B_GOODSCODE")) return Text(L.GoodsCode);
    if (Name == QLatin1String("B_MANUFNAME")) return Text(L.ManufName);
    if (Name == QLatin1String("B_MANUFCODE")) return IntText(L.ManufCode);
    if (Name == QLatin1String("B_PACKING")) return Text(L.Packing);
    if (Name == QLatin1String("B_COUNTRY")) return Text(L.Country);
    if (Name == QLatin1String("B_QUANTITY")) return IntText(L.Quantity);
    if (Name == QLatin1String("B_PRICEPSSNDS")) return FloatText(L.PricePsSNds, Fmt);
    if (Name == QLatin1String("B_PRICEPRSNDS")) return FloatText(L.PricePrSNds, Fmt);
    if (Name == QLatin1String("B_PRICEPSNONDS")) return FloatText(L.PricePsNoNds, Fmt);
    if (Name == QLatin1String("B_PRICEPRNONDS")) return FloatText(L.PricePrNoNds, Fmt);
    if (Name == QLatin1String("B_PRICEPS1NONDS")) return FloatText(L.PricePs1NoNds, Fmt);
    if (Name == QLatin1String("B_PNDS")) return IntText(L.PNds);
    if (Name == QLatin1String("B_GTD")) return Text(L.Gtd);
    if (Name == QLatin1String("B_SUMSNDS")) return FloatText(L.SumSNds, Fmt);
    if (Name == QLatin1String("B_SERY")) return Text(L.Sery);
    if (Name == QLatin1String("B_RNOM")) return Text(L.RNom);
    if (Name == QLatin1String("B_ORGAN")) return Text(L.Organ);
    if (Name == QLatin1String("B_SRTDATE")) return DateText(L.SrtDate, Fmt);
    if (Name == QLatin1String("B_SERYPR")) return Text(L.SeryPr);
    if (Name == QLatin1String("B_WLIFE")) return DateText(L.WLife, Fmt);
    if (Name == QLatin1String("B_SHCOD")) return Text(L.ShCod);
    if (Name == QLatin1String("B_REGDATE")) return DateText(L.RegDate, Fmt);
    if (Name == QLatin1String("B_RPRICE")) return FloatText(L.RPrice, Fmt);
    if (Name == QLatin1String("B_JVLS")) return IntText(L.Jvls);
    Found = false;
    return QString();
}

// Joins the items of one template line without anything between them, so delimiters have to be
// items of their own. The items H_INNOM, ; and H_DOCNOM give "A-17;25" for number A-17 and
// document 25.
QString TExportNaklDataModule::BuildLine(const QStringList &Items,
                                         const std::function<QString(const QString &, bool &)> &Value) const
{
    QString line;
    for (const QString &item : Items) {
        // Names are matched regardless of case in the template. The same raised text is written
        // when the item is no name, so literal words come out in upper case even without UPCASE.
        const QString name = item.toUpper().trimmed();
        bool found = false;
        const QString value = Value(name, found);
        line += found ? value : name;
    }
    // Raises the finished line, values included. The start and end texts do not pass through here
    // and keep their case.
    return UpCase ? line.toUpper() : line;
}

// Puts the file together in a fixed order: header start, header lines, header end, body start, the
// body lines, body end. It reads ExpNakl and the template fields and changes neither, so both must
// be loaded before.
QStringList TExportNaklDataModule::BuildLines() const
{
    // The template's decimal separator for this export only; the workstation's stays as it is.
    TFormatSettings fmt = FormatSettings();
    // DecimalSep is null only while no template has set it; the workstation's separator serves
    // then.
    fmt.DecimalSeparator = DecimalSep.isNull() ? FormatSettings().DecimalSeparator : DecimalSep;

    QStringList out;
    // An empty start or end text is left out altogether, while an empty template line between them
    // is written as a blank line.
    if (!HeaderStart.isEmpty())
        out << HeaderStart;
    for (const QStringList &items : HeaderLines)
        out << BuildLine(items, [&](const QString &n, bool &f) { return HeaderValue(n, fmt, f); });
    if (!HeaderEnd.isEmpty())
        out << HeaderEnd;
    if (!BodyStart.isEmpty())
        out << BodyStart;
    // Every invoice line goes through all body template lines before the next one starts: 3
    // invoice lines with 2 template lines give 6 lines of output. An invoice without lines leaves
    // just the start and end texts.
    for (const TExpNaklLine &l : ExpNakl.Lines)
        for (const QStringList &items : BodyLines)
            out << BuildLine(items, [&](const QString &n, bool &f) { return BodyValue(l, n, fmt, f); });
    if (!BodyEnd.isEmpty())
        out << BodyEnd;
    return out;
}

// ---------------------------------------------------------------- export

bool TExportNaklDataModule::WriteNakl(const QString &TemplateFile, const QString &ExportPath, int NaklID)
{
    // Both results of an earlier export are dropped first, so after a failure the module does not
    // name a file that belongs to another invoice.
    LastFileName.clear();
    ExpNakl.Clear();
    // The template comes before the invoice: a broken one is found without reading the database.
    // LoadTemplate has set LastError itself, whereas Load gives only false and needs the text
    // below.
    if (!LoadTemplate(TemplateFile))
        return false;
    if (!ExpNakl.Load(NaklID, GlobalVars && GlobalVars->SortNakl)) {
        LastError = QStringLiteral("Накладная не загружена ID (") + QString::number(NaklID) + QLatin1Char(')');
        return false;
    }
    const QStringList lines = BuildLines();
    // MakeFileName leaves no folder separator: the file stays in ExportPath.
    const QString name =
        QFileInfo(QDir(ExportPath).filePath(QStringLiteral("nakl_") + MakeFileName(ExpNakl.InNom.trimmed()) +
                                            QLatin1Char('.') + FileExt))
            .absoluteFilePath();
    try {
        // Of the name and its numbered forms the first that is the invoice's own file (replaced) or
        // free; a name another document's file holds (another invoice's of that number, a file the
        // export did not write) is passed by.
        const QSet<QString> own = WrittenFiles(NaklID);
        // The bytes are made once, before the search for a name, because the content does not
        // depend on which candidate is taken.
        const QByteArray bytes = TextLinesBytes(lines);
        QString written;
        // Ends only with a written file or an exception. A candidate that is foreign, or that was
        // taken while writing, leaves written empty, and the next number is tried.
        for (int n = 0; written.isEmpty(); ++n) {
            const QString candidate = NumberedFileName(name, n);
            // Compared as text with the remembered names. This works because the name was made
            // absolute above, in the same form in which RememberExport stored it.
            if (own.contains(candidate)) {
                // The invoice's own earlier file is replaced, so exporting it again does not pile
                // up numbered copies.
                SaveFile(candidate, bytes);
                written = candidate;
            } else if (!FileNameTaken(candidate)) {
                // FileNameTaken alone is not enough, since another workstation may create the file
                // right after the test. CommitNew decides: it puts the content under the name only
                // when that is still free.
                TFileWriter out(candidate);
                out.Write(bytes);
                if (out.CommitNew(candidate)) // else taken meanwhile
                    written = candidate;
            }
        }
        // Recorded only once the file is in place; doing it earlier could claim a name another
        // document holds. If recording fails the export still counts as done, and the next one
        // takes a further number.
        RememberExport(NaklID, written);
        LastFileName = written;
    } catch (const std::exception &e) {
        // The writer's text names the file and the system's reason.
        LastError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Tells the result of an export. In interactive mode it is a box; in automatic mode no box may
// stop the import, so it becomes one log line. That line takes the invoice from ExpNakl.ID, which
// has to be right before the call.
void TExportNaklDataModule::Report(const QString &Text, bool Error, const QString &TemplateFile)
{
    if (!Auto) {
        if (Error)
            Dialogs::ShowError(Text);
        else
            Dialogs::ShowInfo(Text);
        return;
    }
    const QString invoice = QStringLiteral("Автоматический экспорт накладной ID:") + QString::number(ExpNakl.ID);
    if (!Error) {
        // The log names the file written.
        const QString line = invoice + QStringLiteral(": записан файл ") + LastFileName;
        // The caller's log is preferred, so the line lands among those of its own run; without one
        // it goes to the exchange log file.
        if (OnLog)
            OnLog(line, false, false);
        else
            ImpExpLog::AddLog(line, false, false);
        return;
    }
    QString line = invoice;
    if (!TemplateFile.isEmpty())
        line += QStringLiteral(" по шаблону ") + QDir::toNativeSeparators(TemplateFile);
    // The texts made for the box carry a line break, which would split the log line. The
    // replacement works on a copy because Text is constant.
    line += QStringLiteral(" не выполнен: ") + QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Counted only in automatic mode, where the run's closing box sums up the failures. An
    // interactive failure has just been shown by itself.
    CountFailure(TFailure::InvoiceExport);
    if (OnLog)
        OnLog(line, false, true);
    else
        ImpExpLog::AddLog(line, false, true);
}

// Exports one invoice by its supplier's settings and reports the result exactly once, whichever
// way it ends. The checks run from the general to the particular: database, invoice, export mode,
// folder, and then the writing itself.
bool TExportNaklDataModule::ExportNakl(int NaklID, bool AAuto)
{
    // Set before anything else, since Report chooses between box and log by it.
    Auto = AAuto;
    ExpNakl.Clear();
    // The early failures below are reported before the invoice is loaded, so the ID is put in by
    // hand for their log lines.
    ExpNakl.ID = NaklID;
    std::unique_ptr<TIBQuery> q =
        DBModule ? DBModule->ReadQuery(SupplierSQL, {{QStringLiteral("ID"), NaklID}}) : nullptr;
    // Null covers both no database and a failed read. An invoice that does not exist gives an
    // empty result and its own message below.
    if (!q) {
        Report(NotExported + QStringLiteral("\r\nОшибка чтения базы данных (подробности в журнале ошибок)"), true,
               QString());
        return false;
    }
    if (q->Eof()) {
        Report(QStringLiteral("Накладная ID:") + QString::number(NaklID) + QStringLiteral(" не найдена"), true, QString());
        return false;
    }
    const QString path = q->FieldByName(QStringLiteral("EXPORTNAKLPATH")).AsString().trimmed();
    const int mode = q->FieldByName(QStringLiteral("EXPORTNAKLMODE")).AsInteger();
    // The settings are copied out, so the query is released before the export starts its own
    // reads.
    q.reset();
    // Mode 0 means that the supplier has no template chosen. It is refused here and no template
    // number 0 is looked for.
    if (mode == 0) {
        Report(QStringLiteral("Для поставщика не указаны параметры экспорта накладных"), true, QString());
        return false;
    }
    const QString templateFile = TemplateFileName(mode);
    // An empty path would be the current folder: it counts as missing.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        Report(QStringLiteral("Каталог экспорта накладных не существует"), true, templateFile);
        return false;
    }
    if (WriteNakl(templateFile, path, NaklID)) {
        Report(QStringLiteral("Накладная выгружена в ") + LastFileName, false, templateFile);
        return true;
    }
    // WriteNakl cleared ExpNakl, and if the template or the invoice did not load, its ID is still
    // 0. It is restored so that the log line names the right invoice.
    ExpNakl.ID = NaklID;
    Report(NotExported + QStringLiteral("\r\n") + LastError, true, templateFile);
    return false;
}

// Runs an export without boxes if the supplier has it switched on. False means either switched off
// or failed; the two differ in that a failure has been logged and counted by Report.
bool AutoExportNakl(int NaklID, const TLogEvent &Log)
{
    if (!DBModule)
        return false;
    {
        std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(SupplierSQL, {{QStringLiteral("ID"), NaklID}});
        // Only a clear 0 ends it quietly. When the settings cannot be read or the invoice is not
        // found, it goes on to ExportNakl, which meets the same condition and reports it, so the
        // error is not lost.
        if (q && !q->Eof() && q->FieldByName(QStringLiteral("EXPORTNAKLAUTO")).AsInteger() == 0)
            return false;
    }
    // A module of its own keeps the template and invoice loaded elsewhere untouched. The log has
    // to be connected before the export, or its line would go to the log file instead of the
    // caller.
    TExportNaklDataModule module;
    module.OnLog = Log;
    return module.ExportNakl(NaklID, true);
}

void ExportNaklAfterImport(int NaklID, const TLogEvent &Log)
{
    // The result is dropped on purpose: the invoice is already stored, and a failed export does
    // not make its import fail. The failure is still in the log and in the run's count.
    AutoExportNakl(NaklID, Log);
}
