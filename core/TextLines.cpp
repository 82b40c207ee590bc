/*
 * Turns text into lists of lines and back, and moves such lists to and from CP1251 files. Loading
 * reads through TLineSource; saving makes the bytes in TextLinesBytes and hands them to SaveFile.
 * AppendTextLines is a load, a trim and a full rewrite, so its cost grows with the file, not with
 * the text added.
 */
#include "core/TextLines.h"

#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/LineSource.h"

#include <QFile>

QStringList SplitTextLines(QString Text)
{
    if (Text.isEmpty())
        return {};
    // CR LF goes first: if the lone CR were replaced before it, each pair would become two breaks
    // and give an extra empty line.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One break is taken off, no more: "a\n\n" gives "a" and "", and "\n" alone gives one empty
    // line.
    if (Text.endsWith(QLatin1Char('\n')))
        Text.chop(1);
    return Text.split(QLatin1Char('\n'));
}

QStringList LoadTextLines(const QString &FileName)
{
    if (!QFile::exists(FileName))
        return {};
    TLineSource source(FileName);
    QStringList lines;
    QString line;
    while (source.Next(line))
        lines << line;
    return lines;
}

QByteArray TextLinesBytes(const QStringList &Lines)
{
    // No lines: an empty file, not one empty line.
    return Lines.isEmpty() ? QByteArray()
                           : CodePage::ToCp1251(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void SaveTextLines(const QString &FileName, const QStringList &Lines)
{
    SaveFile(FileName, TextLinesBytes(Lines));
}

void AppendTextLines(const QString &FileName, const QString &Text, int MaxLines)
{
    QStringList lines = LoadTextLines(FileName);
    lines << SplitTextLines(Text);
    // The oldest lines go: 95 in the file, 10 added and a MaxLines of 100 drop the first 5.
    if (lines.size() > MaxLines)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - MaxLines));
    SaveTextLines(FileName, lines);
}

QString ReadFirstLine(const QString &FileName)
{
    QFile file;
    if (!OpenRegularFile(file, FileName))
        return QString();
    // The head of the file only: a file of one endless line (a binary, a bomb) costs no more.
    TLineSource source = TLineSource::FromBytes(file.read(FirstLineLimit));
    QString line;
    return source.NextNonEmpty(line) ? line : QString();
}

QByteArray ToOem(const QString &S) { return CodePage::ToCp866(S); }

QString FromOem(const QByteArray &S) { return CodePage::FromCp866(S); }
