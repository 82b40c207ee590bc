// Invoice export through templates on a fixture invoice: byte-exact output files, the boxes of the
// invoice window, the silent automatic export, refused templates and mutated templates.
#include "core/FormatSettings.h"
#include "core/ImpExpLogUnit.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ExportNaklDataModuleUnit.h"
#include "support/MoneyOracle.h"
#include "support/TestText.h"

#include <QDir>
#include <cstdint>
#include <random>

using Dialogs::Kind;

namespace {

// Template text: lines joined with CR LF, stored in CP1251.
void WriteTemplate(const QString &Path, const QStringList &Lines)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Cp1251Lines(Lines));
}

const QStringList FullTemplate = {
    QStringLiteral("[TITLE]"), U("NAME=Проверка"), QStringLiteral("TYPE=NAKL"), QStringLiteral("ID=7"),
    QStringLiteral("[PARAMETRS]"), QStringLiteral("DECIMALSEPARATOR=."), QStringLiteral("NUMNULLVALUE=-"),
    U("DATENULLVALUE=нет"), QStringLiteral("FORBIDDENSYMBOLS=;"),
    QStringLiteral("[HEADER]"), U("Header_Start=<Начало>"), U("Header_Ebd=<Конец заголовка>"),
    QStringLiteral("Header_StrCount=2"),
    QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=5"), QStringLiteral("Attr1=H_INNOM"),
    QStringLiteral("Attr2=;"), QStringLiteral("Attr3=H_INDATE"), QStringLiteral("Attr4=;"),
    QStringLiteral("Attr5=H_NAKLSUM"),
    QStringLiteral("[headerstr2]"), QStringLiteral("AttrCount=9"), QStringLiteral("Attr1= h_docnom "),
    QStringLiteral("Attr2=|"), U("Attr3=Итого:"), QStringLiteral("Attr4=H_NAKLSUMNDS"), QStringLiteral("Attr5=|"),
    QStringLiteral("Attr6=B_GOODSNAME"), QStringLiteral("Attr7=|"), QStringLiteral("Attr8=H_CODE1"),
    QStringLiteral("Attr9=H_POINTNAME"),
    QStringLiteral("[BODY]"), U("Body_Start=<Строки>"), U("Body_Ebd=<Конец>"), QStringLiteral("Body_StrCount=2"),
    QStringLiteral("[BodyStr1]"), QStringLiteral("AttrCount=7"), QStringLiteral("Attr1=B_GOODSNAME"),
    QStringLiteral("Attr2=|"), QStringLiteral("Attr3=B_QUANTITY"), QStringLiteral("Attr4=|"),
    QStringLiteral("Attr5=B_PRICEPSSNDS"), QStringLiteral("Attr6=|"), QStringLiteral("Attr7=B_WLIFE"),
    QStringLiteral("[BodyStr2]"), QStringLiteral("AttrCount=5"), QStringLiteral("Attr1=B_SERY"),
    QStringLiteral("Attr2=|"), QStringLiteral("Attr3=B_RPRICE"), QStringLiteral("Attr4=|"),
    QStringLiteral("Attr5=H_INNOM"),
};

class ExportNaklTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        OutDir = Dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(OutDir));
        ASSERT_TRUE(QDir().mkpath(Templates()));
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, EXPORTNAKLPATH, EXPORTNAKLMODE, EXPORTNAKLAUTO) "
                            "VALUES (3, :N, 1, :P, 7, 1)"),
             {{QStringLiteral("N"), U("Протек")}, {QStringLiteral("P"), OutDir}});
        Exec(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (1, :N)"), {{QStringLiteral("N"), U("Аптека №1")}});
        Exec(QStringLiteral("UPDATE OR INSERT INTO POINTSCODE (POINTID, SUPPLIERID, CODE1, CODE2) VALUES (1, 3, 77, 88) "
                            "MATCHING (POINTID, SUPPLIERID)"));
        Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, MANUFCODE, PACKING) "
                            "VALUES (10, 3, 'A1', :N, :M, 5, :P)"),
             {{QStringLiteral("N"), U("Аспирин; табл;")}, {QStringLiteral("M"), U("Байер")},
              {QStringLiteral("P"), U("10 шт")}});
        Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME) "
                            "VALUES (11, 3, 'B7', :N, 'Hartmann')"),
             {{QStringLiteral("N"), U("Бинт стерильный")}});
        Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM, INDATE, INCOMMENT) "
                            "VALUES (100, 12, '2026-03-01', 1, 3, ' 12/34.5 ', '2026-02-28', :C)"),
             {{QStringLiteral("C"), U("к оплате")}});
        // Stored in the reverse of the name order.
        Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, PRICEPSNONDS, SUMSNDS, "
                            "SERY, RPRICE) VALUES (1, 100, 11, 3, 12.5, 11.36, 37.5, '\"AB1\"', 0)"));
        Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, PRICEPSNONDS, SUMSNDS, "
                            "SERY, RPRICE, WLIFE) VALUES (2, 100, 10, 2, 741.5, 674.09, 1483, 'X-2', 98.76, '2027-06-30')"));
        // No lines, the zero date of imported documents.
        Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM) "
                            "VALUES (101, 13, '1899-12-30', 0, 3, 'E')"));
        CloseCheck();
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
    }

    QString Templates() const { return Vars->DBFilesPath + QStringLiteral("templates"); }
    QString TemplatePath(int N) const { return Templates() + QStringLiteral("/nakl_%1.tmp").arg(N); }
    QString Out(const QString &Name) const { return OutDir + QLatin1Char('/') + Name; }

    TTestFormats Formats;
    QString OutDir;
};

TEST_F(ExportNaklTest, EveryTemplateFeatureOnTheFixtureInvoice)
{
    WriteTemplate(TemplatePath(7), FullTemplate);
    TExportNaklDataModule m;
    EXPECT_TRUE(m.ExportNakl(100, false));
    EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Накладная выгружена в ") + Out(QStringLiteral("nakl_12_34_5.txt"))});
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty());

    const QByteArray expected = Cp1251Lines({
        U("<Начало>"),
        U("12/34.5;28.02.2026;1520.5"),
        U("12|ИТОГО:138.24|B_GOODSNAME|77Аптека №1"),
        U("<Конец заголовка>"),
        U("<Строки>"),
        U("Бинт стерильный|3|12.5|нет"),
        U("AB1|-|H_INNOM"),
        U("Аспирин  табл|2|741.5|30.06.2027"),
        U("X-2|98.76|H_INNOM"),
        U("<Конец>"),
    });
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_12_34_5.txt"))), expected);
    // The workstation's separator is untouched.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(QDir(OutDir).entryList(QDir::Files), QStringList{QStringLiteral("nakl_12_34_5.txt")});
}

// A line description whose section is missing has no items: it writes an empty line.
TEST_F(ExportNaklTest, MissingLineSectionsWriteEmptyLines)
{
    WriteTemplate(TemplatePath(7), {QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=3"),
                                    QStringLiteral("[HEADERSTR2]"), QStringLiteral("AttrCount=1"),
                                    QStringLiteral("Attr1=H_INNOM"), QStringLiteral("[BODY]"),
                                    QStringLiteral("Body_StrCount=2"), QStringLiteral("[BodyStr1]"),
                                    QStringLiteral("AttrCount=1"), QStringLiteral("Attr1=B_QUANTITY")});
    TExportNaklDataModule m;
    EXPECT_TRUE(m.ExportNakl(100, false));
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty()) << m.LastError.toStdString();
    EXPECT_EQ(m.HeaderLines, (QList<QStringList>{{}, {QStringLiteral("H_INNOM")}, {}}));
    EXPECT_EQ(m.BodyLines, (QList<QStringList>{{QStringLiteral("B_QUANTITY")}, {}}));
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_12_34_5.txt"))),
              Cp1251Lines({QString(), QStringLiteral("12/34.5"), QString(), QStringLiteral("3"), QString(),
                           QStringLiteral("2"), QString()}));
}

