#include "core/LineSource.h"

#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"

#include <QFile>
#include <stdexcept>

TLineSource::TLineSource(const QByteArray &Bytes, TEncoding Encoding) : FBytes(Bytes), FEncoding(Encoding)
{
    DecodeByteOrderMark();
}

void TLineSource::DecodeByteOrderMark()
{
    const auto startsWith = [this](const char *Mark) { return FBytes.startsWith(QByteArrayView(Mark)); };
    if (startsWith("\xEF\xBB\xBF")) {
        FBytes.remove(0, 3);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        // UTF-16 becomes UTF-8 once, so lines are cut at the same bytes as in every other file.
        const bool little = FBytes.at(0) == '\xFF';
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

TLineSource::TLineSource(const QString &FileName, TEncoding Encoding) : FFileName(FileName), FEncoding(Encoding)
{
    QFile file;
    QString error;
    if (!OpenRegularFile(file, FileName, &error))
        throw std::runtime_error(error.toStdString());
    FBytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Не удалось прочитать файл %1 (%2)").arg(FileName, FileErrorText(file.errorString())).toStdString());
    DecodeByteOrderMark();
}

TLineSource TLineSource::FromBytes(const QByteArray &Bytes, TEncoding Encoding)
{
    return TLineSource(Bytes, Encoding);
}

bool TLineSource::NextSpan(qsizetype &Start, qsizetype &Length)
{
    const qsizetype size = FBytes.size();
    if (FPos >= size)
        return false;
    const char *data = FBytes.constData();
    Start = FPos;
    qsizetype p = FPos;
    while (p < size && data[p] != '\n' && data[p] != '\r')
        ++p;
    Length = p - Start;
    if (p < size)
        p += (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n') ? 2 : 1;
    FPos = p;
    return true;
}

bool TLineSource::Next(QString &Line)
{
    qsizetype start = 0, length = 0;
    if (!NextSpan(start, length))
        return false;
    ++FLineNo;
    const auto tooLong = [this] {
        throw std::runtime_error(QStringLiteral("Строка %1 файла %2 длиннее %3 знаков: файл не прочитан")
                                     .arg(FLineNo)
                                     .arg(FFileName)
                                     .arg(MaxLineLength)
                                     .toStdString());
    };
    // Checked before the line is decoded: a line of a billion characters never reaches memory twice.
    if (MaxLineLength > 0 && length > MaxLineLength * (FEncoding == TEncoding::Utf8 ? 4 : 1))
        tooLong();
    const char *data = FBytes.constData() + start;
    switch (FEncoding) {
    case TEncoding::Cp1251: Line = CodePage::FromCp1251(data, length); break;
    case TEncoding::Cp866: Line = CodePage::FromCp866(data, length); break;
    case TEncoding::Utf8: Line = QString::fromUtf8(data, length); break;
    }
    if (MaxLineLength > 0 && Line.size() > MaxLineLength)
        tooLong();
    if (FEncoding == TEncoding::Utf8 && FLineNo > FCheckedUpTo) {
        FCheckedUpTo = FLineNo;
        const QString lost = CodePage::CharsNotInCp1251(Line);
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
    if (FCount < 0) {
        const qsizetype pos = FPos;
        FPos = 0;
        qsizetype start = 0, length = 0;
        int count = 0;
        while (NextSpan(start, length))
            ++count;
        FPos = pos;
        FCount = count;
    }
    return FCount;
}

void TLineSource::Rewind()
{
    FPos = 0;
    FLineNo = 0;
}
