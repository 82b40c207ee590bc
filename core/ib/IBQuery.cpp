/*
 * Runs one SQL statement at a time against Firebird and gives its rows as typed QVariants. SetSQL
 * replaces named parameters with "?" and Prepare gets the statement and its metadata. Open or
 * ExecSQL then binds the values through BindInput and executes, and Next moves through the rows.
 * Each row lands in one output buffer that GetFieldValue decodes by slot, so a row's values last
 * until the next fetch unless PackRow copies them. The query is a client of its database and
 * transactions, whose notices make it let go of cursor and statement in time.
 */
#include "core/ib/IBQuery.h"
#include "core/ib/IBInternal.h"

#include <ibase.h>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

using namespace Firebird;
using IBInternal::TStatus;

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// ISC_DATE counts days from 17.11.1858 (Julian day 2400001).
constexpr qint64 IscDateBase = 2400001;

// Example: 01.01.2000 is Julian day 2451545 and is stored as 51544. Days before the base come out
// negative.
ISC_DATE EncodeDate(const QDate &d) { return static_cast<ISC_DATE>(d.toJulianDay() - IscDateBase); }
QDate DecodeDate(ISC_DATE d) { return QDate::fromJulianDay(static_cast<qint64>(d) + IscDateBase); }
// ISC_TIME counts 1/10000 seconds from midnight.
ISC_TIME EncodeTime(const QTime &t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }
// Units below a millisecond are dropped: noon is 432000000 units and becomes 43200000 ms.
QTime DecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }

