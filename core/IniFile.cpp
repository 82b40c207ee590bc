/*
 * Reads an INI file whole into a list of sections, answers lookups from that list and writes it
 * back in UpdateFile. Each line keeps its raw text beside the parsed key and value, so comments,
 * blank lines and untouched entries are written from the text they were read with. An empty key
 * marks a line that is no entry. Most typed readers pass the text to a parser in IniValues and
 * fall back to the default when it refuses; typed writers format a text and go through
 * WriteString. Changes set FModified, which UpdateFile clears after writing.
 */
#include "core/IniFile.h"

#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/LineSource.h"
#include "core/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Takes off one pair of matching quotes, single or double; unmatched quotes stay as part of the
// value. The length check keeps a lone quote character from counting as both ends of a pair.
QString Unquote(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A missing key reads as an empty text, which no parser takes.
template <class T>
T Parsed(const TIniFile &ini, const QString &section, const QString &ident, const T &fallback,
         bool (*parse)(const QString &, T &))
{
    // The result of parse can be ignored because the parsers assign their output only on success:
    // after a refusal the value still holds the fallback. A new parser must keep to this.
    T value = fallback;
    parse(ini.ReadString(section, ident, QString()), value);
    return value;
}

} // namespace

namespace IniValues {

bool ParseInteger(const QString &Text, int &Value)
{
    const QString t = Text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // Hexadecimal after "0x" or "$": "$1F" gives 31. The full 32 bits are taken, so "0x80000000"
    // becomes -2147483648 in the cast below.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('$'))) {
        const QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            return false;
        const quint64 u = digits.toULongLong(&ok, 16);
        if (!ok || u > std::numeric_limits<quint32>::max())
            return false;
        Value = static_cast<int>(static_cast<quint32>(u)); // as the platform reads "0xFFFFFFFF": -1
        return true;
    }
    // Read as 64 bits and checked before narrowing: "2147483648" is one above the int range and is
    // refused, not wrapped.
    v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    Value = static_cast<int>(v);
    return true;
}

bool ParseFloat(const QString &Text, double &Value)
{
    QString t = Text.trimmed();
    // Point and comma are both decimal marks and never digit groups: "1,5" and "1.5" give 1.5,
    // "1,234" gives 1.234, and "1,234.5" is refused for having two marks.
    if (t.isEmpty() || t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) // "nan" and "inf" are no numbers of the file
        return false;
    Value = v;
    return true;
}

bool ParseDate(const QString &Text, QDate &Value)
{
    const QString t = Text.trimmed();
    QChar separator;
    // The first separator found must divide the whole date: "01.02/2024" is split at the point
    // into two parts and refused.
    for (QChar c : t) {
        if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-')) {
            separator = c;
            break;
        }
    }
    if (separator.isNull())
        return false;
    const QStringList parts = t.split(separator);
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QString p = parts[i];
        // Day and month take one or two digits, the year up to four. The digit test below also
        // refuses signs and inner blanks, which toInt alone would accept.
        if (p.isEmpty() || p.size() > (i == 2 ? 4 : 2))
            return false;
        for (QChar c : p)
            if (!c.isDigit())
                return false;
        numbers[i] = p.toInt(&ok);
        if (!ok)
            return false;
    }
    // The length of the text decides, not the number: "24" goes through ExpandTwoDigitYear, while
    // "0024" stays the year 24.
    const int year = parts[2].size() <= 2 ? ExpandTwoDigitYear(numbers[2]) : numbers[2];
    const QDate d(year, numbers[1], numbers[0]);
    if (!d.isValid())
        return false;
    Value = d;
    return true;
}

bool ParseTime(const QString &Text, QTime &Value)
{
    const QStringList parts = Text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // Seconds left out stay 0, so "9:05" gives 09:05:00. Ranges are left to QTime: "24:00" passes
    // the digit checks but is not valid.
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || p.size() > 2)
            return false;
        for (QChar c : p)
            if (!c.isDigit())
                return false;
        numbers[i] = p.toInt();
    }
    const QTime t(numbers[0], numbers[1], numbers[2]);
    if (!t.isValid())
        return false;
    Value = t;
    return true;
}

} // namespace IniValues

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    // The headerless section at index 0 holds the lines above the first header. It is never
    // removed, so FSections.last() here and in AddSection has a section to work on.
    TSection top;
    top.Header = false;
    FSections.append(top);

    QFile file(fileName);
    // A missing file, or a link to none, reads as empty.
    if (!QFileInfo::exists(fileName))
        return;
    // A pipe, a device or a folder in its place is refused at once, never waited on.
    const QString notRegular = NotRegularFileReason(fileName);
    if (!notRegular.isEmpty())
        throw std::runtime_error(
            (QStringLiteral("Не удалось прочитать файл ") + fileName + QStringLiteral(": ") + notRegular).toStdString());
    QString error;
    if (!OpenRegularFile(file, fileName, &error))
        throw std::runtime_error(error.toStdString());
    // Code page 1251, or the encoding a byte-order mark names (a file saved as UTF-8 by Notepad).
    TLineSource source = TLineSource::FromBytes(file.readAll());
    file.close();
    for (QString raw; source.Next(raw);) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            TSection section;
            section.Name = line.mid(1, line.lastIndexOf(QLatin1Char(']')) - 1).trimmed();
            section.Lines.append(TLine{raw, QString(), QString()});
            FSections.append(section);
            continue;
        }
        TLine entry{raw, QString(), QString()};
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first "=" divides the line, so "a=b=c" gives key a and value "b=c". Comments and
        // lines with nothing before "=" keep an empty key and are carried along as plain text.
        if (!line.startsWith(QLatin1Char(';')) && !line.startsWith(QLatin1Char('#')) && eq > 0) {
            entry.Key = line.left(eq).trimmed();
            entry.Value = line.mid(eq + 1).trimmed();
        }
        FSections.last().Lines.append(entry);
    }
}

