/*
 * Holds an open table as a 32-byte header, a list of 32-byte field descriptors and a buffer with
 * the current record. Open takes a file lock, reads and checks the header and loads record 1;
 * field reads and writes then work on the buffer alone. A changed buffer reaches the file through
 * Post, a move to another record or Append, while Close and Reopen drop it. To make a table, call
 * AddFieldDefs for each field, then CreateTable, which leaves the table open under a temporary
 * name until Close. Failures are thrown as ED.
 */
#include "exchange/DBFUnit.h"

#include "core/CodePage.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <sys/file.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char FileInUse1[] = "Файл ";
const char FileInUse2[] = " невозможно открыть в монопольном\rрежиме, т.к. он уже используется другой программой";

QString Tr(const char *Utf8) { return QString::fromUtf8(Utf8); }

[[noreturn]] void Fail(const char *Utf8) { throw ED(QString::fromUtf8(Utf8)); }

// The top byte is widened first, because shifting it by 24 as an int would run into the sign bit;
// bytes 10 27 00 00 (hex) give 10000.
quint32 GetLE32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
int GetLE16(const unsigned char *p) { return p[0] | (p[1] << 8); }
void PutLE32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}
void PutLE16(unsigned char *p, int v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}

// Leading and trailing blanks (character 32 only).
QByteArray TrimSpaces(const QByteArray &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b] == ' ')
        ++b;
    while (e > b && S[e - 1] == ' ')
        --e;
    return S.mid(b, e - b);
}

QByteArray PadLeft(const QByteArray &S, int Width) { return S.size() >= Width ? S : QByteArray(Width - S.size(), ' ') + S; }
QByteArray PadRight(const QByteArray &S, int Width) { return S.size() >= Width ? S : S + QByteArray(Width - S.size(), ' '); }

bool IsNumberType(char Type) { return Type == 'F' || Type == 'N'; }

} // namespace

ED::ED(const QString &Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}

TDBF::~TDBF()
{
    if (FLockFd >= 0)
        ::flock(FLockFd, LOCK_UN);
}

void TDBF::SetTableName(const QString &Value)
{
    if (FActive)
        Fail("TableName: Это свойство нельзя изменять, если файл открыт");
    if (!Value.isEmpty() && QFileInfo(Value).suffix().toUpper() != QLatin1String("DBF"))
        Fail("TableName: Недопустимый тип файла");
    FTableName = Value;
}

void TDBF::SetExclusive(bool Value)
{
    if (FActive)
        Fail("Exclusive: Это свойство нельзя изменять, если файл открыт");
    FExclusive = Value;
}

// Values outside 0 to 2 leave the byte as it is and write it again. GetFieldData looks at the
// header byte itself, so C fields are decoded by the new setting at once, before the next Open.
void TDBF::SetCodePage(std::uint8_t Value)
{
    switch (Value) {
    case 0: FHeader[29] = 0x57; break;
    case 1: FHeader[29] = 0x26; break;
    case 2: FHeader[29] = 0; break;
    default: break;
    }
    const char byte = char(FHeader[29]);
    if (!FActive || !FFile || !FFile->seek(29) || FFile->write(&byte, 1) != 1 || !FFile->flush())
        Fail("CodePage: Ошибка записи в заголовок файла");
}

quint32 TDBF::StoredRecordCount() const { return GetLE32(FHeader + 4); }
void TDBF::SetStoredRecordCount(quint32 Count) { PutLE32(FHeader + 4, Count); }
int TDBF::HeaderSize() const { return GetLE16(FHeader + 8); }
int TDBF::RecordSize() const { return GetLE16(FHeader + 10); }
// Records count from 1 and follow the header without gaps: with a 97-byte header and 50-byte
// records, record 3 starts at 97 + 2 * 50 = 197. The product is taken in 64 bits, since a large
// table can pass the range of int.
qint64 TDBF::RecordPos(int Number) const { return HeaderSize() + qint64(Number - 1) * RecordSize(); }

