#pragma once

#include <QString>
#include <vector>

// Text as a line of glyphs is drawn left to right: the reader's characters (a letter with its marks
// counts once), in the order they show. Right-to-left runs (Arabic, Hebrew) are turned round, with the
// numbers inside them kept reading left to right; Arabic letters take the joined form of their place in
// the word. A small stand-in for full text shaping, enough for names and dates in a pixel font.
namespace VisualText {

std::vector<QString> characters(const QString& text);

} // namespace VisualText
