// A distributor's letter of price files on a loopback POP3 mailbox, and its receipt by the mail client,
// for the benchmarks that measure receiving.
#pragma once
#include "exchange/MailServers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace PriceLetter {

inline const char *const User = "bench";
inline const char *const Password = "bench-pass";

// A letter of about Megabytes: three price files of the distributor, base64-encoded. Folder holds the
// files while the letter is made.
QByteArray Letter(int Megabytes, const QString &Folder);

// A started mailbox of User holding one such letter, whose size goes to LetterBytes; throws
// std::runtime_error when the server does not start.
std::unique_ptr<TPop3Server> Mailbox(int Megabytes, const QString &Folder, qint64 &LetterBytes);

// Supplier 1 "Alfa" taking the mail of the mailbox "alfa" into its folders under the program's
// folder, in the connected database.
void SetUpSupplier();

struct TReceipt {
    qint64 StoredBytes = 0; // of the files in the supplier's in/ folder
    double Seconds = 0;
    int Errors = 0;
    QStringList ErrorLines; // the first few
};

// The mailbox on Port received by the mail client for supplier 1 (set up by SetUpSupplier).
TReceipt Receive(int Port);

} // namespace PriceLetter
