// The incoming-file dispatcher on real folders: archives, the newest price file, invoices,
// confirmations and unknown files; what stays in the folder when an import fails.
#include "ImportFixture.h"

#include "core/FileWriter.h"
#include "core/TakenFiles.h"
#include "core/TerminationRequest.h"
#include "exchange/ExportNaklDataModuleUnit.h"
#include "exchange/FailureTally.h"
#include "exchange/ImportUnit.h"
#include "exchange/SupplierFolders.h"
#include "support/EndedRun.h"
#include "support/Fifo.h"
#include "support/FileSizeLimit.h"
#include "support/Workstation.h"
#include "support/ZipTestFiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

// A small file system (a tmpfs of Megabytes) mounted over Path while it lives; mounting needs root.
class TSmallDisk {
public:
    TSmallDisk(const QString &Path, int Megabytes) : FPath(QFile::encodeName(Path))
    {
        QDir().mkpath(Path);
        const QByteArray options = "size=" + QByteArray::number(Megabytes) + "m";
        FMounted = ::mount("tmpfs", FPath.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        if (!FMounted)
            FError = std::strerror(errno);
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(FPath.constData(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    const char *Error() const { return FError; }

private:
    QByteArray FPath;
    bool FMounted = false;
    const char *FError = "";
};

qint64 FreeBytes(const QString &Folder)
{
    struct statvfs disk {};
    EXPECT_EQ(::statvfs(QFile::encodeName(Folder).constData(), &disk), 0);
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

QString PriceFile(const QString &Stamp, const QString &Name)
{
    return QStringLiteral("SprPrice.Comment=") + Stamp + QStringLiteral("\r\n") + QStringLiteral("P-1;") + Name +
           QStringLiteral(";Байер;уп;15;12,5;;0;01.06.2026;77;1;5;10;0\r\n");
}

QStringList Invoice(const QString &Number, const QString &PointCode, const QStringList &Codes)
{
    QStringList lines = {QStringLiteral("[header]"), Number + QStringLiteral(";01.03.2010;;") + PointCode +
                                                          QStringLiteral(";Склад"),
                         QStringLiteral("[body]")};
    for (const QString &code : Codes)
        lines << code + QStringLiteral(";Аспирин ") + code +
                     QStringLiteral(";Байер;Германия;2;110;90;100;99;;;ГТД;S^R^O^01.06.2027;П1;;31.12.2027;46;;0;;220;0");
    return lines;
}

// Text in UTF-16 with its byte-order mark, as Windows saves "Unicode" texts.
QByteArray Utf16(const QString &Text, bool LittleEndian)
{
    QByteArray bytes = LittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : Text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        bytes += LittleEndian ? low : high;
        bytes += LittleEndian ? high : low;
    }
    return bytes;
}

class ImportDataModule : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        AddSupplierBox(5, QStringLiteral("СИА"), QStringLiteral("sia"));
        AddSupplierBox(7, QStringLiteral("Протек"), QStringLiteral("protek"));
        AddSupplierBox(9, QStringLiteral("Катрен"), QStringLiteral("katren"), 1);
        Point = AddPoint(QStringLiteral("Аптека"));
        Exec("update POINTSCODE set CODE1 = 17, SACTIVE = 1 where POINTID = :P and SUPPLIERID = 5", {{"P", Point}});
        Goods = AddGoods(5, "A100", QStringLiteral("АСПИРИН"), 12.5, 17);
        SentOrder(Point, 5, 1234, Goods);
        SentOrder(Point, 7, 1234, AddGoods(7, "A100", QStringLiteral("АСПИРИН"), 12.5, 17));
        Commit();
        Module = std::make_unique<TImportDataModule>(Ctx);
        QDir().mkpath(In("sia"));
        QDir().mkpath(In("katren"));
    }
    void TearDown() override
    {
        TImportDataModule::SetNaklExporter({});
        Module.reset();
        ImportFixture::TearDown();
    }

    QString In(const QString &Box) const { return Dir.filePath("imp/" + Box + "/in/"); }
    // No invoice stored, nothing received for СИА, nothing logged.
    void StartAfresh()
    {
        Exec("delete from NAKL_HEADER");
        Commit();
        QDir(Dir.filePath("imp/sia")).removeRecursively();
        QDir().mkpath(In("sia"));
        Log.Clear();
    }
    QString Put(const QString &Box, const QString &Name, const QStringList &Lines)
    {
        return WriteBytes(In(Box) + Name, Cp1251Lines(Lines));
    }
    QStringList Files(const QString &Box) const
    {
        return QDir(In(Box)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString LastError() const
    {
        const QStringList errors = Log.Errors();
        return errors.isEmpty() ? QString() : errors.last();
    }
    QString Rejected(const QString &Box, const QString &Name) const
    {
        return Dir.filePath("imp/" + Box + "/rejected/" + Name);
    }
    QStringList Rejected(const QString &Box) const
    {
        return QDir(Rejected(Box, QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList PriceNames(int Supplier)
    {
        QStringList names;
        for (const auto &r : Rows("select GOODSNAME from PRICELIST where SUPPLIERID = :S and INLASTPRICE = 1 "
                                  "order by GOODSNAME",
                                  {{"S", Supplier}}))
            names << r[0].toString();
        return names;
    }

    std::unique_ptr<TImportDataModule> Module;
    int Point = 0, Goods = 0;
};

} // namespace

TEST_F(ImportDataModule, FolderOfEveryKindOfFile)
{
    WriteBytes(In("sia") + "price_new.txt", CodePage::ToCp1251(PriceFile("01.03.2010 12:00:00", "НОВЫЙ")));
    WriteBytes(In("sia") + "price_old.txt", CodePage::ToCp1251(PriceFile("01.03.2010 10:00:00", "СТАРЫЙ")));
    Put("sia", "nakl.txt", Invoice("Н-1", "17", {"A100", "B200"}));
    Put("sia", "confirmation.txt", {"CONFIRMATION 12340501.txt", "05.03.2010", "14:20:00"});
    Put("sia", "other.txt", {"CONFIRMATION 12340701.txt", "05.03.2010", "14:20:00"});
    Put("sia", "junk.dat", {"просто текст", "[header]"});
    MakeZip(In("sia") + "good.zip",
            {{"zipped_price.txt", CodePage::ToCp1251(PriceFile("01.03.2010 11:00:00", "ИЗ АРХИВА"))},
             {"nakl2.txt", Cp1251Lines(Invoice("Н-2", "", {"C300"}))}});
    MakeZip(In("sia") + "evil.ZIP", {{"inner.txt", Cp1251Lines(Invoice("Н-3", "", {"D400"}))},
                                     {"../escape.txt", "вне папки"}});

    Module->LoadData(0);

    EXPECT_FALSE(Module->Busy());
    // Every file is taken in; the other supplier's confirmation is set aside. The entry that named a
    // place outside the folder came in by its base name.
    EXPECT_EQ(QStringList{}, Files("sia"));
    EXPECT_EQ((QStringList{"escape.txt", "junk.dat", "other.txt"}), Rejected("sia"));
    EXPECT_FALSE(QFile::exists(Dir.filePath("imp/sia/escape.txt")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Архив распакован (") + In("sia") + "evil.ZIP): escape.txt, inner.txt"));
    EXPECT_EQ(QStringList{QStringLiteral("НОВЫЙ")}, PriceNames(5));

    const auto invoices = Rows("select INNOM, POINTID, SUPPLIERID, INDATE, INCOMMENT from NAKL_HEADER order by INNOM");
    ASSERT_EQ(3, invoices.size());
    EXPECT_EQ(QStringLiteral("Н-1"), invoices[0][0].toString());
    EXPECT_EQ(Point, invoices[0][1].toInt());
    EXPECT_EQ(5, invoices[0][2].toInt());
    EXPECT_EQ(QDate(2010, 3, 1), invoices[0][3].toDate());
    EXPECT_EQ(QStringLiteral("17, Склад,"), invoices[0][4].toString());
    EXPECT_EQ(QStringLiteral("Н-2"), invoices[1][0].toString());
    EXPECT_EQ(0, invoices[1][1].toInt());
    EXPECT_EQ(4, Count("NAKL_BODY"));
    EXPECT_EQ(1, Count("REFUSALS_HEADER", "SUPPLIERID = 5 and DOCNOM = 1234"));
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-1 от 01.03.2010 записана: 2 строк")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение заказа №1234 от 05.03.2010 записано")));
    EXPECT_EQ(0, Count("REFUSALS_HEADER", "SUPPLIERID = 7"));

    EXPECT_TRUE(Log.Has(QStringLiteral("!!!Импорт документов от (СИА)")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Проверка содержания каталога (") + In("sia") + ")"));
    EXPECT_TRUE(Log.Has(QStringLiteral("Файл является накладной (nakl.txt)")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Файл не опознан.")));
    const QStringList errors = Log.Errors();
    // Nothing is deleted unread: a file not recognised is set aside.
    EXPECT_TRUE(errors.contains(QStringLiteral("Файл не может быть загружен (файл не опознан) и перемещён в ") +
                                Rejected("sia", "junk.dat")))
        << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Файл не может быть загружен (подтверждение заказа другого "
                                               "поставщика) и перемещён в ") +
                                Rejected("sia", "other.txt")))
        << errors.join("\n").toStdString();
    // A missing folder is one header line; an empty one only the folder line.
    const QString missing = QStringLiteral("Не обнаружен каталог (") + In("protek") + ")";
    ASSERT_TRUE(Log.Has(missing));
    for (const TLogged &l : Log.Lines)
        EXPECT_TRUE(l.Message != missing || l.Header);
    EXPECT_TRUE(Log.Has(QStringLiteral("Проверка содержания каталога (") + In("katren") + ")"));

    // The second run finds nothing and stores nothing twice.
    Log.Clear();
    Module->LoadData(5);
    EXPECT_EQ(QStringList{}, Files("sia"));
    EXPECT_EQ(3, Count("NAKL_HEADER"));
    EXPECT_FALSE(Log.HasStart(QStringLiteral("!!!Импорт документов от (Протек)")));
}

// Only regular files are opened in the incoming folder: a pipe (named like an invoice or an archive),
// a device, a folder or a link to nothing is left there with a line naming it, and the receive never
// waits on one. A link to a file is read like the file.
TEST_F(ImportDataModule, OnlyRegularFilesAreOpenedAndNothingWaitsOnAPipe)
{
    TFifo invoicePipe(In("sia") + "nakl.txt");
    TFifo archivePipe(In("sia") + "docs.zip");
    QDir().mkpath(In("sia") + "sub");
    Put("sia", "sub/inside.txt", Invoice("Н-5", "", {"A100"}));
    ASSERT_TRUE(QFile::link("/dev/zero", In("sia") + "zero.txt"));
    ASSERT_TRUE(QFile::link(In("sia") + "gone.txt", In("sia") + "dangling.txt"));
    const QString outside = WriteBytes(Dir.filePath("outside.txt"), Cp1251Lines(Invoice("Н-2", "", {"A100"})));
    ASSERT_TRUE(QFile::link(outside, In("sia") + "link.txt"));
    Put("sia", "plain.txt", Invoice("Н-1", "", {"A100"}));

    Module->LoadData(5);

    EXPECT_FALSE(invoicePipe.Opened()) << "the receive waited on a pipe";
    EXPECT_FALSE(archivePipe.Opened()) << "the receive waited on a pipe";
    EXPECT_EQ(2, Count("NAKL_HEADER")) << Log.Messages().join("\n").toStdString();
    EXPECT_EQ((QStringList{"dangling.txt", "docs.zip", "nakl.txt", "sub", "zero.txt"}),
              QDir(In("sia")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name));
    EXPECT_TRUE(QFile::exists(In("sia") + "sub/inside.txt"));
    EXPECT_EQ(QStringList{}, Rejected("sia"));
    EXPECT_TRUE(QFile::exists(outside));
    const QString left = QStringLiteral("Не прочитано и оставлено в каталоге (") + In("sia");
    EXPECT_EQ(Log.Errors(), (QStringList{left + "dangling.txt): символическая ссылка указывает на несуществующий файл",
                                         left + "docs.zip): это именованный канал",
                                         left + "nakl.txt): это именованный канал", left + "sub): это папка",
                                         left + "zero.txt): это устройство"}));
}

// Every invoice of an archive is taken in, whatever the archive calls its files; an archive that never
// unpacks is set aside with its reason. No archive stays in the folder.
TEST_F(ImportDataModule, EveryDocumentOfAnArchiveIsTakenIn)
{
    // 140 Cyrillic letters: 144 bytes in the archive (code page 866), 284 on disk.
    const QString cyrillic = QString(140, QChar(0x0416)) + ".txt"; // Ж
    const QString latin = QString(296, 'a') + ".txt";
    const QByteArray invoice1 = Cp1251Lines(Invoice("Н-1", "", {"A100"}));
    const QByteArray invoice2 = Cp1251Lines(Invoice("Н-2", "", {"A100"}));
    const QByteArray invoice3 = Cp1251Lines(Invoice("Н-3", "", {"A100"}));
    const QByteArray inner = ZipBytes(Dir.filePath("inner.zip"), {{"nakl.txt", invoice2}});
    const QByteArray middle =
        ZipBytes(Dir.filePath("middle.zip"), {{"inner.zip", inner}, {QByteArray("b.txt"), invoice3}});
    struct Case {
        const char *Name;
        QList<QPair<QByteArray, QByteArray>> Entries;
        QStringList TakenAs; // by name; none: the archive is rejected
        QString Reason{};
        bool Cut = false;    // the archive's second half lost
        bool Repeated = false; // written by an archiver that repeats names (Python's zipfile)
        int Invoices = -1;     // stored from the archive; -1: one for each file taken in
        int Archives = 1;      // unpacked, the archives inside included
    } cases[] = {
        {"folder entry", {{"docs/", ""}, {"docs/inv5.txt", invoice1}}, {"inv5.txt"}},
        {"long Cyrillic name",
         {{CodePage::ToCp866(cyrillic), invoice1}, {"b.txt", invoice2}},
         {"b.txt", QString(125, QChar(0x0416)) + ".txt"}},
        {"long Latin name", {{latin.toLatin1(), invoice1}, {"b.txt", invoice2}}, {QString(251, 'a') + ".txt", "b.txt"}},
        {"two entries of one name", {{"nakl.txt", invoice1}, {"sub\\nakl.txt", invoice2}}, {"0_nakl.txt", "nakl.txt"}},
        {"entries of exactly one name",
         {{"nakl.txt", invoice1}, {"nakl.txt", invoice2}, {"nakl.txt", invoice3}},
         {"0_nakl.txt", "1_nakl.txt", "nakl.txt"},
         {},
         false,
         true},
        {"an archive inside", {{"a.txt", invoice1}, {"inner.zip", inner}}, {"a.txt", "inner.zip"}, {}, false, false, 2,
         2},
        {"archives two deep", {{"a.txt", invoice1}, {"middle.zip", middle}}, {"a.txt", "middle.zip"}, {}, false,
         false, 3, 3},
        {"not an archive", {}, {}, "файл не является ZIP-архивом"},
        {"cut short", {{"nakl.txt", invoice1}, {"b.txt", invoice2}}, {}, "файл не является ZIP-архивом",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh();
        // A plain invoice beside the archive is taken in whatever becomes of the archive.
        Put("sia", "plain.txt", Invoice("Н-9", "", {"A100"}));
        const QString archive = In("sia") + "docs.zip";
        if (c.Entries.isEmpty())
            WriteBytes(archive, "PK\x03\x04 not really");
        else if (c.Repeated)
            MakeZipWithPython(archive, c.Entries);
        else
            MakeZip(archive, c.Entries);
        if (c.Cut)
            WriteBytes(archive, ReadFileBytes(archive).left(ReadFileBytes(archive).size() / 2));
        const QByteArray bytes = ReadFileBytes(archive);

        Module->LoadData(5);

        EXPECT_EQ(QStringList{}, Files("sia"));
        EXPECT_EQ(QStringList{"."}, QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotDot));
        EXPECT_EQ(1 + (c.Invoices < 0 ? c.TakenAs.size() : c.Invoices), Count("NAKL_HEADER"))
            << Log.Messages().join("\n").toStdString();
        if (!c.TakenAs.isEmpty()) {
            EXPECT_TRUE(Log.Has(QStringLiteral("Архив распакован (") + archive + "): " + c.TakenAs.join(", ")))
                << Log.Messages().join("\n").toStdString();
            EXPECT_EQ(c.Archives, Log.Messages().filter(QStringLiteral("Архив распакован (")).size());
            EXPECT_EQ(QStringList{}, Log.Errors());
            EXPECT_EQ(QStringList{}, Rejected("sia"));
            continue;
        }
        EXPECT_EQ(QStringList{"docs.zip"}, Rejected("sia"));
        EXPECT_EQ(bytes, ReadFileBytes(Rejected("sia", "docs.zip")));
        ASSERT_EQ(1, Log.Errors().size());
        EXPECT_TRUE(Log.Errors()[0].startsWith(QStringLiteral("Архив не может быть распакован (") + c.Reason))
            << Log.Errors()[0].toStdString();
        EXPECT_TRUE(Log.Errors()[0].endsWith(QStringLiteral(") и перемещён в ") + Rejected("sia", "docs.zip")));
    }

    // An entry never replaces a file: one whose name is taken gets a free one.
    QDir(In("sia")).removeRecursively();
    QDir().mkpath(In("sia"));
    Log.Clear();
    Put("sia", "a.txt", {"old"});
    MakeZip(In("sia") + "good.zip", {{"a.txt", "new"}, {"c.txt", "c"}});
    Module->UnZipAll(In("sia"));
    EXPECT_EQ((QStringList{"0_a.txt", "a.txt", "c.txt"}), Files("sia"));
    EXPECT_EQ(Cp1251Lines({"old"}), ReadFileBytes(In("sia") + "a.txt"));
    EXPECT_EQ(QByteArray("new"), ReadFileBytes(In("sia") + "0_a.txt"));
    EXPECT_TRUE(Log.Has(QStringLiteral("Архив распакован (") + In("sia") + "good.zip): 0_a.txt, c.txt"))
        << Log.Messages().join("\n").toStdString();
}

TEST_F(ImportDataModule, EveryArchivedFileIsReadNothingOverwritten)
{
    // An invoice kept after a failed import, and two archives that both hold "nakl.txt".
    Put("sia", "nakl.txt", Invoice("Н-0", "", {"A100"}));
    MakeZip(In("sia") + "nakl.zip", {{"nakl.txt", Cp1251Lines(Invoice("Н-1", "", {"A100"}))}});
    MakeZip(In("sia") + "0_nakl.zip", {{"nakl.txt", Cp1251Lines(Invoice("Н-2", "", {"A100"}))}});

    Module->LoadData(5);

    EXPECT_TRUE(Files("sia").isEmpty()) << Files("sia").join(" ").toStdString();
    EXPECT_EQ(QStringLiteral("Н-0, Н-1, Н-2"), Scalar("select list(trim(INNOM), ', ') from (select INNOM from "
                                                      "NAKL_HEADER order by INNOM)")
                                                   .toString());
    EXPECT_EQ(2, Log.Messages().filter(QStringLiteral("Архив распакован (")).size());
}

// One budget bounds a received archive with every archive in it, siblings too, with at most 1000
// archives 8 levels deep: an archive past a bound goes to rejected/ with its reason, and nothing
// unpacked from it stays.
TEST_F(ImportDataModule, ArchivesOverTheLimitsAreRefusedWholeAndSetAside)
{
    Vars->MaxArchiveEntryMB = 1; // the setting, low for the test
    const QByteArray part(700 * 1024, '\0');
    const QByteArray invoice = Cp1251Lines(Invoice("Н-3", "", {"A100"}));
    // Nine archives, each inside the next.
    QByteArray deep = ZipBytes(Dir.filePath("deep.zip"), {{"nakl.txt", invoice}});
    for (int level = 0; level < 8; ++level)
        deep = ZipBytes(Dir.filePath("deep.zip"), {{"deep.zip", deep}});
    // Two archives of two archives of two files each: 5.6 MB out of a few kilobytes.
    const QByteArray leaf = ZipBytes(Dir.filePath("leaf.zip"), {{"x.txt", part}, {"y.txt", part}});
    const QByteArray middle = ZipBytes(Dir.filePath("middle.zip"), {{"l1.zip", leaf}, {"l2.zip", leaf}});
    const QByteArray small = ZipBytes(Dir.filePath("small.zip"), {{"nakl.txt", invoice}});
    QList<QPair<QByteArray, QByteArray>> many;
    for (int i = 0; i < 1000; ++i)
        many << qMakePair(QByteArray("a") + QByteArray::number(i) + ".zip", small);
    QList<QPair<QByteArray, QByteArray>> crowd, half;
    for (int i = 0; i <= 1000; ++i)
        crowd << qMakePair(QByteArray("f") + QByteArray::number(i) + ".txt", QByteArray("x"));
    for (int i = 0; i < 600; ++i)
        half << qMakePair(QByteArray("f") + QByteArray::number(i) + ".txt", QByteArray("x"));
    const QByteArray halfZip = ZipBytes(Dir.filePath("half.zip"), half);
    const QString nested =
        QStringLiteral("Файлы архива вместе с вложенными в него архивами больше допустимого размера (2 МБ)");
    struct Case {
        QList<QPair<QByteArray, QByteArray>> Entries;
        QString Reason;
    } cases[] = {
        // 64 MB of zeros packed into a few kilobytes.
        {{{"nakl.txt", invoice}, {"bomb.txt", QByteArray(64 * 1024 * 1024, '\0')}},
         "Файл в архиве больше допустимого размера (1 МБ): bomb.txt, 64 МБ"},
        {{{"a.txt", part}, {"b.txt", part}, {"c.txt", part}}, "Файлы архива вместе больше допустимого размера (2 МБ)"},
        // What an archive inside an archive unpacks to counts with what the outer one unpacked,
        {{{"a.txt", part}, {"inner.zip", ZipBytes(Dir.filePath("inner.zip"), {{"b.txt", part}, {"c.txt", part}})}},
         nested},
        // and with what its siblings unpacked to.
        {{{"a.zip", ZipBytes(Dir.filePath("a.zip"), {{"a.txt", part}})},
          {"b.zip", ZipBytes(Dir.filePath("b.zip"), {{"b.txt", part}})},
          {"c.zip", ZipBytes(Dir.filePath("c.zip"), {{"c.txt", part}})}},
         nested},
        {{{"m1.zip", middle}, {"m2.zip", middle}}, nested},
        // Too many archives, or too deep inside others, whatever their size.
        {many, "В архиве вместе с вложенными больше 1000 архивов"},
        {{{"deep.zip", deep}}, "Архивы вложены друг в друга глубже 8 уровней"},
        // Too many files, in one archive or with those inside it.
        {crowd, "В архиве 1001 файлов, больше допустимых 1000"},
        {{{"h1.zip", halfZip}, {"h2.zip", halfZip}}, "В архиве вместе с вложенными больше 1000 файлов"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Reason.toStdString());
        QDir(Dir.filePath("imp/sia")).removeRecursively();
        QDir().mkpath(In("sia"));
        MakeZip(In("sia") + "big.zip", c.Entries);
        const QByteArray bytes = ReadFileBytes(In("sia") + "big.zip");
        Log.Clear();
        Module->LoadData(5);
        EXPECT_EQ(QStringList{}, Files("sia"));
        EXPECT_TRUE(QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(QStringList{"big.zip"}, Rejected("sia"));
        EXPECT_EQ(bytes, ReadFileBytes(Rejected("sia", "big.zip")));
        EXPECT_EQ(0, Count("NAKL_HEADER"));
        EXPECT_EQ(0, Log.Messages().filter(QStringLiteral("Архив распакован (")).size());
        EXPECT_EQ(QStringList{QStringLiteral("Архив не может быть распакован (") + c.Reason + ") и перемещён в " +
                              Rejected("sia", "big.zip")},
                  Log.Errors());
    }
    EXPECT_TRUE(CodePage::FromCp1251(ReadFileBytes(Vars->AppPath + "ErrorLog.txt"))
                    .contains(QStringLiteral("Function: UnZipAll (") + In("sia") + "big.zip)"));

    // Within the limits the archive is taken in.
    QDir(In("sia")).removeRecursively();
    QDir().mkpath(In("sia"));
    MakeZip(In("sia") + "fits.zip", {{"nakl.txt", Cp1251Lines(Invoice("Н-2", "", {"A100"}))}, {"a.txt", part}});
    Module->LoadData(5);
    EXPECT_EQ(QStringList{}, Files("sia"));
    EXPECT_EQ(1, Count("NAKL_HEADER"));
}

// On a small disk a nested bomb within the size budget stops before the free space falls below
// 100 MB: the archive goes to rejected/, nothing unpacked from it stays, and the next receive does
// not unpack it again.
TEST_F(ImportDataModule, ANestedBombStopsBeforeTheDiskFills)
{
    TSmallDisk disk(Dir.filePath("imp"), 150);
    if (!disk.Mounted())
        GTEST_SKIP() << "no small file system to test on (mounting a tmpfs needs root): " << disk.Error();
    ASSERT_TRUE(QDir().mkpath(In("sia")));
    const QByteArray part(30 * 1024 * 1024, '\0');
    const QByteArray leaf = ZipBytes(Dir.filePath("leaf.zip"), {{"x.txt", part}, {"y.txt", part}});
    const QByteArray middle = ZipBytes(Dir.filePath("middle.zip"), {{"l1.zip", leaf}, {"l2.zip", leaf}});
    MakeZip(In("sia") + "big.zip", {{"m1.zip", middle}, {"m2.zip", middle}});
    Put("sia", "plain.txt", Invoice("Н-1", "", {"A100"}));
    const qint64 free = FreeBytes(In("sia"));

    Module->LoadData(5);

    EXPECT_EQ(QStringList{}, Files("sia"));
    EXPECT_TRUE(QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QStringList{"big.zip"}, Rejected("sia"));
    EXPECT_EQ(1, Count("NAKL_HEADER"));
    EXPECT_GT(FreeBytes(In("sia")), free - 1024 * 1024);
    ASSERT_EQ(1, Log.Errors().size()) << Log.Errors().join("\n").toStdString();
    const QString error = Log.Errors()[0];
    EXPECT_TRUE(error.startsWith(QStringLiteral("Архив не может быть распакован (На диске осталось бы меньше 100 МБ "
                                                "свободного места: y.txt, 30 МБ (свободно ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(") и перемещён в ") + Rejected("sia", "big.zip"))) << error.toStdString();
}

// An archive with entries that do not read (damaged, encrypted, an archive inside that is none): every
// entry that reads is taken in, each one that does not is named with its reason, and the archive
// itself goes to rejected/ whole.
TEST_F(ImportDataModule, DamagedAndEncryptedEntriesBesideGoodOnes)
{
    const QByteArray invoice1 = Cp1251Lines(Invoice("Н-1", "", {"A100"}));
    const QByteArray invoice2 = Cp1251Lines(Invoice("Н-2", "", {"A100"}));
    QByteArray damagedInner;
    {
        const QString inner = Dir.filePath("inner.zip");
        MakeZip(inner, {{"nakl.txt", invoice1}, {"b.txt", invoice2}});
        DamageFirstEntry(inner);
        damagedInner = ReadFileBytes(inner);
    }
    const QString archive = In("sia") + "docs.zip";
    const QString damaged = QStringLiteral("ошибка распаковки данных: данные повреждены");
    struct Case {
        const char *Name;
        QList<QPair<QByteArray, QByteArray>> Entries;
        std::function<void()> Spoil;
        QStringList Stored;  // invoice numbers
        QStringList Unread;  // as the log names them, after the archive's path
        QList<int> Encrypted = {};
    } cases[] = {
        {"damaged entry", {{"nakl.txt", invoice1}, {"b.txt", invoice2}}, [&] { DamageFirstEntry(archive); }, {"Н-2"},
         {"/nakl.txt: " + damaged}},
        {"encrypted entry", {{"nakl.txt", invoice1}, {"secret.txt", invoice2}}, {}, {"Н-1"},
         {"/secret.txt: архив зашифрован, пароль не указан"}, {1}},
        {"damaged entry in an archive inside",
         {{"a.txt", Cp1251Lines(Invoice("Н-3", "", {"A100"}))}, {"inner.zip", damagedInner}}, {}, {"Н-2", "Н-3"},
         {"/inner.zip/nakl.txt: " + damaged}},
        {"nothing in it reads", {{"nakl.txt", invoice1}}, [&] { DamageFirstEntry(archive); }, {},
         {"/nakl.txt: " + damaged}},
        {"an archive inside that is none",
         {{"a.txt", invoice1}, {"bad.zip", "PK\x03\x04 not really"}}, {}, {"Н-1"},
         {"/bad.zip: файл не является ZIP-архивом"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh();
        MakeZip(archive, c.Entries, c.Encrypted);
        if (c.Spoil)
            c.Spoil();
        const QByteArray bytes = ReadFileBytes(archive);

        Module->LoadData(5);

        EXPECT_EQ(QStringList{}, Files("sia"));
        EXPECT_TRUE(QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(c.Stored.join(", "), Scalar("select list(trim(INNOM), ', ') from (select INNOM from NAKL_HEADER "
                                              "order by INNOM)")
                                           .toString())
            << Log.Messages().join("\n").toStdString();
        EXPECT_EQ(QStringList{"docs.zip"}, Rejected("sia"));
        EXPECT_EQ(bytes, ReadFileBytes(Rejected("sia", "docs.zip")));
        QStringList errors;
        for (const QString &unread : c.Unread)
            errors << QStringLiteral("Файл архива не прочитан (") + archive + unread + ")";
        errors << QStringLiteral("Архив распакован не полностью (не прочитано файлов: %1) и перемещён в ")
                          .arg(c.Unread.size()) +
                      Rejected("sia", "docs.zip");
        EXPECT_EQ(errors, Log.Errors());
    }
}

// An archive of hundreds of unreadable files: the first lines name them and one line sums up the rest,
// so that the run's other lines stay in the log.
TEST_F(ImportDataModule, FloodOfUnreadEntriesIsSummedUp)
{
    const QString archive = In("sia") + "docs.zip";
    QList<QPair<QByteArray, QByteArray>> entries{{"nakl.txt", Cp1251Lines(Invoice("Н-1", "", {"A100"}))}};
    QList<int> encrypted;
    for (int i = 1; i <= 150; ++i) {
        entries.append({"s" + QByteArray::number(i) + ".txt", "x"});
        encrypted << i;
    }
    MakeZip(archive, entries, encrypted);
    Module->LoadData(5);
    const QStringList errors = Log.Errors();
    EXPECT_EQ(errors.filter(QStringLiteral("Файл архива не прочитан (")).size(), 100) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Файл архива не прочитан: … ещё 50")));
    EXPECT_TRUE(errors.contains(QStringLiteral("Архив распакован не полностью (не прочитано файлов: 150) и перемещён в ") +
                                Rejected("sia", "docs.zip")));
    EXPECT_EQ(QStringLiteral("Н-1"), Scalar("select trim(INNOM) from NAKL_HEADER").toString());
}

// A flood of files of one failure is summed up, and so the run's own lines stay in the log: five
// hundred files not recognised, and an archive of ten thousand entries, refused whole.
TEST_F(ImportDataModule, AFloodOfFilesIsSummedUpAndTheRunsLinesStay)
{
    for (int i = 0; i < 500; ++i)
        WriteBytes(In("sia") + QStringLiteral("junk%1.dat").arg(i, 3, 10, QLatin1Char('0')), "junk");
    QList<QPair<QByteArray, QByteArray>> entries;
    for (int i = 0; i < 10000; ++i)
        entries << qMakePair(QByteArray("e") + QByteArray::number(i) + ".dat", QByteArray("x"));
    MakeZip(In("sia") + "flood.zip", entries);
    Put("sia", "nakl.txt", Invoice("Н-7", "", {"A100"}));
    Module->LoadData(5);
    const QStringList messages = Log.Messages();
    EXPECT_LT(messages.size(), 400) << "a few lines per file told, the rest summed up";
    EXPECT_EQ(messages.filter(QStringLiteral("Файл не опознан.")).size(), 100);
    EXPECT_EQ(messages.filter(QStringLiteral("Файл не может быть загружен (файл не опознан) и перемещён в ")).size(), 100);
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Файл не опознан: … ещё 400 файлов с той же ошибкой")))
        << messages.mid(messages.size() - 10).join("\n").toStdString();
    EXPECT_EQ(Rejected("sia").size(), 501);
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Архив не может быть распакован (В архиве 10000 файлов, больше "
                                                     "допустимых 1000) и перемещён в ") +
                                      Rejected("sia", "flood.zip")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-7 от 01.03.2010 записана: 1 строк")));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), QStringLiteral("!!!Импорт документов от (СИА)"));
    EXPECT_EQ(messages.last(), QStringLiteral("Файл не опознан: … ещё 400 файлов с той же ошибкой"));
    EXPECT_EQ(QStringList{}, Files("sia"));
}

// Texts saved with a byte-order mark (Windows "Unicode", UTF-8 with a mark) are read in their
// encoding: invoices, confirmations and price files are taken in, and a character code page 1251
// cannot hold is stored as "?" and logged with its line.
TEST_F(ImportDataModule, TextsWithAByteOrderMarkAreTakenIn)
{
    QStringList invoice = Invoice("Н-1", "17", {"A100"});
    invoice[3].replace(QStringLiteral("Германия"), QStringLiteral("Германия ★"));
    const QString price = PriceFile("01.03.2010 12:00:00", QStringLiteral("НОВЫЙ ★"));
    const QString confirmation = QStringLiteral("CONFIRMATION 12340501.txt\r\n05.03.2010\r\n14:20:00\r\n");
    const QString lost = QStringLiteral("Строка %1: знаки \"★\" не входят в кодировку Windows-1251 и будут записаны как "
                                        "\"?\": %2");
    struct Case {
        const char *Name;
        QByteArray Bytes;
        QString Note; // logged
    } cases[] = {
        {"invoice, UTF-8 with a mark", "\xEF\xBB\xBF" + (invoice.join("\r\n") + "\r\n").toUtf8(),
         lost.arg(4).arg(invoice[3])},
        {"invoice, UTF-16 LE", Utf16(invoice.join("\r\n"), true), lost.arg(4).arg(invoice[3])},
        {"invoice, UTF-16 BE", Utf16(invoice.join("\n"), false), lost.arg(4).arg(invoice[3])},
        {"confirmation, UTF-16 LE", Utf16(confirmation, true), {}},
        {"price file, UTF-8 with a mark", "\xEF\xBB\xBF" + price.toUtf8(), lost.arg(2).arg(price.split("\r\n")[1])},
        {"price file, UTF-16 LE", Utf16(price, true), lost.arg(2).arg(price.split("\r\n")[1])},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from NAKL_HEADER");
        Exec("delete from REFUSALS_HEADER");
        Commit();
        Log.Clear();
        WriteBytes(In("sia") + "doc.txt", c.Bytes);

        Module->LoadData(5);

        EXPECT_EQ(QStringList{}, Files("sia"));
        EXPECT_EQ(QStringList{}, Rejected("sia")) << Log.Messages().join("\n").toStdString();
        const QString name = c.Name;
        if (name.startsWith("invoice")) {
            EXPECT_EQ(1, Count("NAKL_HEADER")) << Log.Messages().join("\n").toStdString();
            EXPECT_EQ(QStringLiteral("Н-1"), Scalar("select INNOM from NAKL_HEADER").toString());
            EXPECT_EQ(QStringLiteral("Германия ?"), Scalar("select COUNTRY from NAKL_BODY").toString());
        } else if (name.startsWith("confirmation")) {
            EXPECT_EQ(1, Count("REFUSALS_HEADER", "SUPPLIERID = 5 and DOCNOM = 1234"));
        } else {
            EXPECT_EQ(QStringList{QStringLiteral("НОВЫЙ ?")}, PriceNames(5));
        }
        const QStringList notes = Log.Messages().filter(QStringLiteral("Windows-1251"));
        EXPECT_EQ(notes, c.Note.isEmpty() ? QStringList() : QStringList{c.Note});
        EXPECT_TRUE(c.Note.isEmpty() || Log.Errors().contains(c.Note));
    }
}

TEST_F(ImportDataModule, InvoiceThatFailsMidwayLeavesNothing)
{
    Exec("alter table NAKL_BODY add constraint CHK_TEST_QUANTITY check (QUANTITY < 1000)");
    Commit();
    QStringList lines = Invoice("Н-1", "17", {"A100", "B200", "C300"});
    lines[4].replace(";2;110;", ";5000;110;"); // the second goods line is refused by the database
    const QString file = Put("sia", "nakl.txt", lines);

    Module->LoadData(5);

    EXPECT_EQ(0, Count("NAKL_HEADER"));
    EXPECT_EQ(0, Count("NAKL_BODY"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(Log.HasStart(QStringLiteral("Ошибка при записи строки накладной в БД (")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная не записана в БД")));
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Файл не загружен и оставлен в каталоге (") + file + ")"));

    // Once the cause is gone the file goes in whole.
    Exec("alter table NAKL_BODY drop constraint CHK_TEST_QUANTITY");
    Exec("update POINTSCODE set CODE1 = 0");
    Commit();
    DB->SetConnected(false); // the engine keeps the compiled check per attachment
    DB->SetConnected(true);
    Log.Clear();
    Module->LoadData(5);
    EXPECT_EQ(1, Count("NAKL_HEADER")) << Log.Messages().join("\n").toStdString();
    EXPECT_EQ(3, Count("NAKL_BODY"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(3, Progress.last().first);
    EXPECT_EQ(3, Progress.last().second);
}

TEST_F(ImportDataModule, InvoicesThatStoreNothingStay)
{
    Exec("alter table NAKL_HEADER add constraint CHK_TEST_INNOM check (INNOM <> 'ПЛОХОЙ')");
    Commit();
    // A refused header may be stored later: the file stays. An invoice without lines never can:
    // it goes to rejected/ under a free name.
    struct Case {
        QStringList Lines;
        QString Log;
        bool Stays;
    } cases[] = {
        {Invoice("ПЛОХОЙ", "", {"A100"}), "Ошибка при добавлении заголовка накладной в БД (", true},
        {Invoice("Н-1", "", {}), "В накладной нет ни одной строки, записывать в базу нечего", false},
        {{"[header]"}, "Заголовок накладной [HEADER] - не обнаружен", false},
        {Invoice("Н-1", "", {"A100"}).replaceInStrings(";2;110;", ";0;110;"), "Строка 4 не загружена (", false},
    };
    int rejected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Log.toStdString());
        Log.Clear();
        const QString file = Put("sia", "nakl.txt", c.Lines);
        Module->ScanFile(5, "nakl.txt", In("sia"), false);
        EXPECT_TRUE(Log.HasStart(c.Log)) << Log.Messages().join("\n").toStdString();
        EXPECT_EQ(c.Stays, QFile::exists(file));
        EXPECT_EQ(0, Count("NAKL_HEADER"));
        if (c.Stays) {
            EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Файл не загружен и оставлен в каталоге (") + file + ")"));
            continue;
        }
        const QString target = Rejected("sia", (rejected ? QString::number(rejected - 1) + "_" : QString()) + "nakl.txt");
        ++rejected;
        EXPECT_EQ(Cp1251Lines(c.Lines), ReadFileBytes(target));
        EXPECT_EQ(QStringLiteral("Файл не может быть загружен (в накладной нет ни одной строки) и перемещён в ") +
                      target,
                  LastError());
    }
    EXPECT_EQ(3, Rejected("sia").size());
}

// An invoice whose client code names no point of its supplier is stored without one, told in red with
// the code and the supplier, and counted.
TEST_F(ImportDataModule, AnUnknownClientCodeIsTold)
{
    const struct {
        const char *Code;
        int Point; // stored; -1: the fixture's point
        QString Told;
    } cases[] = {
        {"17", -1, ""},
        {"99", 0, "Код получателя '99' не найден среди кодов точек доставки поставщика СИА (ID 5): накладная "
                  "записана без получателя"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        StartAfresh();
        TFailureTallyScope tally(Ctx.Failures);
        const int notRead = Ctx.Failures.Count(TFailure::ValueNotRead);
        Put("sia", "nakl.txt", Invoice("Н-1", c.Code, {"A100"}));
        Module->ScanFile(5, "nakl.txt", In("sia"), false);
        ASSERT_EQ(Count("NAKL_HEADER"), 1) << Log.Messages().join("\n").toStdString();
        EXPECT_EQ(Scalar("select coalesce(POINTID, 0) from NAKL_HEADER").toInt(), c.Point < 0 ? Point : c.Point);
        EXPECT_EQ(Log.Errors(), c.Told.isEmpty() ? QStringList() : QStringList{c.Told});
        EXPECT_EQ(Ctx.Failures.Count(TFailure::ValueNotRead) - notRead, c.Told.isEmpty() ? 0 : 1);
    }
}

// A price file that stores no row fails and is counted: one without a readable row goes to rejected/
// with its reason, one whose rows the database refused stays; the supplier's list stays current.
TEST_F(ImportDataModule, PriceFilesThatStoreNoRow)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    const QString header = QStringLiteral("SprPrice.Comment=01.03.2010 12:00:00");
    struct Case {
        QStringList Lines;
        QString Log; // the start of a line logged
        bool Stays;
    } cases[] = {
        {{header, "BAD1;Плохой;Байер;уп;1;10;;;;1"}, "Прайс-листа не записан в БД (база данных не приняла", true},
        {{header, "P-1;Аспирин;Байер"}, "Прайс-лист не загружен: в файле нет ни одной читаемой строки", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Log.toStdString());
        StartAfresh();
        TFailureTallyScope tally(Ctx.Failures);
        const int left = Ctx.Failures.Count(TFailure::FileLeft);
        const QString file = Put("sia", "price.txt", c.Lines);
        Module->ScanFile(5, "price.txt", In("sia"), false);
        EXPECT_FALSE(Log.Errors().filter(QRegularExpression("^" + QRegularExpression::escape(c.Log))).isEmpty())
            << Log.Messages().join("\n").toStdString();
        EXPECT_FALSE(Log.HasStart(QStringLiteral("Прайс-листа записан в БД")));
        EXPECT_EQ(Ctx.Failures.Count(TFailure::FileLeft), left + 1);
        EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1"), 1);
        EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1 and GOODSCODE = 'A100'"), 1);
        EXPECT_EQ(c.Stays, QFile::exists(file));
        if (c.Stays) {
            EXPECT_EQ(LastError(), QStringLiteral("Файл не загружен и оставлен в каталоге (") + file + ")");
        } else {
            EXPECT_EQ(LastError(), QStringLiteral("Файл не может быть загружен (в файле нет ни одной читаемой строки "
                                                  "прайс-листа) и перемещён в ") +
                                       Rejected("sia", "price.txt"));
            EXPECT_EQ(Cp1251Lines(c.Lines), ReadFileBytes(Rejected("sia", "price.txt")));
        }
    }
}

// An invoice whose price columns are swapped on some lines and whose sums are missing on others: the
// lines are stored without a VAT rate or with the amount the window computes, the one without any
// amount is left out, the invoice's sum holds every stored line, and the run's closing box counts the
// file.
TEST_F(ImportDataModule, SwappedPriceColumnsAndMissingSums)
{
    QStringList lines = Invoice("Н-7", "17", {"A100", "B200", "C300", "D400", "E500"});
    lines[4].replace(";2;110;90;100;", ";2;100;90;110;");     // with and without VAT swapped: -9 %
    lines[5].replace(";2;110;90;100;", ";2;12;90;100;");      // -88 %
    lines[6].replace(";220;0", ";;0");                         // no sum
    lines[7].replace(";2;110;90;100;", ";2;x;90;100;").replace(";220;0", ";y;0"); // no amount at all
    Put("sia", "nakl.txt", lines);
    TFailureTallyScope tally(Ctx.Failures);
    Module->ScanFile(5, "nakl.txt", In("sia"), false);

    QStringList stored;
    for (const auto &r : Rows("select P.GOODSCODE, B.PNDS, B.SUMSNDS from NAKL_BODY B "
                              "join PRICELIST P on P.ID = B.GOODSID order by P.GOODSCODE"))
        stored << QStringLiteral("%1|%2|%3").arg(r[0].toString(), r[1].isNull() ? "-" : r[1].toString(), r[2].toString());
    EXPECT_EQ(stored, (QStringList{"A100|10|220", "B200|-|220", "C300|-|220", "D400|10|220"}));
    EXPECT_EQ(Scalar("select NSUM from NAKL_HEADER").toDouble(), 880);
    for (const char *told : {"Ставка НДС -9 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: строка 5: ",
                             "Ставка НДС -88 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: строка 6: ",
                             "Итого по строке с НДС не указано, взято количество * цена с НДС = 220,00: строка 7: ",
                             "Строка 8 не загружена (нет ни итога по строке, ни цены поставщика с НДС): "})
        EXPECT_TRUE(Log.HasStart(QString::fromUtf8(told))) << told;
    // The log file is written in code page 1251: every sign of the program's own texts is in it.
    for (const QString &message : Log.Messages())
        EXPECT_EQ(CodePage::FromCp1251(CodePage::ToCp1251(message)), message) << message.toStdString();
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-7 от 01.03.2010 записана: 4 строк, не принято строк файла: 1")))
        << Log.Messages().join("\n").toStdString();
    EXPECT_EQ(Ctx.Failures.Count(TFailure::FileFaults), 1);
    EXPECT_TRUE(Ctx.Failures.Outcome(QStringLiteral("Процесс получения данных завершен"))
                    .contains(QStringLiteral("\nЗагружено файлов с нераспознанными числами в строках: 1.\n")));
}

// A line sum the file gives is kept, but one that differs from quantity × price by more than rounding
// (a zero sum) is told with the invoice, the goods and both figures, and counted in the closing box;
// one off by a kopeck of rounding is not.
TEST_F(ImportDataModule, LineSumsOffQuantityTimesPriceAreTold)
{
    QStringList lines = Invoice("Н-8", "17", {"A100", "B200", "C300"});
    lines[3].replace(";2;110;90;100;", ";4;117,50;90;100;").replace(";220;0", ";0;0");
    lines[4].replace(";2;110;90;100;", ";10;110;90;100;").replace(";220;0", ";1099,99;0");
    Put("sia", "nakl.txt", lines);
    TFailureTallyScope tally(Ctx.Failures);
    Module->ScanFile(5, "nakl.txt", In("sia"), false);

    QStringList stored;
    for (const auto &r : Rows("select P.GOODSCODE, B.SUMSNDS from NAKL_BODY B "
                              "join PRICELIST P on P.ID = B.GOODSID order by P.GOODSCODE"))
        stored << QStringLiteral("%1|%2").arg(r[0].toString(), r[1].toString());
    EXPECT_EQ(stored, (QStringList{"A100|0", "B200|1099.99", "C300|220"}));
    const QStringList told = Log.Messages().filter(QStringLiteral("сумма строки"));
    ASSERT_EQ(told.size(), 1) << Log.Messages().join("\n").toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral(
        "Накладная №Н-8 от 01.03.2010: сумма строки «Аспирин A100» (код A100) 0,00 не равна произведению количества на "
        "цену с НДС 470,00 (4 * 117,50): строка 4: ")))
        << told[0].toStdString();
    EXPECT_EQ(Ctx.Failures.Count(TFailure::LineSumOff), 1);
    EXPECT_TRUE(Ctx.Failures.Outcome(QStringLiteral("Процесс получения данных завершен"))
                    .contains(QStringLiteral("\nСтрок накладных с суммой, не равной произведению количества на цену: 1.")));
}

TEST_F(ImportDataModule, ConfirmationsThatCanNeverBeStoredAreSetAside)
{
    struct Case {
        QStringList Lines;
        QString Reason; // empty: stored
    } cases[] = {
        {{"CONFIRMATION 12340501", "05.03.2010", "14:20"}, "номер заказа в подтверждении не распознан"},
        {{"[dheader]", "12340501;05.03.2010"}, "номер заказа в подтверждении не распознан"},
        {{"CONFIRMATION 99990501.txt", "05.03.2010", "14:20"}, "отправленный заказ №9999 не найден"},
        {{"CONFIRMATION 12340701.txt", "05.03.2010", "14:20"}, "подтверждение заказа другого поставщика"},
        {{"CONFIRMATION 12340501.txt", "05.03.2010"}, "в подтверждении получения заказа меньше трёх строк"},
        {{"CONFIRMATION 12340501.txt", "05.03.2010", "14:20"}, ""},
        {{"CONFIRMATION 12340501.txt", "05.03.2010", "14:20"},
         "повторяет подтверждение заказа №1234 от 05.03.2010, уже записанное в БД"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join("|").toStdString());
        Log.Clear();
        QDir(Rejected("sia", QString())).removeRecursively();
        const QString file = Put("sia", "confirmation.txt", c.Lines);
        Module->ScanFile(5, "confirmation.txt", In("sia"), false);
        EXPECT_FALSE(QFile::exists(file));
        if (c.Reason.isEmpty()) {
            EXPECT_TRUE(Rejected("sia").isEmpty());
            continue;
        }
        EXPECT_EQ(QStringList{"confirmation.txt"}, Rejected("sia"));
        EXPECT_EQ(QStringLiteral("Файл не может быть загружен (") + c.Reason + ") и перемещён в " +
                      Rejected("sia", "confirmation.txt"),
                  LastError());
    }
    EXPECT_EQ(1, Count("REFUSALS_HEADER"));
}

// A confirmation of which some lines were not taken is stored with the lines that were, and its file is
// kept in rejected/ with its reason, as an order file taken in part is: the refused lines' source stays.
TEST_F(ImportDataModule, AConfirmationTakenInPartIsKeptInRejected)
{
    TFailureTallyScope tally(Ctx.Failures);
    const QString file = Put("sia", "conf_b_good.txt",
                             {"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;8;12,50;12.60",
                              "a100;17;10", "a100;17;10;-8;12,50;12.60", "a100;17;10;8;12,50;1e300",
                              "a100;17;10;8шт;12,50;12.60", "z999;17;10;8;12,50;12.60"});
    Module->ScanFile(5, "conf_b_good.txt", In("sia"), false);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(1, Count("REFUSALS_HEADER"));
    EXPECT_EQ(1, Count("REFUSALS_BODY"));
    EXPECT_EQ(QStringList{"conf_b_good.txt"}, Rejected("sia"));
    EXPECT_EQ(QStringLiteral("Файл подтверждения загружен не полностью (не принято строк файла: 5) и перемещён в ") +
                  Rejected("sia", "conf_b_good.txt"),
              LastError());
    EXPECT_EQ(5, Ctx.Failures.Count(TFailure::LineLeft));
    EXPECT_EQ(0, Ctx.Failures.Count(TFailure::FileLeft));

    // Taken whole, it leaves nothing behind.
    Exec("delete from REFUSALS_HEADER");
    Commit();
    QDir(Rejected("sia", QString())).removeRecursively();
    Put("sia", "conf_b_good.txt", {"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;8;12,50;12.60"});
    Module->ScanFile(5, "conf_b_good.txt", In("sia"), false);
    EXPECT_TRUE(Files("sia").isEmpty());
    EXPECT_TRUE(Rejected("sia").isEmpty());
    EXPECT_EQ(1, Count("REFUSALS_BODY"));
}

TEST_F(ImportDataModule, AnInvoiceArrivingAgainIsNotStoredTwice)
{
    // The same invoice twice in one run (a message fetched again after the program was killed),
    // and once more in a later run.
    Put("sia", "nakl.txt", Invoice("KILL-1", "", {"A100", "B200"}));
    Put("sia", "0_nakl.txt", Invoice("KILL-1", "", {"A100", "B200"}));
    Put("sia", "other.txt", Invoice("KILL-2", "", {"A100"}));
    Module->LoadData(5);
    EXPECT_EQ(2, Count("NAKL_HEADER"));
    EXPECT_EQ(3, Count("NAKL_BODY"));
    EXPECT_TRUE(Files("sia").isEmpty());
    EXPECT_EQ(QStringList{"nakl.txt"}, Rejected("sia"));
    const auto stored = Rows("select DOCNOM from NAKL_HEADER where INNOM = 'KILL-1'");
    ASSERT_EQ(1, stored.size());
    const QString repeat = QStringLiteral("накладная №KILL-1 от 01.03.2010 уже записана в БД (документ №") +
                           stored[0][0].toString() + ")";
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Файл не может быть загружен (") + repeat +
                                      ") и перемещён в " + Rejected("sia", "nakl.txt")))
        << Log.Errors().join("\n").toStdString();

    Log.Clear();
    Put("sia", "nakl.txt", Invoice("KILL-1", "", {"A100", "B200"}));
    Module->LoadData(5);
    EXPECT_EQ(2, Count("NAKL_HEADER"));
    EXPECT_EQ((QStringList{"0_nakl.txt", "nakl.txt"}), Rejected("sia"));

    // Another supplier's invoice of that number and date, or another date, is a document of its own.
    Put("katren", "nakl.txt", Invoice("KILL-1", "", {"A100"}));
    QStringList later = Invoice("KILL-1", "", {"A100"});
    later[1].replace("01.03.2010", "02.03.2010");
    Put("sia", "later.txt", later);
    Module->LoadData(0);
    EXPECT_EQ(4, Count("NAKL_HEADER"));
}

// A file equal to one taken in is not stored again, whatever its number or date: an invoice without a
// number whose archive came again (the program killed between unpacking and deleting it), and one
// whose header date could not be read (dated the day it came) arriving again the next day. Once the
// stored invoice is deleted, the file may come in again.
TEST_F(ImportDataModule, AFileTakenInIsNotStoredAgain)
{
    QStringList unreadable = Invoice("Н-7", "", {"A100"});
    unreadable[1].replace("01.03.2010", "32.01.2010");
    struct Case {
        const char *Name;
        QStringList Lines;
        bool Zipped;
        QString Stored; // the stored invoice as the rejection names it
    } cases[] = {
        {"no number", Invoice("", "", {"A100", "B200"}), true, "без номера от 01.03.2010"},
        {"unreadable date", unreadable, false,
         QStringLiteral("№Н-7 от ") + QDate::currentDate().addDays(-1).toString("dd.MM.yyyy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from NAKL_HEADER");
        Commit();
        QDir(Dir.filePath("imp/sia")).removeRecursively();
        QDir().mkpath(In("sia"));
        const QByteArray bytes = Cp1251Lines(c.Lines);
        auto arrive = [&] {
            if (c.Zipped)
                MakeZip(In("sia") + "docs.zip", {{"nakl.txt", bytes}});
            else
                WriteBytes(In("sia") + "nakl.txt", bytes);
        };
        arrive();
        Module->LoadData(5);
        ASSERT_EQ(1, Count("NAKL_HEADER"));
        EXPECT_EQ(1, Count("NAKL_FILES"));
        // Received yesterday.
        Exec("update NAKL_HEADER set INDATE = dateadd(-1 day to INDATE) where INNOM = :N", {{"N", QStringLiteral("Н-7")}});
        Commit();

        Log.Clear();
        arrive();
        Module->LoadData(5);
        EXPECT_EQ(1, Count("NAKL_HEADER"));
        EXPECT_EQ(QStringList{}, Files("sia"));
        EXPECT_EQ(QStringList{"nakl.txt"}, Rejected("sia"));
        EXPECT_EQ(bytes, ReadFileBytes(Rejected("sia", "nakl.txt")));
        const QString docNom = Scalar("select DOCNOM from NAKL_HEADER").toString();
        EXPECT_EQ(QStringLiteral("Файл не может быть загружен (такой же файл уже записан в БД: накладная ") + c.Stored +
                      ", документ №" + docNom + ") и перемещён в " + Rejected("sia", "nakl.txt"),
                  LastError());

        // Deleted as the invoice window deletes it: the file is forgotten with the invoice.
        Exec("execute procedure NAKL_DEL(:ID)", {{"ID", Scalar("select ID from NAKL_HEADER")}});
        Commit();
        EXPECT_EQ(0, Count("NAKL_FILES"));
        arrive();
        Module->LoadData(5);
        EXPECT_EQ(1, Count("NAKL_HEADER"));
        EXPECT_EQ(QStringList{}, Files("sia"));
    }
}

// Two workstations take in the same invoice file at once, or one finds gone a file the other has taken in: the
// one that comes second passes the file over with an ordinary line, counts no failure, and leaves the file to
// the other (which removes it once stored, or keeps it should its save fail).
TEST_F(ImportDataModule, AFileTheOtherWorkstationTakesInIsPassedOver)
{
    const QByteArray bytes = Cp1251Lines(Invoice("Н-9", "", {"A100"}));
    const QString file = WriteBytes(In("sia") + "nakl.txt", bytes);
    // The other workstation has stored the same file and not committed yet.
    TWorkstation other(Path);
    other.Hold("insert into NAKL_FILES (DIGEST, NAKLID) values (:D, 1)",
               {{"D", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}});

    TFailureTally tally;
    {
        TFailureTallyScope scope(tally);
        Module->LoadData(5);
    }
    EXPECT_EQ(0, Count("NAKL_HEADER"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(tally.IsEmpty()) << Log.Messages().join("\n").toStdString();
    for (const TLogged &l : Log.Lines)
        EXPECT_FALSE(l.Error) << l.Message.toStdString();
    EXPECT_TRUE(Log.Messages().contains(QStringLiteral("Файл загружается другим рабочим местом и пропущен (") + file + ")"))
        << Log.Messages().join("\n").toStdString();
    other.Write->Rollback();

    // Gone between the listing and its reading: passed over the same way.
    Log.Clear();
    TFailureTally second;
    {
        TFailureTallyScope scope(second);
        Module->OnFileListed = [&](const QString &Name) { QFile::remove(In("sia") + Name); };
        Module->LoadData(5);
        Module->OnFileListed = nullptr;
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(second.IsEmpty()) << Log.Messages().join("\n").toStdString();
    EXPECT_TRUE(Log.Messages().contains(QStringLiteral("Файл загружается другим рабочим местом и пропущен (") + file + ")"))
        << Log.Messages().join("\n").toStdString();
}

TEST_F(ImportDataModule, AutomaticExportOfAStoredInvoice)
{
    QList<int> exported;
    bool busy = false;
    TImportDataModule::SetNaklExporter([&](int id, const TLogEvent &) {
        exported << id;
        busy = Module->IsBusy();
        throw std::runtime_error("шаблон не найден");
    });
    Put("katren", "nakl.txt", Invoice("Н-1", "", {"A100"}));
    Put("sia", "nakl.txt", Invoice("Н-2", "", {"A100"}));
    Module->LoadData(0);
    // Only the supplier with automatic export; its failure does not keep the file.
    ASSERT_EQ(1, exported.size());
    EXPECT_EQ(exported[0], Scalar("select ID from NAKL_HEADER where SUPPLIERID = 9").toInt());
    EXPECT_TRUE(busy);
    EXPECT_TRUE(Log.Has(QStringLiteral("Авто экспорт накладной шаблон не найден")));
    EXPECT_TRUE(Files("katren").isEmpty());
    EXPECT_TRUE(Files("sia").isEmpty());
}

TEST_F(ImportDataModule, StoredInvoiceIsExportedThroughItsSuppliersTemplate)
{
    TImportDataModule::SetNaklExporter(ExportNaklAfterImport);
    Vars->DBFilesPath = Dir.filePath("data/");
    const QString out = Dir.filePath("export");
    QDir().mkpath(out);
    WriteBytes(Vars->DBFilesPath + "templates/nakl_2.tmp",
               Cp1251Lines({"[HEADER]", "Header_StrCount=1", "[HEADERSTR1]", "AttrCount=3", "Attr1=H_INNOM", "Attr2=;",
                            "Attr3=H_SUPPLIERID", "[BODY]", "Body_StrCount=1", "[BodyStr1]", "AttrCount=3",
                            "Attr1=B_GOODSCODE", "Attr2=;", "Attr3=B_QUANTITY"}));
    Exec("update SUPPLIER set EXPORTNAKLMODE = 2, EXPORTNAKLPATH = :P where ID = 9", {{"P", out}});
    Commit();
    Put("katren", "nakl.txt", Invoice("N-1", "", {"A100"}));
    Module->LoadData(9);
    EXPECT_EQ(ReadFileBytes(out + "/nakl_N-1.txt"), Cp1251Lines({"N-1;9", "A100;2"}));
    EXPECT_TRUE(Files("katren").isEmpty());
}

TEST_F(ImportDataModule, NewestPriceFileStays)
{
    struct Case {
        QList<QPair<QString, QString>> Files; // name, stamp
        QStringList Left;
    } cases[] = {
        {{{"a.txt", "01.03.2010 10:00:00"}, {"b.txt", "01.03.2010 12:00:00"}}, {"b.txt"}},
        {{{"a.txt", "01.03.2010 12:00:00"}, {"b.txt", "01.03.2010 10:00:00"}}, {"a.txt"}},
        {{{"a.txt", "01.03.2010 12:00:00"}, {"b.txt", "01.03.2010 12:00:00"}}, {"a.txt"}},
        {{{"a.txt", "28.02.2010 23:00:00"}, {"b.txt", "01.03.2010 01:00:00"}}, {"b.txt"}},
        {{{"a.txt", "когда-то"}}, {}},
        {{{"a.txt", "01.03.2010"}, {"b.txt", "когда-то"}}, {"a.txt"}},
    };
    for (const Case &c : cases) {
        QDir(In("sia")).removeRecursively();
        QDir().mkpath(In("sia"));
        Put("sia", "other.txt", {"[header]"});
        for (const auto &[name, stamp] : c.Files)
            WriteBytes(In("sia") + name, CodePage::ToCp1251(PriceFile(stamp, name)));
        Module->CleadDir(In("sia"));
        EXPECT_EQ(c.Left + QStringList{"other.txt"}, Files("sia"));
    }
    Module->CleadDir(In("none")); // a missing folder: nothing happens
}

// A file its writer is not done with is left as it is, told, and taken in whole by a later run: each
// kind of incoming file written in two halves with a run between.
TEST_F(ImportDataModule, AFileStillBeingWrittenIsLeftForALaterRun)
{
    const QByteArray archive = ZipBytes(Dir.filePath("whole.zip"), {{"nakl9.txt", Cp1251Lines(Invoice("Н-9", "", {"E500"}))}});
    struct Case {
        QString Name;
        QByteArray Bytes;
        QString Stored; // a line of the second run
    } cases[] = {
        {"nakl.txt", Cp1251Lines(Invoice("Н-5", "17", {"A100", "B200", "C300"})),
         QStringLiteral("Накладная №Н-5 от 01.03.2010 записана: 3 строк")},
        {"price.txt", CodePage::ToCp1251(PriceFile("01.03.2010 12:00:00", "ЦЕЛЫЙ")),
         QStringLiteral("")},
        {"confirmation.txt", Cp1251Lines({"CONFIRMATION 12340501.txt", "05.03.2010", "14:20:00"}),
         QStringLiteral("Подтверждение заказа №1234 от 05.03.2010 записано")},
        {"docs.zip", archive, QStringLiteral("Архив распакован (") + In("sia") + "docs.zip): nakl9.txt"},
    };
    SetFileSettleSeconds(30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        StartAfresh();
        const QString path = In("sia") + c.Name;
        const QByteArray half = c.Bytes.left(c.Bytes.size() / 2);
        WriteBytes(path, half);
        Module->LoadData(5);
        EXPECT_EQ(Files("sia"), QStringList{c.Name});
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), half);
        }
        EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Файл ещё записывается… (") + path + ")"))
            << Log.Messages().join("\n").toStdString();
        EXPECT_TRUE(Rejected("sia").isEmpty());
        EXPECT_EQ(0, Count("NAKL_HEADER"));

        // Whole, and some time since.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(c.Bytes.mid(half.size()));
            f.close();
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        Log.Clear();
        Module->LoadData(5);
        EXPECT_EQ(Files("sia"), QStringList{}) << Log.Messages().join("\n").toStdString();
        EXPECT_TRUE(Log.Errors().isEmpty()) << Log.Errors().join("\n").toStdString();
        if (!c.Stored.isEmpty()) {
            EXPECT_TRUE(Log.Has(c.Stored)) << Log.Messages().join("\n").toStdString();
        }
    }
    EXPECT_EQ(QStringList{QStringLiteral("ЦЕЛЫЙ")}, PriceNames(5));
    SetFileSettleSeconds(0);
}

TEST_F(ImportDataModule, IncomingFolderNames)
{
    struct Case {
        QString Box, Folder;
    } cases[] = {{"sia", "imp/sia/in/"}, {" sia ", "imp/sia/in/"}, {"", ""}, {"..", ""}, {".", ""},
                 {"a/b", ""},        {"..\\x", ""},          {"/etc", ""}};
    for (const Case &c : cases) {
        QString error;
        const TSupplierFolders folders = SupplierFolders(c.Box, &error);
        EXPECT_EQ(c.Folder.isEmpty() ? QString() : Vars->AppPath + c.Folder, folders.In) << c.Box.toStdString();
        if (folders.IsValid()) {
            EXPECT_EQ(Vars->AppPath + "imp/sia/copy/", folders.Copy);
            EXPECT_EQ(Vars->AppPath + "imp/sia/arh/", folders.Arh);
            EXPECT_EQ(Vars->AppPath + "imp/sia/rejected/", folders.Rejected);
            EXPECT_EQ(folders.Rejected, RejectedFolder(folders.In));
        } else {
            EXPECT_EQ(QStringLiteral("Недопустимое имя каталога входящей почты (") + c.Box.trimmed() + ")", error);
        }
    }

    // A supplier whose folder name leaves the incoming tree is not looked at.
    Exec("update SUPPLIER set INMAILBOX = '..' where ID = 7");
    Commit();
    Module->LoadData(7);
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Недопустимое имя каталога входящей почты (..)")));
}

TEST_F(ImportDataModule, ServiceOfTheExchangeRunner)
{
    TExchangeRunner runner;
    auto *module = runner.Context.Service<TImportDataModule>();
    ASSERT_NE(module, nullptr);
    bool busy = false;
    TImportDataModule::SetNaklExporter([&](int, const TLogEvent &) { busy = runner.IsBusy(); });
    Put("katren", "nakl.txt", Invoice("Н-1", "", {"A100"}));
    module->LoadData(9);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_EQ(1, Count("NAKL_HEADER"));
}

// A full disk (a file-size limit) while an archive is unpacked: the archive stays, nothing of it is
// taken in or stored; with room again the same archive gives the whole invoice.
TEST_F(ImportDataModule, ReceiveOnAFullDiskKeepsTheArchiveAndStoresNothing)
{
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    const QByteArray invoice = Cp1251Lines(Invoice("Н-9", "", QStringList(150, QStringLiteral("A100"))));
    ASSERT_GT(invoice.size(), 12 * 1024);
    MakeZip(In("sia") + "nakl.zip", {{"nakl.txt", invoice}});
    {
        FileSizeLimit::TFileSizeLimit limit(8 * 1024);
        Module->LoadData(5);
    }
    EXPECT_EQ(Files("sia"), QStringList{"nakl.zip"});
    EXPECT_TRUE(QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(Count("NAKL_HEADER"), 0);
    const QString error = LastError();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Архив не распакован и оставлен в каталоге (") + In("sia") +
                                 "nakl.zip): nakl.txt: Не удалось записать файл "))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(": файл больше допустимого размера"))) << error.toStdString();
    EXPECT_FALSE(Log.HasStart(QStringLiteral("Накладная №")));

    Log.Clear();
    Module->LoadData(5);
    EXPECT_EQ(Files("sia"), QStringList());
    EXPECT_EQ(Count("NAKL_BODY"), 150);
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-9 от 01.03.2010 записана: 150 строк")))
        << Log.Messages().join('\n').toStdString();
}

// A price list of 20,000 lines.
static QStringList LargePriceFile()
{
    QStringList lines{QStringLiteral("SprPrice.Comment=01.03.2010 12:00:00")};
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("P-%1;Препарат номер %1 таблетки покрытые оболочкой;Завод номер %1;уп;15;12,5;;0;"
                                "01.06.2026;77;1;5;10;0")
                     .arg(i);
    return lines;
}

// A price list the database cannot take whole (it cannot grow: a file-size limit under it) is stored not
// at all: the supplier's previous list stays current, the file stays in in/ for the next receive, the
// line says why in Russian and the closing box counts it. With room again the same file is stored.
TEST_F(ImportDataModule, APriceListTheDatabaseCannotHoldIsNotStoredAtAll)
{
    if (Path.contains(QLatin1Char(':')))
        GTEST_SKIP() << "the limit binds this process only, not a server";
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    Put("sia", "price.txt", LargePriceFile());
    const qint64 size = QFileInfo(Path).size();
    {
        TFailureTallyScope tally(Ctx.Failures);
        FileSizeLimit::TFileSizeLimit limit(rlim_t(size + 256 * 1024));
        Module->LoadData(5);
    }
    EXPECT_EQ(Files("sia"), QStringList{"price.txt"});
    EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1"), 1);
    EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1 and GOODSCODE = 'A100'"), 1);
    EXPECT_EQ(Ctx.Failures.Count(TFailure::FileLeft), 1);
    EXPECT_TRUE(Log.Has(QStringLiteral("Файл не загружен и оставлен в каталоге (") + In("sia") + "price.txt)"))
        << Log.Messages().join('\n').toStdString();
    const QStringList why = Log.Errors().filter(QStringLiteral("Прайс-листа не записан в БД (Не удалось записать файл "
                                                               "базы данных: файл больше допустимого размера ("));
    EXPECT_EQ(why.size(), 1) << Log.Errors().join('\n').toStdString();
    EXPECT_TRUE(Log.Errors().filter(QStringLiteral("Ошибка при добавлении строки")).isEmpty());
    EXPECT_FALSE(Log.HasStart(QStringLiteral("Прайс-листа записан в БД")));

    Log.Clear();
    Module->LoadData(5);
    EXPECT_EQ(Files("sia"), QStringList());
    EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1"), 20000);
}

// The program ignores a file-size limit's signal from its start: in a process where the signal would end it
// (its default), a price list the database cannot hold under the limit is a refused save as on a full disk,
// told and counted, and the program goes on.
TEST_F(ImportDataModule, AFileSizeLimitIsARefusedSaveNotTheProgramsEnd)
{
    if (Path.contains(QLatin1Char(':')))
        GTEST_SKIP() << "the limit binds this process only, not a server";
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    std::signal(SIGXFSZ, SIG_DFL); // a write past the limit would end the process
    TerminationRequest::Catch();   // as the program's start does
    Put("sia", "price.txt", LargePriceFile());
    const qint64 size = QFileInfo(Path).size();
    {
        TFailureTallyScope tally(Ctx.Failures);
        FileSizeLimit::TFileSizeLimit limit(rlim_t(size + 256 * 1024), false);
        Module->LoadData(5);
    }
    EXPECT_EQ(Files("sia"), QStringList{"price.txt"});
    EXPECT_EQ(Count("PRICELIST", "SUPPLIERID = 5 and INLASTPRICE = 1 and GOODSCODE = 'A100'"), 1);
    EXPECT_EQ(Ctx.Failures.Count(TFailure::FileLeft), 1);
    EXPECT_EQ(Log.Errors().filter(QStringLiteral("Прайс-листа не записан в БД (Не удалось записать файл базы данных: "
                                                 "файл больше допустимого размера (")).size(),
              1)
        << Log.Errors().join('\n').toStdString();
}

// What a killed receive left, known by the mark of its run: a stage whose archive is still in the
// folder is dropped (the archive is unpacked again), one that holds its archive gives its entries; a
// write cut before its commit is removed. Files and folders merely named like these are received
// things like any other: never deleted for their names. Nothing is stored twice, and the log tells
// how many lines of a file were refused.
TEST_F(ImportDataModule, WhatAKilledReceiveLeftIsTakenInOrRemoved)
{
    const QByteArray first = Cp1251Lines(Invoice("Н-1", "", {"A100"}));
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        const QString in = EndedRun::Folder();
        WriteBytes(in + TImportDataModule::StagePrefix() + "early/files/nakl.txt", first);
        WriteBytes(in + TImportDataModule::StagePrefix() + "late/files/nakl2.txt",
                   Cp1251Lines(Invoice("Н-2", "", {"A100", "B200"}) << QStringLiteral("обрывок строки")));
        WriteBytes(in + TImportDataModule::StagePrefix() + "late/nakl2.zip", "the archive moved in");
        TFileWriter unfinished(in + "price.txt");
        unfinished.Write("half of a file");
        EndedRun::End();
    }
    SetRunRegistry(Dir.filePath("runs/"));
    EndedRun::Run(RunRegistry(), In("sia"));
    MakeZip(In("sia") + "nakl.zip", {{"nakl.txt", first}});
    WriteBytes(In("sia") + ".~wrabcd1234.tmp", "received under this name");
    WriteBytes(In("sia") + ".unzip-abcdefghijklmnop-x/files/nakl3.txt", Cp1251Lines(Invoice("Н-3", "", {"A100"})));

    Module->LoadData(5);

    EXPECT_EQ(Files("sia"), QStringList()) << Log.Messages().join('\n').toStdString();
    EXPECT_EQ(Rejected("sia"), QStringList{".~wrabcd1234.tmp"});
    EXPECT_EQ(QDir(In("sia")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".unzip-abcdefghijklmnop-x"});
    EXPECT_TRUE(QFile::exists(In("sia") + ".unzip-abcdefghijklmnop-x/files/nakl3.txt"));
    EXPECT_EQ(Count("NAKL_HEADER"), 2);
    EXPECT_TRUE(Log.Has(QStringLiteral("Приняты файлы прерванной распаковки архива nakl2.zip: nakl2.txt")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-1 от 01.03.2010 записана: 1 строк")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Накладная №Н-2 от 01.03.2010 записана: 2 строк, не принято строк файла: 1")))
        << Log.Messages().join('\n').toStdString();
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Не прочитано и оставлено в каталоге (") + In("sia") +
                                      ".unzip-abcdefghijklmnop-x): это папка"));
    SetRunRegistry(QString());
}

// Lines each within the money bound whose invoice total passes it: nothing is stored, a red line names
// the invoice and the limit, the file goes to rejected/ and is counted.
TEST_F(ImportDataModule, AnInvoicePastTheMoneyBoundIsSetAside)
{
    TFailureTallyScope tally(Ctx.Failures);
    const int left = Ctx.Failures.Count(TFailure::FileLeft);
    const QStringList lines = Invoice("Н-9", "17", {"A100", "A200"})
                                  .replaceInStrings(";2;110;90;100;99;", ";1;99999999,99;90;90909090,90;99;")
                                  .replaceInStrings(";220;0", ";99999999,99;0");
    Put("sia", "nakl.txt", lines);
    Module->ScanFile(5, "nakl.txt", In("sia"), false);
    EXPECT_EQ(0, Count("NAKL_HEADER"));
    const QString target = Rejected("sia", "nakl.txt");
    EXPECT_EQ(Cp1251Lines(lines), ReadFileBytes(target));
    EXPECT_TRUE(Log.Errors().contains("Накладная №Н-9 не записана: сумма накладной 199 999 999,98 больше 99 999 999,99"))
        << Log.Errors().join("\n").toStdString();
    EXPECT_EQ(QStringLiteral("Файл не может быть загружен (сумма накладной 199 999 999,98 больше 99 999 999,99) и "
                             "перемещён в ") +
                  target,
              LastError());
    EXPECT_EQ(Ctx.Failures.Count(TFailure::FileLeft) - left, 1);
}