const TIniFile::TSection *TIniFile::FindSection(const QString &Section) const
{
    // The Header test keeps the lines above the first header out of reach, even when Section is
    // empty. Of several sections with one name the first is taken, whatever the case of its
    // letters.
    for (const TSection &s : FSections)
        if (s.Header && SameName(s.Name, Section.trimmed()))
            return &s;
    return nullptr;
}

TIniFile::TSection *TIniFile::FindSection(const QString &Section)
{
    // The cast is allowed because this object is not const here; one search serves both overloads.
    return const_cast<TSection *>(std::as_const(*this).FindSection(Section));
}

const TIniFile::TLine *TIniFile::FindLine(const QString &Section, const QString &Ident) const
{
    const TSection *s = FindSection(Section);
    if (!s)
        return nullptr;
    const QString key = Ident.trimmed();
    for (const TLine &l : s->Lines)
        if (!l.Key.isEmpty() && SameName(l.Key, key))
            return &l;
    return nullptr;
}

bool TIniFile::ReadValue(const QString &Section, const QString &Ident, QString &Value) const
{
    const TLine *l = FindLine(Section, Ident);
    if (!l)
        return false;
    // The stored Value keeps its quotes; they come off only on the way out, here and in
    // ReadSectionValues.
    Value = Unquote(l->Value);
    return true;
}

QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    QString value;
    // Default stands in for a missing key only: a key with nothing after "=" gives an empty text.
    return ReadValue(Section, Ident, value) ? value : Default;
}

int TIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    return Parsed(*this, Section, Ident, Default, IniValues::ParseInteger);
}

bool TIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any number but 0 is true. Words such as "true" or "yes" do not parse as integers and give
    // Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &Section, const QString &Ident, double Default) const
{
    return Parsed(*this, Section, Ident, Default, IniValues::ParseFloat);
}

QDate TIniFile::ReadDate(const QString &Section, const QString &Ident, const QDate &Default) const
{
    return Parsed(*this, Section, Ident, Default, IniValues::ParseDate);
}

QTime TIniFile::ReadTime(const QString &Section, const QString &Ident, const QTime &Default) const
{
    return Parsed(*this, Section, Ident, Default, IniValues::ParseTime);
}

QDateTime TIniFile::ReadDateTime(const QString &Section, const QString &Ident, const QDateTime &Default) const
{
    QString text;
    if (!ReadValue(Section, Ident, text))
        return Default;
    // Runs of blanks shrink to one, so date and time make two parts however far apart they stand.
    // An empty text still gives one empty part, so parts[0] exists and ParseDate refuses it. A
    // date alone means midnight.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (parts.size() > 2 || !IniValues::ParseDate(parts[0], date) ||
        (parts.size() == 2 && !IniValues::ParseTime(parts[1], time)))
        return Default;
    return QDateTime(date, time);
}

void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    const QString key = Ident.trimmed();
    const QString value = OneLine(Value);
    // A key with "=" would be read back cut at that sign, as a different key. A key that OneLine
    // would alter is refused too, whereas the value is simply passed through it.
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || OneLine(key) != key)
        throw std::invalid_argument(("Invalid INI key name: " + Ident).toStdString());
    TSection *s = AddSection(Section);
    const TLine line{key + QLatin1Char('=') + value, key, value.trimmed()};
    // Moves on past each entry, so a new key lands after the last one and before trailing blanks
    // or comments. With header, "a=1" and a blank line, it ends at 2, just above the blank.
    qsizetype insertAt = 1; // after the header line
    for (qsizetype i = 0; i < s->Lines.size(); ++i) {
        TLine &l = s->Lines[i];
        if (l.Key.isEmpty())
            continue;
        if (SameName(l.Key, key)) {
            if (l.Text != line.Text) {
                // The file's spelling of the key wins: writing "name" with 2 over "Name = 1" gives
                // "Name=2". An identical line is left alone and does not set FModified.
                l = TLine{l.Key + QLatin1Char('=') + value, l.Key, line.Value};
                FModified = true;
            }
            return;
        }
        insertAt = i + 1;
    }
    s->Lines.insert(insertAt, line);
    FModified = true;
}

void TIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &Section, const QString &Ident, double Value)
{
    // ParseFloat takes at most one point or comma, so a format that groups digits with either
    // would not read back.
    WriteString(Section, Ident, FormatSettings().FloatToStr(Value));
}

void TIniFile::WriteDate(const QString &Section, const QString &Ident, const QDate &Value)
{
    WriteString(Section, Ident, FormatSettings().DateToStr(Value));
}

void TIniFile::WriteTime(const QString &Section, const QString &Ident, const QTime &Value)
{
    WriteString(Section, Ident, FormatSettings().TimeToStr(Value));
}

void TIniFile::WriteDateTime(const QString &Section, const QString &Ident, const QDateTime &Value)
{
    WriteString(Section, Ident, FormatSettings().DateTimeToStr(Value));
}

// Finds the section or appends it at the end. The pointer leads into FSections and must not be
// used after that list changes.
TIniFile::TSection *TIniFile::AddSection(const QString &Section)
{
    if (TSection *s = FindSection(Section))
        return s;
    TSection section;
    section.Name = Section.trimmed();
    section.Lines.append(TLine{QLatin1Char('[') + section.Name + QLatin1Char(']'), QString(), QString()});
    // A blank line between the last section and the new one.
    const TSection &last = FSections.last();
    // The top section of a new file has no lines and gets no blank one, so such a file starts
    // directly with its first header.
    if (!last.Lines.isEmpty() && !last.Lines.last().Text.trimmed().isEmpty())
        FSections.last().Lines.append(TLine());
    FSections.append(section);
    FModified = true;
    return &FSections.last();
}

void TIniFile::CreateSection(const QString &Section)
{
    AddSection(Section);
}

bool TIniFile::SectionExists(const QString &Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    return FindLine(Section, Ident) != nullptr;
}

// Keys come in file order and in the file's spelling; a key that stands twice is listed twice.
QStringList TIniFile::ReadSection(const QString &Section) const
{
    QStringList keys;
    if (const TSection *s = FindSection(Section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                keys << l.Key;
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &s : FSections)
        if (s.Header)
            names << s.Name;
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString &Section) const
{
    QStringList lines;
    if (const TSection *s = FindSection(Section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                lines << l.Key + QLatin1Char('=') + Unquote(l.Value);
    return lines;
}

void TIniFile::EraseSection(const QString &Section)
{
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        if (FSections[i].Header && SameName(FSections[i].Name, Section.trimmed())) {
            // The next section moves into index i, so the step back below makes the loop look at i
            // again. The top section has no Header and stays.
            FSections.removeAt(i);
            FModified = true;
            --i; // a name may stand twice in a hand-edited file
        }
    }
}

void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    TSection *s = FindSection(Section);
    if (!s)
        return;
    const QString key = Ident.trimmed();
    for (qsizetype i = 0; i < s->Lines.size(); ++i) {
        if (!s->Lines[i].Key.isEmpty() && SameName(s->Lines[i].Key, key)) {
            // Only the first match goes, unlike in EraseSection; a second line with the same key
            // would then be the one found.
            s->Lines.removeAt(i);
            FModified = true;
            return;
        }
    }
}

// A match anywhere in the name counts: "DbPassword" does, and so does "Compass". UpdateFile then
// restricts the whole file.
bool TIniFile::IsPasswordKey(const QString &Key) { return Key.contains(QStringLiteral("pass"), Qt::CaseInsensitive); }

void TIniFile::UpdateFile()
{
    QStringList lines;
    bool secret = OwnerOnly;
    for (const TSection &s : FSections)
        for (const TLine &l : s.Lines) {
            lines << l.Text;
            secret = secret || (!l.Key.isEmpty() && IsPasswordKey(l.Key));
        }
    // The joined lines get a closing line break, except when there are none: then the file is
    // empty rather than one blank line.
    const QByteArray bytes = lines.isEmpty() ? QByteArray()
                                             : CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Whole or not at all: a failed write leaves the old file (and the settings in it) as it was.
    TFileWriter file(FFileName);
    // Read and write for the owner alone, set before the content is handed over. One password key
    // is enough, even with an empty value; a commented-out one has no key and does not count.
    if (secret)
        file.SetPermissions(0600);
    file.Write(bytes);
    file.Commit();
    // Cleared last, so an exception from the writing above leaves the changes marked as unsaved.
    FModified = false;
}
