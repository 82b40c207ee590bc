// Fields and parameters of the Firebird layer: typed values read and written as QVariant.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>

enum class TFieldType {
    Unknown,
    String,   // CHAR, VARCHAR -> QString (trailing blanks trimmed on read)
    Integer,  // SMALLINT, INTEGER -> int
    LargeInt, // BIGINT -> qlonglong
    Float,    // FLOAT, DOUBLE PRECISION -> double
    BCD,      // NUMERIC/DECIMAL with scale -> double (AsString gives the exact decimal)
    Date,     // DATE -> QDate
    Time,     // TIME -> QTime
    DateTime, // TIMESTAMP -> QDateTime
    Memo,     // text BLOB -> QString
    Blob,     // other BLOB, OCTETS text -> QByteArray
    Boolean,  // BOOLEAN -> bool
};

// A number, shown right-aligned.
inline bool IsNumeric(TFieldType Type)
{
    return Type == TFieldType::Integer || Type == TFieldType::LargeInt || Type == TFieldType::Float ||
           Type == TFieldType::BCD;
}

// Conversions of a stored value; NULL is an invalid QVariant. Strings: "." or "," as decimal mark.
namespace IBConvert {
QString ToString(const QVariant &v);
int ToInteger(const QVariant &v);      // 0 for NULL; raises EIBError for text that is no number
qlonglong ToInt64(const QVariant &v);
double ToFloat(const QVariant &v);
QDate ToDate(const QVariant &v);        // null QDate for NULL
QTime ToTime(const QVariant &v);
QDateTime ToDateTime(const QVariant &v);
bool ToBoolean(const QVariant &v);
// The value converted to the native type of a field (QString, int, qlonglong, double, QDate...).
QVariant ToFieldType(const QVariant &v, TFieldType type);
} // namespace IBConvert

class TIBField;

// Owner of fields: a query row or a data set record.
class TIBFieldOwner {
public:
    virtual ~TIBFieldOwner() = default;
    virtual QVariant GetFieldValue(int index) const = 0;
    virtual void SetFieldValue(int index, const QVariant &value) = 0;
};

class TIBField {
public:
    TIBField(TIBFieldOwner *owner, int index, const QString &name, TFieldType type);

    QString FieldName() const { return FName; }
    int Index() const { return FIndex; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; }      // characters of CHAR/VARCHAR
    int Scale() const { return FScale; }    // digits after the point of NUMERIC/DECIMAL
    bool Calculated() const { return FCalculated; }
    QString Origin() const { return FOrigin; } // "RELATION.FIELD" when known

    QVariant Value() const { return FOwner->GetFieldValue(FIndex); }
    bool IsNull() const { return !Value().isValid(); }
    QString AsString() const { return IBConvert::ToString(Value()); }
    int AsInteger() const { return IBConvert::ToInteger(Value()); }
    qlonglong AsInt64() const { return IBConvert::ToInt64(Value()); }
    double AsFloat() const { return IBConvert::ToFloat(Value()); }
    double AsDouble() const { return AsFloat(); }
    QDate AsDate() const { return IBConvert::ToDate(Value()); }
    QTime AsTime() const { return IBConvert::ToTime(Value()); }
    QDateTime AsDateTime() const { return IBConvert::ToDateTime(Value()); }
    bool AsBoolean() const { return IBConvert::ToBoolean(Value()); }

    // Writing: only data set fields in edit/insert state (or calculated fields in OnCalcFields).
    void SetValue(const QVariant &value) { FOwner->SetFieldValue(FIndex, value); }
    void SetAsString(const QString &v) { SetValue(v); }
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsInt64(qlonglong v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsDate(const QDate &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsTime(const QTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void Clear() { SetValue(QVariant()); }

    // Called after the value of this data set field changed (edit/insert).
    std::function<void(TIBField &)> OnChange;

    // Set up by the owner.
    int FSize = 0;
    int FScale = 0;
    int FSQLType = 0;
    int FSubType = 0;
    int FCharSet = 0;
    bool FCalculated = false;
    QString FOrigin;

private:
    TIBFieldOwner *FOwner;
    int FIndex;
    QString FName;
    TFieldType FType;
};

// A named parameter (":NAME" may occur several times in the statement) or a procedure output.
class TIBParam {
public:
    explicit TIBParam(const QString &name = {}) : FName(name) {}

    QString Name() const { return FName; }
    QVariant Value() const { return FValue; }
    bool IsNull() const { return !FValue.isValid(); }

    void SetValue(const QVariant &v);
    void SetAsString(const QString &v) { FValue = v; }
    void SetAsInteger(int v) { FValue = v; }
    void SetAsInt64(qlonglong v) { FValue = v; }
    void SetAsFloat(double v) { FValue = v; }
    void SetAsDouble(double v) { FValue = v; }
    // A null date/time/timestamp is stored as NULL.
    void SetAsDate(const QDate &v) { FValue = v.isValid() ? QVariant(v) : QVariant(); }
    void SetAsTime(const QTime &v) { FValue = v.isValid() ? QVariant(v) : QVariant(); }
    void SetAsDateTime(const QDateTime &v) { FValue = v.isValid() ? QVariant(v) : QVariant(); }
    // Text for a BLOB SUB_TYPE TEXT parameter (SetAsString does the same).
    void SetAsBlobText(const QString &v) { FValue = v; }
    void SetAsBlob(const QByteArray &v) { FValue = v; }
    void SetNull() { FValue = QVariant(); }
    void Clear() { SetNull(); }

    QString AsString() const { return IBConvert::ToString(FValue); }
    int AsInteger() const { return IBConvert::ToInteger(FValue); }
    qlonglong AsInt64() const { return IBConvert::ToInt64(FValue); }
    double AsFloat() const { return IBConvert::ToFloat(FValue); }
    double AsDouble() const { return AsFloat(); }
    QDate AsDate() const { return IBConvert::ToDate(FValue); }
    QTime AsTime() const { return IBConvert::ToTime(FValue); }
    QDateTime AsDateTime() const { return IBConvert::ToDateTime(FValue); }

private:
    QString FName;
    QVariant FValue;
};
