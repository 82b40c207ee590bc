/*
 * Cuts a delimited line as a format describes and turns the listed fields into typed values. The
 * TFieldReader constructor works out once how far lines must be cut; Read then cuts, trims, parses
 * and files each field in a slot of the TFieldLine it returns. Bad values become error entries
 * instead of exceptions, so one bad field does not stop the others. The getters go through Slot(),
 * while Tail() returns to the stored line for fields that were never parsed.
 */
#include "core/FieldReader.h"

#include "core/DateReader.h"
#include "core/NumberReader.h"
#include "core/Strings.h"

#include <algorithm>
#include <climits>

namespace {

// Subtracts 32, the distance between the cases in ASCII ('a' 97 becomes 'A' 65). Cyrillic letters
// keep their case, which QString::toUpper would change.
void UpperLatin(QString &S)
{
    for (QChar &c : S)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
}

} // namespace

// ---- TFieldLine ----

const TFieldLine::TSlot *TFieldLine::Slot(int Index) const
{
    // With fields 0 and 5 in the format FSlotOf is {0, -1, -1, -1, -1, 1}: position 3 is skipped
    // by the format and 6 is past the table, and both give null.
    if (Index < 0 || Index >= int(FSlotOf.size()) || FSlotOf[Index] < 0)
        return nullptr;
    return &FSlots[FSlotOf[Index]];
}

QString TFieldLine::Text(int Index) const
{
    const TSlot *s = Slot(Index);
    return s ? s->Text : QString();
}

QVariant TFieldLine::Value(int Index) const
{
    const TSlot *s = Slot(Index);
    return s ? s->Value : QVariant();
}

// A null value converts to 0, so an unreadable whole number looks like a real 0 here; Failed()
// tells them apart.
int TFieldLine::Integer(int Index) const { return Value(Index).toInt(); }
double TFieldLine::Float(int Index) const { return Value(Index).toDouble(); }
QDate TFieldLine::Date(int Index) const { return Value(Index).toDate(); }
QTime TFieldLine::Time(int Index) const { return Value(Index).toTime(); }

bool TFieldLine::Failed(int Index) const
{
    const TSlot *s = Slot(Index);
    return s && s->Failed;
}

QStringList TFieldLine::Tail(int Index, int Max) const
{
    if (Index < 0 || Index >= FCount)
        return {};
    // Added as 64 bits so that a large Max cannot overflow. With 7 fields, Index 5 and Max 4 the
    // end is min(7, 9) = 7, which gives two pieces.
    const int end = Max < 0 ? FCount : int(std::min<qint64>(FCount, qint64(Index) + Max));
    // Read records no starts for quoted lines, so the whole line is split again.
    if (FSplit == TSplitRule::Quoted)
        return SplitDelimited(FLine, FSeparator, FQuote).mid(Index, end - Index);
    // Start of field Index: known when it was cut, else found past the last cut one.
    qsizetype start = 0;
    int known = int(FStarts.size()) - 1;
    if (Index <= known) {
        start = FStarts[Index];
    } else {
        // With fields 0 to 2 cut and Index 4, the walk begins at field 2 and passes two
        // separators. Both exist, because Index is below FCount.
        start = FStarts[known];
        for (int i = known; i < Index; ++i)
            start = FLine.indexOf(FSeparator, start) + 1;
    }
    QStringList pieces;
    for (int i = Index; i < end; ++i) {
        const qsizetype stop = FLine.indexOf(FSeparator, start);
        pieces << (stop < 0 ? FLine.mid(start) : FLine.mid(start, stop - start));
        // When stop is -1 this was the line's last field, so the loop ends before the wrong start
        // of 0 is used.
        start = stop + 1;
    }
    return pieces;
}

// ---- TFieldReader ----

TFieldReader::TFieldReader(TLineFormat Format) : FFormat(std::move(Format))
{
    for (const TFieldDef &d : FFormat.Fields) {
        // Optional fields extend the cutting but not the minimum: a required field 0 and an
        // optional field 5 give FLastIndex 5 and FMinCount 1.
        FLastIndex = std::max(FLastIndex, d.Index);
        if (d.Required)
            FMinCount = std::max(FMinCount, d.Index + 1);
    }
}

qsizetype TFieldReader::CountFields(QStringView Line) const
{
    if (FFormat.Split == TSplitRule::Quoted) {
        QStringList none;
        return SplitDelimitedHead(Line.toString(), FFormat.Separator, FFormat.Quote, 0, none);
    }
    qsizetype count = Line.count(FFormat.Separator) + 1;
    // "a;b;" counts 3 under Every and 2 here; an empty line counts 1 under Every and 0 here.
    if (FFormat.Split == TSplitRule::NoTrailing) {
        if (Line.isEmpty())
            return 0;
        if (Line.endsWith(FFormat.Separator))
            --count;
    }
    return count;
}

