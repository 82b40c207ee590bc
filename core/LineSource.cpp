/*
 * Cuts a text into lines from a buffer that holds a window of the file, and decodes each line as
 * it is taken. Next asks NextSpan for a byte range in FBytes; NextSpan calls ReadMore when the
 * buffer holds no complete line, and ReadMore drops the bytes before FPos and appends a piece.
 * While a file is open, its read position must stay just past the last byte in FBytes, which Count
 * and SeekText take care to keep. Given bytes and UTF-16 files have no FFile and lie wholly in
 * FBytes.
 */
#include "core/LineSource.h"

#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"

#include <QFile>
#include <cstring>
#include <stdexcept>

TLineSource::TLineSource(const QByteArray &Bytes, TEncoding Encoding) : FBytes(Bytes), FEncoding(Encoding)
{
    // FAtEnd keeps its initial true here, so ReadMore returns before it would touch the absent
    // FFile.
    DecodeByteOrderMark();
    FSize = FBytes.size();
}

TLineSource::TLineSource(TLineSource &&) noexcept = default;
TLineSource::~TLineSource() = default;

// Removes the mark from FBytes itself, so FTextStart stays 0 on this path; the file constructor
// instead leaves a UTF-8 mark in place and sets FTextStart to 3.
void TLineSource::DecodeByteOrderMark()
{
    const auto startsWith = [this](const char *Mark) { return FBytes.startsWith(QByteArrayView(Mark)); };
    if (startsWith("\xEF\xBB\xBF")) {
        FBytes.remove(0, 3);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        // UTF-16 becomes UTF-8 once, so lines are cut at the same bytes as in every other file.
        const bool little = FBytes.at(0) == '\xFF';
        // Whole two-byte units after the mark; an odd last byte is dropped. In little-endian order
        // the bytes 41 04 give 0x0441, in big-endian order 04 41 gives the same character.
        const qsizetype units = (FBytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        const auto *data = reinterpret_cast<const uchar *>(FBytes.constData() + 2);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(little ? ushort(data[2 * i] | data[2 * i + 1] << 8) : ushort(data[2 * i] << 8 | data[2 * i + 1]));
        FBytes = text.toUtf8();
    } else {
        return;
    }
    FEncoding = TEncoding::Utf8;
    FByteOrderMark = true;
}

TLineSource::TLineSource(const QString &FileName, TEncoding Encoding)
    : FFile(std::make_unique<QFile>()), FFileName(FileName), FEncoding(Encoding)
{
    QString error;
    if (!OpenRegularFile(*FFile, FileName, &error))
        throw std::runtime_error(error.toStdString());
    FSize = FFile->size();
    FAtEnd = false;
    // The first piece must be in memory before the mark can be tested.
    ReadMore();
    if (FBytes.startsWith("\xEF\xBB\xBF")) {
        FTextStart = FPos = 3;
        FEncoding = TEncoding::Utf8;
        FByteOrderMark = true;
    } else if (FBytes.startsWith("\xFF\xFE") || FBytes.startsWith("\xFE\xFF")) {
        // Its lines are cut from the text as UTF-8: the whole of it, converted at once.
        FBytes += FFile->readAll();
        if (FFile->error() != QFileDevice::NoError)
            ReadFailed();
        // With FFile gone, Rewind and Count work on FBytes alone, and FAtEnd must be true so that
        // ReadMore never uses the file.
        FFile.reset();
        FAtEnd = true;
        DecodeByteOrderMark();
        FSize = FBytes.size();
    }
}

void TLineSource::ReadFailed() const
{
    throw std::runtime_error(QStringLiteral("Не удалось прочитать файл %1 (%2)")
                                 .arg(FFileName, FileErrorText(FFile ? FFile->errorString() : QString()))
                                 .toStdString());
}

// Moves the unread tail to the front, so offsets into FBytes taken before the call no longer hold,
// while distances from FPos do. A line longer than a piece makes the buffer grow by ChunkBytes per
// call.
bool TLineSource::ReadMore()
{
    if (FAtEnd)
        return false;
    // The bytes already taken go; those of the line being read move to the front.
    const qsizetype kept = FBytes.size() - FPos;
    if (FPos > 0) {
        std::memmove(FBytes.data(), FBytes.constData() + FPos, size_t(kept));
        FBytes.resize(kept);
        FBytesStart += FPos;
        FPos = 0;
    }
    FBytes.resize(kept + ChunkBytes);
    const qint64 read = FFile->read(FBytes.data() + kept, ChunkBytes);
    if (read < 0)
        ReadFailed();
    FBytes.resize(kept + read);
    // Only a read of zero bytes marks the end; a short read does not, and the next call finds out.
    FAtEnd = read == 0;
    return !FAtEnd;
}

void TLineSource::SeekText()
{
    // The file position still follows the buffered bytes, so later reads carry on from there and
    // FAtEnd keeps its value.
    if (FBytesStart == 0) { // nothing dropped yet: the text is still in memory
        FPos = FTextStart;
        return;
    }
    if (!FFile->seek(FTextStart))
        ReadFailed();
    FBytes.clear();
    FBytesStart = FTextStart;
    FPos = 0;
    FAtEnd = false;
}

TLineSource TLineSource::FromBytes(const QByteArray &Bytes, TEncoding Encoding)
{
    return TLineSource(Bytes, Encoding);
}

// The range given back points into FBytes and must be used before the next call, which may move
// the bytes.
bool TLineSource::NextSpan(qsizetype &Start, qsizetype &Length, qsizetype Limit)
{
    qsizetype scanned = 0; // bytes of the line from FPos known to hold no break
    for (;;) {
        const qsizetype size = FBytes.size();
        const char *data = FBytes.constData();
        qsizetype p = FPos + scanned;
        while (p < size && data[p] != '\n' && data[p] != '\r')
            ++p;
        scanned = p - FPos;
        // A CR that ends the buffer is not yet accepted as a break unless the file has ended.
        // Otherwise a CR LF split between two pieces would count as two breaks and add an empty
        // line.
        if (p < size && !(data[p] == '\r' && p + 1 == size && !FAtEnd)) {
            Start = FPos;
            Length = scanned;
            p += (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n') ? 2 : 1;
            FPos = p;
            return true;
        }
        if (p == size && Limit > 0 && scanned > Limit) {
            // Too long for its reader: the rest of it is never read.
            Start = FPos;
            Length = scanned;
            FPos = p;
            return true;
        }
        // A CR last in memory may be the first half of a CR LF: read on.
        if (!ReadMore()) {
            // Nothing is left after the last break, so a closing line break yields no extra line.
            if (FPos >= FBytes.size())
                return false;
            // FAtEnd is now true, so the next pass accepts the CR as a break.
            if (p < size)
                continue; // the CR is the file's last byte
            Start = FPos;
            Length = FBytes.size() - FPos;
            FPos = FBytes.size();
            return true;
        }
    }
}

bool TLineSource::Next(QString &Line)
{
    qsizetype start = 0, length = 0;
    // A UTF-8 character takes at most 4 bytes, so with MaxLineLength 100 the byte limit is 400. A
    // line of 300 bytes holding 150 two-byte letters passes this limit and is caught by the
    // character check after decoding.
    const qsizetype limit = MaxLineLength * (FEncoding == TEncoding::Utf8 ? 4 : 1);
    if (!NextSpan(start, length, limit))
        return false;
    // Counted before the length checks, so the error names the line that failed.
    ++FLineNo;
    const auto tooLong = [this] {
        throw std::runtime_error(QStringLiteral("Строка %1 файла %2 длиннее %3 знаков: файл не прочитан")
                                     .arg(FLineNo)
                                     .arg(FFileName)
                                     .arg(MaxLineLength)
                                     .toStdString());
    };
    // Checked before the line is decoded: a line of a billion characters never reaches memory twice.
    if (MaxLineLength > 0 && length > limit)
        tooLong();
    const char *data = FBytes.constData() + start;
    switch (FEncoding) {
    case TEncoding::Cp1251: Line = CodePage::FromCp1251(data, length); break;
    case TEncoding::Cp866: Line = CodePage::FromCp866(data, length); break;
    case TEncoding::Utf8: Line = QString::fromUtf8(data, length); break;
    }
    if (MaxLineLength > 0 && Line.size() > MaxLineLength)
        tooLong();
    // Rewind resets FLineNo but not FCheckedUpTo, so lines read a second time are not noted again.
    if (FEncoding == TEncoding::Utf8 && FLineNo > FCheckedUpTo) {
        FCheckedUpTo = FLineNo;
        const QString lost = CodePage::CharsNotInCp1251(Line);
        // FLostLines goes on counting past the limit: 25 such lines leave 20 notes and a closing
        // one that says 5.
        if (!lost.isEmpty() && ++FLostLines <= MaxLostCharacterNotes)
            FLostNotes << QStringLiteral("Строка %1: знаки \"%2\" не входят в кодировку Windows-1251 и будут записаны "
                                         "как \"?\": %3")
                              .arg(FLineNo)
                              .arg(lost, Line);
    }
    return true;
}

QStringList TLineSource::LostCharacterNotes() const
{
    QStringList notes = FLostNotes;
    if (FLostLines > MaxLostCharacterNotes)
        notes << QStringLiteral("Ещё строк со знаками, которые не входят в кодировку Windows-1251: %1")
                     .arg(FLostLines - MaxLostCharacterNotes);
    return notes;
}

bool TLineSource::NextNonEmpty(QString &Line)
{
    while (Next(Line))
        for (const QChar c : Line)
            if (c.unicode() > 32)
                return true;
    return false;
}

bool TLineSource::IsTag(const QString &Line, QStringView Tag)
{
    qsizetype start = 0, end = Line.size();
    while (start < end && Line.at(start).unicode() <= 32)
        ++start;
    while (end > start && Line.at(end - 1).unicode() <= 32)
        --end;
    return QStringView(Line).sliced(start, end - start).compare(Tag, Qt::CaseInsensitive) == 0;
}

bool TLineSource::NextTag(QStringView Tag, QString &Line)
{
    while (Next(Line))
        if (IsTag(Line, Tag))
            return true;
    return false;
}

int TLineSource::Count()
{
    if (FCount >= 0)
        return FCount;
    // Breaks as NextSpan takes them (CR LF, LF or a lone CR), and a last line without one.
    qint64 breaks = 0;
    char last = '\n';
    const auto scan = [&](const char *Data, qsizetype Size) {
        for (qsizetype i = 0; i < Size; ++i) {
            const char c = Data[i];
            if (c == '\r' || (c == '\n' && last != '\r'))
                ++breaks;
            last = c;
        }
    };
    if (!FFile) {
        scan(FBytes.constData(), FBytes.size());
    } else {
        // The position is put back after the scan, because ReadMore continues from it.
        const qint64 pos = FFile->pos();
        if (!FFile->seek(FTextStart))
            ReadFailed();
        QByteArray chunk(ChunkBytes, Qt::Uninitialized);
        for (;;) {
            const qint64 read = FFile->read(chunk.data(), ChunkBytes);
            if (read < 0)
                ReadFailed();
            if (read == 0)
                break;
            scan(chunk.constData(), read);
        }
        if (!FFile->seek(pos))
            ReadFailed();
    }
    // The initial '\n' in last makes an empty text count 0 lines; "a\r\nb" has one break and an
    // open last line, which gives 2.
    FCount = int(breaks + (last != '\n' && last != '\r' ? 1 : 0));
    return FCount;
}

void TLineSource::Rewind()
{
    FLineNo = 0;
    if (FFile)
        SeekText();
    else
        FPos = 0;
}
