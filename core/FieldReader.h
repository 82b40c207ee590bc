// Table-driven reading of delimited text lines: a format lists the fields it reads (position, name,
// kind, whether required, width) and the reader cuts only up to the last of them, parses each with
// the tolerant helper routines and collects the per-field errors that every file format reports.
//
//   static const TFieldReader reader([] {
//       TLineFormat f;                       // ";" and every separator ends a field
//       f.Fields = {{0, "Код", TFieldKind::Text, true}, {5, "Цена", TFieldKind::Float, true}};
//       return f;
//   }());
//   TLineSource source(FileName);
//   QString line;
//   while (source.Next(line)) {
//       if (reader.CountFields(line) < reader.MinCount()) { ...report the short line...; continue; }
//       const TFieldLine v = reader.Read(line, source.LineNo());
//       for (const TFieldError &e : v.Errors()) { DoLog(line, false, true); DoLog(e.Message(), false, true); }
//       row.Price = v.Float(5);             // 0 when unreadable or missing
//   }
#pragma once
#include "core/NumberReader.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

enum class TFieldKind {
    Text,    // the value as text
    Integer, // ReadNumber under the field's Rule (WholeRule when none): whole; anything else is an error (null)
    Float,   // ReadNumber: "." or ",", digit groups; an error when not a number (or outside the field's Rule)
    Money,   // ReadMoney: 0 to 99 999 999,99, rounded to the kopeck; anything else is an error
    Quantity, // ReadQuantity: whole, 0 to 999 999; anything else (a fraction too) is an error
    Date,    // StrToDateSafe: "dd.mm.yy" or "dd.mm.yyyy"; other lengths and 30.12.1899 give no date and no error
    Time,    // StrToTimeSafe: "hh:mm" or "hh:mm:ss"
    Custom,  // the field's own Parse
};

// How a line is cut into fields.
enum class TSplitRule {
    Every,       // every separator ends a field; a final separator adds an empty last field (SplitString)
    NoTrailing,  // as Every, but a final separator adds no field and an empty line has none
    Quoted,      // quoted fields and blanks around them, as SplitDelimited reads them
};

struct TFieldDef {
    TFieldDef() = default;
    TFieldDef(int Index, QString Name, TFieldKind Kind = TFieldKind::Text, bool Required = false, int MaxLength = 0,
              bool Trim = true)
        : Index(Index), Name(std::move(Name)), Kind(Kind), Required(Required), MaxLength(MaxLength), Trim(Trim)
    {
    }

    int Index = 0;      // position in the line, from 0
    QString Name;       // label of the field in error lines
    TFieldKind Kind = TFieldKind::Text;
    bool Required = false; // a line without this field is short
    int MaxLength = 0;  // text cut to this many characters; 0: no limit
    bool Trim = true;   // characters 0 to 32 taken off both ends before parsing
    // Kind Custom: the value from the text; a non-empty ErrorText marks it unreadable.
    std::function<QVariant(const QString &Text, QString &ErrorText)> Parse;
    // Kinds Float and Integer: what the column holds; a value outside it is unreadable.
    std::optional<TNumberRule> Rule;
    // A number field that is empty is unreadable ("'' - пустое значение") rather than 0.
    bool NotEmpty = false;

    // The same field with NotEmpty set.
    TFieldDef Filled() const
    {
        TFieldDef d = *this;
        d.NotEmpty = true;
        return d;
    }
};

struct TLineFormat {
    QChar Separator = QLatin1Char(';');
    TSplitRule Split = TSplitRule::Every;
    QChar Quote = QLatin1Char('"'); // TSplitRule::Quoted only
    bool UpperLatin = false;        // Latin a-z of every value upper-cased
    std::vector<TFieldDef> Fields;
};

// An unreadable value: where, which field, what was there and why.
struct TFieldError {
    int Line = 0;   // line number given to the reader
    int Index = 0;  // field position
    QString Name;   // field label
    QString Value;  // the text that was parsed
    QString Text;   // the parser's reason, e.g. "'1,2,3' - неправильное число"
    // Label, a blank and the reason: "Цена '1,2,3' - неправильное число".
    QString Message() const { return Name + QLatin1Char(' ') + Text; }
};

// One line as read by a format. Fields the format lists are parsed; an unreadable one holds 0 (Float,
// Money, Quantity) or null (Integer and the others).
class TFieldLine {
public:
    int LineNo() const { return FLineNo; }
    // Number of fields in the whole line (counted, not cut).
    int Count() const { return FCount; }
    // A required field is missing.
    bool Short() const { return FShort; }
    bool Has(int Index) const { return Index >= 0 && Index < FCount; }

    // Values by field position; a field the line lacks gives "" / 0 / null.
    QString Text(int Index) const;
    int Integer(int Index) const;
    double Float(int Index) const;
    QDate Date(int Index) const;
    QTime Time(int Index) const;
    QVariant Value(int Index) const;
    // The value failed to parse (an entry of Errors).
    bool Failed(int Index) const;

    // Every field from Index to the end of the line, as written (TSplitRule::Quoted: as read).
    // At most Max of them when Max is not negative.
    QStringList Tail(int Index, int Max = -1) const;

    const std::vector<TFieldError> &Errors() const { return FErrors; }

private:
    friend class TFieldReader;
    struct TSlot {
        QString Text;
        QVariant Value;
        bool Failed = false;
    };
    const TSlot *Slot(int Index) const;

    int FLineNo = 0;
    int FCount = 0;
    bool FShort = false;
    std::vector<int> FSlotOf; // field position -> slot, -1 when the format does not read it
    std::vector<TSlot> FSlots;
    std::vector<TFieldError> FErrors;
    QString FLine;                  // the line, for Tail
    std::vector<qsizetype> FStarts; // start of each cut field (Every, NoTrailing)
    TSplitRule FSplit = TSplitRule::Every;
    QChar FSeparator, FQuote;
};

class TFieldReader {
public:
    explicit TFieldReader(TLineFormat Format);

    const TLineFormat &Format() const { return FFormat; }
    // Least number of fields that holds every required field.
    int MinCount() const { return FMinCount; }
    // Fields of a line, counted without cutting it.
    qsizetype CountFields(QStringView Line) const;

    TFieldLine Read(const QString &Line, int LineNo = 0) const;

private:
    TLineFormat FFormat;
    int FMinCount = 0;
    int FLastIndex = -1;
};
