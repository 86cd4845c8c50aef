#include "gfx/PixelFont.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage canvas(int w = 60, int h = 20) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The lit columns of an image, as a string of '#' and '.', for the given row.
std::string rowOf(const QImage& image, int y) {
    std::string out;
    for (int x = 0; x < image.width(); ++x)
        out += qAlpha(image.pixel(x, y)) ? '#' : '.';
    return out;
}

} // namespace

TEST(PixelFont, GlyphTableIsWhole) {
    const auto& glyphs = PixelFont::glyphs();
    EXPECT_EQ(glyphs.size(), 56u);
    for (const auto& [letter, glyph] : glyphs) {
        EXPECT_EQ(glyph.size() % 5, 0) << QString(letter).toStdString();
        const int w = int(glyph.size() / 5);
        const int expected = letter == u'M' || letter == u'W' ? 5 : letter == u'N' ? 4 : 3;
        EXPECT_EQ(w, expected) << QString(letter).toStdString();
    }
    EXPECT_EQ(glyphs.at(u'\u00A7'), QStringLiteral(".####.#.#.####."));
    EXPECT_EQ(glyphs.at(u'\\'), QStringLiteral("#..#...#...#..#"));
    EXPECT_EQ(glyphs.at(u'`'), QStringLiteral("#...#.........."));
}

TEST(PixelFont, Widths) {
    struct Case {
        QString text;
        double scale;
        double width;
    };
    const Case cases[] = {
        {QStringLiteral("AB"), 2, 14},    {QStringLiteral("MW"), 1, 11},    {QString(), 3, 0},
        {QStringLiteral("a b"), 1, 11},   {QStringLiteral("A B"), 1, 11},   {QStringLiteral(" "), 2, 6},
        {QStringLiteral("N"), 1, 4},      {QStringLiteral("\u00DF"), 1, 7}, // capitalises to two letters
        {QStringLiteral("\u00E9"), 1, 3},                                   // no glyph for the capital: a gap
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelFont::width(c.text, c.scale), c.width) << c.text.toStdString() << " at " << c.scale;
}

TEST(PixelFont, DrawsCapitalsCellByCell) {
    QImage lower = canvas(), upper = canvas();
    {
        QPainter p(&lower);
        PixelFont::draw(p, QStringLiteral("a?z"), 1, 2, 2, Qt::red);
    }
    {
        QPainter p(&upper);
        PixelFont::draw(p, QStringLiteral("A?Z"), 1, 2, 2, Qt::red);
    }
    EXPECT_EQ(lower, upper);
    // A's top row ".#." at scale 2 from x = 1, then "##." of '?' from 9 and "###" of Z from 17.
    EXPECT_EQ(rowOf(upper, 2).substr(0, 24), "...##....####....######.");
    EXPECT_EQ(rowOf(upper, 3).substr(0, 24), "...##....####....######.");
    EXPECT_EQ(rowOf(upper, 1), std::string(60, '.'));
    EXPECT_EQ(upper.pixel(3, 2), QColor(Qt::red).rgba());
}

TEST(PixelFont, UnknownCharactersLeaveAGap) {
    QImage image = canvas();
    QPainter p(&image);
    PixelFont::draw(p, QStringLiteral("I~I"), 0, 0, 1, Qt::white);
    p.end();
    EXPECT_EQ(rowOf(image, 0).substr(0, 12), "###.....###.");
}

TEST(PixelFont, SharpSDrawsBothLetters) {
    QImage sharp = canvas(), double_s = canvas();
    {
        QPainter p(&sharp);
        PixelFont::draw(p, QStringLiteral("stra\u00DFe"), 0, 0, 1, Qt::white);
    }
    {
        QPainter p(&double_s);
        PixelFont::draw(p, QStringLiteral("STRASSE"), 0, 0, 1, Qt::white);
    }
    EXPECT_EQ(sharp, double_s);
}

TEST(PixelFont, CentredSnapsHalvesAwayFromZero) {
    QImage image = canvas();
    QPainter p(&image);
    // "AB" at scale 2 is 14 wide; in a rectangle from 10, 25 wide, it starts at 10 + 5.5, taken to 16.
    PixelFont::centred(p, QStringLiteral("AB"), QRectF(10, 100, 25, 3), 4, 2, Qt::white);
    p.end();
    // A's second row "#.#" starts at the left edge of the text.
    EXPECT_EQ(rowOf(image, 6).substr(14, 14), "..##..##..##.."); // A "#.#" at 16 and 20, B "#.#" from 24
    EXPECT_EQ(rowOf(image, 3), std::string(60, '.'));
    EXPECT_NE(qAlpha(image.pixel(16, 4 + 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(15, 6)), 0);
}
