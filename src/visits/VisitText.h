#pragma once

#include <QString>
#include <QStringList>

// Text helpers for what other installs send us: counting in user-perceived characters (extended
// grapheme clusters) and classifying a character by its first code point, never by UTF-16 units.
// QtCore only: the relay server shares them.
namespace VisitText {

// The string cut into its user-perceived characters, in order.
QStringList characters(const QString& text);

// The first code point of a character; 0 for the empty string. A lone surrogate reads as U+FFFD.
char32_t firstCodePoint(const QString& character);

// Unicode letter (any L category) or number (any N category) by the first code point.
bool isLetterOrNumber(const QString& character);

// At most `count` characters from the start.
QString leftCharacters(const QString& text, int count);

// The longest start of `text`, cut between characters, whose UTF-8 form has at most `bytes` bytes.
QString leftUtf8(const QString& text, int bytes);

// Safe to print on a terminal line: control characters (C0, C1, line and paragraph separators) and
// bidirectional controls removed, so a peer cannot move the cursor, clear the screen or reorder text.
QString forTerminal(const QString& text);

} // namespace VisitText