// Strips blanks only, not tabs or line breaks, since blanks are what pads a CHAR value.
QString TrimRight(QString s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

double Pow10(int n)
{
    static const double table[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // The table covers the scales a 64-bit number can have and avoids std::pow for each value
    // read.
    return n >= 0 && n <= 18 ? table[n] : std::pow(10.0, n);
}

// The scale is zero or negative here, as the engine gives it: a NUMERIC(9,2) arrives as SQL_LONG
// with scale -2 and becomes BCD, while the same type with scale 0 is a plain Integer. The type
// must come without its nullable bit, or no case matches.
TFieldType FieldTypeOf(unsigned type, int scale, int subType, unsigned charSet)
{
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return charSet == 1 ? TFieldType::Blob : TFieldType::String; // OCTETS: raw bytes
    case SQL_SHORT:
    case SQL_LONG:
        return scale < 0 ? TFieldType::BCD : TFieldType::Integer;
    case SQL_INT64:
        return scale < 0 ? TFieldType::BCD : TFieldType::LargeInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TFieldType::Float;
    case SQL_TYPE_DATE:
        return TFieldType::Date;
    case SQL_TYPE_TIME:
        return TFieldType::Time;
    case SQL_TIMESTAMP:
        return TFieldType::DateTime;
    case SQL_BLOB:
        return subType == 1 ? TFieldType::Memo : TFieldType::Blob;
    case SQL_BOOLEAN:
        return TFieldType::Boolean;
    default:
        return TFieldType::Unknown;
    }
}

bool IsNumericType(unsigned type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64 || type == SQL_FLOAT || type == SQL_DOUBLE ||
           type == SQL_D_FLOAT;
}

bool IsTextVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// A byte array is taken as already encoded and passes unchanged; other values go through the
// connection character set.
QByteArray TextBytes(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : IBInternal::Encode(v.toString());
}

// The longest text a VARCHAR slot of a message holds.
constexpr int MaxTextBytes = 32765;

QString TooLongText(const QString &name, qsizetype size, qsizetype limit)
{
    return QStringLiteral("Значение параметра %1 слишком длинное: %2 байт, допустимо не более %3")
        .arg(name)
        .arg(size)
        .arg(limit);
}

// The text of a parameter within its limit: blanks beyond it are dropped (as the engine does),
// anything else beyond it is refused.
QByteArray FitText(QByteArray bytes, int limit, const QString &name)
{
    // With a limit of 3, "abc  " is cut to "abc", while "abcd" raises an error that reports the
    // full size of 4 bytes.
    qsizetype n = bytes.size();
    while (n > limit && bytes.at(n - 1) == ' ')
        --n;
    if (n > limit)
        IBInternal::Raise(TooLongText(name, bytes.size(), limit));
    bytes.truncate(n);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------- parameters in the SQL text

TIBParsedSQL IBParseParams(const QString &sql)
{
    // Scans the text once and copies literals, quoted names and comments whole, so that a colon
    // inside them is not taken for a parameter. For "a = :id or b = :Id" it gives "a = ? or b = ?"
    // with the names ID and ID: one name for each mark, in order, repeats included. SetSQL relies
    // on that order.
    TIBParsedSQL out;
    out.SQL.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    // Copies from the current position up to end and moves there, so i can't be left behind by a
    // branch that uses it.
    auto copyUntil = [&](int end) {
        out.SQL.append(QStringView(sql).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Literal or quoted identifier; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed literal leaves j at n; the bound then copies the rest of the text and
            // ends the scan.
            copyUntil(std::min(j + 1, n));
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && sql.at(i + 1) == QLatin1Char('\'') &&
                   (i == 0 || !IsIdentChar(sql.at(i - 1)))) {
            // q'{...}' literal: closed by the matching delimiter and a quote.
            QChar open = sql.at(i + 2);
            // The four opening brackets are closed by their counterparts; any other delimiter
            // closes itself, as in q'!it's!'.
            QChar close = open == QLatin1Char('{') ? QLatin1Char('}')
                          : open == QLatin1Char('(') ? QLatin1Char(')')
                          : open == QLatin1Char('[') ? QLatin1Char(']')
                          : open == QLatin1Char('<') ? QLatin1Char('>')
                                                     : open;
            int j = i + 3;
            // A quote alone does not end the literal; it must follow the closing delimiter
            // directly.
            while (j + 1 < n && !(sql.at(j) == close && sql.at(j + 1) == QLatin1Char('\'')))
                ++j;
            copyUntil(std::min(j + 2, n));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // The comment is copied up to the line break, which the next turn copies as an
            // ordinary character. Without a line break the comment runs to the end of the text.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(sql.at(i + 1))) {
            int j = i + 1;
            while (j < n && IsIdentChar(sql.at(j)))
                ++j;
            // Names are kept in upper case and without the colon, so :id and :ID are one
            // parameter. A colon not followed by a letter or underscore never gets here and stays
            // in the text.
            out.Names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.SQL.append(QLatin1Char('?'));
            i = j;
        } else {
            out.SQL.append(c);
            ++i;
        }
    }
    return out;
}

bool IBHoldRow(TIBDatabase *Database, TIBTransaction *Transaction, const QString &Table, const QVariantMap &Key,
               const QVariantMap &Expected)
{
    // Table and column names are put into the SQL text itself, so they are limited to plain
    // unquoted identifiers; values travel as parameters.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    auto name = [](const QString &text) {
        if (!identifier.match(text).hasMatch())
            IBInternal::Raise(QStringLiteral("Invalid name %1").arg(text));
        return text.toUpper();
    };
    // Without a key the condition would not single out a row, so an empty key is refused.
    if (Key.isEmpty())
        IBInternal::Raise(QStringLiteral("No key to hold a row of %1 by").arg(Table));
    QStringList conditions;
    QVariantMap params;
    for (auto it = Key.cbegin(); it != Key.cend(); ++it) {
        // The prefixes K_ and E_ keep the parameters apart when a column is in both the key and
        // the expected values. A NULL in the key matches no row, because "=" is never true for
        // NULL.
        conditions << QStringLiteral("%1 = :K_%1").arg(name(it.key()));
        params.insert(QStringLiteral("K_") + name(it.key()), it.value());
    }
    for (auto it = Expected.cbegin(); it != Expected.cend(); ++it) {
        // Unlike "=", this comparison treats NULL as equal to NULL, so a column expected to be
        // empty can be checked too.
        conditions << QStringLiteral("%1 is not distinct from :E_%1").arg(name(it.key()));
        params.insert(QStringLiteral("E_") + name(it.key()), it.value());
    }
    TIBQuery q(Database, Transaction);
    // The lock is taken when the row is fetched, which Open does, and lasts until the transaction
    // ends; closing the query does not release it. The result is false when no row has both the
    // key and the expected values.
    q.SetSQL(QStringLiteral("select 1 from %1 where %2 with lock").arg(name(Table), conditions.join(QStringLiteral(" and "))));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    const bool held = !q.Eof();
    q.Close();
    return held;
}

bool IBIsDDL(const QString &sql)
{
    // The first word after blanks and comments.
    static const QRegularExpression lead(QStringLiteral("^(?:\\s+|--[^\\n]*\\n?|/\\*.*?\\*/)*([A-Za-z]+)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Text without a leading word captures nothing and counts as not DDL. SetSQL asks this because
    // the body of a procedure or trigger uses :NAME for its own variables, which must reach the
    // engine untouched.
    QString word = lead.match(sql).captured(1).toUpper();
    return word == QLatin1String("CREATE") || word == QLatin1String("ALTER") || word == QLatin1String("RECREATE") ||
           word == QLatin1String("DROP") || word == QLatin1String("DECLARE");
}

// ---------------------------------------------------------------- TIBQuery

TIBQuery::TIBQuery(TIBDatabase *database, TIBTransaction *transaction)
{
    SetDatabase(database);
    SetTransaction(transaction);
}

TIBQuery::~TIBQuery()
{
    // A destructor must not let an exception out, so an error while freeing the statement is
    // dropped and the query still signs off from its database and transactions below.
    try {
        Unprepare();
    } catch (...) {
    }
    if (FDatabase)
        FDatabase->RemoveClient(this);
    if (FTransaction)
        FTransaction->RemoveClient(this);
    if (FCursorTransaction)
        FCursorTransaction->RemoveClient(this);
}

void TIBQuery::SetDatabase(TIBDatabase *database)
{
    if (database == FDatabase)
        return;
    // The statement belongs to the old database's attachment, so it is freed while that database
    // is still set.
    Unprepare();
    Rebind(FDatabase, database);
}

TIBTransaction *TIBQuery::Transaction() const
{
    return EffectiveTransaction(FTransaction, FDatabase);
}

void TIBQuery::SetTransaction(TIBTransaction *transaction)
{
    if (transaction == FTransaction)
        return;
    // Only the cursor is tied to the transaction; the prepared statement belongs to the attachment
    // and is kept for the next Open.
    Close();
    Rebind(FTransaction, transaction);
}

void TIBQuery::SetSQL(const QString &sql)
{
    // A new text discards the old statement, parameters and values, so references from ParamByName
    // and pointers from FindField must not be used after this call.
    Unprepare();
    FSQL = sql;
    if (FParamCheck && !IBIsDDL(sql))
        FParsed = IBParseParams(sql);
    else
        FParsed = TIBParsedSQL{sql, {}};
    FParams.clear();
    FParamSlots.clear();
    // Each "?" gets the index of its parameter, and a repeated name shares one. The names ID,
    // NAME, ID give two parameters and the slots 0, 1, 0, so a value set once is sent to both
    // places.
    for (const QString &name : FParsed.Names) {
        int index = -1;
        for (int k = 0; k < static_cast<int>(FParams.size()); ++k)
            if (FParams[k].Name() == name)
                index = k;
        if (index < 0) {
            FParams.emplace_back(name);
            index = static_cast<int>(FParams.size()) - 1;
        }
        FParamSlots.push_back(index);
    }
}

void TIBQuery::SetParamCheck(bool value)
{
    if (value == FParamCheck)
        return;
    FParamCheck = value;
    // The text has to be parsed again under the new setting, which also clears the parameter
    // values.
    SetSQL(FSQL);
}

void TIBQuery::CheckDatabase() const
{
    if (!FDatabase || !FDatabase->Connected())
        IBInternal::Raise(QStringLiteral("Database not connected"));
}

// Gives the transaction every engine call of this query runs in, started if need be. It must be
// one of the query's own database, since its handle is used together with that database's
// attachment.
TIBTransaction *TIBQuery::StartedTransaction()
{
    CheckDatabase();
    TIBTransaction *t = Transaction();
    if (!t)
        IBInternal::Raise(QStringLiteral("Transaction not assigned"));
    if (t->DefaultDatabase() != FDatabase)
        IBInternal::Raise(QStringLiteral("Transaction belongs to another database"));
    t->EnsureStarted();
    return t;
}

void TIBQuery::Prepare()
{
    // Repeated calls cost nothing, so Open and ExecSQL can call it each time and reuse the
    // statement.
    if (Prepared())
        return;
    if (FSQL.trimmed().isEmpty())
        IBInternal::Raise(QStringLiteral("Empty query"));
    TIBTransaction *t = StartedTransaction();
    TStatus st;
    QByteArray text = IBInternal::Encode(FParsed.SQL);
    IStatement *stmt = FDatabase->Attachment()->prepare(&st, t->Handle(), static_cast<unsigned>(text.size()),
                                                        text.constData(), static_cast<unsigned>(FDatabase->SQLDialect),
                                                        IStatement::PREPARE_PREFETCH_METADATA);
    st.Check();
    // Stored before the steps that can fail, so that Unprepare in the handler below finds the
    // statement and frees it.
    FStatement = stmt;
    try {
        FStatementType = FStatement->getType(&st);
        st.Check();
        FInMeta = FStatement->getInputMetadata(&st);
        st.Check();
        FOutMeta = FStatement->getOutputMetadata(&st);
        st.Check();
        unsigned inCount = FInMeta->getCount(&st);
        st.Check();
        // The engine's count of marks must equal the slots found in the text, as the binding code
        // runs through both by the same index. With parameter checking off the text has no slots,
        // so a statement with "?" in it is refused here.
        if (inCount != static_cast<unsigned>(FParamSlots.size()))
            IBInternal::Raise(QStringLiteral("Parameter count mismatch: the statement has %1, the text names %2")
                                  .arg(inCount)
                                  .arg(FParamSlots.size()));
        BuildFields();
    } catch (...) {
        Unprepare();
        throw;
    }
}

void TIBQuery::ReleaseMeta()
{
    // Each pointer is reset after its release, so calling this again is harmless.
    for (IMessageMetadata **m : {&FInMeta, &FWireMeta, &FOutMeta, &FOutWireMeta}) {
        if (*m)
            (*m)->release();
        *m = nullptr;
    }
    // With the signature gone, the next bind does not try to keep a layout that belonged to
    // another statement.
    FWireSignature.clear();
    FInSlots.clear();
    FOutSlots.clear();
    FFields.clear();
    FFieldIndex.clear();
}

int TIBQuery::RowsAffected() const
{
    // The engine is asked on the first call after ExecSQL and the answer is kept, so callers that
    // don't need the count save the request. A failed request gives 0 and no exception.
    if (!FRowsAffectedAsked && FStatement) {
        TStatus st;
        FRowsAffected = static_cast<int>(FStatement->getAffectedRecords(&st));
        if (st.Failed())
            FRowsAffected = 0;
    }
    FRowsAffectedAsked = true;
    return FRowsAffected;
}

void TIBQuery::Unprepare()
{
    // The cursor goes first, as it was opened from the statement being freed.
    Close();
    FHasRow = false;
    FRowsAffected = 0;
    FRowsAffectedAsked = true;
    if (FStatement) {
        TStatus st;
        // A successful free also gives up the interface; release is needed only when it failed,
        // and calling both would release it twice.
        FStatement->free(&st);
        if (st.Failed())
            FStatement->release();
        FStatement = nullptr;
    }
    ReleaseMeta();
    FStatementType = 0;
}

void TIBQuery::BuildFields()
{
    TStatus st;
    unsigned count = FOutMeta->getCount(&st);
    st.Check();
    for (unsigned i = 0; i < count; ++i) {
        // The lowest bit of the type says whether the column is nullable; it is masked off so the
        // type compares equal to the SQL_ constants.
        const unsigned type = FOutMeta->getType(&st, i) & ~1u;
        const unsigned subType = static_cast<unsigned>(FOutMeta->getSubType(&st, i));
        const unsigned length = FOutMeta->getLength(&st, i);
        const unsigned charSet = FOutMeta->getCharSet(&st, i);
        const int scale = FOutMeta->getScale(&st, i);
        QString name = IBInternal::Decode(FOutMeta->getAlias(&st, i), static_cast<int>(std::strlen(FOutMeta->getAlias(&st, i))));
        if (name.isEmpty())
            name = QString::fromLatin1(FOutMeta->getField(&st, i));
        QString relation = QString::fromLatin1(FOutMeta->getRelation(&st, i));
        QString origin = QString::fromLatin1(FOutMeta->getField(&st, i));
        st.Check();
        // A repeated name gets a number, as "ID", "ID1".
        QString unique = name;
        // Three columns named ID become ID, ID1 and ID2. Names are compared in upper case, as
        // FindField looks them up that way.
        for (int k = 1; FFieldIndex.contains(unique.toUpper()); ++k)
            unique = name + QString::number(k);
        auto field = std::make_unique<TIBField>(this, static_cast<int>(i), unique,
                                                FieldTypeOf(type, scale, static_cast<int>(subType), charSet));
        field->FSQLType = static_cast<int>(type);
        field->FSubType = static_cast<int>(subType);
        // The engine gives the scale as a negative power of ten; the field keeps the number of
        // decimals, so -2 becomes 2.
        field->FScale = -scale;
        field->FCharSet = static_cast<int>(charSet);
        // Taken from the statement's own metadata, so the widening done in BuildOutputMessage does
        // not show in the field's size.
        field->FSize = type == SQL_TEXT || type == SQL_VARYING ? static_cast<int>(length) : 0;
        if (!relation.isEmpty())
            field->FOrigin = relation + QLatin1Char('.') + origin;
        FFieldIndex.insert(unique.toUpper(), static_cast<int>(i));
        FFields.push_back(std::move(field));
    }
    BuildOutputMessage();
}

// The layout of the output message asked for and its buffer: the statement's own, or for RowsAhead one whose
// text columns are widened (a fixed-length one made varying: its value, read with its trailing blanks
// trimmed, is the same) until 1 MB holds about RowsAhead messages. Raw bytes (OCTETS) keep their type.
void TIBQuery::BuildOutputMessage()
{
    constexpr unsigned BatchBytes = 1024 * 1024; // what the client's batch of rows holds
    constexpr unsigned WidestText = 32000;       // under the engine's limit of a varying column
    constexpr unsigned LongestMessage = 60000;   // under the engine's limit of a message
    TStatus st;
    const unsigned count = FOutMeta->getCount(&st);
    unsigned length = FOutMeta->getMessageLength(&st);
    st.Check();
    IMessageMetadata *meta = FOutMeta;
    // FOutMeta and FOutWireMeta may be the same object; each holds its own reference because
    // ReleaseMeta releases both.
    meta->addRef();
    // For 100 rows ahead the share is 1048576 / 100 - 64 = 10421 bytes; for one row the cap of
    // 60000 applies. Zero rows ahead gives a target of 0, which leaves the layout as it is.
    const unsigned target = FRowsAhead > 0 ? std::min(LongestMessage, BatchBytes / static_cast<unsigned>(FRowsAhead) - 64) : 0;
    if (length < target) {
        // Widened while the message is shorter than its share of the batch; then the last column widened is
        // narrowed by what the lengths' prefixes and alignment added, so that the batch holds RowsAhead.
        IMetadataBuilder *builder = FOutMeta->getBuilder(&st);
        st.Check();
        int last = -1;
        unsigned lastLength = 0;
        for (unsigned i = 0; i < count && length < target; ++i) {
            const unsigned type = FOutMeta->getType(&st, i) & ~1u;
            const unsigned declared = FOutMeta->getLength(&st, i);
            if ((type != SQL_TEXT && type != SQL_VARYING) || FOutMeta->getCharSet(&st, i) == 1 || declared >= WidestText)
                continue;
            // The column takes all that is missing, up to the cap. With a message of 200 bytes, a
            // target of 10421 and a column of 50, it grows to 10271 and the loop ends; if the cap
            // cuts it short, the next text column takes the rest.
            lastLength = std::min(WidestText, declared + (target - length));
            // The nullable bit of the original type is carried over to the new one.
            builder->setType(&st, i, SQL_VARYING | (FOutMeta->getType(&st, i) & 1u));
            builder->setLength(&st, i, lastLength);
            length += lastLength - declared;
            last = static_cast<int>(i);
        }
        IMessageMetadata *wide = builder->getMetadata(&st);
        st.Check();
        const unsigned built = wide->getMessageLength(&st);
        // The sum above counts only column lengths, so the built message can be a little longer.
        // If it comes to 10424 bytes against 10421, the last column loses 3 and the message is
        // built again.
        if (last >= 0 && built > target && built - target < lastLength) {
            wide->release();
            builder->setLength(&st, static_cast<unsigned>(last), lastLength - (built - target));
            wide = builder->getMetadata(&st);
        }
        builder->release();
        st.Check();
        meta->release();
        meta = wide;
    }
    if (FOutWireMeta)
        FOutWireMeta->release();
    FOutWireMeta = meta;
    // Remembers which RowsAhead this layout was made for; Open compares it to see whether the
    // message must be rebuilt.
    FOutWireAhead = FRowsAhead;
    FOutBuffer.assign(FOutWireMeta->getMessageLength(&st), 0);
    st.Check();
    // Offsets and types are copied once per layout, so that reading a value needs no calls to the
    // metadata. They must be refreshed together with the buffer they point into.
    FOutSlots.clear();
    for (unsigned i = 0; i < count; ++i) {
        TOutSlot s;
        s.Type = FOutWireMeta->getType(&st, i) & ~1u;
        s.SubType = static_cast<unsigned>(FOutWireMeta->getSubType(&st, i));
        s.Length = FOutWireMeta->getLength(&st, i);
        s.CharSet = FOutWireMeta->getCharSet(&st, i);
        s.Scale = FOutWireMeta->getScale(&st, i);
        s.Offset = FOutWireMeta->getOffset(&st, i);
        s.NullOffset = FOutWireMeta->getNullOffset(&st, i);
        FOutSlots.push_back(s);
    }
    st.Check();
}

TIBParam *TIBQuery::FindParam(const QString &name)
{
    // Ignores case, so callers may use any spelling although the parser stores upper case. An
    // unknown name gives nullptr here and an error in ParamByName.
    for (TIBParam &p : FParams)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TIBParam &TIBQuery::ParamByName(const QString &name)
{
    if (TIBParam *p = FindParam(name))
        return *p;
    IBInternal::Raise(QStringLiteral("Parameter %1 not found").arg(name));
}

// Chooses what travels for each parameter from its declared type and its value (the engine converts
// the rest), rebuilds the message layout when that choice changed, then fills the buffer.
void TIBQuery::BindInput(TIBTransaction *t)
{
    // The order matters: the first step picks values and layout, the second sizes buffer and slots
    // for them, and the third writes into these.
    ConvertInputValues();
    BuildInputMessage();
    CopyInputValues(t);
}

// Each value in the type it travels as, and the layout (type, length, scale, charset) of its slot.
void TIBQuery::ConvertInputValues()
{
    TStatus st;
    const unsigned count = static_cast<unsigned>(FParamSlots.size());
    // Both vectors are members that keep their memory between executions, and they hand this
    // step's result to BuildInputMessage and CopyInputValues.
    std::vector<int> &sig = FScratchSignature;
    std::vector<QVariant> &values = FScratchValues;
    // Four numbers describe each parameter: type, length, scale and character set, in that order.
    sig.assign(count * 4, 0);
    values.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        QVariant v = FParams[FParamSlots[i]].Value();
        unsigned declared = FInMeta->getType(&st, i) & ~1u;
        unsigned declaredLength = FInMeta->getLength(&st, i);
        int declaredCharSet = static_cast<int>(FInMeta->getCharSet(&st, i));
        st.Check();
        bool declaredText = declared == SQL_TEXT || declared == SQL_VARYING;
        int type = static_cast<int>(declared), length = static_cast<int>(declaredLength), scale = 0, charSet = 0;
        // These three keep their declared layout. A blob's value is turned into bytes only in
        // CopyInputValues, where the transaction to create it in is known.
        if (declared == SQL_NULL || declared == SQL_BLOB || declared == SQL_ARRAY) {
            if (declared == SQL_NULL)
                v = v.isValid() ? QVariant(0) : QVariant(); // only the indicator counts
            scale = 0;
        } else if (!v.isValid()) {
            // NULL: any layout will do; keep the declared one, text as VARCHAR.
            if (declaredText)
                type = SQL_VARYING;
            scale = FInMeta->getScale(&st, i);
            charSet = declaredCharSet;
        } else if (declared == SQL_BOOLEAN && !IsTextVariant(v)) {
            v = IBConvert::ToBoolean(v);
            type = SQL_BOOLEAN;
            length = 1;
        } else {
            // A number or date meant for a text column is written out here by the rules of
            // FormatSettings, not by the engine.
            if (declaredText && !IsTextVariant(v))
                v = IBConvert::ToString(v);
            if (!declaredText && v.typeId() == QMetaType::QString && IsNumericType(declared)) {
                // Numbers as text may use either decimal mark; anything else goes to the engine as is.
                QString text = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
                bool ok = false;
                // An integer is tried first so that all 64 bits survive: "12" travels as an
                // integer and "12,50" as the double 12.5.
                qlonglong n = text.toLongLong(&ok);
                if (ok) {
                    v = n;
                } else if (double d = text.toDouble(&ok); ok) {
                    v = d;
                }
            }
            switch (v.typeId()) {
            case QMetaType::QString:
            case QMetaType::QByteArray: {
                // A text column limits the value to its own length. For other declared types the
                // text is converted by the engine, so only the capacity of the message slot
                // counts.
                const int limit = declaredText ? std::min<int>(static_cast<int>(declaredLength), MaxTextBytes)
                                               : MaxTextBytes;
                QByteArray bytes = FitText(TextBytes(v), limit, FParams[FParamSlots[i]].Name());
                v = bytes;
                type = SQL_VARYING;
                // A text column's slot has the full declared length even for a short value, so
                // values of different lengths share one layout.
                length = std::max<int>(declaredText ? static_cast<int>(declaredLength) : 0, static_cast<int>(bytes.size()));
                charSet = declaredText ? declaredCharSet : 0;
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                // All integer kinds travel as 64 bits with scale 0, whatever the column's width
                // and scale; the engine converts them and checks their range.
                v = v.toLongLong();
                type = SQL_INT64;
                length = 8;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                v = v.toDouble();
                type = SQL_DOUBLE;
                length = 8;
                break;
            case QMetaType::QDate:
                type = SQL_TYPE_DATE;
                length = 4;
                break;
            case QMetaType::QTime:
                type = SQL_TYPE_TIME;
                length = 4;
                break;
            case QMetaType::QDateTime:
                type = SQL_TIMESTAMP;
                length = 8;
                break;
            default:
                IBInternal::Raise(QStringLiteral("Unsupported value type %1 for parameter %2")
                                      .arg(QString::fromLatin1(v.typeName()), FParams[FParamSlots[i]].Name()));
            }
        }
        if (i * 4 + 3 < FWireSignature.size()) {
            // Keep the previous layout where it fits, so that rows alternating NULL and values
            // or texts of different lengths do not rebuild the message every time.
            const int *prev = &FWireSignature[i * 4];
            // A NULL has no type of its own, so it takes the last layout as it stands. On the
            // first bind after Prepare there is none, and this whole block is skipped.
            if (!v.isValid() && declared != SQL_NULL && declared != SQL_BLOB && declared != SQL_ARRAY) {
                type = prev[0], length = prev[1], scale = prev[2], charSet = prev[3];
            } else if (type == SQL_VARYING && prev[0] == SQL_VARYING && prev[3] == charSet) {
                // A slot never shrinks and at least doubles when it must grow: after 100 bytes a
                // text of 120 gets a slot of 200. A run of slowly lengthening texts thus causes
                // few rebuilds.
                length = length <= prev[1] ? prev[1] : std::min(MaxTextBytes, std::max(length, prev[1] * 2));
            }
        }
        values[i] = v;
        sig[i * 4] = type;
        sig[i * 4 + 1] = length;
        sig[i * 4 + 2] = scale;
        sig[i * 4 + 3] = charSet;
    }
}

// A new message layout and buffer when the chosen layout differs from the last one.
void TIBQuery::BuildInputMessage()
{
    const std::vector<int> &sig = FScratchSignature;
    // Executing again with the same layout reuses message, buffer and slots; only the values are
    // written anew.
    if (FWireMeta && sig == FWireSignature)
        return;
    TStatus st;
    const unsigned count = static_cast<unsigned>(FParamSlots.size());
    IMetadataBuilder *builder = FInMeta->getBuilder(&st);
    st.Check();
    for (unsigned i = 0; i < count; ++i) {
        unsigned declared = FInMeta->getType(&st, i) & ~1u;
        if (declared == SQL_NULL || declared == SQL_BLOB || declared == SQL_ARRAY)
            continue;
        // Each slot is made nullable, so that NULL can be sent even where the engine describes the
        // parameter as not null; the engine then judges the value itself.
        builder->setType(&st, i, static_cast<unsigned>(sig[i * 4]) | 1u);
        builder->setLength(&st, i, static_cast<unsigned>(sig[i * 4 + 1]));
        builder->setScale(&st, i, sig[i * 4 + 2]);
        if (sig[i * 4] == SQL_VARYING)
            builder->setCharSet(&st, i, static_cast<unsigned>(sig[i * 4 + 3]));
    }
    IMessageMetadata *meta = builder->getMetadata(&st);
    builder->release();
    st.Check();
    if (FWireMeta)
        FWireMeta->release();
    FWireMeta = meta;
    FWireSignature = sig;
    // The offsets differ between layouts, so the buffer and the slots are both taken from the new
    // metadata.
    FInBuffer.assign(FWireMeta->getMessageLength(&st), 0);
    FInSlots.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        FInSlots[i].Type = FWireMeta->getType(&st, i) & ~1u;
        FInSlots[i].Length = FWireMeta->getLength(&st, i);
        FInSlots[i].Offset = FWireMeta->getOffset(&st, i);
        FInSlots[i].NullOffset = FWireMeta->getNullOffset(&st, i);
    }
    st.Check();
}

// The values into the buffer; blobs are written first and travel as their IDs.
void TIBQuery::CopyInputValues(TIBTransaction *t)
{
    TStatus st;
    const unsigned count = static_cast<unsigned>(FParamSlots.size());
    const std::vector<QVariant> &values = FScratchValues;
    unsigned char *buf = FInBuffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const TInSlot &s = FInSlots[i];
        const QVariant &v = values[i];
        short isNull = v.isValid() ? 0 : -1;
        // The indicator is written for every parameter, values included, since the buffer still
        // holds those of the previous execution. memcpy is used throughout because the buffer is
        // plain bytes without a type.
        std::memcpy(buf + s.NullOffset, &isNull, sizeof(short));
        if (isNull)
            continue;
        unsigned char *p = buf + s.Offset;
        switch (s.Type) {
        case SQL_VARYING: {
            QByteArray bytes = v.toByteArray();
            // The last guard before the copy: a text longer than its slot would overwrite the
            // parameters behind it.
            if (bytes.size() > static_cast<qsizetype>(s.Length))
                IBInternal::Raise(TooLongText(FParams[FParamSlots[i]].Name(), bytes.size(), s.Length));
            // A varying text starts with its length in two bytes, followed by the characters
            // without a terminator.
            unsigned short len = static_cast<unsigned short>(bytes.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, bytes.constData(), len);
            break;
        }
        case SQL_INT64: {
            ISC_INT64 n = v.toLongLong();
            std::memcpy(p, &n, 8);
            break;
        }
        case SQL_DOUBLE: {
            double d = v.toDouble();
            std::memcpy(p, &d, 8);
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d = EncodeDate(v.toDate());
            std::memcpy(p, &d, 4);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME tm = EncodeTime(v.toTime());
            std::memcpy(p, &tm, 4);
            break;
        }
        case SQL_TIMESTAMP: {
            QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts{EncodeDate(dt.date()), EncodeTime(dt.time())};
            std::memcpy(p, &ts, 8);
            break;
        }
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_BLOB: {
            // Text goes in as bytes of the connection character set, raw bytes unchanged, and any
            // other value as the text IBConvert gives for it.
            QByteArray bytes = TextBytes(IsTextVariant(v) ? v : QVariant(IBConvert::ToString(v)));
            ISC_QUAD id{};
            IBlob *blob = FDatabase->Attachment()->createBlob(&st, t->Handle(), &id, 0, nullptr);
            st.Check();
            // The value goes in pieces of at most 32768 bytes: 70000 bytes make 32768, 32768 and
            // 4464. An empty value enters the loop once and leaves at the length check, giving an
            // empty blob and not NULL.
            for (qsizetype pos = 0; pos < bytes.size() || pos == 0; pos += 32768) {
                unsigned len = static_cast<unsigned>(std::min<qsizetype>(32768, bytes.size() - pos));
                if (len == 0)
                    break;
                blob->putSegment(&st, len, bytes.constData() + pos);
                if (st.Failed()) {
                    // Check raises, so the blob object has to be released before it.
                    blob->release();
                    st.Check();
                }
            }
            blob->close(&st);
            if (st.Failed()) {
                blob->release();
                st.Check();
            }
            // The message carries just the blob's ID, which is valid in the transaction the
            // statement is executed in.
            std::memcpy(p, &id, sizeof(id));
            break;
        }
        default:
            break; // SQL_NULL: the indicator only
        }
    }
}

void TIBQuery::Open()
{
    Close();
    Prepare();
    // RowsAhead may have changed since the statement was prepared; only the output message is
    // rebuilt then, the statement stays.
    if (FOutWireAhead != FRowsAhead && FOutMeta)
        BuildOutputMessage();
    TIBTransaction *t = StartedTransaction();
    BindInput(t);
    TStatus st;
    // A select gets a cursor. A statement that returns its outputs directly, such as INSERT ...
    // RETURNING, is executed at once, and its one row is already in the buffer.
    if (FStatementType == isc_info_sql_stmt_select || FStatementType == isc_info_sql_stmt_select_for_upd) {
        IResultSet *rs = FStatement->openCursor(&st, t->Handle(), FWireMeta, FInBuffer.data(), FOutWireMeta, 0);
        st.Check();
        FCursor = rs;
        FSingleton = false;
    } else if (!FFields.empty()) {
        FStatement->execute(&st, t->Handle(), FWireMeta, FInBuffer.data(), FOutWireMeta, FOutBuffer.data());
        st.Check();
        FSingleton = true;
    } else {
        IBInternal::Raise(QStringLiteral("The statement returns no rows; use ExecSQL"));
    }
    FCursorTransaction = t;
    // Signing on with the transaction makes it report its end through TransactionEnding, where the
    // cursor is closed.
    t->AddClient(this);
    FActive = true;
    FRecNo = 0;
    FHasRow = false;
    FEof = false;
    // Moves to the first row, so after Open the caller can test Eof and read fields straight away.
    // FActive and FEof must be set before this, or Next would return at once.
    Next();
}

bool TIBQuery::FetchRow()
{
    TStatus st;
    int rc = FCursor->fetchNext(&st, FOutBuffer.data());
    st.Check();
    // The end of the data is an ordinary result and gives false; an error has already been raised
    // by Check.
    return rc == IStatus::RESULT_OK;
}

void TIBQuery::Next()
{
    if (!FActive || FEof)
        return;
    bool row = false;
    if (FSingleton) {
        // The single row was delivered by execute, so the first call merely announces it and the
        // second reports the end.
        row = FRecNo == 0;
    } else {
        row = FetchRow();
    }
    if (row) {
        ++FRecNo;
        FHasRow = true;
    } else {
        FEof = true; // the last row's values stay readable
    }
}

void TIBQuery::Close()
{
    if (FCursor) {
        TStatus st;
        // As with the statement, a successful close gives up the interface and release is left for
        // the failed case.
        FCursor->close(&st);
        if (st.Failed())
            FCursor->release();
        FCursor = nullptr;
    }
    // The query stays a client of the transaction assigned to it, so it signs off only from a
    // different one that it joined for this cursor.
    if (FCursorTransaction && FCursorTransaction != FTransaction)
        FCursorTransaction->RemoveClient(this);
    FCursorTransaction = nullptr;
    // The statement and its fields remain, so a later Open skips the preparation; field values
    // read as NULL until then.
    FActive = false;
    FEof = true;
    FHasRow = false;
    FSingleton = false;
    FRecNo = 0;
}

void TIBQuery::ExecSQL()
{
    Close();
    FRowsAffected = 0;
    FRowsAffectedAsked = true;
    Prepare();
    // A select can't be run by execute here, so it is opened instead, and its first row is ready
    // as after Open.
    if (FStatementType == isc_info_sql_stmt_select || FStatementType == isc_info_sql_stmt_select_for_upd) {
        Open();
        return;
    }
    TIBTransaction *t = StartedTransaction();
    BindInput(t);
    TStatus st;
    bool outputs = !FFields.empty();
    FStatement->execute(&st, t->Handle(), FWireMeta, FInBuffer.data(), outputs ? FOutWireMeta : nullptr,
                        outputs ? FOutBuffer.data() : nullptr);
    st.Check();
    // Returned values can be read right after the call, although the query is not active and Next
    // does nothing.
    FHasRow = outputs;
    FRowsAffected = 0;
    // Marks the count as not yet asked for; RowsAffected gets it from the statement when somebody
    // wants it.
    FRowsAffectedAsked = false;
    if (outputs) {
        // Outputs (blobs) are read in this transaction; they go when it ends.
        FCursorTransaction = t;
        t->AddClient(this);
    }
}

TIBField *TIBQuery::FindField(const QString &name)
{
    // The index is kept in upper case, so any spelling finds the field. The pointer is good until
    // the statement is unprepared, which destroys the fields.
    auto it = FFieldIndex.constFind(name.toUpper());
    return it == FFieldIndex.constEnd() ? nullptr : FFields[*it].get();
}

TIBField &TIBQuery::FieldByName(const QString &name)
{
    if (TIBField *f = FindField(name))
        return *f;
    IBInternal::Raise(QStringLiteral("Field %1 not found").arg(name));
}

QStringList TIBQuery::FieldNames() const
{
    QStringList names;
    for (const auto &f : FFields)
        names << f->FieldName();
    return names;
}

QVariant TIBQuery::GetFieldValue(int index) const
{
    // Before the first row, after Close and for an index out of range the value is an invalid
    // QVariant, which callers can't tell from a stored NULL.
    if (!FHasRow || index < 0 || index >= static_cast<int>(FOutSlots.size()))
        return {};
    const TOutSlot &s = FOutSlots[index];
    const unsigned char *buf = FOutBuffer.data();
    short isNull;
    std::memcpy(&isNull, buf + s.NullOffset, sizeof(short));
    if (isNull)
        return {};
    return SlotValue(s, buf + s.Offset);
}

namespace {

// A text of a fixed length is kept as a varying one without the spaces that pad it: it reads the same, as
// its value drops them anyway. Octets are padded with zero bytes and kept as they are.
bool PackedAsVarying(const TIBQuery::TOutSlot &s)
{
    return s.Type == SQL_TEXT && s.CharSet != 1;
}

} // namespace

std::vector<TIBQuery::TOutSlot> TIBQuery::PackLayout() const
{
    // This copy describes the rows PackRow writes and must be the one given to PackedValue. Since
    // it is a copy, packed rows can be read after the query has moved on or closed.
    std::vector<TOutSlot> layout = FOutSlots;
    for (TOutSlot &s : layout)
        if (PackedAsVarying(s))
            s.Type = SQL_VARYING;
    return layout;
}

// Written in place: the row's bytes at most made room for once, then cut to those written.
bool TIBQuery::PackRow(QByteArray &Out) const
{
    if (!FHasRow)
        return false;
    qsizetype most = 0;
    for (const TOutSlot &s : FOutSlots) {
        // A blob slot holds only an ID that needs its transaction, so such a row can't be kept as
        // bytes. The refusal comes before Out is touched.
        if (s.Type == SQL_BLOB)
            return false;
        // One byte for the null flag, two for a length prefix and the column's full length are the
        // most a column can take.
        most += 3 + qsizetype(s.Length);
    }
    const qsizetype start = Out.size();
    // The row is appended, so several rows can share one array. The pointer is taken after the
    // resize, which may move the data.
    Out.resize(start + most);
    char *const begin = Out.data();
    char *o = begin + start;
    const unsigned char *buf = FOutBuffer.data();
    for (const TOutSlot &s : FOutSlots) {
        short isNull;
        std::memcpy(&isNull, buf + s.NullOffset, sizeof(short));
        *o++ = char(isNull ? 0 : 1);
        // A NULL takes up its flag byte and nothing more. The row "AB", NULL, 7 with a VARCHAR and
        // two INTEGER columns needs 5 + 1 + 5 = 11 bytes.
        if (isNull)
            continue;
        const char *p = reinterpret_cast<const char *>(buf + s.Offset);
        if (s.Type == SQL_VARYING) {
            unsigned short len;
            std::memcpy(&len, p, 2);
            std::memcpy(o, p, 2 + len);
            o += 2 + len;
        } else if (PackedAsVarying(s)) {
            unsigned short len = static_cast<unsigned short>(s.Length);
            static constexpr char Spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            // Eight blanks are dropped at a time because a wide CHAR is mostly padding. "ABC" in a
            // CHAR(20) goes from 20 to 12 to 4 here, and the loop below takes the last blank to
            // reach 3.
            while (len >= 8 && std::memcmp(p + len - 8, Spaces, 8) == 0)
                len -= 8;
            while (len > 0 && p[len - 1] == ' ')
                --len;
            std::memcpy(o, &len, 2);
            std::memcpy(o + 2, p, len);
            o += 2 + len;
        } else {
            std::memcpy(o, p, s.Length);
            o += s.Length;
        }
    }
    // Gives back the room that NULLs, short texts and missing prefixes left unused.
    Out.resize(o - begin);
    return true;
}

QVariant TIBQuery::PackedValue(const std::vector<TOutSlot> &Layout, const char *Packed, int Index)
{
    // The loop below has no end condition of its own; this check guarantees that it meets Index.
    if (Index < 0 || Index >= static_cast<int>(Layout.size()))
        return {};
    // Packed columns have no fixed offsets, so each one before Index is stepped over by its flag
    // and length. Reading a late column of a wide row costs more than reading an early one.
    const char *p = Packed;
    for (int i = 0;; ++i) {
        const TOutSlot &s = Layout[i];
        const bool null = *p++ == 0;
        if (i == Index)
            return null ? QVariant() : ScalarValue(s, reinterpret_cast<const unsigned char *>(p));
        if (null)
            continue;
        if (s.Type == SQL_VARYING) {
            unsigned short len;
            std::memcpy(&len, p, 2);
            p += 2 + len;
        } else {
            p += s.Length;
        }
    }
}

QVariant TIBQuery::SlotValue(const TOutSlot &s, const unsigned char *p) const
{
    // Only a blob needs the query, for its transaction and attachment. ScalarValue is static, so
    // PackedValue can share it without a query.
    if (s.Type == SQL_BLOB)
        return ReadBlob(p, s.SubType == 1);
    return ScalarValue(s, p);
}

QVariant TIBQuery::ScalarValue(const TOutSlot &s, const unsigned char *p)
{
    auto scaled = [&](qint64 n) -> QVariant {
        // The stored integer is divided by the power of ten: 12345 with scale -2 gives 123.45. The
        // division is done in long double and rounded to double once at the end.
        if (s.Scale < 0)
            return static_cast<double>(static_cast<long double>(n) / Pow10(-s.Scale));
        return QVariant();
    };
    switch (s.Type) {
    case SQL_TEXT:
        // OCTETS come back as bytes, trailing ones included; other text is decoded and loses its
        // trailing blanks.
        if (s.CharSet == 1)
            return QByteArray(reinterpret_cast<const char *>(p), static_cast<int>(s.Length));
        return TrimRight(IBInternal::Decode(reinterpret_cast<const char *>(p), static_cast<int>(s.Length)));
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, p, 2);
        if (s.CharSet == 1)
            return QByteArray(reinterpret_cast<const char *>(p + 2), len);
        return TrimRight(IBInternal::Decode(reinterpret_cast<const char *>(p + 2), len));
    }
    case SQL_SHORT: {
        short n;
        // Values are copied out with memcpy here and below because a packed row gives them no
        // alignment.
        std::memcpy(&n, p, 2);
        return s.Scale < 0 ? scaled(n) : QVariant(static_cast<int>(n));
    }
    case SQL_LONG: {
        ISC_LONG n;
        std::memcpy(&n, p, 4);
        return s.Scale < 0 ? scaled(n) : QVariant(static_cast<int>(n));
    }
    case SQL_INT64: {
        ISC_INT64 n;
        std::memcpy(&n, p, 8);
        return s.Scale < 0 ? scaled(n) : QVariant(static_cast<qlonglong>(n));
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return static_cast<double>(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, 4);
        return DecodeDate(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, 4);
        return DecodeTime(t);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, 8);
        return QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *p != 0;
    // A type with no case here reads as NULL and raises no error.
    default:
        return {};
    }
}

