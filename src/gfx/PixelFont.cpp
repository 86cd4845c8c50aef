#include "gfx/PixelFont.h"

#include <QTextBoundaryFinder>
#include <cmath>
#include <vector>

namespace PixelFont {

namespace {

// Characters as the reader sees them: a letter with its combining marks counts once.
std::vector<QString> characters(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

const QString* glyphFor(const QString& character) {
    if (character.size() != 1) return nullptr;
    const auto& table = glyphs();
    auto it = table.find(character[0]);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace

const std::map<QChar, QString>& glyphs() {
    static const std::map<QChar, QString> table = [] {
        const std::pair<char16_t, const char*> rows[] = {
            {u'A', ".#. #.# ### #.# #.#"},           {u'B', "##. #.# ##. #.# ##."},
            {u'C', ".## #.. #.. #.. .##"},           {u'D', "##. #.# #.# #.# ##."},
            {u'E', "### #.. ##. #.. ###"},           {u'F', "### #.. ##. #.. #.."},
            {u'G', ".## #.. #.# #.# .##"},           {u'H', "#.# #.# ### #.# #.#"},
            {u'I', "### .#. .#. .#. ###"},           {u'J', "..# ..# ..# #.# .#."},
            {u'K', "#.# #.# ##. #.# #.#"},           {u'L', "#.. #.. #.. #.. ###"},
            {u'M', "#...# ##.## #.#.# #...# #...#"}, {u'N', "#..# ##.# #.## #..# #..#"},
            {u'O', "### #.# #.# #.# ###"},           {u'P', "### #.# ### #.. #.."},
            {u'Q', "### #.# #.# ### ..#"},           {u'R', "##. #.# ##. #.# #.#"},
            {u'S', ".## #.. .#. ..# ##."},           {u'T', "### .#. .#. .#. .#."},
            {u'U', "#.# #.# #.# #.# ###"},           {u'V', "#.# #.# #.# #.# .#."},
            {u'W', "#...# #...# #.#.# ##.## #...#"}, {u'X', "#.# #.# .#. #.# #.#"},
            {u'Y', "#.# #.# .#. .#. .#."},           {u'Z', "### ..# .#. #.. ###"},
            {u'0', "### #.# #.# #.# ###"},           {u'1', ".#. ##. .#. .#. ###"},
            {u'2', "##. ..# .#. #.. ###"},           {u'3', "##. ..# .#. ..# ##."},
            {u'4', "#.# #.# ### ..# ..#"},           {u'5', "### #.. ##. ..# ##."},
            {u'6', ".## #.. ### #.# ###"},           {u'7', "### ..# .#. .#. .#."},
            {u'8', "### #.# ### #.# ###"},           {u'9', "### #.# ### ..# ##."},
            {u'-', "... ... ### ... ..."},           {u'=', "... ### ... ### ..."},
            {u'[', "##. #.. #.. #.. ##."},           {u']', ".## ..# ..# ..# .##"},
            {u';', "... .#. ... .#. #.."},           {u'\'', ".#. .#. ... ... ..."},
            {u',', "... ... ... .#. #.."},           {u'.', "... ... ... ... .#."},
            {u'/', "..# ..# .#. #.. #.."},           {u'\\', "#.. #.. .#. ..# ..#"},
            {u'`', "#.. .#. ... ... ..."},           {u'\u00A7', ".## ##. #.# .## ##."},
            {u'<', "..# .#. #.. .#. ..#"},           {u'>', "#.. .#. ..# .#. #.."},
            {u'^', ".#. #.# ... ... ..."},           {u':', "... .#. ... .#. ..."},
            {u'|', ".#. .#. .#. .#. .#."},           {u'+', "... .#. ### .#. ..."},
            {u'%', "#.# ..# .#. #.. #.#"},           {u'?', "##. ..# .#. ... .#."},
        };
        std::map<QChar, QString> map;
        for (const auto& [letter, picture] : rows)
            map[QChar(letter)] = QString::fromLatin1(picture).remove(u' ');
        return map;
    }();
    return table;
}

double width(const QString& text, double scale) {
    double columns = 0;
    for (const QString& character : characters(text.toUpper())) {
        const QString* glyph = glyphFor(character);
        columns += (glyph ? double(glyph->size() / 5) : 3.0) + 1;
    }
    const double result = scale * (columns - 1);
    return result < 0 ? 0 : result;
}

void draw(QPainter& painter, const QString& text, double x, double y, double scale, const QColor& colour) {
    for (const QString& character : characters(text.toUpper())) {
        const QString* glyph = glyphFor(character);
        if (!glyph) {
            x += 4 * scale;
            continue;
        }
        const qsizetype w = glyph->size() / 5;
        for (qsizetype i = 0; i < glyph->size(); ++i) {
            if ((*glyph)[i] != u'#') continue;
            painter.fillRect(QRectF(x + double(i % w) * scale, y + double(i / w) * scale, scale, scale),
                             colour);
        }
        x += double(w + 1) * scale;
    }
}

void centred(QPainter& painter, const QString& text, const QRectF& rect, double y, double scale,
             const QColor& colour) {
    const QRectF r = rect.normalized();
    const double x = std::round(r.left() + (r.width() - width(text, scale)) * 0.5);
    draw(painter, text, x, y, scale, colour);
}

} // namespace PixelFont
