// dBase III tables (".DBF"): create, open, move over records by number, read and set fields as text,
// append and write records. No indexes, no memo files, no deletion. Fields are numbered from 1.
#pragma once
#include "core/FileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// Every failure of TDBF; the message starts with the name of the operation.
class ED : public std::runtime_error {
public:
    explicit ED(const QString &Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

enum TDBFFieldType : std::uint8_t {
    dbfLogical = 0,   // L
    dbfDate = 1,      // D
    dbfFloat = 2,     // F
    dbfNumeric = 3,   // N
    dbfCharacter = 4, // C
};

class TDBF {
public:
    static constexpr int RecordBufferSize = 4000;

    TDBF() = default;
    ~TDBF();
    TDBF(const TDBF &) = delete;
    TDBF &operator=(const TDBF &) = delete;

    QString TableName() const { return FTableName; }
    void SetTableName(const QString &Value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value);
    // 0 Windows (1251), 1 DOS (866), 2 none. Setting writes the code-page byte into the open file;
    // the value read back changes only with the next Open.
    std::uint8_t CodePage() const { return FCodePage; }
    void SetCodePage(std::uint8_t Value);

    bool Active() const { return FActive; }
    bool Modified() const { return FModified; }
    int RecNo() const { return FRecNo; }
    int RecordCount() const { return FRecordCount; }
    int FieldCount() const { return FFieldCount; }

    void AddFieldDefs(const QString &FldName, TDBFFieldType FldType, std::uint8_t FldSize, std::uint8_t FldPrecision);
    void CreateTable();
    void Open();
    // Closes the table; a table made by CreateTable takes its name only now (ED when it cannot).
    void Close();
    void Reopen();

    void First();
    void Last();
    void Next();
    void GoToRecord(int Number);
    bool Eof() const { return FRecNo == FRecordCount; }

    void Append();
    // The field as text; a D field as "dd.mm.yy", empty when blank or the zero date 18991230.
    QString GetFieldData(int Field) const;
    // The stored bytes of the field without leading and trailing blanks, for readers that convert
    // whole texts from the DOS code page themselves.
    QByteArray GetFieldRaw(int Field) const;
    // The field as GetFieldData gives it, except that C fields (and fields of unknown types) are read
    // as DOS text whatever the code-page byte says.
    QString GetFieldDataOem(int Field) const;
    void SetFieldData(int Field, const QString &Value);
    void Post();

private:
    // Closes the file without putting a new table in place.
    void CloseFile();
    struct TFieldPos {
        int Offset = 0; // in the record buffer, after the flag byte
        int Size = 0;
        char Type = 0;
        int Decimals = 0;
    };

    quint32 StoredRecordCount() const;
    void SetStoredRecordCount(quint32 Count);
    int HeaderSize() const;
    int RecordSize() const;
    qint64 RecordPos(int Number) const;
    TFieldPos FieldAt(int Field) const;

    void ReadHeader();
    void CheckHeader() const;
    void ReadRecord();
    void WriteHeader();
    void WriteRecord();
    void SetDbfDate();
    void ClearHeader();
    void NeedRecords(const char *Operation) const;

    QString FTableName;
    bool FExclusive = false;
    bool FActive = false;
    bool FModified = false;
    std::uint8_t FCodePage = 0;
    int FRecNo = 0;
    int FRecordCount = 0;
    int FFieldCount = 0;
    // A table being created: written beside its name and put in place by Close (dropped unclosed).
    std::unique_ptr<TFileWriter> FNewFile;
    std::unique_ptr<QFile> FFile;
    int FLockFd = -1;
    unsigned char FHeader[32] = {};
    std::vector<QByteArray> FFields; // 32-byte descriptors
    QByteArray FRecord = QByteArray(RecordBufferSize, '\0');
};
