#include "core/XlsBook.h"

#include "core/FileWriter.h"
#include "core/SheetReader.h"

#include <QDataStream>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

// Sheet limits of the readers; an answer with cells beyond them is refused.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// A workbook larger than this is not one we read.
constexpr qint64 MaxFileSize = 256LL * 1024 * 1024;

[[noreturn]] void Broken(const char *Why)
{
    throw ESheetError(QStringLiteral("Файл .xls повреждён (%1)").arg(QString::fromUtf8(Why)).toStdString());
}

quint32 Le16(const QByteArray &Data, qint64 Pos)
{
    if (Pos < 0 || Pos + 2 > Data.size())
        Broken("запись за концом данных");
    return quint8(Data[Pos]) | quint32(quint8(Data[Pos + 1])) << 8;
}

quint32 Le32(const QByteArray &Data, qint64 Pos)
{
    return Le16(Data, Pos) | Le16(Data, Pos + 2) << 16;
}

// ---------------------------------------------------------------- compound document

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 LastRegularSector = 0xFFFFFFF9;
constexpr int MiniSectorSize = 64;

class TCompoundFile {
public:
    explicit TCompoundFile(const QByteArray &Data) : FData(Data)
    {
        if (Data.size() < 512 || !Data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            Broken("нет заголовка составного документа");
        const quint32 shift = Le16(Data, 0x1E);
        if (shift != 9 && shift != 12)
            Broken("размер сектора");
        if (Le16(Data, 0x20) != 6)
            Broken("размер малого сектора");
        FSectorSize = 1 << shift;
        FMiniCutoff = Le32(Data, 0x38);
        // Sector n lies at (n + 1) × the sector size; a last sector may be cut short.
        const qint64 sectors = (Data.size() + FSectorSize - 1) / FSectorSize - 1;

        // The FAT's own sectors: 109 in the header, the rest in the chain of DIFAT sectors.
        const quint32 fatCount = Le32(Data, 0x2C);
        std::vector<quint32> fatSectors;
        const auto take = [&](quint32 Sector) {
            if (fatSectors.size() < fatCount && Sector <= LastRegularSector)
                fatSectors.push_back(Sector);
        };
        for (int i = 0; i < 109; ++i)
            take(Le32(Data, 0x4C + 4 * i));
        quint32 difat = Le32(Data, 0x44);
        for (qint64 n = 0; difat <= LastRegularSector && fatSectors.size() < fatCount; ++n) {
            if (n > sectors)
                Broken("цепочка DIFAT");
            const qint64 at = SectorPos(difat);
            if (at + FSectorSize > Data.size())
                Broken("сектор за концом файла");
            for (int i = 0; i < FSectorSize / 4 - 1; ++i)
                take(Le32(Data, at + 4 * i));
            difat = Le32(Data, at + FSectorSize - 4);
        }
        if (qint64(fatSectors.size()) > sectors)
            Broken("размер FAT");
        for (const quint32 s : fatSectors) {
            const qint64 at = SectorPos(s);
            if (at + FSectorSize > Data.size())
                Broken("сектор за концом файла");
            for (int i = 0; i < FSectorSize / 4; ++i)
                FFat.push_back(Le32(Data, at + 4 * i));
        }

        const QByteArray dir = Chain(FFat, Le32(Data, 0x30), -1, Data, FSectorSize, FSectorSize);
        for (qint64 e = 0; e + 128 <= dir.size(); e += 128) {
            TEntry entry;
            const int nameBytes = int(Le16(dir, e + 0x40));
            for (int i = 0; i + 1 < nameBytes / 2 && i < 31; ++i)
                entry.Name += QChar(char16_t(Le16(dir, e + 2 * i)));
            entry.Type = quint8(dir[e + 0x42]);
            entry.Start = Le32(dir, e + 0x74);
            entry.Size = Le32(dir, e + 0x78); // the high half counts only in version 4 files
            if (shift == 12)
                entry.Size |= qint64(Le32(dir, e + 0x7C)) << 32;
            FEntries.push_back(entry);
        }
    }

    // The stream of that name (case ignored); false when there is none.
    bool Stream(const QString &Name, QByteArray &Out) const
    {
        for (const TEntry &e : FEntries) {
            if (e.Type != 2 || e.Name.compare(Name, Qt::CaseInsensitive) != 0)
                continue;
            if (e.Size < 0 || e.Size > MaxFileSize)
                Broken("размер потока");
            if (e.Size >= FMiniCutoff) {
                Out = Chain(FFat, e.Start, e.Size, FData, FSectorSize, FSectorSize);
                return true;
            }
            // A small stream lies in the mini stream, the root's stream, in 64-byte sectors.
            if (FEntries.empty() || FEntries.front().Type != 5 || FEntries.front().Size > MaxFileSize)
                Broken("нет корневого элемента");
            const TEntry &root = FEntries.front();
            const QByteArray mini = Chain(FFat, root.Start, root.Size, FData, FSectorSize, FSectorSize);
            const QByteArray miniFatBytes = Chain(FFat, Le32(FData, 0x3C), -1, FData, FSectorSize, FSectorSize);
            std::vector<quint32> miniFat;
            for (qint64 i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat.push_back(Le32(miniFatBytes, i));
            Out = Chain(miniFat, e.Start, e.Size, mini, MiniSectorSize, 0);
            return true;
        }
        return false;
    }

private:
    struct TEntry {
        QString Name;
        int Type = 0; // 1 storage, 2 stream, 5 root
        quint32 Start = 0;
        qint64 Size = 0;
    };

    qint64 SectorPos(quint32 Sector) const { return (qint64(Sector) + 1) * FSectorSize; }

    // The sectors of a chain of Table, read from Source (sector s at Base + s × Unit), cut to Size
    // (Size < 0: the whole chain). A loop, a sector out of the table or past the data is an error.
    static QByteArray Chain(const std::vector<quint32> &Table, quint32 Start, qint64 Size, const QByteArray &Source,
                            int Unit, qint64 Base)
    {
        QByteArray out;
        std::size_t steps = 0;
        for (quint32 s = Start; s != EndOfChain && (Size < 0 || out.size() < Size); s = Table[s]) {
            if (s >= Table.size() || ++steps > Table.size())
                Broken("цепочка секторов");
            const qint64 at = Base + qint64(s) * Unit;
            if (at >= Source.size())
                Broken("сектор за концом файла");
            out.append(Source.constData() + at, qMin<qint64>(Unit, Source.size() - at));
        }
        if (Size >= 0) {
            if (out.size() < Size)
                Broken("поток короче заявленного");
            out.truncate(Size);
        }
        return out;
    }

    const QByteArray &FData;
    int FSectorSize = 512;
    qint64 FMiniCutoff = 4096;
    std::vector<quint32> FFat;
    std::vector<TEntry> FEntries;
};

} // namespace

QString SheetNumberText(double Value)
{
    if (Value == 0)
        return QStringLiteral("0");
    const QString text = QString::number(Value, 'g', 15);
    // Very large or small values: the 15 digits written out in full, never as an exponent.
    return text.contains(QLatin1Char('e')) ? QString::number(text.toDouble(), 'f', QLocale::FloatingPointShortest)
                                           : text;
}

int XlsActiveTab(const QString &FileName, QList<int> *Types)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ESheetError(QStringLiteral("Файл не открывается: %1").arg(FileErrorText(file.errorString())).toStdString());
    if (file.size() > MaxFileSize)
        throw ESheetError("Файл .xls слишком велик");
    const QByteArray data = file.readAll();
    const TCompoundFile compound(data);
    QByteArray book;
    if (!compound.Stream(QStringLiteral("Workbook"), book) && !compound.Stream(QStringLiteral("Book"), book))
        Broken("нет потока книги");
    // The records of the workbook globals, up to their EOF record: one BOUNDSHEET per tab, and WINDOW1
    // (the first, when the workbook has several windows) with the selected tab.
    int active = -1;
    for (qint64 pos = 0; pos + 4 <= book.size();) {
        const quint32 type = Le16(book, pos);
        const qint64 length = Le16(book, pos + 2);
        const qint64 at = pos + 4;
        if (at + length > book.size() || type == 0x000A)
            break;
        if (type == 0x0085 && length >= 6 && Types)
            Types->append(quint8(book[at + 5]));
        else if (type == 0x003D && length >= 12 && active < 0)
            active = int(Le16(book, at + 10));
        pos = at + length;
    }
    return std::max(active, 0);
}

