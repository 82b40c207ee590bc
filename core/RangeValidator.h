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

// Digits only, as many as are typed: a field whose number is checked when it is used (a document's
// number, ReadDocNumber), so that no digit is cut while it is typed.
class TDigitsValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};
