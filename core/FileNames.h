// File names (free, unique, numbered, made from a text or taken from outside), moving and copying
// files, file dates, and opening only regular files.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

class QFile;
class TFileWriter;

// Backslash, slash, colon, asterisk, full stop, comma, question mark, quote, <, >, | and the control
// characters (a line break, a tab) replaced by "_".
QString MakeFileName(const QString &S);
// A name from outside (mail, archives) as a plain file name inside its folder: the part after the
// last "/" or "\", control characters dropped, outer blanks and trailing dots removed, a device
// name (CON, NUL, COM1 ...) prefixed with "_"; "" when nothing usable is left.
QString SafeBaseName(const QString &Name);

// Why a path is no regular file to read (a link is followed): empty for a regular file, else "это
// именованный канал", "это устройство", "это сокет", "это папка", "символическая ссылка указывает
// на несуществующий файл", or the system's reason it cannot be looked at ("нет такого файла или папки").
QString NotRegularFileReason(const QString &FileName);
// The same for a path given by its bytes (a name that is not UTF-8).
QString NotRegularFileReason(const QByteArray &EncodedName);
// Opens a regular file for reading, never waiting: a pipe, a device or a folder is refused without
// being opened (nor anything put in its place meanwhile), so that no read of an outside folder can
// block. False with Error "Не удалось открыть файл <name> (<reason>)".
bool OpenRegularFile(QFile &File, const QString &FileName, QString *Error = nullptr);

// Copies Source over Dest and gives the copy the source's modification time; throws std::runtime_error on failure.
bool CopyFileWithDate(const QString &Source, const QString &Dest);
// A free place in Folder for a file that arrived as Name: Folder + Name when there is no such file,
// else Folder + "<n>_" + Name with the smallest free n = 0, 1, ... A name too long for the file
// system is shortened first, keeping its extension.
QString UniqueFileName(const QString &Folder, const QString &Name);
// FileName when no file has that name, else the first free of NumberedFileName(FileName, 1, 2 ...):
// a name that begins as the file's own, for files written for other programs.
QString FreeFileName(const QString &FileName);
// FileName with "_" + N before its extension ("nakl_5.txt", 2: "nakl_5_2.txt"); FileName for 0.
QString NumberedFileName(const QString &FileName, int N);
// A file or a link of that name exists.
bool FileNameTaken(const QString &FileName);
// Writes Data into a new file of a free name (UniqueFileName) in Folder and returns its path;
// nothing is ever overwritten. Throws std::runtime_error on failure.
QString SaveToUniqueName(const QString &Folder, const QString &Name, const QByteArray &Data);
// Gives what Out wrote a free name (UniqueFileName) in Folder and returns its path; nothing is ever
// overwritten. Throws EFileWriteError on failure.
QString CommitToUniqueName(TFileWriter &Out, const QString &Folder, const QString &Name);
// Moves File into Folder under a free name for Name, never replacing a file; the new path, or empty
// with Error set. File may be given by its bytes, for a name that is not UTF-8.
QString MoveToUniqueName(const QString &File, const QString &Folder, const QString &Name, QString &Error);
QString MoveToUniqueName(const QByteArray &File, const QString &Folder, const QString &Name, QString &Error);
// Modification time; null when the file is missing.
QDateTime GetFileDate(const QString &FileName);
// Sets the modification time; nothing when the file cannot be opened for writing.
void SetFileDate(const QString &FileName, const QDateTime &Value);
