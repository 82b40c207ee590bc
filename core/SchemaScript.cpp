/*
 * Splits SQL schema scripts into statements and takes the statements apart by scanning text,
 * without a full SQL grammar. ParseSchemaScript cuts a script at the current terminator, and
 * AddStatement classifies each piece or drops it. The other functions work on the text of one such
 * statement, giving columns, parameters, trigger heads and bodies. All the scanners step through
 * PastComment, so brackets, commas and keywords inside comments or strings do not count.
 */
#include "core/SchemaScript.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The index past the comment (or, with Strings, the quoted string) that starts at i; i when none does.
int PastComment(const QString &text, int i, bool Strings)
{
    // An unclosed comment or string runs to the end of the text, so a scanning loop still moves
    // forward and ends.
    auto past = [&](const QString &end, int from) {
        const int at = text.indexOf(end, from);
        return at < 0 ? int(text.size()) : at + int(end.size());
    };
    if (text.mid(i, 2) == QLatin1String("/*"))
        return past(QStringLiteral("*/"), i + 2);
    if (text.mid(i, 2) == QLatin1String("--"))
        return past(QStringLiteral("\n"), i);
    // A doubled quote needs no case of its own: 'it''s' is passed as two strings, 'it' and 's',
    // that stand side by side. The caller must keep i inside the text, since text[i] is read.
    if (Strings && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"')))
        return past(QString(text[i]), i + 1);
    return i;
}

// The text from its first word on: leading blanks and comments dropped.
QString FromFirstWord(const QString &text)
{
    int i = 0;
    while (i < text.size()) {
        // Strings are not skipped here, so an opening quote counts as the first word and stops the
        // loop.
        const int next = text[i].isSpace() ? i + 1 : PastComment(text, i, false);
        if (next == i)
            break;
        i = next;
    }
    return text.mid(i).trimmed();
}

// Adds a statement to out, or changes the terminator the caller's scan goes on with. For "SET TERM
// ^ ;" the scan cuts at ";" and passes "SET TERM ^", which makes "^" the terminator; "SET TERM ;
// ^" is later cut at "^" and restores ";".
void AddStatement(const QString &raw, QString &terminator, QList<TSchemaStatement> &out)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Group 1 is OR ALTER, group 2 the kind and group 3 the name. The modifiers between them may
    // repeat, as in CREATE UNIQUE DESCENDING INDEX, and are not kept apart from the text.
    static const QRegularExpression create(
        QStringLiteral("^CREATE\\s+(OR\\s+ALTER\\s+)?(?:(?:UNIQUE|ASC|ASCENDING|DESC|DESCENDING|GLOBAL\\s+TEMPORARY)\\s+)*"
                       "(TABLE|INDEX|TRIGGER|PROCEDURE|SEQUENCE|GENERATOR|EXCEPTION)\\s+\"?([A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression comment(QStringLiteral("^COMMENT\\s+ON\\s+(?:TABLE\\s+\"?([A-Za-z0-9_$]+)\"?|"
                                                           "COLUMN\\s+\"?([A-Za-z0-9_$]+)\"?\\.\"?([A-Za-z0-9_$]+)\"?)\\s+IS\\s"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = FromFirstWord(raw);
    const QRegularExpressionMatch term = setTerm.match(text);
    if (term.hasMatch()) {
        terminator = term.captured(1);
        return;
    }
    TSchemaStatement s;
    s.Text = text;
    const QRegularExpressionMatch m = create.match(text);
    if (m.hasMatch()) {
        s.Kind = m.captured(2).toUpper();
        if (s.Kind == QLatin1String("GENERATOR"))
            s.Kind = QStringLiteral("SEQUENCE");
        s.Name = m.captured(3).toUpper();
        s.CreateOrAlter = !m.captured(1).isEmpty();
    } else if (const QRegularExpressionMatch c = comment.match(text); c.hasMatch()) {
        s.Kind = QStringLiteral("COMMENT");
        // Group 1 matches only for a comment on a table; otherwise groups 2 and 3 hold the table
        // and the column.
        s.Name = c.hasCaptured(1) ? c.captured(1).toUpper()
                                  : c.captured(2).toUpper() + QLatin1Char('.') + c.captured(3).toUpper();
    } else {
        // Other statements are dropped, and so is the empty piece left after the last terminator.
        return;
    }
    out << s;
}

// The parts of a bracketed list at its top-level commas, comments dropped, blanks folded.
QStringList SplitList(const QString &text)
{
    QStringList parts;
    QString part;
    // The depth keeps commas inside brackets from splitting: "A NUMERIC(10,2), B INT" gives two
    // parts, not three.
    int depth = 0;
    for (int i = 0; i < text.size();) {
        const int next = PastComment(text, i, true);
        if (next != i) {
            // A comment becomes a blank; a string stays as written.
            part += text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"') ? text.mid(i, next - i) : QStringLiteral(" ");
            i = next;
            continue;
        }
        const QChar c = text[i++];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            parts << part.simplified();
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.simplified().isEmpty())
        parts << part.simplified();
    return parts;
}

// The name an item of a list starts with: as the catalogue holds it (upper case unless quoted) and as
// written.
QPair<QString, QString> LeadingName(const QString &item)
{
    // For example, "Abc" in quotes gives Abc and keeps its case, while a plain abc gives ABC. An
    // item that starts with neither a quote nor a name character gives two empty strings.
    if (item.startsWith(QLatin1Char('"'))) {
        const int end = item.indexOf(QLatin1Char('"'), 1);
        const QString written = end < 0 ? item : item.left(end + 1);
        return {written.mid(1, written.size() - 2), written};
    }
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_$]+"));
    const QString written = word.match(item).captured(0);
    return {written.toUpper(), written};
}

// The index of the word (case-insensitive) at bracket depth 0, outside strings and comments; -1 when
// there is none.
int TopLevelWord(const QString &text, const QString &word)
{
    // The characters on both sides of a match are tested with this, so AS is not found inside LAST
    // or AS_OF.
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    int depth = 0;
    for (int i = 0; i < text.size();) {
        const int next = PastComment(text, i, true);
        if (next != i) {
            i = next;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
                 (i == 0 || !isWordChar(text[i - 1])) && (i + word.size() == text.size() || !isWordChar(text[i + word.size()])))
            return i;
        ++i;
    }
    return -1;
}

} // namespace

// Walks the script once, with start at the beginning of the current statement. Strings and
// comments are stepped over whole, so a terminator inside them does not cut. Under SET TERM the
// semicolons of a trigger or procedure body are ordinary text.
QList<TSchemaStatement> ParseSchemaScript(const QString &Script)
{
    QList<TSchemaStatement> out;
    QString terminator = QStringLiteral(";");
    int start = 0;
    for (int i = 0; i < Script.size();) {
        const int next = PastComment(Script, i, true);
        if (next != i) {
            i = next;
        } else if (Script.mid(i, terminator.size()) == terminator) {
            AddStatement(Script.mid(start, i - start), terminator, out);
            i += terminator.size();
            start = i;
        } else {
            ++i;
        }
    }
    // The last statement may lack a terminator.
    AddStatement(Script.mid(start), terminator, out);
    return out;
}

QList<TSchemaStatement> SchemaScriptStatements(const QString &Folder)
{
    QList<TSchemaStatement> out;
    const QDir dir(Folder);
    // The two leading digits make name order the same as number order, 02 before 10. Each file is
    // parsed on its own, so a terminator set in one does not carry over to the next.
    for (const QString &name : dir.entryList({QStringLiteral("[0-9][0-9]-*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << ParseSchemaScript(QString::fromUtf8(f.readAll()));
    }
    return out;
}

// Text[Open] must be the opening bracket, as depth counts from it.
QString SchemaBracketed(const QString &Text, int Open, int *End)
{
    int depth = 0;
    for (int i = Open; i < Text.size();) {
        const int next = PastComment(Text, i, true);
        if (next != i) {
            i = next;
            continue;
        }
        const QChar c = Text[i++];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0) {
            if (End)
                *End = i;
            // Here i is already past the closing bracket, hence the 2: for "(A, B)" with Open 0, i
            // is 6 and the 4 characters from 1 are taken.
            return Text.mid(Open + 1, i - Open - 2);
        }
    }
    if (End)
        *End = -1;
    return QString();
}

QList<TSchemaColumn> SchemaTableColumns(const QString &CreateTable)
{
    static const QStringList constraints = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                            QStringLiteral("UNIQUE"), QStringLiteral("FOREIGN"), QStringLiteral("CHECK")};
    QList<TSchemaColumn> columns;
    const int open = CreateTable.indexOf(QLatin1Char('('));
    if (open < 0)
        return columns;
    for (const QString &item : SplitList(SchemaBracketed(CreateTable, open))) {
        const auto [name, written] = LeadingName(item);
        // Constraint words are reserved only when unquoted, so a column written as "CHECK" in
        // quotes stays a column. The name is in upper case by now, which makes the comparison
        // ignore the case in the script.
        if (name.isEmpty() || (!written.startsWith(QLatin1Char('"')) && constraints.contains(name)))
            continue;
        columns << TSchemaColumn{name, written, item};
    }
    return columns;
}

// Finds where each known clause begins and cuts the text at those places. For "QTY INTEGER DEFAULT
// 0 NOT NULL" the text after the name has DEFAULT at 8, NOT at 18 and NULL at 22, so the type is
// "INTEGER", the default "DEFAULT 0" and NotNull is true.
TSchemaColumnParts SchemaColumnParts(const TSchemaColumn &Column)
{
    TSchemaColumnParts parts;
    // Relies on Definition beginning with Written, as SchemaTableColumns builds it. Folding the
    // blanks also lets the NOT NULL test and the type table expect single blanks.
    const QString text = Column.Definition.mid(Column.Written.size()).simplified();
    // Where each clause after the type begins; the type ends at the first of them.
    static const QStringList clauses = {QStringLiteral("DEFAULT"),    QStringLiteral("NOT"),     QStringLiteral("NULL"),
                                        QStringLiteral("GENERATED"),  QStringLiteral("CONSTRAINT"),
                                        QStringLiteral("PRIMARY"),    QStringLiteral("UNIQUE"),  QStringLiteral("REFERENCES"),
                                        QStringLiteral("CHECK"),      QStringLiteral("COLLATE"), QStringLiteral("COMPUTED")};
    QList<int> starts;
    for (const QString &clause : clauses)
        if (const int at = TopLevelWord(text, clause); at >= 0)
            starts << at;
    // Sorted because the clauses were looked up in list order, while both the end of the type and
    // upper_bound need text order.
    std::sort(starts.begin(), starts.end());
    const int typeEnd = starts.isEmpty() ? int(text.size()) : starts.first();
    parts.Type = text.left(typeEnd).trimmed();
    if (const int at = TopLevelWord(text, QStringLiteral("DEFAULT")); at >= 0) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        parts.Default = text.mid(at, next == starts.end() ? -1 : *next - at).trimmed();
    }
    // NULL must be the very next word: after the three letters of NOT comes one blank, so it is
    // found at index 1.
    if (const int at = TopLevelWord(text, QStringLiteral("NOT")); at >= 0)
        parts.NotNull = TopLevelWord(text.mid(at + 3), QStringLiteral("NULL")) == 1;
    parts.Identity = TopLevelWord(text, QStringLiteral("GENERATED")) >= 0;

    // Anchored only at the start, so a CHARACTER SET after the length does not prevent a match.
    static const QRegularExpression sized(QStringLiteral("^(CHAR|CHARACTER|VARCHAR|CHARACTER VARYING)\\s*\\((\\d+)\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QHash<QString, int> plain = {
        {QStringLiteral("SMALLINT"), 7},   {QStringLiteral("INTEGER"), 8},           {QStringLiteral("INT"), 8},
        {QStringLiteral("BIGINT"), 16},    {QStringLiteral("FLOAT"), 10},            {QStringLiteral("DOUBLE PRECISION"), 27},
        {QStringLiteral("DATE"), 12},      {QStringLiteral("TIME"), 13},             {QStringLiteral("TIMESTAMP"), 35},
    };
    const QString type = parts.Type.toUpper();
    if (const QRegularExpressionMatch m = sized.match(type); m.hasMatch()) {
        parts.TypeCode = m.captured(1).startsWith(QLatin1String("VARCHAR")) || m.captured(1).endsWith(QLatin1String("VARYING"))
                             ? 37 : 14;
        parts.Chars = m.captured(2).toInt();
    } else if (type.startsWith(QLatin1String("BLOB"))) {
        parts.TypeCode = 261;
    } else {
        // The whole type must match a key; one that is not in the table, such as NUMERIC(10,2),
        // gives 0.
        parts.TypeCode = plain.value(type, 0);
    }
    return parts;
}

QString SchemaBody(const QString &Statement)
{
    // Only an AS outside brackets counts, so one inside a bracketed parameter list does not end
    // the header.
    const int as = TopLevelWord(Statement, QStringLiteral("AS"));
    return as < 0 ? QString() : Statement.mid(as + 2).trimmed();
}

QString SchemaHeader(const QString &Statement)
{
    const int as = TopLevelWord(Statement, QStringLiteral("AS"));
    return (as < 0 ? Statement : Statement.left(as)).trimmed();
}

QStringList SchemaParameters(const QString &CreateProcedure, bool Outputs)
{
    const QString header = SchemaHeader(CreateProcedure);
    const int returns = TopLevelWord(header, QStringLiteral("RETURNS"));
    const int open = Outputs ? (returns < 0 ? -1 : header.indexOf(QLatin1Char('('), returns))
                             : header.indexOf(QLatin1Char('('));
    // Without inputs the first bracket belongs to RETURNS: in "CREATE PROCEDURE P RETURNS (A
    // INTEGER)" it stands after that word, so the inputs are empty.
    if (open < 0 || (!Outputs && returns >= 0 && open > returns))
        return {};
    QStringList names;
    for (const QString &item : SplitList(SchemaBracketed(header, open)))
        names << LeadingName(item).first;
    return names;
}

TTriggerHead SchemaTriggerHead(const QString &CreateTrigger)
{
    // Groups: 1 the table, 2 the state, 3 the phase, 4 to 6 the events, 7 the position. The end
    // anchor makes a head with anything further fail as a whole.
    static const QRegularExpression head(
        QStringLiteral("\\sFOR\\s+\"?([A-Za-z0-9_$]+)\"?(?:\\s+(ACTIVE|INACTIVE))?\\s+(BEFORE|AFTER)\\s+"
                       "(INSERT|UPDATE|DELETE)(?:\\s+OR\\s+(INSERT|UPDATE|DELETE))?(?:\\s+OR\\s+(INSERT|UPDATE|DELETE))?"
                       "(?:\\s+POSITION\\s+(\\d+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    TTriggerHead h;
    const QRegularExpressionMatch m = head.match(SchemaHeader(CreateTrigger).simplified());
    if (!m.hasMatch())
        return h;
    h.Valid = true;
    h.Relation = m.captured(1).toUpper();
    h.Inactive = m.captured(2).compare(QLatin1String("INACTIVE"), Qt::CaseInsensitive) == 0;
    // As the engine numbers it: the phase, and each event (1 insert, 2 update, 3 delete) in a slot of two bits.
    int type = m.captured(3).compare(QLatin1String("AFTER"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    // The first event goes to bit 1, the second to bit 3, the third to bit 5. BEFORE INSERT OR
    // UPDATE gives 0 + (1 << 1) + (2 << 3) = 18, and less one the type is 17; AFTER INSERT gives 1
    // + 2 - 1 = 2.
    for (int slot = 0; slot < 3; ++slot) {
        const QString event = m.captured(4 + slot).toUpper();
        const int code = event == QLatin1String("INSERT") ? 1 : event == QLatin1String("UPDATE") ? 2
                         : event == QLatin1String("DELETE") ? 3 : 0;
        type += code << (2 * slot + 1);
    }
    h.Type = type - 1;
    // A head without POSITION has an empty group 7, which converts to 0.
    h.Position = m.captured(7).toInt();
    return h;
}