// Sums the widths of the fields before this one, starting at 1 because byte 0 of a record is the
// flag: after fields of 10 and 8 bytes the third starts at 19. Field must be within 1 to
// FFieldCount; the callers check it.
TDBF::TFieldPos TDBF::FieldAt(int Field) const
{
    TFieldPos pos;
    pos.Offset = 1;
    for (int i = 0; i < Field - 1; ++i)
        pos.Offset += quint8(FFields[i][16]);
    const QByteArray &d = FFields[Field - 1];
    pos.Size = quint8(d[16]);
    pos.Type = d[11];
    pos.Decimals = quint8(d[17]);
    return pos;
}

void TDBF::ClearHeader() { std::memset(FHeader, 0, sizeof FHeader); }

// Builds one descriptor: name from byte 0, type letter in 11, width in 16, decimals in 17.
// Definitions pile up in FFields until CreateTable uses them; opening a table replaces them and
// closing clears them, so a second table needs them given again.
void TDBF::AddFieldDefs(const QString &FldName, TDBFFieldType FldType, std::uint8_t FldSize, std::uint8_t FldPrecision)
{
    if (FActive)
        Fail("AddFieldDefs: В открытом файле нельзя изменять описания полей");
    QByteArray d(32, '\0');
    QByteArray name = CodePage::ToCp1251(FldName);
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    name.truncate(10);
    std::memcpy(d.data(), name.constData(), name.size());
    static const char Letters[] = {'L', 'D', 'F', 'N', 'C'};
    const char type = FldType < sizeof Letters ? Letters[FldType] : '\0';
    d[11] = type;
    if (FldSize == 0)
        Fail("AddFieldDefs: Недопустимый размер поля");
    d[16] = char(type == 'L' ? 1 : type == 'D' ? 8 : FldSize);
    if (IsNumberType(type)) {
        // Leaves room for the point and one digit before it: a width of 8 takes up to 6 decimals,
        // a width of 2 none.
        if (FldPrecision > 0 && FldPrecision > FldSize - 2)
            Fail("AddFieldDefs: Недопустимое значение FldPrecision");
        d[17] = char(FldPrecision);
    }
    FFields.push_back(d);
}

// Writes an empty table under the temporary name, then opens it the normal way, so a new table
// goes through the same lock and header checks as an old one.
void TDBF::CreateTable()
{
    if (FActive)
        Fail("CreateTable: Необходимо закрыть открытый файл");
    if (FTableName.isEmpty())
        Fail("CreateTable: Необходимо указать имя файла");
    if (FFields.empty())
        Fail("CreateTable: Не заданы описания полей");
    int recordSize = 1;
    for (const QByteArray &d : FFields)
        recordSize += quint8(d[16]);
    if (recordSize > RecordBufferSize)
        throw ED(Tr("CreateTable: Размер записи больше ") + QString::number(RecordBufferSize) + Tr(" байт"));

    // Written beside the table's name and put in place by Close: an old table stays whole till then.
    try {
        FNewFile = std::make_unique<TFileWriter>(FTableName);
    } catch (const EFileWriteError &e) {
        throw ED(Tr("CreateTable: ") + QString::fromUtf8(e.what()));
    }
    FFile = std::make_unique<QFile>(FNewFile->TempName());
    if (!FFile->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        const QString error = FileErrorText(FFile->errorString());
        FFile.reset();
        FNewFile.reset();
        throw ED(Tr("CreateTable: ") + error);
    }
    FActive = true;

    ClearHeader();
    FHeader[0] = 3;
    // Fixed part, descriptors and the terminator byte: 3 fields give 32 * 4 + 1 = 129.
    PutLE16(FHeader + 8, 32 * (int(FFields.size()) + 1) + 1);
    PutLE16(FHeader + 10, recordSize);
    SetStoredRecordCount(0);
    FFieldCount = int(FFields.size());
    FRecordCount = 0;
    FRecNo = 0;
    WriteHeader();
    // The end mark sits where record 1 will go; Append writes over it and puts a new one behind.
    if (!FFile->seek(HeaderSize()) || FFile->write("\x1A", 1) != 1 || !FFile->flush())
        Fail("CreateTable: Ошибка записи EOF");
    // Goes through CloseFile and not Close, which would already put the table in place. FFields is
    // cleared on the way and read back from the file.
    Reopen();
}