TEST_F(ExportNaklTest, EveryValueNameWritesItsOwnColumn)
{
    Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM, INDATE, INCOMMENT, "
                        "COMMENT) VALUES (102, 14, '2026-03-02', 1, 3, 'IN-7', '2026-03-01', 'inc', 'own')"));
    Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID, COUNTRY, QUANTITY, PRICEPSSNDS, PRICEPRSNDS, "
                        "PRICEPSNONDS, PRICEPRNONDS, PRICEPS1NONDS, GTD, SERY, RNOM, ORGAN, SRTDATE, SERYPR, WLIFE, "
                        "SHCOD, REGDATE, RPRICE, SUMSNDS, JVLS, PNDS) VALUES (7, 102, 10, 'DE', 4, 1.1, 2.2, 1.0, 2.0, "
                        "0.9, 'GTD-1', 'S\"1', 'R-1', 'ORG', '2026-01-01', '\"SP\"', '2027-02-02', '4600', "
                        "'2025-05-05', 3.3, 4.4, 1, 10)"));
    CloseCheck();
    const QStringList header = {"H_ID", "H_DOCNOM", "H_DOCDATE", "H_POINTID", "H_POINTNAME", "H_SUPPLIERID",
                                "H_SUPPLIERNAME", "H_INNOM", "H_INDATE", "H_INCOMMENT", "H_COMMENT", "H_NAKLSUM",
                                "H_NAKLSUMNONDS", "H_NAKLSUMNDS", "H_CODE1", "H_CODE2"};
    const QStringList body = {"B_ID", "B_NAKLID", "B_GOODSNAME", "B_GOODSCODE", "B_MANUFNAME", "B_MANUFCODE",
                              "B_PACKING", "B_COUNTRY", "B_QUANTITY", "B_PRICEPSSNDS", "B_PRICEPRSNDS",
                              "B_PRICEPSNONDS", "B_PRICEPRNONDS", "B_PRICEPS1NONDS", "B_PNDS", "B_GTD", "B_SUMSNDS",
                              "B_SERY", "B_RNOM", "B_ORGAN", "B_SRTDATE", "B_SERYPR", "B_WLIFE", "B_SHCOD",
                              "B_REGDATE", "B_RPRICE", "B_JVLS"};
    auto section = [](const QString &Name, const QStringList &Items) {
        QStringList lines{QLatin1Char('[') + Name + QLatin1Char(']'),
                          QStringLiteral("AttrCount=%1").arg(2 * Items.size() - 1)};
        for (int i = 0; i < Items.size(); ++i) {
            lines << QStringLiteral("Attr%1=%2").arg(2 * i + 1).arg(Items[i]);
            if (i + 1 < Items.size())
                lines << QStringLiteral("Attr%1=|").arg(2 * i + 2);
        }
        return lines;
    };
    WriteTemplate(TemplatePath(3), QStringList{QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=1"),
                                               QStringLiteral("[BODY]"), QStringLiteral("Body_StrCount=1")} +
                                       section(QStringLiteral("HEADERSTR1"), header) +
                                       section(QStringLiteral("BodyStr1"), body));
    TExportNaklDataModule m;
    ASSERT_TRUE(m.WriteNakl(TemplatePath(3), OutDir, 102)) << m.LastError.toStdString();
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_IN-7.txt"))),
              Cp1251Lines({U("102|14|02.03.2026|1|Аптека №1|3|Протек|IN-7|01.03.2026|inc|own|4,4|4|0,4|77|88"),
                           U("7|102|Аспирин; табл;|A1|Байер|5|10 шт|DE|4|1,1|2,2|1|2|0,9|10|GTD-1|4,4|S1|R-1|ORG|"
                             "01.01.2026|SP|02.02.2027|4600|05.05.2025|3,3|1")}));
}

TEST_F(ExportNaklTest, UpperCaseExtensionSortAndEmptyInvoice)
{
    WriteTemplate(TemplatePath(8), {
        QStringLiteral("[PARAMETRS]"), QStringLiteral("FILEEXT=\"csv\""), QStringLiteral("UPCASE=1"),
        QStringLiteral("DECIMALSEPARATOR=,."), // two characters: the workstation's
        QStringLiteral("[HEADER]"), QStringLiteral("Header_Start=start"), QStringLiteral("Header_StrCount=1"),
        QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=4"), QStringLiteral("Attr1=H_NAKLSUM"),
        QStringLiteral("Attr2=/"), QStringLiteral("Attr3=H_DOCDATE"), QStringLiteral("Attr4=H_Comment"),
        QStringLiteral("[BODY]"), QStringLiteral("Body_Ebd=end"), QStringLiteral("Body_StrCount=1"),
        QStringLiteral("[BODYSTR1]"), QStringLiteral("AttrCount=5"), QStringLiteral("Attr1=B_GOODSNAME"),
        QStringLiteral("Attr2=;"), QStringLiteral("Attr3=B_PRICEPSSNDS"), QStringLiteral("Attr4=;"),
        QStringLiteral("Attr5=b_manufname"),
    });
    Vars->SortNakl = true;
    TExportNaklDataModule m;
    ASSERT_TRUE(m.WriteNakl(TemplatePath(8), OutDir, 100)) << m.LastError.toStdString();
    EXPECT_EQ(m.LastFileName, Out(QStringLiteral("nakl_12_34_5.csv")));
    EXPECT_EQ(ReadFileBytes(m.LastFileName), Cp1251Lines({
                                             QStringLiteral("start"),
                                             U("1520,5/01.03.2026"),
                                             U("АСПИРИН; ТАБЛ;;741,5;БАЙЕР"),
                                             U("БИНТ СТЕРИЛЬНЫЙ;12,5;HARTMANN"),
                                             QStringLiteral("end"),
                                         }));

    // No lines: the sum and the zero date are the empty null values.
    ASSERT_TRUE(m.WriteNakl(TemplatePath(8), OutDir, 101)) << m.LastError.toStdString();
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_E.csv"))), Cp1251Lines({QStringLiteral("start"),
                                                                        QStringLiteral("/"), QStringLiteral("end")}));
}

