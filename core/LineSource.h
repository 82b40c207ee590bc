// Lines of a text file in a one-byte code page (1251 or 866). The file is read a piece at a time and
// each line is decoded only when it is taken, so memory stays near the longest line whatever the
// file's size (a UTF-16 file is read whole, see below). A file that begins with a byte-order mark is
// read in the encoding the mark names (UTF-8, UTF-16 LE or BE), whatever code page was asked for; the
// mark itself is no part of the first line. Such a text may hold characters that code page 1251 (the
// files and the database) cannot: the lines that do are noted for the reader's log.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

class QFile;

class TLineSource {
public:
    enum class TEncoding { Cp1251, Cp866, Utf8 };

    // Opens the file, kept open until the source ends; throws std::runtime_error naming the file when it
    // cannot be opened or read. A UTF-16 file is read whole and held as UTF-8.
    explicit TLineSource(const QString &FileName, TEncoding Encoding = TEncoding::Cp1251);
    TLineSource(TLineSource &&) noexcept;
    ~TLineSource();
    // Lines of bytes already in memory.
    static TLineSource FromBytes(const QByteArray &Bytes, TEncoding Encoding = TEncoding::Cp1251);

    // The encoding lines are read in: the one asked for, or UTF-8 after a byte-order mark.
    TEncoding Encoding() const { return FEncoding; }
    // The file began with a byte-order mark.
    bool HasByteOrderMark() const { return FByteOrderMark; }

    // The next line without its break (CR LF, LF or a lone CR); false after the last line.
    // A final line break adds no empty line; an empty file has no lines. A line longer than
    // MaxLineLength throws std::runtime_error naming the file and the line.
    bool Next(QString &Line);
    // The longest line the file's format can hold, in characters; 0: no limit.
    qsizetype MaxLineLength = 0;
    // Reads on to the next line that holds more than characters 0 to 32; false when none is left.
    bool NextNonEmpty(QString &Line);
    // Reads on to the next line that is the section tag Tag ("[header]"); false when none is left.
    bool NextTag(QStringView Tag, QString &Line);
    // The line, trimmed of characters 0 to 32 and lower-cased, equals Tag (given in lower case).
    static bool IsTag(const QString &Line, QStringView Tag);
    // Number (1-based) of the line Next returned last; 0 before the first.
    int LineNo() const { return FLineNo; }
    // Number of lines of the whole file (counted once, without decoding, reading it through once more).
    int Count();
    // Back to before the first line (the same open file is read again).
    void Rewind();
    // Lines read so far that hold characters code page 1251 cannot (a text after a byte-order mark),
    // each once however often it was read, for the reader's log: "Строка 3: знаки "★" не входят в
    // кодировку Windows-1251 и будут записаны как "?": <line>"; past MaxLostCharacterNotes lines, one
    // more line tells how many others there were.
    QStringList LostCharacterNotes() const;
    static constexpr int MaxLostCharacterNotes = 20;
    // Bytes of the text (after a byte-order mark) read so far and in all: a position for progress.
    qint64 Position() const { return FBytesStart + FPos - FTextStart; }
    qint64 Size() const { return FSize - FTextStart; }
    // Bytes the file is read by at a time.
    static constexpr qint64 ChunkBytes = 1024 * 1024;

private:
    TLineSource(const QByteArray &Bytes, TEncoding Encoding);
    // A byte-order mark at the start: drops it and reads UTF-8 from then on (UTF-16 converted).
    void DecodeByteOrderMark();
    // Start (in FBytes) and length of the next line from FPos; false at the end. Moves FPos past its
    // break. A line found longer than Limit bytes is given as far as it was read, and not read on
    // (0: no limit).
    bool NextSpan(qsizetype &Start, qsizetype &Length, qsizetype Limit = 0);
    // The next piece of the file after FBytes, the bytes already taken dropped; false at its end.
    bool ReadMore();
    // The file's bytes from the start of its text again.
    void SeekText();
    [[noreturn]] void ReadFailed() const;

    std::unique_ptr<QFile> FFile; // none: the bytes were given, or the file was read whole
    QByteArray FBytes;            // the bytes of the file from FBytesStart on, as far as read
    qint64 FBytesStart = 0;
    qint64 FSize = 0;
    qint64 FTextStart = 0; // after the byte-order mark
    bool FAtEnd = true;    // FBytes reach the end of the file
    QString FFileName;
    TEncoding FEncoding;
    qsizetype FPos = 0;
    int FLineNo = 0;
    int FCount = -1;
    bool FByteOrderMark = false;
    int FCheckedUpTo = 0; // lines looked at for lost characters
    int FLostLines = 0;
    QStringList FLostNotes;
};
