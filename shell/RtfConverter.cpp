/*
 * Turns RTF bytes into a formatted document in one forward pass. Run deals with each byte: braces
 * push and pop a formatting state, a backslash leads to ControlWord, and the rest is text. Text
 * collects characters of one format in FPending and Flush inserts them as a single run, so
 * whatever starts a new paragraph has to flush first. Groups marked Skip are still parsed, to keep
 * the braces balanced, but put nothing into the document.
 */
#include "shell/RtfConverter.h"

#include "core/CodePage.h"

#include <QTextCursor>
#include <QTextDocument>
#include <array>
#include <vector>

namespace {

// One state belongs to each open group. A '{' copies the current one, so a group inherits its
// surroundings, and '}' drops the copy, which brings the former formatting back. The 24
// half-points are 12 points.
struct TRtfState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;
    Qt::Alignment Align = Qt::AlignLeft;
    int SkipAfterUnicode = 1; // \ucN
    bool Skip = false;        // a destination whose text is not shown
};

// Destinations that hold no text of the message.
bool IsSkippedDestination(const QByteArray &Word)
{
    static const char *const names[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",     "object",
                                        "header",  "footer",   "headerl",    "headerr", "footerl",  "footerr",
                                        "footnote", "themedata", "colorschememapping", "listtable",
                                        "listoverridetable", "latentstyles", "datastore", "xmlnstbl", "rsidtbl",
                                        "generator", "fldinst", "bkmkstart", "bkmkend", "filetbl", "revtbl"};
    for (const char *n : names)
        if (Word == n)
            return true;
    return false;
}

class TRtfReader {
public:
    TRtfReader(const QByteArray &Rtf, QTextDocument *Document) : FRtf(Rtf), FCursor(Document)
    {
        // Every byte is decoded once in advance, so that Run only looks characters up. A byte that
        // does not give exactly one character becomes the replacement character.
        for (int i = 0; i < 256; ++i) {
            const QString c = CodePage::FromCp1251(QByteArray(1, char(i)));
            FBytes[i] = c.size() == 1 ? c[0] : QChar(QChar::ReplacementCharacter);
        }
    }

    void Run()
    {
        // This bottom state is never popped, so State() is valid even when the text has more
        // closing braces than opening ones.
        FStack.push_back(TRtfState());
        ApplyBlock();
        while (FPos < FRtf.size()) {
            const char c = FRtf[FPos++];
            switch (c) {
            case '{':
                FStack.push_back(State());
                // Stays set until the next byte that is not a line end, which lets \* and
                // destination words know that they come first in their group.
                FGroupStart = true;
                continue;
            case '}':
                if (FStack.size() > 1)
                    FStack.pop_back();
                break;
            case '\\':
                ControlWord();
                break;
            case '\r':
            case '\n':
                continue;
            default:
                // The cast matters where char is signed: a byte from 0x80 up would otherwise be a
                // negative index.
                Text(FBytes[uchar(c)]);
                break;
            }
            FGroupStart = false;
        }
        Flush();
    }

private:
    TRtfState &State() { return FStack.back(); }

    void ControlWord()
    {
        if (FPos >= FRtf.size())
            return;
        const bool groupStart = FGroupStart;
        FGroupStart = false;
        const char c = FRtf[FPos];
        if (!IsAlpha(c)) {
            ++FPos;
            ControlSymbol(c, groupStart);
            return;
        }
        QByteArray word;
        while (FPos < FRtf.size() && IsAlpha(FRtf[FPos]))
            word += FRtf[FPos++];
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (FPos < FRtf.size() && FRtf[FPos] == '-') {
            negative = true;
            ++FPos;
        }
        while (FPos < FRtf.size() && FRtf[FPos] >= '0' && FRtf[FPos] <= '9') {
            hasParam = true;
            // Further digits are read but no longer counted, so the value always fits an int:
            // \fs12345678901 gives 1234567.
            if (param < 1000000)
                param = param * 10 + (FRtf[FPos] - '0');
            ++FPos;
        }
        if (negative)
            param = -param;
        if (FPos < FRtf.size() && FRtf[FPos] == ' ')
            ++FPos; // the delimiter belongs to the word
        Word(word, hasParam, int(param), groupStart);
    }

