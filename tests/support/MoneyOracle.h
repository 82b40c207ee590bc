// The oracle of the money tests: amounts in whole kopecks, computed apart from the program's doubles.
#pragma once
#include <QChar>
#include <QString>
#include <cstdint>
#include <vector>

namespace MoneyOracle {

// A document line: quantity and price in thousandths of a rouble.
struct TLine {
    int Quantity;
    std::int64_t Price;
};

// A line's exact amount rounded half up to the kopeck.
inline std::int64_t Kopecks(const TLine &Line)
{
    const std::int64_t exact = Line.Quantity * Line.Price; // thousandths
    return exact >= 0 ? (exact + 5) / 10 : -((-exact + 5) / 10);
}

// A document's amount: its lines' amounts added in kopecks.
inline std::int64_t Kopecks(const std::vector<TLine> &Lines)
{
    std::int64_t sum = 0;
    for (const TLine &l : Lines)
        sum += Kopecks(l);
    return sum;
}

// Kopecks as letters and files write money: "80510,56", "12,5", "7".
inline QString General(std::int64_t Kopecks, QChar Mark = QLatin1Char(','))
{
    const bool negative = Kopecks < 0;
    const std::int64_t k = negative ? -Kopecks : Kopecks;
    QString text = QString::number(k / 100);
    if (k % 100 != 0) {
        text += Mark + QStringLiteral("%1").arg(int(k % 100), 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return negative ? QLatin1Char('-') + text : text;
}

// Kopecks as windows and prints show money: "80510,56", "12,50".
inline QString TwoDecimals(std::int64_t Kopecks)
{
    return QStringLiteral("%1,%2").arg(Kopecks / 100).arg(int(Kopecks % 100), 2, 10, QLatin1Char('0'));
}

} // namespace MoneyOracle
