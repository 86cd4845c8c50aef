#include "gfx/PixelFont.h"

#include "gfx/Unifont.h"
#include "gfx/VisualText.h"

#include <QImage>
#include <cmath>
#include <optional>
#include <vector>

namespace PixelFont {

namespace {

const QString* glyphFor(const QString& character) {
    if (character.size() != 1) return nullptr;
    const auto& table = glyphs();
    auto it = table.find(character[0]);
    return it == table.end() ? nullptr : &it->second;
}

// What one character is drawn with, and how many columns it takes before the gap to the next.
struct Piece {
    const QString* glyph = nullptr;         // a glyph of the table
    std::optional<Unifont::Glyph> fallback; // else one of Unifont's, shrunk to the font's five rows
    double columns = 3;                     // neither: a gap this wide
};

Piece pieceFor(const QString& character) {
    Piece piece;
    if (const QString* glyph = glyphFor(character)) {
        piece.glyph = glyph;
        piece.columns = double(glyph->size() / 5);
        return piece;
    }
    if (character.trimmed().isEmpty()) return piece; // blanks stay gaps
    // A letter with marks (Ü, É, Ñ) is drawn as its letter.
    const QString base = character.normalized(QString::NormalizationForm_D).left(1);
    if (const QString* glyph = glyphFor(base)) {
        piece.glyph = glyph;
        piece.columns = double(glyph->size() / 5);
        return piece;
    }
    const auto codes = character.toUcs4();
    const char32_t tried[] = {char32_t(codes.value(0)), char32_t(base.isEmpty() ? 0 : base.at(0).unicode())};
    for (char32_t code : tried) {
        if (const auto g = Unifont::glyph(code)) {
            piece.fallback = g;
            piece.columns = g->width * 5.0 / 16;
            return piece;
        }
    }
    return piece;
}

std::vector<Piece> layout(const QString& text) {
    std::vector<Piece> pieces;
    for (const QString& character : VisualText::characters(text.toUpper()))
        pieces.push_back(pieceFor(character));
    return pieces;
}

// A Unifont glyph in the box of `columns` x 5 cells at (x, y): its 16 rows shrunk (or grown) to the
// font's height, averaged where it shrinks so no stroke is lost.
void drawFallback(QPainter& painter, const Unifont::Glyph& g, double x, double y, double columns,
                  double scale, const QColor& colour) {
    QImage bitmap(g.width, 16, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < g.width; ++col)
            if (g.lit(col, row)) bitmap.setPixelColor(col, row, colour);
    const QRect device = painter.deviceTransform().mapRect(QRectF(x, y, columns * scale, 5 * scale)).toRect();
    if (device.isEmpty()) return;
    const QImage sized =
        bitmap.scaled(device.size(), Qt::IgnoreAspectRatio,
                      device.height() < 16 ? Qt::SmoothTransformation : Qt::FastTransformation);
    painter.save();
    painter.resetTransform();
    painter.drawImage(device.topLeft(), sized);
    painter.restore();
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
    for (const Piece& piece : layout(text))
        columns += piece.columns + 1;
    const double result = scale * (columns - 1);
    return result < 0 ? 0 : result;
}

void draw(QPainter& painter, const QString& text, double x, double y, double scale, const QColor& colour) {
    for (const Piece& piece : layout(text)) {
        if (piece.glyph) {
            const QString& glyph = *piece.glyph;
            const qsizetype w = glyph.size() / 5;
            for (qsizetype i = 0; i < glyph.size(); ++i) {
                if (glyph[i] != u'#') continue;
                painter.fillRect(QRectF(x + double(i % w) * scale, y + double(i / w) * scale, scale, scale),
                                 colour);
            }
        } else if (piece.fallback) {
            drawFallback(painter, *piece.fallback, x, y, piece.columns, scale, colour);
        }
        x += (piece.columns + 1) * scale;
    }
}

void centred(QPainter& painter, const QString& text, const QRectF& rect, double y, double scale,
             const QColor& colour) {
    const QRectF r = rect.normalized();
    const double x = std::round(r.left() + (r.width() - width(text, scale)) * 0.5);
    draw(painter, text, x, y, scale, colour);
}

} // namespace PixelFont
