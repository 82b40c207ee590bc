// Mutations of a seed file for the fuzz tests of the file readers: flipped bytes, inserted bytes that
// matter to text formats, deleted and repeated stretches, a cut file and runs of separators.
#pragma once
#include <QByteArray>
#include <random>

inline QByteArray Mutate(QByteArray bytes, std::mt19937 &random, char Separator = ';')
{
    static const QByteArray specials("\r\n;.,:= \0\xff\xc0\x98-09\"^[]", 20);
    auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n)(random)); };
    const int edits = int(pick(7)) + 1;
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = pick(bytes.size());
        switch (pick(5)) {
        case 0: // flip a byte
            if (at < bytes.size())
                bytes[at] = char(bytes[at] ^ char(1 << pick(7)));
            break;
        case 1: // insert a byte that matters to the format
            bytes.insert(at, specials.at(pick(specials.size() - 1)));
            break;
        case 2: // delete a stretch
            bytes.remove(at, pick(20));
            break;
        case 3: // repeat a stretch
            bytes.insert(at, bytes.mid(pick(bytes.size()), pick(40)));
            break;
        case 4: // cut the file
            bytes.truncate(at);
            break;
        default: // a run of separators
            bytes.insert(at, QByteArray(int(pick(30)), Separator));
            break;
        }
    }
    return bytes;
}
