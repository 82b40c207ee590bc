// Dates and times as documents and files write them.
#pragma once
#include <QDate>
#include <QString>
#include <QTime>

// Date written "dd.mm.yy" or "dd.mm.yyyy"; a null date when the text has another length or is the zero
// date 30.12.1899, the files' "no date" (ErrorText empty), or is not a valid date (ErrorText = the reason).
QDate StrToDateSafe(const QString &S, QString &ErrorText);
// Time written "hh:mm" or "hh:mm:ss"; a null time on other lengths or an invalid time (as StrToDateSafe).
QTime StrToTimeSafe(const QString &S, QString &ErrorText);
