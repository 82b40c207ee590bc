// The invoice text file of the distributors: a "[header]" tag with the header line after it and a
// "[body]" tag with one goods line after another, fields separated by ";" (code page 1251).
#pragma once
#include "core/LogProgress.h"
#include "exchange/ImportUnit.h"

#include <QString>

class TImpNaklText {
public:
    TImpNaklText() = default;

    // Receiver of the reader's lines (header flag always false).
    TLogEvent OnLog;
    // Lines read of the file, a few times a second.
    TProgressEvent OnProgress;
    // The invoice read; cleared by every LoadFromFile.
    TCustomNakl Nakl;
    // Goods lines of the file that were not taken into Nakl (rejected or without goods).
    int Refused = 0;
    // Goods lines whose numbers the file did not give readably: left out for an unreadable quantity or
    // amount, or taken without a price with VAT, with an amount of their own or without a VAT rate.
    int Faults = 0;
    // Lines taken whose sum in the file differs from quantity × price with VAT by more than rounding
    // (each told in the log with the invoice, the goods and both figures).
    int SumsOff = 0;

    // Fills Nakl from the file and reports through OnLog; a file that cannot be read raises. Of the
    // errors of one kind (a field, a reason to reject a line) the first TLogFlood::Limit are logged,
    // the rest summed up before the closing count.
    void LoadFromFile(const QString &FileName);
    // The header line (trimmed): invoice number, date, point code and comment.
    bool ParseHeader(const QString &Line);
    // A goods line (trimmed), LineNo its number in the file (0: unknown): appended to Nakl unless it
    // is rejected, carries no goods (empty code or name, quantity 0 or unreadable) or no amount
    // (neither a line sum nor a price with VAT); either is logged with the line's number and the
    // reason. A line without a readable sum takes quantity × price with VAT; one whose prices give a
    // VAT rate no pair can mean (negative, 100 % and above) is taken without a rate.
    bool ParseLine(const QString &Line, int LineNo = 0);

    void AddLog(const QString &Message, bool Error);

private:
    // Tells and counts a line whose file sum is off quantity × price by more than rounding.
    void CheckLineSum(const TNaklString &Line, const QString &Where);
    TLogFlood FFlood; // errors of the file being read, by kind
};
