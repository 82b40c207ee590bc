// The operations of the menu "Экспорт / Импорт" and of the command-line modes IO, EP and EO.
#pragma once
#include "exchange/ExchangeOperation.h"

#include <QDate>
#include <QString>

// Registers them in TExchangeRegistry (RegisterExchangeOperations calls it).
void RegisterExpImpOperations();

// The file "EP" writes into Dir (ending with "/"): "price_<yyyy-MM-dd>.csv".
QString PriceCsvFileName(const QString &Dir, const QDate &Date);