unsigned int XlsActiveSheetIndex(int ActiveTab, const QList<int> &Types, unsigned int ReaderSheets)
{
    if (ActiveTab < 0 || ActiveTab >= Types.size())
        return 0;
    if (qsizetype(ReaderSheets) == Types.size())
        return unsigned(ActiveTab);
    if (Types[ActiveTab] != 0 || Types.count(0) != qsizetype(ReaderSheets))
        return 0;
    return unsigned(Types.mid(0, ActiveTab).count(0));
}

QByteArray XlsSheetAnswer(const std::function<void(const TXlsCellSink &)> &Read)
{
    QString refusal;
    try {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint8(0);
        // The answer stops at the sheet's budget by itself, before the reader's output limit.
        TSheetBudget budget;
        Read([&out, &budget](int Row, int Column, const QString &Text) {
            budget.Add(Row, Column, Text);
            out << qint32(Row) << qint32(Column) << Text;
        });
        return data;
    } catch (const ESheetError &e) {
        refusal = QString::fromUtf8(e.what());
    } catch (...) {
        refusal = QStringLiteral("Лист книги не читается");
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint8(1) << refusal;
    return data;
}

void ReadXlsSheetAnswer(const QByteArray &Answer, const TXlsCellSink &Cell)
{
    const ESheetError damaged("Файл .xls повреждён и не читается");
    QDataStream in(Answer);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 kind = 2;
    in >> kind;
    if (kind == 1) {
        QString message;
        in >> message;
        if (in.status() != QDataStream::Ok || message.isEmpty())
            throw damaged;
        throw ESheetError(message.toStdString());
    }
    if (kind != 0 || in.status() != QDataStream::Ok)
        throw damaged;
    while (!in.atEnd()) {
        qint32 row = 0, column = 0;
        QString text;
        in >> row >> column >> text;
        if (in.status() != QDataStream::Ok || row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
            throw damaged;
        Cell(row, column, text);
    }
}
