#include "exchange/distributors/DbfPriceModule.h"

#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/NumberReader.h"
#include "exchange/DBFUnit.h"

#include <QScopeGuard>
#include <cmath>

void TDbfPriceModule::ForEachPriceRecord(int Columns, const std::function<void(const QStringList &)> &Handle)
{
    // Writing the code-page byte touches the file; the time it had is the price date shown.
    const QDateTime stamp = GetFileDate(InPriceFile);
    const auto keepDate = qScopeGuard([&] {
        if (stamp.isValid())
            SetFileDate(InPriceFile, stamp);
    });
    TDBF table;
    table.SetTableName(InPriceFile);
    table.Open();
    table.SetCodePage(0);
    table.First();
    const int count = table.RecordCount();
    TThrottledProgress progress(OnProgress);
    progress.Start(count);
    for (int r = 1; r <= count; ++r) {
        try {
            table.GoToRecord(r);
            QStringList columns;
            for (int c = 1; c <= Columns; ++c)
                columns << table.GetFieldDataOem(c);
            Handle(columns);
        } catch (const std::exception &e) {
            // A table short of columns fails every record the same way.
            LogLineError(DBErrorText(e), DBErrorText(e));
        }
        progress.Step(r);
    }
    progress.Finish();
    table.Close();
}

QString TDbfPriceModule::WholeStock(const QString &Text)
{
    return QString::number(std::nearbyint(StrToFloatSafe(Text)), 'f', 0);
}
