// Internals of the Firebird layer (not for use outside core/ib).
#pragma once
#include "core/ib/IBError.h"

#include <firebird/Interface.h>
#include <QByteArray>
#include <QString>

namespace IBInternal {

Firebird::IMaster *Master();
Firebird::IUtil *Util();

// A status wrapper that raises EIBError after a failed call.
class TStatus {
public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus &) = delete;
    TStatus &operator=(const TStatus &) = delete;
    Firebird::CheckStatusWrapper *operator&() { return &FWrapper; }
    Firebird::CheckStatusWrapper *Get() { return &FWrapper; }
    // Raises EIBError when the last call failed.
    void Check();
    bool Failed() const;
    void Clear() { FWrapper.init(); }

private:
    Firebird::IStatus *FStatus;
    Firebird::CheckStatusWrapper FWrapper;
};

[[noreturn]] void Raise(const QString &message);

// Text in the connection character set (WIN1251), table-driven for speed.
QByteArray Encode(const QString &text);
QString Decode(const char *data, int length);

} // namespace IBInternal
