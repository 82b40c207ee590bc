/*
 * Turns the text of an FTP directory listing into items, one line at a time. Parse offers a line
 * first to the machine parser and then to the Unix parser; a line that both refuse is dropped.
 * Each parser fills a local item and assigns the caller's only on success, so a refused line
 * leaves nothing behind for the next attempt. Times come out as UTC, and an unreadable one stays
 * an invalid QDateTime.
 */
#include "exchange/FTPListing.h"

#include "core/TextLines.h"

#include <QRegularExpression>

namespace FTPListing {

namespace {

QDateTime MachineTime(const QString &Value)
{
    // YYYYMMDDHHMMSS[.sss], always UTC
    QDateTime t = QDateTime::fromString(Value.left(14), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return {};
    // Changes only the zone and keeps the clock digits: 20261214103000 becomes 10:30 UTC, not a
    // converted local time.
    t.setTimeSpec(Qt::UTC);
    return t;
}

int MonthNumber(const QString &Name)
{
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // indexOf gives -1 for an unknown name, so the result is 0 for no month and 1 to 12 otherwise:
    // "Dec" is 11 + 1 = 12.
    return months.indexOf(Name.left(3).toLower()) + 1;
}

} // namespace

bool ParseMachineLine(const QString &Line, TFTPListItem &Item)
{
    const qsizetype blank = Line.indexOf(QLatin1Char(' '));
    // A Unix line such as "-rw-r--r-- 1 user ..." has no "=" before its first blank and is refused
    // here, which leaves it to ParseUnixLine.
    if (blank <= 0 || !Line.left(blank).contains(QLatin1Char('=')))
        return false;
    TFTPListItem item;
    // Only the first blank separates the facts from the name, so blanks inside the name survive.
    item.FileName = Line.mid(blank + 1);
    bool typed = false;
    for (const QString &fact : Line.left(blank).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return false;
        const QString name = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (name == QLatin1String("type")) {
            const QString type = value.toLower();
            typed = true;
            if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
                return false; // the folder itself and its parent
            if (type == QLatin1String("dir"))
                item.Directory = true;
            else if (type != QLatin1String("file"))
                typed = false; // links and devices are left out
        } else if (name == QLatin1String("size")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            item.FileSize = ok && size >= 0 ? size : -1;
        } else if (name == QLatin1String("modify")) {
            item.FileTime = MachineTime(value);
        }
    }
    if (!typed || item.FileName.isEmpty())
        return false;
    Item = item;
    return true;
}

bool ParseUnixLine(const QString &Line, const QDateTime &Now, TFTPListItem &Item)
{
    // type+permissions, links, owner, group, size, month, day, time or year, name
    static const QRegularExpression re(QStringLiteral(
        R"(^([-dlDL])[-rwxsStT]{9}\S*\s+\d+\s+\S+\s+\S+\s+(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    const QRegularExpressionMatch m = re.match(Line);
    if (!m.hasMatch())
        return false;
    const QChar type = m.captured(1).at(0).toLower();
    if (type == QLatin1Char('l'))
        return false;
    const int month = MonthNumber(m.captured(3));
    const int day = m.captured(4).toInt();
    if (month == 0)
        return false;
    TFTPListItem item;
    item.Directory = type == QLatin1Char('d');
    bool ok = false;
    item.FileSize = m.captured(2).toLongLong(&ok);
    if (!ok)
        item.FileSize = -1;
    item.FileName = m.captured(6);
    const QString when = m.captured(5);
    if (when.contains(QLatin1Char(':'))) {
        // The format wants two hour digits: "9:05" has four characters and becomes "09:05".
        const QTime time = QTime::fromString(when.size() == 4 ? QLatin1Char('0') + when : when, QStringLiteral("HH:mm"));
        // The latest year in which the date exists and is not ahead of now (29 February: a leap year).
        QDateTime t;
        // Nine tries reach across the eight years that can lie between two leap years, as around
        // 1900. A date that does not exist, such as 30 February, leaves the time invalid but keeps
        // the entry.
        if (time.isValid())
            for (int year = Now.date().year(), tries = 0; tries < 9 && !t.isValid(); --year, ++tries) {
                const QDateTime candidate(QDate(year, month, day), time, Qt::UTC);
                // The day of slack keeps a server clock ahead of UTC from pushing a fresh file
                // back a year. With Now at 10 March 2026, "Dec 14 10:30" fails for 2026 and gets
                // 2025.
                if (candidate.isValid() && candidate <= Now.addDays(1))
                    t = candidate;
            }
        item.FileTime = t;
    } else {
        const QDate date(when.toInt(), month, day);
        item.FileTime = date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    Item = item;
    return true;
}

QList<TFTPListItem> Parse(const QByteArray &Text, const QDateTime &Now)
{
    QList<TFTPListItem> items;
    for (const QString &line : SplitTextLines(QString::fromUtf8(Text))) {
        TFTPListItem item;
        if (!ParseMachineLine(line, item) && !ParseUnixLine(line, Now, item))
            continue;
        if (item.FileName == QLatin1String(".") || item.FileName == QLatin1String(".."))
            continue;
        items << item;
    }
    return items;
}

} // namespace FTPListing