void TDBF::WriteHeader()
{
    const QDate today = QDate::currentDate();
    FHeader[1] = quint8(today.year() - 1900);
    FHeader[2] = quint8(today.month());
    FHeader[3] = quint8(today.day());
    bool ok = FFile && FFile->seek(0) && FFile->write(reinterpret_cast<const char *>(FHeader), 32) == 32;
    for (const QByteArray &d : FFields)
        ok = ok && FFile->write(d) == 32;
    ok = ok && FFile->write("\x0D", 1) == 1 && FFile->flush();
    if (!ok)
        Fail("WriteHeader: Ошибка сохранения заголовка файла");
}

// A table still being created is read from its temporary name. If ReadHeader refuses the file, the
// object stays active and keeps its lock, so Close must come before another Open.
void TDBF::Open()
{
    if (FActive)
        Fail("Open: Необходимо закрыть открытый файл");
    const QString path = FNewFile ? FNewFile->TempName() : FTableName;
    if (FTableName.isEmpty() || !QFileInfo(path).isFile())
        throw ED(Tr("Open: Не найден файл ") + FTableName);
    auto file = std::make_unique<QFile>(path);
    const auto inUse = [&] {
        return ED(Tr(FileInUse1) + QFileInfo(FTableName).fileName() + Tr(FileInUse2));
    };
    if (!file->open(QIODevice::ReadWrite))
        throw inUse();
    // Exclusive use keeps out every other TDBF; shared use keeps out only an exclusive one.
    if (::flock(file->handle(), (FExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        throw inUse();
    FLockFd = file->handle();
    FFile = std::move(file);
    FActive = true;
    ReadHeader();
    if (FRecNo == 1)
        ReadRecord();
    FModified = false;
}

void TDBF::ReadHeader()
{
    FFields.clear();
    if (!FFile->seek(0) || FFile->read(reinterpret_cast<char *>(FHeader), 32) != 32)
        Fail("ReadHeader: Ошибка чтения заголовка файла");
    // The descriptors run up to the terminator 0x0D; what follows it inside the header (the 263-byte
    // block of Visual FoxPro) is no field. Without a terminator every whole block of the header is one.
    const int blocks = std::max(0, HeaderSize() / 32 - 1);
    // A 129-byte header gives 129 / 32 - 1 = 3 blocks. The read may come back short; that matters
    // only if the loop needs a missing block before it meets the terminator.
    const QByteArray area = FFile->seek(32) ? FFile->read(qint64(32) * blocks) : QByteArray();
    for (int k = 0; k < blocks; ++k) {
        if (area.size() > 32 * k && area[32 * k] == '\x0D')
            break;
        if (area.size() < 32 * (k + 1)) {
            FFields.clear();
            Fail("ReadHeader: Ошибка чтения заголовка файла");
        }
        FFields.push_back(area.mid(32 * k, 32));
    }
    FFieldCount = int(FFields.size());
    CheckHeader();
    FRecordCount = int(StoredRecordCount());
    FRecNo = FRecordCount > 0 ? 1 : 0;
    FCodePage = FHeader[29] == 0x26 ? 1 : FHeader[29] == 0x57 ? 0 : 2;
}

// A header that does not describe the file is refused before any record is read.
void TDBF::CheckHeader() const
{
    const auto bad = [](const char *Why) {
        throw ED(Tr("ReadHeader: Ошибка чтения заголовка файла (") + Tr(Why) + QLatin1Char(')'));
    };
    if (FFieldCount < 1)
        bad("нет описаний полей");
    if (HeaderSize() < 32 * (FFieldCount + 1))
        bad("размер заголовка");
    qint64 used = 1;
    for (const QByteArray &d : FFields) {
        if (quint8(d[16]) == 0)
            bad("размер поля");
        used += quint8(d[16]);
    }
    if (RecordSize() > RecordBufferSize)
        bad("размер записи");
    if (used > RecordSize())
        bad("поля не помещаются в запись");
    const quint32 count = StoredRecordCount();
    // FRecordCount is an int, so the count must fit one. The file must reach the end of the last
    // record: a 97-byte header and 10 records of 50 bytes need 597 bytes, the end mark not
    // included.
    if (count > quint32(std::numeric_limits<int>::max()) ||
        HeaderSize() + qint64(count) * RecordSize() > FFile->size())
        bad("записи за концом файла");
}

void TDBF::ReadRecord()
{
    const int size = RecordSize();
    if (size > RecordBufferSize || !FFile->seek(RecordPos(FRecNo)) || FFile->read(FRecord.data(), size) != size)
        Fail("ReadRecord: Ошибка чтения записи");
}

void TDBF::SetDbfDate()
{
    const QDate today = QDate::currentDate();
    if (!today.isValid())
        Fail("SetDbfDate: Неверное значение даты");
    FHeader[1] = quint8(today.year() - 1900);
    FHeader[2] = quint8(today.month());
    FHeader[3] = quint8(today.day());
    if (!FFile->seek(1) || FFile->write(reinterpret_cast<const char *>(FHeader + 1), 3) != 3)
        Fail("SetDbfDate: Ошибка записи в заголовок файла");
}

// Needs FRecNo of at least 1, as RecordPos(0) would fall before the first record. FModified is
// cleared only after the flush, so a failed write leaves the change pending.
void TDBF::WriteRecord()
{
    const QDate today = QDate::currentDate();
    if (FHeader[1] != quint8(today.year() - 1900) || FHeader[2] != today.month() || FHeader[3] != today.day())
        SetDbfDate();
    const int size = RecordSize();
    if (!FFile->seek(RecordPos(FRecNo)) || FFile->write(FRecord.constData(), size) != size || !FFile->flush())
        Fail("WriteRecord: Ошибка сохранения записи");
    FModified = false;
}

void TDBF::Close()
{
    CloseFile();
    // A new table takes its name only now, whole and on the disk.
    if (FNewFile) {
        // Moved out first: if Commit throws, the object no longer holds a pending table and a new
        // one can be started. CloseFile has already closed the file handle at this point.
        const std::unique_ptr<TFileWriter> created = std::move(FNewFile);
        try {
            created->Commit();
        } catch (const EFileWriteError &e) {
            throw ED(Tr("Close: ") + QString::fromUtf8(e.what()));
        }
    }
}

// The lock goes while the descriptor is still open. TableName, Exclusive and CodePage survive, so
// Open can follow directly; the field definitions do not.
void TDBF::CloseFile()
{
    if (!FActive)
        Fail("Close: Файл не открыт");
    if (FLockFd >= 0) {
        ::flock(FLockFd, LOCK_UN);
        FLockFd = -1;
    }
    FFile.reset();
    ClearHeader();
    FFields.clear();
    FActive = false;
    FModified = false;
    FRecNo = 0;
    FRecordCount = 0;
    FFieldCount = 0;
}

void TDBF::Reopen()
{
    if (FActive)
        CloseFile();
    Open();
}

void TDBF::NeedRecords(const char *Operation) const
{
    if (!FActive || FRecordCount < 1)
        throw ED(Tr(Operation) + Tr(": В файле нет записей"));
}

void TDBF::First()
{
    NeedRecords("First");
    // Written before FRecNo changes, because WriteRecord finds its place through FRecNo.
    if (FModified)
        WriteRecord();
    FRecNo = 1;
    ReadRecord();
}

void TDBF::Last()
{
    NeedRecords("Last");
    if (FModified)
        WriteRecord();
    FRecNo = FRecordCount;
    ReadRecord();
}

void TDBF::Next()
{
    NeedRecords("Next");
    // At the last record nothing happens, neither an error nor a write, so a loop has to test Eof,
    // and a change made there waits for Post or another move.
    if (FRecNo >= FRecordCount)
        return;
    if (FModified)
        WriteRecord();
    ++FRecNo;
    ReadRecord();
}

void TDBF::GoToRecord(int Number)
{
    NeedRecords("GoToRecord");
    if (Number < 1 || Number > FRecordCount)
        Fail("GoToRecord: Неверный номер записи");
    if (FModified)
        WriteRecord();
    FRecNo = Number;
    ReadRecord();
}

// Adds a blank record and makes it current. The record bytes go out before the header with the
// raised count, so the count on disk does not run ahead of the records, which CheckHeader would
// refuse. An ED raised on the way is replaced by one common message.
void TDBF::Append()
{
    try {
        if (!FActive)
            Fail("Append");
        const int size = RecordSize();
        // Keep the changed current record before the new one becomes current.
        if (FModified && FRecNo > 0)
            WriteRecord();
        SetStoredRecordCount(StoredRecordCount() + 1);
        ++FRecordCount;
        const QByteArray blank = QByteArray(size, ' ') + '\x1A';
        if (!FFile->seek(RecordPos(FRecordCount)) || FFile->write(blank) != blank.size())
            Fail("Append");
        if (!FFile->seek(0) || FFile->write(reinterpret_cast<const char *>(FHeader), 32) != 32 || !FFile->flush())
            Fail("Append");
        // Fields set while the table had no records leave the flag up with FRecNo 0; without this
        // line Last would write them in front of record 1. They are dropped.
        FModified = false;
        Last();
    } catch (const ED &) {
        Fail("Append: Ошибка сохранения записи");
    }
}

QByteArray TDBF::GetFieldRaw(int Field) const
{
    if (!FActive || Field < 1 || Field > FFieldCount)
        throw ED(Tr("GetFieldData: Неверный номер поля: ") + QString::number(Field));
    const TFieldPos f = FieldAt(Field);
    return TrimSpaces(FRecord.mid(f.Offset, f.Size));
}

QString TDBF::GetFieldData(int Field) const
{
    const QByteArray raw = GetFieldRaw(Field);
    const char type = FFields[Field - 1][11];
    switch (type) {
    case 'L':
        if (raw.isEmpty())
            return {};
        switch (raw[0]) {
        case 'T': case 't': case 'Y': case 'y': return QStringLiteral("True");
        case 'F': case 'f': case 'N': case 'n': return QStringLiteral("False");
        default: return QStringLiteral(" ");
        }
    case 'D':
        // 18991230, the zero date, is how the distributors' tables write "no date".
        if (raw.isEmpty() || raw == "18991230")
            return {};
        // Stored as yyyymmdd and shown without the century: 20240315 gives 15.03.24.
        return QString::fromLatin1(raw.mid(6, 2) + '.' + raw.mid(4, 2) + '.' + raw.mid(2, 2));
    case 'F':
    case 'N': {
        QString s = QString::fromLatin1(raw);
        s.remove(QLatin1Char(' '));
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            s[dot] = FormatSettings().DecimalSeparator;
        return s;
    }
    case 'C':
        return FHeader[29] == 0x26 ? CodePage::FromCp866(raw) : CodePage::FromCp1251(raw);
    default:
        return CodePage::FromCp1251(raw);
    }
}

QString TDBF::GetFieldDataOem(int Field) const
{
    const QByteArray raw = GetFieldRaw(Field);
    switch (FFields[Field - 1][11]) {
    case 'L':
    case 'D':
    case 'F':
    case 'N':
        return GetFieldData(Field);
    default:
        return CodePage::FromCp866(raw);
    }
}

// Converts the text to the field's stored form in the buffer and marks it changed; the file is not
// touched. Checks come before the copy, so a refused value leaves the record as it was.
void TDBF::SetFieldData(int Field, const QString &Value)
{
    if (!FActive || Field < 1 || Field > FFieldCount)
        throw ED(Tr("SetFieldData: Неверный номер поля: ") + QString::number(Field));
    const TFieldPos f = FieldAt(Field);
    QString text = Value;
    while (!text.isEmpty() && text.back().unicode() <= 32)
        text.chop(1);
    const auto sizeError = [&] {
        return ED(Tr("SetFieldData: Недопустимый размер данных\rРяд: ") + QString::number(FRecNo) + Tr(", Поле: ") +
                  QString::number(Field));
    };
    // An L field is one byte wide, but its text may be as long as "False".
    if (text.size() > (f.Type == 'L' ? 5 : f.Size))
        throw sizeError();
    const auto dataError = [&] {
        return ED(Tr("SetFieldData: Ошибка данных - Ряд: ") + QString::number(FRecNo) + Tr(", Поле: ") +
                  QString::number(Field));
    };
    // Empty text skips the conversion and fills the field with blanks, whatever its type.
    QByteArray stored;
    if (!text.isEmpty()) {
        switch (f.Type) {
        case 'D': {
            if (text.size() != 8 || text[2] != QLatin1Char('.') || text[5] != QLatin1Char('.'))
                throw dataError();
            bool okD = false, okM = false, okY = false;
            const int day = text.mid(0, 2).toInt(&okD);
            const int month = text.mid(3, 2).toInt(&okM);
            // Two digits cover 1951 to 2050: 51 is 1951, 50 becomes 2050 and 24 becomes 2024.
            int year = text.mid(6, 2).toInt(&okY) + 1900;
            if (year <= 1950)
                year += 100;
            const QDate date(year, month, day);
            if (!okD || !okM || !okY || !date.isValid())
                throw dataError();
            stored = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            break;
        }
        case 'F':
        case 'N': {
            const QChar sep = FormatSettings().DecimalSeparator;
            QString s = text;
            // With a comma as separator the first point is taken for a comma, so 1.5 and 1,5 both
            // pass; a second point is refused below.
            if (sep == QLatin1Char(',')) {
                const qsizetype dot = s.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    s[dot] = QLatin1Char(',');
            }
            // Read with the workstation's separator only.
            if (sep != QLatin1Char('.')) {
                if (s.contains(QLatin1Char('.')))
                    throw dataError();
                s.replace(sep, QLatin1Char('.'));
            }
            bool ok = false;
            const double v = QLocale::c().toDouble(s.trimmed(), &ok);
            // "nan" and "inf" read as numbers, and no field holds them.
            if (!ok || !std::isfinite(v))
                throw dataError();
            // 12.5 with 2 decimals becomes 12.50: a width of 6 pads it by one blank on the left, a
            // width of 4 refuses it.
            stored = QByteArray::number(v, 'f', f.Decimals);
            // A number whose written form does not fit the field is refused, not cut.
            if (stored.size() > f.Size)
                throw sizeError();
            break;
        }
        case 'L': {
            const QString u = text.toUpper();
            // Other words, a lone T included, become a blank and not an error.
            stored = u == QLatin1String("TRUE") || u == QLatin1String("YES")   ? "T"
                     : u == QLatin1String("FALSE") || u == QLatin1String("NO") ? "F"
                                                                               : " ";
            break;
        }
        default:
            stored = CodePage::ToCp1251(text);
            break;
        }
    }
    // Numbers and M fields sit at the right edge, the rest at the left. Exactly Size bytes are
    // then copied, so neighbouring fields are not touched.
    stored = (IsNumberType(f.Type) || f.Type == 'M') ? PadLeft(stored, f.Size) : PadRight(stored, f.Size);
    stored.truncate(f.Size);
    std::memcpy(FRecord.data() + f.Offset, stored.constData(), f.Size);
    FModified = true;
}

// Writes even an unchanged record, and does nothing when the table is closed or empty.
void TDBF::Post()
{
    if (FActive && FRecordCount > 0)
        WriteRecord();
}
