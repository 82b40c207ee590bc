// Number fields: whole numbers within a range. Unlike QIntValidator, a number outside the range
// cannot be typed at all (QIntValidator lets "70000" into a 0..65535 field as unfinished input).
#pragma once
#include <QIntValidator>

class TIntRangeValidator : public QIntValidator {
    Q_OBJECT
public:
    TIntRangeValidator(int bottom, int top, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
