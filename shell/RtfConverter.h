// A small RTF reader for the information messages: text with bold, italic, underline, font size,
// paragraphs, line breaks, tabs and paragraph alignment. 8-bit text and \'xx escapes are code page
// 1251, \uN escapes are Unicode. Tables, pictures, colours and fonts are left out (their text stays).
#pragma once
#include <QByteArray>

class QTextDocument;

// Replaces the contents of Document with the text of Rtf.
void RtfToDocument(const QByteArray &Rtf, QTextDocument *Document);
