// INI files as the workstation keeps them: code page 1251 on disk, CR LF line ends, section and key
// names compared without regard to letter case. The whole file is held in memory; lines the program
// does not touch (unknown sections and keys, comments, blank lines) are written back as they were read.
// Writes change the memory copy only: UpdateFile() puts the file on disk.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

class TIniFile {
public:
    // Reads the file; a missing file reads as empty. Throws std::runtime_error when it exists but
    // cannot be read.
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    // Values are read trimmed, without one pair of enclosing quotation marks (" or ').
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Decimal, or hexadecimal with the prefix "0x" (or "$"); anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    // An integer; non-zero is true. A value that is not an integer gives Default.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // Either "," or "." as the decimal mark.
    double ReadFloat(const QString &Section, const QString &Ident, double Default) const;
    // "dd.mm.yyyy" or "dd.mm.yy" (also with "/" or "-" between the parts).
    QDate ReadDate(const QString &Section, const QString &Ident, const QDate &Default) const;
    // "hh:mm" or "hh:mm:ss".
    QTime ReadTime(const QString &Section, const QString &Ident, const QTime &Default) const;
    // A date, a blank and a time; a date alone gives midnight.
    QDateTime ReadDateTime(const QString &Section, const QString &Ident, const QDateTime &Default) const;

    // A line break in Value is written as a blank (it would end the line).
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteBool(const QString &Section, const QString &Ident, bool Value); // "1" / "0"
    // The workstation's decimal mark and number text (FormatSettings().FloatToStr).
    void WriteFloat(const QString &Section, const QString &Ident, double Value);
    // The workstation's short date and long time formats; a null value is written as an empty text.
    void WriteDate(const QString &Section, const QString &Ident, const QDate &Value);
    void WriteTime(const QString &Section, const QString &Ident, const QTime &Value);
    void WriteDateTime(const QString &Section, const QString &Ident, const QDateTime &Value);

    bool SectionExists(const QString &Section) const;
    // Adds the section, without keys, when it is missing.
    void CreateSection(const QString &Section);
    bool ValueExists(const QString &Section, const QString &Ident) const;
    // Key names of a section in file order (empty when the section is missing).
    QStringList ReadSection(const QString &Section) const;
    // Section names in file order.
    QStringList ReadSections() const;
    // "key=value" lines of a section in file order, values as ReadString gives them.
    QStringList ReadSectionValues(const QString &Section) const;
    void EraseSection(const QString &Section);
    void DeleteKey(const QString &Section, const QString &Ident);

    // Writes the file (CP1251, CR LF) through a temporary file that replaces it, so a failed write
    // leaves the old file whole. A file that holds a password (a key IsPasswordKey names), or one set
    // OwnerOnly, is written readable by its owner alone (mode 600). Throws std::runtime_error on failure.
    void UpdateFile();
    bool OwnerOnly = false;
    // A key whose value is a password: its name holds "pass" in any letter case.
    static bool IsPasswordKey(const QString &Key);
    bool Modified() const { return FModified; }

private:
    struct TLine {
        QString Text;  // the line as read or as last written
        QString Key;   // empty for blank lines, comments and other lines without a key
        QString Value; // the raw value (trimmed, quotes not removed)
    };
    struct TSection {
        QString Name; // empty for the lines before the first section header
        bool Header = true;
        QList<TLine> Lines;
    };

    const TSection *FindSection(const QString &Section) const;
    // The section, appended when missing.
    TSection *AddSection(const QString &Section);
    TSection *FindSection(const QString &Section);
    const TLine *FindLine(const QString &Section, const QString &Ident) const;
    bool ReadValue(const QString &Section, const QString &Ident, QString &Value) const;

    QString FFileName;
    QList<TSection> FSections;
    bool FModified = false;
};

// Tolerant readers used by TIniFile; an unreadable text gives false and leaves the result alone.
namespace IniValues {
bool ParseInteger(const QString &Text, int &Value);
bool ParseFloat(const QString &Text, double &Value);
bool ParseDate(const QString &Text, QDate &Value);
bool ParseTime(const QString &Text, QTime &Value);
} // namespace IniValues