TEST_F(ExportNaklTest, TheInvoiceWindowsBoxesForEveryFailure)
{
    WriteTemplate(TemplatePath(7), FullTemplate);
    struct Case {
        const char *name;
        QString sql; // run before the export
        int nakl;
        QString error;
    } cases[] = {
        {"unknown invoice", QString(), 555, U("Накладная ID:555 не найдена")},
        {"no template chosen", QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLMODE = 0"), 100,
         U("Для поставщика не указаны параметры экспорта накладных")},
        {"missing folder", QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLMODE = 7, EXPORTNAKLPATH = '/nonexistent/x'"),
         100, U("Каталог экспорта накладных не существует")},
        {"empty folder", QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLPATH = '  '"), 100,
         U("Каталог экспорта накладных не существует")},
        {"template missing", QString(), 100,
         U("Накладная не выгружена\r\nФайл шаблона не найден (") + TemplatePath(9) + QLatin1Char(')')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.name) == QLatin1String("template missing"))
            Exec(QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLMODE = 9, EXPORTNAKLPATH = :P"),
                 {{QStringLiteral("P"), OutDir}});
        else if (!c.sql.isEmpty())
            Exec(c.sql);
        CloseCheck();
        Script->Shown.clear();
        TExportNaklDataModule m;
        EXPECT_FALSE(m.ExportNakl(c.nakl, false));
        EXPECT_EQ(Script->Texts(Kind::Error), QStringList{c.error});
    }
    // The current folder is never the target.
    EXPECT_TRUE(QDir(OutDir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("nakl_*")}, QDir::Files).isEmpty());
}

