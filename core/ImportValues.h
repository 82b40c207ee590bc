// Tolerant readers of the values in received files (invoices, goods lists). Each gives the value
// and an error text: empty on success, the reason otherwise (the value is then 0 or no date).
// Digit groups divided by blanks are read: "1 234,50" reads as 1234.5.
#pragma once
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

// "dd.mm.yy" (8 characters) or "dd.mm.yyyy" (10); other lengths and the zero date 30.12.1899 give no date
// and no error.
QDate ImportStrToDate(const QString &S, QString &ErrorText);
// A whole number as ReadNumber reads it, of either sign; an empty text gives 0 without error.
int ImportStrToInt(const QString &S, QString &ErrorText);
// A number as ReadNumber reads it ("." or ",", digit groups "1 234,50"); an empty text gives 0
// without error.
double ImportStrToFloat(const QString &S, QString &ErrorText);
// Cuts S at every Separator, without quoting; a final separator adds no empty field and an empty
// text gives none ("a;b" and "a;b;" both give a and b). List is cleared first.
bool ImportSplit(const QString &S, QChar Separator, QStringList &List, QString &ErrorText);
