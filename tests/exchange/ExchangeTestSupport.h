// Operations made of a function, and the exchange log file as lines, for the exchange tests.
#pragma once
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "exchange/ExchangeOperation.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

using TOperationFn = std::function<void(TExchangeContext &, const TExchangeRequest &)>;

class TFnOperation : public TExchangeOperation {
public:
    explicit TFnOperation(TOperationFn Fn) : FFn(std::move(Fn)) {}
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Request) override { FFn(Ctx, Request); }

private:
    TOperationFn FFn;
};

// Registers Fn as the operation of Action (replacing what was there).
inline void RegisterFn(TExchangeAction Action, TOperationFn Fn)
{
    TExchangeRegistry::RegisterOperation(Action, [Fn] { return std::make_unique<TFnOperation>(Fn); });
}

// The lines of the CP1251 file Path (none when it is missing).
inline QStringList ExchangeLogLines(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = CodePage::FromCp1251(f.readAll());
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// The bytes of a file (empty when missing).
inline QByteArray ReadFileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes of the lines in code page 1251, each followed by Eol.
inline QByteArray Cp1251Lines(const QStringList &Lines, const QByteArray &Eol = "\r\n")
{
    QByteArray out;
    for (const QString &line : Lines)
        out += CodePage::ToCp1251(line) + Eol;
    return out;
}

// The workstation's formats of the exchange tests ("," as decimal mark, dd.MM.yyyy, HH:mm:ss) for
// the life of the object; the previous ones come back afterwards.
struct TTestFormats {
    TFormatSettings Saved = FormatSettings();
    TTestFormats()
    {
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings().LongTimeFormat = QStringLiteral("HH:mm:ss");
    }
    ~TTestFormats() { FormatSettings() = Saved; }
};
