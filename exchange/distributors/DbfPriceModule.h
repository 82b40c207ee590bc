// Distributor modules whose price list is a dBase table of the distributor's program, its texts in
// the DOS code page.
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TDbfPriceModule : public TDistributorModule {
    Q_OBJECT
public:
    using TDistributorModule::TDistributorModule;

protected:
    // Every record of InPriceFile, from the first to the last, with its fields 1..Columns as text
    // (Columns[0] is field 1; text fields read as DOS text), progress shown as it goes. A record
    // that cannot be read or handled is logged and left out. The table gets the Windows code-page
    // byte; its modification time, the price date, is kept.
    void ForEachPriceRecord(int Columns, const std::function<void(const QStringList &Columns)> &Handle);
    // A stock number rounded to a whole number (halves to the even neighbour).
    static QString WholeStock(const QString &Text);
};
