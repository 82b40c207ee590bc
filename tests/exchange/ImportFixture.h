// A connected database and an exchange context whose log lines are recorded; helpers for incoming
// files in code page 1251.
#pragma once
#include "core/CodePage.h"
#include "database/ConnectedFixture.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/ExchangeTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// Captures what an exchange run reports so that a test can check it afterwards. TLogRecorder hands
// out a callback that appends each log line, with its header and error marks, to Lines; the other
// methods only read or clear that list. ImportFixture::SetUp hooks the recorder and the Progress
// list into Ctx, so code given Ctx reports into the fixture. WriteBytes puts input files on disk,
// while AddSupplierBox and SentOrder add the supplier and order rows.
struct TLogged {
    QString Message;
    bool Header = false;
    bool Error = false;
};

// Log lines as the readers and the dispatcher give them.
class TLogRecorder {
public:
    QList<TLogged> Lines;

    // The callback holds a pointer to this recorder, so the recorder must stay in place and
    // outlive whatever keeps the callback.
    TLogEvent Event()
    {
        return [this](const QString &m, bool header, bool error) { Lines << TLogged{m, header, error}; };
    }
    QStringList Messages() const
    {
        QStringList out;
        for (const TLogged &l : Lines)
            out << l.Message;
        return out;
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TLogged &l : Lines)
            if (l.Error)
                out << l.Message;
        return out;
    }
    bool Has(const QString &Message) const { return Messages().contains(Message); }
    // Matches the beginning of a line, for messages whose tail varies; Has needs the whole text to
    // be equal.
    bool HasStart(const QString &Start) const
    {
        for (const TLogged &l : Lines)
            if (l.Message.startsWith(Start))
                return true;
        return false;
    }
    void Clear() { Lines.clear(); }
};

// Creates missing folders and replaces an existing file. The path comes back so that the call can
// be used where a path is expected.
inline QString WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Bytes);
    return Path;
}

class ImportFixture : public ConnectedFixture {
protected:
    void SetUp() override
    {
        ConnectedFixture::SetUp();
        Ctx.OnLog = Log.Event();
        Ctx.OnProgress = [this](int max, int pos) { Progress << qMakePair(max, pos); };
    }

    // An active supplier with its incoming folder name.
    void AddSupplierBox(int id, const QString &name, const QString &box, int autoExport = 0)
    {
        Exec("insert into SUPPLIER (ID, NAME, SACTIVE, INMAILBOX, EXPORTNAKLAUTO) values (:ID, :NAME, 1, :BOX, :A)",
             {{"ID", id}, {"NAME", name}, {"BOX", box}, {"A", autoExport}});
    }
    // A sent order part of the supplier with one line of the goods item; returns the order ID.
    int SentOrder(int pointId, int supplierId, int docNom, int goodsId)
    {
        const int order =
            Call("ORDER_NEW1", {{"IN_POINTID", pointId}, {"IN_SUPPLIERID", supplierId}}).value("OUT_ID").toInt();
        Exec("update ORDER_SUMMARY set DOCNOM = :N where ID = :O", {{"N", docNom}, {"O", order}});
        Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", supplierId}, {"IN_GOODSID", goodsId},
                                  {"IN_QUANTITY", 10}, {"IN_PRICE", 20.0}});
        // The status comes last, when the order already has its number and its line.
        Call("ORDER_SET_STATUS", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", supplierId}, {"IN_STATUSID", 3}});
        return order;
    }

    QString FilePath(const QString &name) const { return Dir.filePath(name); }

    TExchangeContext Ctx;
    TLogRecorder Log;
    QList<QPair<int, int>> Progress;
};
