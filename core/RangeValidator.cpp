#include "core/RangeValidator.h"

TIntRangeValidator::TIntRangeValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}

QValidator::State TIntRangeValidator::validate(QString &input, int &pos) const
{
    const State state = QIntValidator::validate(input, pos);
    if (state != Intermediate)
        return state;
    // Unfinished input stays allowed only while it can still become a number in range:
    // empty, a lone sign, or a number that is in range already (e.g. with leading blanks).
    bool ok = false;
    const qlonglong value = locale().toLongLong(input.trimmed(), &ok);
    if (!ok)
        return state;
    if (value > top() || value < bottom()) {
        // Below the bottom may still grow into the range by typing more digits ("1" of 10..99).
        if (value >= 0 && value < bottom())
            return Intermediate;
        return Invalid;
    }
    return state;
}

QValidator::State TDigitsValidator::validate(QString &input, int &) const
{
    for (const QChar c : std::as_const(input))
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Invalid;
    return Acceptable;
}
