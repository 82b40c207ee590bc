// The engine's own count of the records a connection has read (its monitoring tables), so that a test can
// tell how much a statement read: sequentially and through indexes, of one table or of all the program's.
#pragma once
#include <QString>
#include <QtGlobal>

class TIBDatabase;

namespace EngineReads {
// Records of Table (of every table of the program's when empty) read so far by Db's connection.
qint64 Records(TIBDatabase &Db, const QString &Table = QString());
} // namespace EngineReads
