// dBase III tables built byte by byte for the distributor tests: fixtures of the distributors'
// price tables (also as Visual FoxPro writes them) and the expected order tables.
#pragma once
#include <QByteArray>
#include <QDate>
#include <QList>

struct TDbfColumn {
    const char *Name;
    char Type;
    int Size;
    int Decimals = 0;
};

enum class TDbfMaker {
    DBase3,
    // Version byte 0x30, each field's place in the record in its descriptor, and the 263-byte block
    // after the terminator that the header size counts.
    VisualFoxPro,
};

// Values are the stored bytes; numbers are right-aligned, everything else left-aligned, in the
// column's width (longer values are cut).
inline QByteArray DbfTable(const QList<TDbfColumn> &Columns, const QList<QList<QByteArray>> &Records,
                           quint8 CodePageByte, const QDate &Stamp = QDate(2024, 3, 15),
                           TDbfMaker Maker = TDbfMaker::DBase3)
{
    const bool vfp = Maker == TDbfMaker::VisualFoxPro;
    int recordSize = 1;
    for (const TDbfColumn &c : Columns)
        recordSize += c.Size;
    const int headerSize = 32 * (int(Columns.size()) + 1) + 1 + (vfp ? 263 : 0);
    QByteArray out(32, '\0');
    out[0] = char(vfp ? 0x30 : 3);
    out[1] = char(Stamp.year() - 1900);
    out[2] = char(Stamp.month());
    out[3] = char(Stamp.day());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((quint32(Records.size()) >> (8 * i)) & 0xFF);
    out[8] = char(headerSize & 0xFF);
    out[9] = char(headerSize >> 8);
    out[10] = char(recordSize & 0xFF);
    out[11] = char(recordSize >> 8);
    out[29] = char(CodePageByte);
    int place = 1;
    for (const TDbfColumn &c : Columns) {
        QByteArray d(32, '\0');
        const QByteArray name(c.Name);
        d.replace(0, name.size(), name);
        d[11] = c.Type;
        if (vfp) {
            d[12] = char(place & 0xFF);
            d[13] = char(place >> 8);
        }
        d[16] = char(c.Size);
        d[17] = char(c.Decimals);
        out += d;
        place += c.Size;
    }
    out += '\x0D';
    if (vfp)
        out += QByteArray(263, '\0');
    for (const QList<QByteArray> &r : Records) {
        out += ' ';
        for (int i = 0; i < Columns.size(); ++i) {
            const TDbfColumn &c = Columns[i];
            const QByteArray v = r.value(i).left(c.Size);
            const QByteArray pad(c.Size - v.size(), ' ');
            out += (c.Type == 'N' || c.Type == 'F') ? pad + v : v + pad;
        }
    }
    out += '\x1A';
    return out;
}
