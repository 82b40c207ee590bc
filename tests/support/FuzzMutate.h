// Mutations of a fixture for the fuzz tests of file and message readers.
#pragma once
#include <QByteArray>
#include <random>

// A few random edits of Bytes: flipped bits, inserted Specials, removed, repeated or cut stretches,
// runs of the Run character.
inline QByteArray Mutate(QByteArray bytes, std::mt19937 &random, const QByteArray &specials, char run = ';')
{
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
            bytes.insert(at, QByteArray(int(pick(30)), run));
            break;
        }
    }
    return bytes;
}
