#pragma once

#include <QString>

// Text that comes from outside the program (window titles and classes, process names, the language
// model's replies, names from other installs) cleaned of the characters that could move a terminal's
// cursor, forge a line of a log or a prompt, or reorder the text around them. QtCore only: the relay
// server shares it.
namespace SafeText {

// The code point starting at `i`, moving `i` past it; a lone surrogate reads as U+FFFD.
char32_t nextCodePoint(const QString& text, qsizetype& i);

// C0 and C1 control characters, the line and paragraph separators, and the bidirectional controls
// (marks, embeddings, overrides and isolates).
bool isControl(char32_t c);

// `text` with every control character taken out.
QString withoutControls(const QString& text);

// `text` as one line: a line break or a tab becomes a blank, every other control character is taken
// out, and blanks at both ends are trimmed.
QString oneLine(const QString& text);

// `text` for one field of a log line: every control character is written as an escape ("\n", "\t",
// "\r", "\x1b", "\u202e"), so the field can neither end the line nor change how the log shows.
QString escaped(const QString& text);

} // namespace SafeText
