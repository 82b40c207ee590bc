// The numbers a pharmacist types or a file brings, one table for every door that takes a number
// (editors, grid cells, prompts, file readers): what each kind of column takes of them and what a
// refusal says, written out by hand beside the program's reader.
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The kinds of number columns.
enum class TColumnKind {
    Quantity,   // whole, 0 to 999 999
    Money,      // 0 to 99 999 999,99, to the kopeck
    LabelCount, // whole, 1 to 9 999
    PackParts,  // parts of a pack: 0 to 999 999, to the thousandth
};

struct TTypedOutcome {
    bool Taken = false;
    std::int64_t Thousandths = 0; // the value taken, in thousandths
    QString Told;                 // a refusal: "'<text>' - <reason>"; empty when taken
    double Value() const { return double(Thousandths) / 1000; }
};

// The inputs every door is tried with.
inline const QStringList TypedInputs = {"-5",  "0,4", "1 234,50", "1 2", "2,675", "999999999999",
                                       "",    "abc", "1e3",      "+5"};

inline TTypedOutcome TypedOutcome(const QString &Text, TColumnKind Kind)
{
    struct Row {
        const char *Text;
        // Per kind: the value in thousandths, or the reason of a refusal.
        struct Cell {
            std::int64_t Thousandths;
            const char *Why;
        } Cells[4];
    };
    static const Row rows[] = {
        {"-5", {{0, "отрицательное значение"}, {0, "отрицательное значение"}, {0, "отрицательное значение"},
                {0, "отрицательное значение"}}},
        {"0,4", {{0, "не целое число"}, {400, nullptr}, {0, "не целое число"}, {400, nullptr}}},
        {"1 234,50", {{0, "не целое число"}, {1234500, nullptr}, {0, "не целое число"}, {1234500, nullptr}}},
        {"1 2", {{0, "неправильное число"}, {0, "неправильное число"}, {0, "неправильное число"},
                 {0, "неправильное число"}}},
        {"2,675", {{0, "не целое число"}, {2680, nullptr}, {0, "не целое число"}, {2675, nullptr}}},
        {"999999999999", {{0, "больше 999 999"}, {0, "больше 99 999 999,99"}, {0, "больше 9 999"},
                          {0, "больше 999 999"}}},
        {"", {{0, nullptr}, {0, nullptr}, {0, "меньше 1"}, {0, nullptr}}},
        {"abc", {{0, "неправильное число"}, {0, "неправильное число"}, {0, "неправильное число"},
                 {0, "неправильное число"}}},
        {"1e3", {{0, "неправильное число"}, {0, "неправильное число"}, {0, "неправильное число"},
                 {0, "неправильное число"}}},
        {"+5", {{5000, nullptr}, {5000, nullptr}, {5000, nullptr}, {5000, nullptr}}},
    };
    for (const Row &r : rows) {
        if (QString::fromUtf8(r.Text) != Text)
            continue;
        const Row::Cell &c = r.Cells[int(Kind)];
        if (c.Why)
            return {false, 0, "'" + Text + "' - " + QString::fromUtf8(c.Why)};
        return {true, c.Thousandths, QString()};
    }
    return {};
}
