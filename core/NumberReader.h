// Numbers typed or read from files: the one reading of a number, the rules of number columns, and
// the older readers built on it. Caught errors go to the error log under "GlobalVarsUnit".
#pragma once
#include <QChar>
#include <QString>
#include <stdexcept>

// A text that is not a number (StrToFloatSafe).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Leading digits of S as an integer; 0 when none; 0 and an error-log entry when out of range.
int StringToInteger(const QString &S);
// A blank that divides digit groups: space, no-break space, thin space, narrow no-break space.
bool IsDigitGroupBlank(QChar c);
// The one reading of a number typed or read from a file: an optional minus, digits with "." or ","
// as the decimal mark, digit groups of three divided by blanks as Russians write them (space,
// no-break space, narrow no-break space: "1 234,50"), or the rouble after an amount ("12,40 руб",
// "р."); blanks around are ignored and an empty text is 0. Anything else is no number (false, Value 0,
// ErrorText "'<text>' - неправильное число"): a text is never cut to the number it begins with
// ("12 шт", "12 50", "1.234,5"), and an exponent ("1e3") is none.
bool ReadNumber(const QString &S, double &Value, QString *ErrorText = nullptr);
// What a number column holds: its least and greatest value and the places it keeps (0: whole units,
// a fraction is refused, never rounded; 2: rounded to the kopeck).
struct TNumberRule {
    double Min = 0;
    double Max = 0;
    int Decimals = 0;
};
// A quantity: whole, 0 to 999 999.
inline constexpr TNumberRule QuantityRule{0, 999999, 0};
// A price or a sum: 0 to 99 999 999,99, to the kopeck.
inline constexpr TNumberRule MoneyRule{0, 99999999.99, 2};
// A count of labels: whole, 1 to 9 999.
inline constexpr TNumberRule LabelCountRule{1, 9999, 0};
// A quantity kept with parts of a pack (a customer's request, the stock and order of a shortage
// list): 0 to 999 999, to the thousandth.
inline constexpr TNumberRule PackPartsRule{0, 999999, 3};
// A whole-number column of a file (a code, a count): whole, 0 to the greatest integer.
inline constexpr TNumberRule WholeRule{0, 2147483647, 0};
// A document's number as typed: whole, up to 999 999 999 (0: numbered when saved).
inline constexpr TNumberRule DocNumberRule{0, 999999999, 0};
// ReadNumber within a column's rule. A text outside it is refused (false, Value 0), ErrorText saying why:
// "'<text>' - неправильное число", "- отрицательное значение", "- не целое число", "- больше 999 999",
// "- меньше 1". An empty text reads as 0 and is checked as 0.
bool ReadNumber(const QString &S, const TNumberRule &Rule, double &Value, QString *ErrorText = nullptr);
// A value the program computed (a line's sum, a price with VAT, a document's total) against its
// column's rule: empty within it, else What, the value and the bound ("итого по строке
// 1 234 498 765,50 больше 99 999 999,99").
QString PastBoundText(const QString &What, double Value, const TNumberRule &Rule);
// A money value typed or read: ReadNumber with MoneyRule.
bool ReadMoney(const QString &S, double &Value, QString *ErrorText = nullptr);
// A quantity typed or read: ReadNumber with QuantityRule.
bool ReadQuantity(const QString &S, int &Value, QString *ErrorText = nullptr);
// A document's number typed: ReadNumber with DocNumberRule, ErrorText "Номер документа '<text>' - ...".
bool ReadDocNumber(const QString &S, int &Value, QString *ErrorText = nullptr);
// The number of S as text: group blanks dropped, either mark turned into the workstation's; "0" when
// empty. A text that is no number comes back trimmed, as it is.
QString NormalizeNumber(const QString &S);
// The same with DecimalMark in place of the workstation's.
QString NormalizeNumber(const QString &S, QChar DecimalMark);
// ReadNumber(S); throws EConvertError when S is no number ("1.2.3", "12 шт").
double StrToFloatSafe(const QString &S);
