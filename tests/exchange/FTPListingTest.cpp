// Listing lines of FTP servers.
#include "exchange/FTPListing.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Fixed clock for both kinds of line. Unix lines with a time carry no year, so it is derived from
// this moment: Dec 13 gives 2026, while Dec 20 would lie six days ahead and gives 2025.
const QDateTime Now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// Each row is parsed as a listing of its own. Feb 29 goes back to 2024, as neither 2026 nor 2025
// has that day; Feb 30 keeps the file but loses its time, whereas an unknown month drops the line.
TEST(FTPListing, LinesOfBothKinds)
{
    struct TCase {
        const char *Line;
        // When false the line must give no item, and the fields after it are not compared.
        bool Parsed;
        const char *Name;
        bool Directory;
        // -1 means no usable size: the img row tells none and the odd row tells -5.
        qint64 Size;
        // Left default where the time can't be read; the item must then hold an invalid time too.
        QDateTime Time;
    };
    const TCase cases[] = {
        {"type=file;size=1234;modify=20261213101500; news.htm", true, "news.htm", false, 1234,
         QDateTime(QDate(2026, 12, 13), QTime(10, 15), Qt::UTC)},
        {"type=dir;modify=20260101000000;perm=el; img", true, "img", true, -1,
         QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)},
        {"Type=File;Size=7;Modify=20261213101500.123; name with blanks.txt", true, "name with blanks.txt", false, 7,
         QDateTime(QDate(2026, 12, 13), QTime(10, 15), Qt::UTC)},
        {"type=cdir;modify=20261213101500; .", false, "", false, 0, {}},
        {"type=pdir;modify=20261213101500; ..", false, "", false, 0, {}},
        {"type=OS.unix=symlink;size=3; link", false, "", false, 0, {}},
        {"type=file;size=-5;modify=garbage; odd", true, "odd", false, -1, {}},
        {"-rw-r--r--   1 owner group      2048 Dec 13 10:15 price.zip", true, "price.zip", false, 2048,
         QDateTime(QDate(2026, 12, 13), QTime(10, 15), Qt::UTC)},
        {"-rw-r--r--   1 owner group      2048 Dec 20 10:15 last-year.zip", true, "last-year.zip", false, 2048,
         QDateTime(QDate(2025, 12, 20), QTime(10, 15), Qt::UTC)},
        {"-rw-r--r--   1 owner group      2048 Feb 29 10:00 leap.zip", true, "leap.zip", false, 2048,
         QDateTime(QDate(2024, 2, 29), QTime(10, 0), Qt::UTC)},
        {"-rw-r--r--   1 owner group      2048 Feb 30 10:00 no-day.zip", true, "no-day.zip", false, 2048, {}},
        {"drwxr-xr-x   2 owner group      4096 Mar  3  2024 old dir", true, "old dir", true, 4096,
         QDateTime(QDate(2024, 3, 3), QTime(0, 0), Qt::UTC)},
        {"lrwxrwxrwx   1 owner group        10 Dec 13 10:15 link -> x", false, "", false, 0, {}},
        {"total 12", false, "", false, 0, {}},
        {"", false, "", false, 0, {}},
        {"-rw-r--r--   1 owner group      2048 Foo 13 10:15 bad-month", false, "", false, 0, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        const QList<TFTPListItem> items = FTPListing::Parse(QByteArray(c.Line), Now);
        // An assertion, not an expectation: items[0] below must not be read from an empty list.
        ASSERT_EQ(items.size(), c.Parsed ? 1 : 0);
        if (!c.Parsed)
            continue;
        EXPECT_EQ(items[0].FileName, QString::fromUtf8(c.Name));
        EXPECT_EQ(items[0].Directory, c.Directory);
        EXPECT_EQ(items[0].FileSize, c.Size);
        EXPECT_EQ(items[0].FileTime, c.Time);
    }
}

// A bare line feed ends a line as CR LF does, so the folder is named "a" and the rest is a line of
// no known kind, which is skipped. The server's order stays, b.txt before a.
TEST(FTPListing, WholeListingKeepsOrderAndSkipsDots)
{
    const QList<TFTPListItem> items = FTPListing::Parse(
        "type=cdir; .\r\ntype=file;size=1; b.txt\r\ntype=dir; ..\r\ntype=dir; a\nЖ\r\ntype=file;size=2; в.txt\n", Now);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].FileName, QStringLiteral("b.txt"));
    EXPECT_EQ(items[1].FileName, QStringLiteral("a"));
    EXPECT_EQ(items[2].FileName, QStringLiteral("в.txt"));
}

TEST(FTPListing, MutatedListingsNeverCrash)
{
    const QByteArray seed =
        "type=file;size=1234;modify=20261213101500; news.htm\r\n"
        "type=dir;modify=20260101000000;perm=el; img\r\n"
        "-rw-r--r--   1 owner group      2048 Dec 13 10:15 price.zip\r\n"
        "drwxr-xr-x   2 owner group      4096 Mar  3  2024 old dir\r\n";
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    QRandomGenerator rng(23);
    for (int round = 0; round < 3000; ++round) {
        // Starting again from the whole seed keeps the damage at eight edits at most, so much of
        // the text still parses.
        QByteArray text = seed;
        const int edits = 1 + int(rng.bounded(8));
        // The positions below need at least one byte to point at.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = int(rng.bounded(text.size()));
            switch (rng.bounded(3)) {
            case 0: text[at] = char(rng.bounded(256)); break;
            case 1: text.remove(at, int(rng.bounded(10))); break;
            default: text.insert(at, text.mid(int(rng.bounded(text.size())), int(rng.bounded(20)))); break;
            }
        }
        for (const TFTPListItem &item : FTPListing::Parse(text, Now)) {
            EXPECT_FALSE(item.FileName.isEmpty());
            EXPECT_GE(item.FileSize, -1);
        }
    }
}

} // namespace
