#include "core/SchemaScript.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The index past the comment (or, with Strings, the quoted string) that starts at i; i when none does.
int PastComment(const QString &text, int i, bool Strings)
{
    auto past = [&](const QString &end, int from) {
        const int at = text.indexOf(end, from);
        return at < 0 ? int(text.size()) : at + int(end.size());
    };
    if (text.mid(i, 2) == QLatin1String("/*"))
        return past(QStringLiteral("*/"), i + 2);
    if (text.mid(i, 2) == QLatin1String("--"))
        return past(QStringLiteral("\n"), i);
    if (Strings && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"')))
        return past(QString(text[i]), i + 1);
    return i;
}

// The text from its first word on: leading blanks and comments dropped.
QString FromFirstWord(const QString &text)
{
    int i = 0;
    while (i < text.size()) {
        const int next = text[i].isSpace() ? i + 1 : PastComment(text, i, false);
        if (next == i)
            break;
        i = next;
    }
    return text.mid(i).trimmed();
}

void AddStatement(const QString &raw, QString &terminator, QList<TSchemaStatement> &out)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression create(
        QStringLiteral("^CREATE\\s+(OR\\s+ALTER\\s+)?(?:(?:UNIQUE|ASC|ASCENDING|DESC|DESCENDING|GLOBAL\\s+TEMPORARY)\\s+)*"
                       "(TABLE|INDEX|TRIGGER|PROCEDURE|SEQUENCE|GENERATOR|EXCEPTION)\\s+\"?([A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = FromFirstWord(raw);
    const QRegularExpressionMatch term = setTerm.match(text);
    if (term.hasMatch()) {
        terminator = term.captured(1);
        return;
    }
    const QRegularExpressionMatch m = create.match(text);
    if (!m.hasMatch())
        return;
    TSchemaStatement s;
    s.Kind = m.captured(2).toUpper();
    if (s.Kind == QLatin1String("GENERATOR"))
        s.Kind = QStringLiteral("SEQUENCE");
    s.Name = m.captured(3).toUpper();
    s.Text = text;
    s.CreateOrAlter = !m.captured(1).isEmpty();
    out << s;
}

} // namespace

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
    AddStatement(Script.mid(start), terminator, out);
    return out;
}

QList<TSchemaStatement> SchemaScriptStatements(const QString &Folder)
{
    QList<TSchemaStatement> out;
    const QDir dir(Folder);
    for (const QString &name : dir.entryList({QStringLiteral("[0-9][0-9]-*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << ParseSchemaScript(QString::fromUtf8(f.readAll()));
    }
    return out;
}
