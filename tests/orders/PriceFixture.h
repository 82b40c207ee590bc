// A fresh database, the settings object in a temporary program folder, and a price module
// whose log lines and progress events are recorded.
#pragma once
#include "core/CodePage.h"
#include "database/ConnectedFixture.h"
#include "orders/PriceDataModuleUnit.h"

#include <QFile>
#include <QStringList>

// Runs price-file imports against a database and keeps what the module reports, so that a test can
// compare it. SetUp ties the module's callbacks to Log and Progress. Load writes a file, empties
// both lists and imports, after which Messages and Errors filter Log and CurrentRows reads the
// stored rows. A test that calls the module directly has to clear the lists itself.
struct TLogLine {
    QString Message;
    bool Error;
};

class PriceFixture : public ConnectedFixture {
protected:
    void SetUp() override
    {
        ConnectedFixture::SetUp();
        Module = std::make_unique<TPriceDataModule>();
        Module->ProgressInterval = 0;
        // The callbacks write into this fixture's lists. A log line flagged as a header fails the
        // test.
        Module->OnLog = [this](const QString &m, bool header, bool error) {
            EXPECT_FALSE(header);
            Log << TLogLine{m, error};
        };
        Module->OnProgress = [this](int max, int pos) { Progress << qMakePair(max, pos); };
        AddSupplier(7, QStringLiteral("Поставщик 7"));
        AddSupplier(9, QStringLiteral("Поставщик 9"));
        // Other transactions see the suppliers only once they are committed.
        Commit();
    }

    void TearDown() override
    {
        // The module goes first, the reverse of SetUp, while the lists its callbacks write to
        // still exist.
        Module.reset();
        ConnectedFixture::TearDown();
    }

    // A file in code page 1251 with CR LF line ends.
    QString WriteFile(const QString &name, const QStringList &lines)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        // EXPECT, because ASSERT needs a function returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &line : lines)
            f.write(CodePage::ToCp1251(line + QStringLiteral("\r\n")));
        return path;
    }

    QString Load(const QStringList &lines, int supplier = 7)
    {
        const QString path = WriteFile(QStringLiteral("price.txt"), lines);
        Log.clear();
        Progress.clear();
        Module->ImportSprPrice(path, supplier);
        return path;
    }

    QStringList Messages() const
    {
        QStringList out;
        for (const TLogLine &l : Log)
            out << l.Message;
        return out;
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TLogLine &l : Log)
            if (l.Error)
                out << l.Message;
        return out;
    }

    QString ErrorLogText() const
    {
        QFile f(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }

    // The supplier's rows in the latest list, by code: price, name, ID...
    QList<QVariantList> CurrentRows(int supplier)
    {
        // Keeps the select out of a transaction begun before the import; it also commits whatever
        // the test left pending in Tr.
        if (Tr->Active())
            Tr->Commit();
        return Rows("select GOODSCODE, PRICE, OLD_PRICE, ID, FIRSTINPRICE from PRICELIST "
                    "where SUPPLIERID = :S and INLASTPRICE = 1 order by GOODSCODE",
                    {{"S", supplier}});
    }

    std::unique_ptr<TPriceDataModule> Module;
    QList<TLogLine> Log;
    QList<QPair<int, int>> Progress;
};

// Has no line end: WriteFile adds one, other writers must append it.
inline const QString Header = QStringLiteral("SprPrice.Comment=15.03.2024 09:30:45");