    void ControlSymbol(char c, bool GroupStart)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Text(QChar::fromLatin1(c));
            break;
        case '~':
            Text(QChar(0x00A0));
            break;
        case '_':
            Text(QChar(0x2011));
            break;
        case '\'': {
            const QByteArray hex = FRtf.mid(FPos, 2);
            bool ok = false;
            const int code = hex.toInt(&ok, 16);
            FPos += hex.size(); // a broken escape is dropped
            if (ok && hex.size() == 2)
                Text(FBytes[code]);
            break;
        }
        case '*':
            // At the start of a group \* marks a destination that a reader may ignore. The whole
            // group is hidden, and nested groups too, because they copy the state.
            if (GroupStart)
                State().Skip = true;
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        default: // \- and others: nothing to show
            break;
        }
    }

    void Word(const QByteArray &W, bool HasParam, int Param, bool GroupStart)
    {
        TRtfState &s = State();
        // A switch word without a number, or with one other than 0, turns the property on: \b and
        // \b1 start bold, \b0 ends it.
        const bool on = !HasParam || Param != 0;
        if (GroupStart && IsSkippedDestination(W)) {
            s.Skip = true;
        } else if (W == "par") {
            Paragraph();
        } else if (W == "line") {
            Text(QChar(QChar::LineSeparator));
        } else if (W == "tab") {
            Text(QLatin1Char('\t'));
        } else if (W == "cell" || W == "row") {
            Text(W == "cell" ? QLatin1Char('\t') : QLatin1Char(' '));
            if (W == "row")
                Paragraph();
        } else if (W == "b") {
            s.Bold = on;
        } else if (W == "i") {
            s.Italic = on;
        } else if (W == "ul") {
            s.Underline = on;
        } else if (W == "ulnone") {
            s.Underline = false;
        } else if (W == "fs") {
            // \fs28 is 14 points. A missing, zero or negative size falls back to 12 points.
            s.HalfPoints = HasParam && Param > 0 ? Param : 24;
        } else if (W == "plain") {
            s.Bold = s.Italic = s.Underline = false;
            s.HalfPoints = 24;
        } else if (W == "pard") {
            s.Align = Qt::AlignLeft;
            ApplyBlock();
        } else if (W == "ql" || W == "qr" || W == "qc" || W == "qj") {
            s.Align = W == "qr" ? Qt::AlignRight : W == "qc" ? Qt::AlignHCenter : W == "qj" ? Qt::AlignJustify : Qt::AlignLeft;
            ApplyBlock();
        } else if (W == "uc") {
            s.SkipAfterUnicode = HasParam && Param >= 0 ? Param : 1;
        } else if (W == "u" && HasParam) {
            Text(QChar(char16_t(Param < 0 ? Param + 65536 : Param)));
            SkipFallback(s.SkipAfterUnicode);
        } else if (W == "emdash" || W == "endash") {
            Text(QChar(W == "emdash" ? 0x2014 : 0x2013));
        } else if (W == "lquote" || W == "rquote") {
            Text(QChar(W == "lquote" ? 0x2018 : 0x2019));
        } else if (W == "ldblquote" || W == "rdblquote") {
            Text(QChar(W == "ldblquote" ? 0x201C : 0x201D));
        } else if (W == "bullet") {
            Text(QChar(0x2022));
        }
    }

    // The characters that stand in for a \uN for readers without Unicode.
    void SkipFallback(int Count)
    {
        while (Count > 0 && FPos < FRtf.size()) {
            const char c = FRtf[FPos];
            // A brace ends the fallback early, since swallowing it would upset the stack of
            // groups.
            if (c == '{' || c == '}')
                break;
            if (c == '\\') {
                if (FPos + 1 < FRtf.size() && FRtf[FPos + 1] == '\'') {
                    // The four bytes of \'xx stand for one character; the limit keeps a cut-off
                    // escape from moving past the end.
                    FPos = qMin(FPos + 4, FRtf.size());
                } else {
                    // Any other control word counts as one character.
                    ++FPos;
                    while (FPos < FRtf.size() && IsAlpha(FRtf[FPos]))
                        ++FPos;
                    while (FPos < FRtf.size() && (FRtf[FPos] == '-' || (FRtf[FPos] >= '0' && FRtf[FPos] <= '9')))
                        ++FPos;
                    if (FPos < FRtf.size() && FRtf[FPos] == ' ')
                        ++FPos;
                }
            } else if (c != '\r' && c != '\n') {
                ++FPos;
            } else {
                ++FPos;
                // Raw line ends are not text, so they are passed over without counting.
                continue;
            }
            --Count;
        }
    }

    void Text(QChar C)
    {
        if (State().Skip)
            return;
        const TRtfState &s = State();
        // A change of format closes the run collected so far. Alignment is not compared because it
        // belongs to the paragraph.
        if (!FPending.isEmpty() && (s.Bold != FPendingState.Bold || s.Italic != FPendingState.Italic ||
                                    s.Underline != FPendingState.Underline || s.HalfPoints != FPendingState.HalfPoints))
            Flush();
        // The format is taken with the first character of a run, as the group may be closed before
        // Flush uses it.
        if (FPending.isEmpty())
            FPendingState = s;
        FPending += C;
    }

    void Flush()
    {
        if (FPending.isEmpty())
            return;
        QTextCharFormat format;
        format.setFontWeight(FPendingState.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(FPendingState.Italic);
        format.setFontUnderline(FPendingState.Underline);
        // Divided as a real number to keep half sizes: 21 gives 10.5 points.
        format.setFontPointSize(FPendingState.HalfPoints / 2.0);
        FCursor.insertText(FPending, format);
        FPending.clear();
    }

    void Paragraph()
    {
        if (State().Skip)
            return;
        // Without this the waiting text would land in the new paragraph.
        Flush();
        FCursor.insertBlock();
        // The new block takes over the format of the one before, while the state may have gone
        // back to another alignment at a '}' since then.
        ApplyBlock();
    }

    void ApplyBlock()
    {
        if (State().Skip)
            return;
        QTextBlockFormat format = FCursor.blockFormat();
        format.setAlignment(State().Align);
        FCursor.setBlockFormat(format);
    }

    static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // Only a reference, so the bytes must outlive the reader; RtfToDocument uses it up within one
    // statement.
    const QByteArray &FRtf;
    qsizetype FPos = 0;
    QTextCursor FCursor;
    std::vector<TRtfState> FStack;
    std::array<QChar, 256> FBytes;
    bool FGroupStart = false;
    QString FPending;
    TRtfState FPendingState;
};

} // namespace

void RtfToDocument(const QByteArray &Rtf, QTextDocument *Document)
{
    Document->clear();
    TRtfReader(Rtf, Document).Run();
}