TFieldLine TFieldReader::Read(const QString &Line, int LineNo) const
{
    TFieldLine out;
    out.FLineNo = LineNo;
    out.FSplit = FFormat.Split;
    out.FSeparator = FFormat.Separator;
    out.FQuote = FFormat.Quote;
    out.FLine = Line;

    // Raw pieces of the fields up to the last one the format reads.
    std::vector<QString> raw;
    if (FFormat.Split == TSplitRule::Quoted) {
        QStringList head;
        out.FCount = int(std::min<qsizetype>(
            SplitDelimitedHead(Line, FFormat.Separator, FFormat.Quote, FLastIndex + 1, head), INT_MAX));
        for (const QString &piece : head)
            raw.push_back(piece);
    } else {
        out.FCount = int(std::min<qsizetype>(CountFields(Line), INT_MAX));
        qsizetype start = 0;
        // The FCount limit keeps the empty piece after a final separator out of raw under
        // NoTrailing.
        for (int i = 0; i <= FLastIndex && i < out.FCount; ++i) {
            out.FStarts.push_back(start);
            const qsizetype end = Line.indexOf(FFormat.Separator, start);
            raw.push_back(end < 0 ? Line.mid(start) : Line.mid(start, end - start));
            start = end < 0 ? Line.size() : end + 1;
        }
    }

    out.FSlotOf.assign(size_t(FLastIndex + 1), -1);
    for (const TFieldDef &d : FFormat.Fields) {
        if (d.Required && !out.Has(d.Index))
            out.FShort = true;
        if (d.Index < 0)
            continue;
        TFieldLine::TSlot slot;
        if (d.Index < int(raw.size())) {
            QString text = raw[d.Index];
            // Parser, slot and error entry all get the text after trimming and upper-casing; only
            // Tail() shows it as written.
            if (d.Trim)
                text = Trim(text);
            if (FFormat.UpperLatin)
                UpperLatin(text);
            QString error;
            switch (d.Kind) {
            case TFieldKind::Text:
                // Cut silently, with no error, and after trimming, so outer blanks do not use up
                // the width.
                if (d.MaxLength > 0)
                    text.truncate(d.MaxLength);
                slot.Value = text;
                break;
            case TFieldKind::Integer: {
                double value = 0;
                // On either error the value stays a null QVariant, unlike the number kinds below,
                // which store 0.
                if (d.NotEmpty && text.isEmpty())
                    error = InvalidValueText(text, QStringLiteral("пустое значение"));
                else if (ReadNumber(text, d.Rule ? *d.Rule : WholeRule, value, &error))
                    slot.Value = int(value);
                break;
            }
            case TFieldKind::Float:
            case TFieldKind::Money:
            case TFieldKind::Quantity: {
                double value = 0;
                if (d.NotEmpty && text.isEmpty())
                    error = InvalidValueText(text, QStringLiteral("пустое значение"));
                else if (d.Kind == TFieldKind::Money)
                    ReadNumber(text, MoneyRule, value, &error);
                else if (d.Kind == TFieldKind::Quantity)
                    ReadNumber(text, QuantityRule, value, &error);
                else if (d.Rule)
                    ReadNumber(text, *d.Rule, value, &error);
                else
                    ReadNumber(text, value, &error);
                slot.Value = value;
                break;
            }
            case TFieldKind::Date:
                slot.Value = StrToDateSafe(text, error);
                // Whatever the parser returned along with an error is discarded, so a failed date
                // is null.
                if (!error.isEmpty())
                    slot.Value = QDate();
                break;
            case TFieldKind::Time:
                slot.Value = StrToTimeSafe(text, error);
                if (!error.isEmpty())
                    slot.Value = QTime();
                break;
            case TFieldKind::Custom:
                if (d.Parse)
                    slot.Value = d.Parse(text, error);
                if (!error.isEmpty())
                    slot.Value = QVariant();
                break;
            }
            if (!error.isEmpty()) {
                slot.Failed = true;
                // The entry copies text, so it must be made before text is moved into the slot.
                out.FErrors.push_back({LineNo, d.Index, d.Name, text, error});
            }
            slot.Text = std::move(text);
        } else {
            // A field the line lacks: the kind's empty value.
            switch (d.Kind) {
            // No error is recorded and Failed() stays false for a missing field; Has() or Short()
            // shows the difference from a real empty value.
            case TFieldKind::Text: slot.Value = QString(); break;
            case TFieldKind::Integer: slot.Value = 0; break;
            case TFieldKind::Float:
            case TFieldKind::Money:
            case TFieldKind::Quantity: slot.Value = 0.0; break;
            case TFieldKind::Date: slot.Value = QDate(); break;
            case TFieldKind::Time: slot.Value = QTime(); break;
            case TFieldKind::Custom: break;
            }
        }
        // The size before the push is the new slot's index. If two definitions share a position,
        // both are parsed and can report errors, but the getters see the later one.
        out.FSlotOf[d.Index] = int(out.FSlots.size());
        out.FSlots.push_back(std::move(slot));
    }
    return out;
}