// An export never replaces the file of another document: invoices whose numbers give one file name
// (the same number of two suppliers, "/" and ":" alike, an empty and a blank number) each get a file,
// the later ones a free name; an invoice exported again replaces its own file.
TEST_F(ExportNaklTest, InvoicesOfOneNumberKeepTheirOwnFiles)
{
    WriteTemplate(TemplatePath(7), {QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=1"),
                                    QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=3"),
                                    QStringLiteral("Attr1=H_ID"), QStringLiteral("Attr2=;"),
                                    QStringLiteral("Attr3=H_INNOM")});
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, EXPORTNAKLPATH, EXPORTNAKLMODE, EXPORTNAKLAUTO) "
                        "VALUES (4, 'S4', 1, :P, 7, 1)"),
         {{QStringLiteral("P"), OutDir}});
    const struct {
        int ID, Supplier;
        const char *Number;
    } invoices[] = {{110, 4, " 12/34.5 "}, {111, 3, "12:34,5"}, {112, 3, ""}, {113, 4, " "}, {114, 4, "E"}};
    for (const auto &n : invoices)
        Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM) "
                            "VALUES (:I, :I, '2026-03-01', 1, :S, :N)"),
             {{QStringLiteral("I"), n.ID}, {QStringLiteral("S"), n.Supplier}, {QStringLiteral("N"), QString::fromUtf8(n.Number)}});
    CloseCheck();
    // A file of the accounting program that no export wrote.
    {
        QFile f(Out(QStringLiteral("nakl_E.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("theirs\r\n");
    }
    struct Case {
        int ID;
        const char *File;   // the file written
        const char *Number; // as the file holds it
    } cases[] = {
        {100, "nakl_12_34_5.txt", "12/34.5"},   {110, "nakl_12_34_5_1.txt", "12/34.5"},
        {111, "nakl_12_34_5_2.txt", "12:34,5"}, {112, "nakl_.txt", ""},
        {113, "nakl__1.txt", ""},               {114, "nakl_E_1.txt", "E"},
        // Exported again: its own file.
        {110, "nakl_12_34_5_1.txt", "12/34.5"}, {100, "nakl_12_34_5.txt", "12/34.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ID);
        Script->Shown.clear();
        TExportNaklDataModule m;
        ASSERT_TRUE(m.ExportNakl(c.ID, false)) << Script->Texts(Kind::Error).join('\n').toStdString();
        EXPECT_EQ(m.LastFileName, Out(QString::fromUtf8(c.File)));
        EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Накладная выгружена в ") + m.LastFileName});
        EXPECT_EQ(ReadFileBytes(m.LastFileName), Cp1251Lines({QString::number(c.ID) + ";" + QString::fromUtf8(c.Number)}));
    }
    EXPECT_EQ(QDir(OutDir).entryList(QDir::Files).size(), 7);
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_E.txt"))), QByteArray("theirs\r\n"));

    // Once the accounting program took a file away, its name is free again: another invoice writes it,
    // and the invoice that wrote it first gets a free name.
    QFile::remove(Out(QStringLiteral("nakl_12_34_5.txt")));
    QStringList log;
    const auto sink = [&log](const QString &m, bool, bool e) { log << (e ? QStringLiteral("E:") : QString()) + m; };
    EXPECT_TRUE(AutoExportNakl(111, sink));
    EXPECT_TRUE(AutoExportNakl(100, sink));
    EXPECT_EQ(log, (QStringList{U("Автоматический экспорт накладной ID:111: записан файл ") + Out(QStringLiteral("nakl_12_34_5.txt")),
                                U("Автоматический экспорт накладной ID:100: записан файл ") + Out(QStringLiteral("nakl_12_34_5_3.txt"))}));
    EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_12_34_5.txt"))), Cp1251Lines({QStringLiteral("111;12:34,5")}));
}

// A line break in a value keeps the record on its line; a template saved with a byte-order mark is
// read in its encoding.
TEST_F(ExportNaklTest, LineBreaksInValuesAndTemplatesWithAByteOrderMark)
{
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = :N WHERE ID = 11"), {{QStringLiteral("N"), U("Бинт\r\nстерильный\n7x14")}});
    CloseCheck();
    const QStringList lines = {QStringLiteral("[PARAMETRS]"), QStringLiteral("FILEEXT=txt"),
                               QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=1"),
                               QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=2"), U("Attr1=Итого:"),
                               QStringLiteral("Attr2=H_NAKLSUM"), QStringLiteral("[BODY]"),
                               QStringLiteral("Body_StrCount=1"), QStringLiteral("[BodyStr1]"),
                               QStringLiteral("AttrCount=3"), QStringLiteral("Attr1=B_GOODSNAME"),
                               QStringLiteral("Attr2=;"), QStringLiteral("Attr3=B_QUANTITY")};
    const QByteArray utf8 = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    QByteArray utf16le("\xFF\xFE");
    for (const QChar c : lines.join(QStringLiteral("\n")) + QStringLiteral("\n"))
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QByteArray expected = Cp1251Lines({U("ИТОГО:1520,5"), U("Бинт стерильный 7x14;3"), U("Аспирин; табл;;2")});
    for (const QByteArray &bytes : {QByteArray("\xEF\xBB\xBF") + utf8, utf16le, Cp1251Lines(lines)}) {
        SCOPED_TRACE(bytes.left(3).toHex().toStdString());
        {
            QFile f(TemplatePath(6));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        QFile::remove(Out(QStringLiteral("nakl_12_34_5.txt")));
        TExportNaklDataModule m;
        ASSERT_TRUE(m.WriteNakl(TemplatePath(6), OutDir, 100)) << m.LastError.toStdString();
        EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_12_34_5.txt"))), expected);
    }
}

TEST_F(ExportNaklTest, AutomaticExportIsSilentAndLogsFailuresWithInvoiceAndTemplate)
{
    WriteTemplate(TemplatePath(7), FullTemplate);
    QStringList log;
    auto sink = [&log](const QString &m, bool, bool e) { log << (e ? QStringLiteral("E:") : QString()) + m; };
    EXPECT_TRUE(AutoExportNakl(100, sink));
    EXPECT_EQ(log, QStringList{U("Автоматический экспорт накладной ID:100: записан файл ") +
                               Out(QStringLiteral("nakl_12_34_5.txt"))});
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("nakl_12_34_5.txt"))));
    log.clear();

    // A file that cannot be written: the line names it and keeps the system's reason.
    QFile::remove(Out(QStringLiteral("nakl_12_34_5.txt")));
    ASSERT_TRUE(QDir().mkpath(Out(QStringLiteral("nakl_12_34_5.txt"))));
    EXPECT_FALSE(AutoExportNakl(100, sink));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(U("Не удалось записать файл ") + Out(QStringLiteral("nakl_12_34_5.txt")) + U(": ")))
        << log[0].toStdString();
    EXPECT_FALSE(log[0].endsWith(Out(QStringLiteral("nakl_12_34_5.txt")))) << log[0].toStdString();
    QDir(Out(QStringLiteral("nakl_12_34_5.txt"))).removeRecursively();
    log.clear();

    QFile::remove(TemplatePath(7));
    EXPECT_FALSE(AutoExportNakl(100, sink));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(U("E:Автоматический экспорт накладной ID:100 по шаблону "))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("nakl_7.tmp")));
    EXPECT_TRUE(log[0].contains(U("Файл шаблона не найден")));

    // Without a sink the failure goes to the exchange log file.
    Exec(QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLPATH = ''"));
    CloseCheck();
    EXPECT_FALSE(AutoExportNakl(100, {}));
    const QStringList file = ExchangeLogLines(ImpExpLog::FileName());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.last().contains(U("###Автоматический экспорт накладной ID:100 по шаблону ")));
    EXPECT_TRUE(file.last().contains(U("Каталог экспорта накладных не существует")));

    // A supplier that does not export automatically: nothing at all.
    Exec(QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLAUTO = 0"));
    CloseCheck();
    log.clear();
    EXPECT_FALSE(AutoExportNakl(100, sink));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(ExportNaklTest, MalformedTemplatesAreRefusedClearly)
{
    const QStringList base = {QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=1"),
                              QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=1"),
                              QStringLiteral("Attr1=H_ID")};
    struct Case {
        const char *name;
        QStringList lines;
        QString error;
    } cases[] = {
        {"huge line count", {QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=2000000000")},
         U("Недопустимое число строк в шаблоне: Header_StrCount=2000000000")},
        {"negative line count", {QStringLiteral("[BODY]"), QStringLiteral("Body_StrCount=-1")},
         U("Недопустимое число строк в шаблоне: Body_StrCount=-1")},
        {"huge item count",
         {QStringLiteral("[BODY]"), QStringLiteral("Body_StrCount=1"), QStringLiteral("[BodyStr1]"),
          QStringLiteral("AttrCount=99999999")},
         U("Недопустимое число элементов в шаблоне: [BodyStr1] AttrCount=99999999")},
        {"extension leaving the folder", QStringList{QStringLiteral("[PARAMETRS]"), QStringLiteral("FILEEXT=txt/../../x")} + base,
         U("Недопустимое расширение файла в шаблоне (txt/../../x)")},
        {"overlong item", QStringList{QStringLiteral("[HEADER]"), QStringLiteral("Header_Start=") + QString(5000, QLatin1Char('x'))},
         U("Слишком длинное значение в шаблоне (Header_Start: 5000 символов)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteTemplate(TemplatePath(5), c.lines);
        TExportNaklDataModule m;
        EXPECT_FALSE(m.WriteNakl(TemplatePath(5), OutDir, 100));
        EXPECT_TRUE(m.LastError.startsWith(c.error)) << m.LastError.toStdString();
        EXPECT_TRUE(m.HeaderLines.isEmpty());
        EXPECT_TRUE(m.BodyLines.isEmpty());
    }
    {
        QFile big(TemplatePath(6));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(TExportNaklDataModule::MaxTemplateSize + 1, 'a'));
    }
    TExportNaklDataModule m;
    EXPECT_FALSE(m.LoadTemplate(TemplatePath(6)));
    EXPECT_TRUE(m.LastError.startsWith(U("Файл шаблона слишком велик")));
    EXPECT_TRUE(QDir(OutDir).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportNaklTest, MutatedTemplatesNeverCrashOrHang)
{
    const QByteArray seed = Cp1251Lines(FullTemplate);
    std::mt19937 rng(2025);
    TExportNaklDataModule m;
    ASSERT_TRUE(m.ExpNakl.Load(100, false));
    const TExpNakl invoice = m.ExpNakl;
    for (int i = 0; i < 400; ++i) {
        QByteArray data = seed;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const int pos = int(rng() % data.size());
            switch (rng() % 4) {
            case 0: data[pos] = char(rng() % 256); break;
            case 1: data.remove(pos, int(rng() % 20)); break;
            case 2: data.insert(pos, QByteArray::number(int(rng()))); break;
            default: data.insert(pos, data.mid(int(rng() % data.size()), 40)); break;
            }
        }
        QFile f(TemplatePath(4));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        if (m.LoadTemplate(TemplatePath(4))) {
            EXPECT_LE(m.HeaderLines.size(), TExportNaklDataModule::MaxStrCount);
            EXPECT_LE(m.BodyLines.size(), TExportNaklDataModule::MaxStrCount);
            m.ExpNakl = invoice;
            const QStringList lines = m.BuildLines();
            EXPECT_LE(lines.size(), 4 + m.HeaderLines.size() + 2 * m.BodyLines.size());
        } else {
            EXPECT_FALSE(m.LastError.isEmpty());
        }
    }
}

} // namespace

// The invoice's sums as the invoice shows them, in kopecks: the sum of its lines' amounts each rounded
// to the kopeck, never a float tail, beside an oracle in whole kopecks.
TEST_F(ExportNaklTest, SumsCarryKopecksNeverAFloatTail)
{
    struct TCase {
        int Lines;
        double Sum;       // each line's stored sum
        double WithoutVat; // each line's price without VAT, quantity 1
        std::int64_t Kopecks, KopecksWithout;
    } cases[] = {
        {1000, 0.335, 0.3, 1000 * 34, 1000 * 30},       // an older program's unrounded sums
        {53, 1519.07, 1380.97, 53 * 151907, 53 * 138097}, // kopecks that add up with a tail as doubles
    };
    int id = 200;
    for (const TCase &c : cases) {
        ++id;
        Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM) "
                            "VALUES (:ID, :ID, '2026-03-02', 1, 3, :N)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("N"), QStringLiteral("S%1").arg(id)}});
        for (int i = 0; i < c.Lines; ++i)
            Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, PRICEPSNONDS, "
                                "SUMSNDS) VALUES (:ID, :N, 10, 1, :S, :P, :S)"),
                 {{QStringLiteral("ID"), id * 10000 + i}, {QStringLiteral("N"), id}, {QStringLiteral("S"), c.Sum},
                  {QStringLiteral("P"), c.WithoutVat}});
    }
    CloseCheck();
    WriteTemplate(TemplatePath(3), {QStringLiteral("[HEADER]"), QStringLiteral("Header_StrCount=1"),
                                    QStringLiteral("[HEADERSTR1]"), QStringLiteral("AttrCount=5"),
                                    QStringLiteral("Attr1=H_NAKLSUM"), QStringLiteral("Attr2=|"),
                                    QStringLiteral("Attr3=H_NAKLSUMNONDS"), QStringLiteral("Attr4=|"),
                                    QStringLiteral("Attr5=H_NAKLSUMNDS"), QStringLiteral("[BODY]"),
                                    QStringLiteral("Body_StrCount=0")});
    const auto text = [](std::int64_t Kopecks) { return MoneyOracle::General(Kopecks); };
    id = 200;
    for (const TCase &c : cases) {
        ++id;
        TExportNaklDataModule m;
        ASSERT_TRUE(m.WriteNakl(TemplatePath(3), OutDir, id)) << m.LastError.toStdString();
        EXPECT_EQ(ReadFileBytes(Out(QStringLiteral("nakl_S%1.txt").arg(id))),
                  Cp1251Lines({text(c.Kopecks) + QLatin1Char('|') + text(c.KopecksWithout) + QLatin1Char('|') +
                               text(c.Kopecks - c.KopecksWithout)}))
            << c.Lines;
    }
}
