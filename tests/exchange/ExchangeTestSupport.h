// Operations made of a function, and the exchange log file as lines, for the exchange tests.
#pragma once
#include "core/CodePage.h"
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
