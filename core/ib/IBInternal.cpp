/*
 * Gives the Firebird layer its shared client interfaces, its error handling and its text
 * conversion. A call into the client gets a TStatus, and Check afterwards turns a recorded error
 * into an EIBError with the SQL code, the engine codes and a message for the user. Encode and
 * Decode go through one pair of tables, built on first use from CodePage and constant from then
 * on.
 */
#include "core/ib/IBInternal.h"
#include "core/CodePage.h"

#include <ibase.h>
#include <QHash>
#include <array>
#include <vector>

namespace IBInternal {

Firebird::IMaster *Master()
{
    static Firebird::IMaster *master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil *Util()
{
    static Firebird::IUtil *util = Master()->getUtilInterface();
    return util;
}

// FStatus is declared before FWrapper and so exists when the wrapper is built on it; the
// destructor disposes of it.
TStatus::TStatus() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}

TStatus::~TStatus() { FStatus->dispose(); }

bool TStatus::Failed() const
{
    // Only the error state counts, so a call that left just warnings passes Check. The cast is
    // there because getState is not a const method.
    return (const_cast<Firebird::CheckStatusWrapper &>(FWrapper).getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void TStatus::Check()
{
    if (!Failed())
        return;
    char text[2048];
    // One byte is kept back for the terminator, and the index is capped in case the reported
    // length exceeds the buffer.
    unsigned len = Util()->formatStatus(text, sizeof(text) - 1, &FWrapper);
    text[std::min<unsigned>(len, sizeof(text) - 1)] = 0;
    const ISC_STATUS *vector = FWrapper.getErrors();
    int sqlCode = isc_sqlcode(vector);
    std::vector<long> codes;
    int osError = 0;
    // Walk the status vector: isc_arg_gds codes and their arguments, and the system's error number.
    for (const ISC_STATUS *p = vector; *p != isc_arg_end;) {
        // Most entries are a tag and one value; a counted string has a tag, a length and a
        // pointer, hence the step of two after its tag.
        ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds)
            codes.push_back(static_cast<long>(*p++));
        else if (arg == isc_arg_cstring)
            p += 2;
        else if (arg == isc_arg_unix)
            osError = static_cast<int>(*p++);
        else
            ++p;
    }
    const QString engine = CodePage::FromCp1251(QByteArray(text)).trimmed();
    // Clears the error so that the same TStatus can serve another call after the exception. The
    // vector belongs to the wrapper, so all that is needed from it must be read before this.
    FWrapper.init();
    const long first = codes.empty() ? 0 : codes.front();
    // Users read Russian words first, the engine's report after them.
    const QString message = EIBError::UserText(codes, osError, engine);
    throw EIBError(message, sqlCode, first, std::move(codes));
}

void Raise(const QString &message) { throw EIBError(message); }

namespace {

struct TTables {
    std::array<char16_t, 256> ToUnicode{};
    QHash<char16_t, char> FromUnicode;
    TTables()
    {
        for (int b = 0; b < 256; ++b) {
            if (b < 128) {
                ToUnicode[b] = char16_t(b);
                continue;
            }
            QString s = CodePage::FromCp1251(QByteArray(1, char(b)));
            // A byte without a character becomes "?" and is left out of the reverse table, so that
            // "?" itself still encodes to its ASCII byte.
            ToUnicode[b] = s.size() == 1 && s != QStringLiteral("?") ? char16_t(s[0].unicode()) : u'?';
            if (ToUnicode[b] != u'?')
                FromUnicode.insert(ToUnicode[b], char(b));
        }
    }
};

const TTables &Tables()
{
    static const TTables tables;
    return tables;
}

} // namespace

// Writes one byte per UTF-16 unit, so the result is as long as the text; a character outside the
// code page becomes "?".
QByteArray Encode(const QString &text)
{
    const TTables &t = Tables();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (QChar c : text) {
        char16_t u = c.unicode();
        *dst++ = u < 128 ? char(u) : t.FromUnicode.value(u, '?');
    }
    return out;
}

QString Decode(const char *data, int length)
{
    const TTables &t = Tables();
    QString out(length, Qt::Uninitialized);
    QChar *dst = out.data();
    for (int i = 0; i < length; ++i)
        dst[i] = QChar(t.ToUnicode[static_cast<unsigned char>(data[i])]);
    return out;
}

} // namespace IBInternal
