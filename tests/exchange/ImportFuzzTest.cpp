// Mutated invoices and confirmations: every file ends with a clear outcome, never a crash or a
// hang, and an invoice is stored whole with its file removed, or not at all with its file kept or,
// when it has no goods line, set aside in rejected/.
#include "ImportFixture.h"
#include "support/FuzzMutate.h"

#include "core/Vat.h"
#include "exchange/ConfirmationDataModuleUnit.h"
#include "exchange/ImpNaklTextUnit.h"
#include "exchange/ImportUnit.h"

#include <QElapsedTimer>

namespace {

class ImportFuzz : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        AddSupplierBox(5, QStringLiteral("СИА"), QStringLiteral("sia"));
        const int point = AddPoint(QStringLiteral("Аптека"));
        SentOrder(point, 5, 1234, AddGoods(5, "A100", QStringLiteral("АСПИРИН"), 12.5, 17));
        Commit();
    }
};

const QStringList InvoiceSeed = {
    "[header]",
    "Н-123;01.03.10;;17;Склад 2",
    "[body]",
    "A100;Аспирин таб. 500мг №10;Байер;Германия;3;110;90;100;99;;;10130000/1;S01^РОСС RU^Орган^01.06.2027;П123;;"
    "31.12.2027;4600000000001;01.02.10;95,5;;330;1;http://example.org/c.pdf",
    "B200;Цитрамон;Фармстандарт;Россия;2;118;100;100;;;;;^^^;;;31.12.27;;;;;236;0",
};

} // namespace

TEST_F(ImportFuzz, MutatedInvoicesAreStoredWholeOrKept)
{
    const QByteArray seed = Cp1251Lines(InvoiceSeed);
    std::mt19937 random(20261214);
    TImportDataModule module(Ctx);
    const QString folder = Dir.filePath("imp/sia/in/");
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    int stored = 0, kept = 0, unknown = 0, setAside = 0;
    const QString rejected = Dir.filePath("imp/sia/rejected/nakl.txt");
    for (int round = 0; round < 200; ++round) {
        const QByteArray bytes = Mutate(seed, random);
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        const QString path = WriteBytes(folder + "nakl.txt", bytes);

        // The reader alone: a count line at the end, lines that carry goods.
        TImpNaklText reader;
        TLogRecorder log;
        reader.OnLog = log.Event();
        reader.LoadFromFile(path);
        ASSERT_FALSE(log.Lines.isEmpty());
        EXPECT_EQ(QStringLiteral("Загружено %1 строк").arg(reader.Nakl.Lines.size()), log.Lines.last().Message);
        for (const auto &line : reader.Nakl.Lines) {
            EXPECT_FALSE(line->Code.IsEmpty());
            EXPECT_FALSE(line->Name.IsEmpty());
            EXPECT_GE(line->Quantity, 1);
            EXPECT_LE(line->Quantity, 999999);
            EXPECT_NE(0, line->PricePSNONDS);
            EXPECT_TRUE(!line->PNDS || IsPossibleVatRate(*line->PNDS));
            for (const double money : {line->PricePSSNDS, line->PricePSNONDS, line->SumSNDS, line->RPrice})
                EXPECT_TRUE(money >= 0 && money <= 99999999.99) << money;
        }

        // Every other round through the dispatcher and the database.
        if (round % 2)
            continue;
        Exec("delete from NAKL_HEADER"); // else the next invoice of that number repeats it
        Commit();
        QFile::remove(rejected);
        const int headers = Count("NAKL_HEADER"), lines = Count("NAKL_BODY");
        Log.Clear();
        module.ScanFile(5, "nakl.txt", folder, false);
        Commit();
        if (Log.Has(QStringLiteral("Файл не опознан."))) { // no "[header]" first: set aside unread
            ++unknown;
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(QFile::exists(rejected));
            EXPECT_EQ(headers, Count("NAKL_HEADER"));
        } else if (QFile::exists(rejected)) { // no goods line at all: set aside
            ++setAside;
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(reader.Nakl.Lines.empty());
            EXPECT_EQ(headers, Count("NAKL_HEADER"));
            EXPECT_TRUE(Log.HasStart(QStringLiteral("Файл не может быть загружен (")));
        } else if (QFile::exists(path)) {
            ++kept;
            EXPECT_EQ(headers, Count("NAKL_HEADER"));
            EXPECT_EQ(lines, Count("NAKL_BODY"));
        } else {
            ++stored;
            EXPECT_EQ(headers + 1, Count("NAKL_HEADER"));
            EXPECT_EQ(lines + int(reader.Nakl.Lines.size()), Count("NAKL_BODY"));
        }
        ASSERT_FALSE(DB->IBTransactionWrite.InTransaction());
    }
    EXPECT_GT(stored, 20);
    EXPECT_GT(kept + setAside, 5);
    EXPECT_GT(setAside, 0);
    EXPECT_GT(unknown, 5);
    EXPECT_LT(clock.elapsed(), 120000);
}

TEST_F(ImportFuzz, MutatedConfirmationsEndWithAnOutcome)
{
    const QByteArray seeds[] = {
        Cp1251Lines({"CONFIRMATION 12340501.txt", "05.03.2010", "14:20:00"}),
        Cp1251Lines({"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;8;12,50;12.60",
                     "b200;3;5;5;7,5;7"}),
    };
    std::mt19937 random(20261215);
    int storedRounds = 0, refused = 0, failed = 0;
    for (int round = 0; round < 200; ++round) {
        const QByteArray bytes = Mutate(seeds[round % 2], random);
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        const QString path = WriteBytes(FilePath("confirmation.txt"), bytes);
        TConfirmationDataModule module;
        TLogRecorder log;
        module.OnLog = log.Event();
        Exec("delete from REFUSALS_HEADER"); // else the next one equal to it is a repeat
        Commit();
        const int before = Count("REFUSALS_HEADER");
        try {
            const bool stored = module.LoadConfirmation(path, 5);
            Commit();
            EXPECT_EQ(before + (stored ? 1 : 0), Count("REFUSALS_HEADER"));
            if (stored) {
                ++storedRounds;
                EXPECT_EQ(1234, module.OrderDocNom);
                EXPECT_TRUE(log.Has(QStringLiteral("Подтверждение записано в БД")));
            } else {
                ++refused;
                EXPECT_FALSE(log.Errors().isEmpty());
            }
            for (const auto &line : module.Lines)
                EXPECT_LE(line->GoodsCode.Str().size(), 50);
        } catch (const std::exception &e) {
            // Only a notice of fewer than three lines is left to the caller.
            ++failed;
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
            Commit();
            EXPECT_EQ(before, Count("REFUSALS_HEADER"));
        }
    }
    EXPECT_GT(storedRounds, 20);
    EXPECT_GT(refused, 20);
}