QVariant TIBQuery::ReadBlob(const unsigned char *id, bool text) const
{
    // The transaction the row was read in comes first; the query's current one is used when none
    // is recorded.
    TIBTransaction *t = FCursorTransaction ? FCursorTransaction : Transaction();
    if (!t || !t->InTransaction() || !FDatabase || !FDatabase->Connected())
        IBInternal::Raise(QStringLiteral("Cannot read a BLOB outside its transaction"));
    TStatus st;
    ISC_QUAD quad;
    std::memcpy(&quad, id, sizeof(quad));
    IBlob *blob = FDatabase->Attachment()->openBlob(&st, t->Handle(), &quad, 0, nullptr);
    st.Check();
    QByteArray data;
    char chunk[32768];
    for (;;) {
        unsigned len = 0;
        int rc = blob->getSegment(&st, sizeof(chunk), chunk, &len);
        if (st.Failed()) {
            blob->release();
            st.Check();
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        // Pieces are appended whether or not they complete a segment, so a segment longer than the
        // chunk is put together over several turns.
        data.append(chunk, static_cast<int>(len));
    }
    // All data has been read by now, so a failed close just releases the object and its error is
    // cleared, not raised.
    blob->close(&st);
    if (st.Failed())
        blob->release();
    st.Clear();
    // Decoded in one go after the pieces are joined; SUB_TYPE TEXT gives a string and other blobs
    // give raw bytes.
    if (text)
        return IBInternal::Decode(data.constData(), static_cast<int>(data.size()));
    return data;
}

void TIBQuery::SetFieldValue(int, const QVariant &)
{
    // TIBFieldOwner requires a setter, but a query row is only a copy of what was fetched, so the
    // field setters end in this error.
    IBInternal::Raise(QStringLiteral("Query fields are read-only"));
}

void TIBQuery::TransactionEnding(TIBTransaction *t)
{
    // A cursor can't outlive its transaction. The statement stays prepared, but the current row,
    // including outputs of ExecSQL, is no longer readable.
    if (FCursorTransaction == t)
        Close();
}

void TIBQuery::DatabaseClosing(TIBDatabase *)
{
    // Statement and metadata belong to the attachment, so they have to be freed while it is still
    // there.
    Unprepare();
}

void TIBQuery::ObjectDestroyed(void *object)
{
    // The statement is freed before the pointer is cleared. All three pointers are compared, as
    // one transaction can be both the assigned one and the cursor's, and a pointer left behind
    // would be used by Close or the destructor.
    if (object == FDatabase) {
        Unprepare();
        FDatabase = nullptr;
    }
    if (object == FCursorTransaction)
        FCursorTransaction = nullptr;
    if (object == FTransaction)
        FTransaction = nullptr;
}
