#include "gfx/PixelFont.h"
#include "gfx/Unifont.h"
#include "gfx/VisualText.h"

#include <QFile>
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
        {QStringLiteral("AB"), 2, 14},     {QStringLiteral("MW"), 1, 11},    {QString(), 3, 0},
        {QStringLiteral("a b"), 1, 11},    {QStringLiteral("A B"), 1, 11},   {QStringLiteral(" "), 2, 6},
        {QStringLiteral("N"), 1, 4},       {QStringLiteral("\u00DF"), 1, 7}, // capitalises to two letters
        {QStringLiteral("\u00E9"), 1, 3},                                    // drawn as E
        {QStringLiteral("\u674E"), 2, 10}, // a wide Unifont glyph: 5 columns
        {QStringLiteral("~"), 2, 5},       // a narrow one: 2.5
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

TEST(PixelFont, BlanksAndCharactersNoFontHasLeaveAGap) {
    QImage image = canvas();
    QPainter p(&image);
    PixelFont::draw(p, QStringLiteral("I\uE000I I"), 0, 0, 1, Qt::white); // a private-use character
    p.end();
    EXPECT_EQ(rowOf(image, 0).substr(0, 20), "###.....###.....###.");
}

// Names in any script show whole: "Jürgen 李" once showed as "J RGEN".
TEST(PixelFont, LettersWithMarksAreTheirLettersAndOtherScriptsComeFromUnifont) {
    ASSERT_TRUE(QFile::exists(Unifont::path())) << "install the unifont package (scripts/packages.sh)";
    const auto drawn = [](const QString& text, double scale) {
        QImage image = canvas(120, 24);
        QPainter p(&image);
        PixelFont::draw(p, text, 0, 0, scale, Qt::white);
        return image;
    };
    EXPECT_EQ(drawn("J\u00FCrgen", 1), drawn("JURGEN", 1));
    EXPECT_EQ(drawn("\u00C9\u00D1\u00C5", 1), drawn("ENA", 1));

    // At 3.2 points a cell the glyph's 16 rows are 16 pixels: Unifont's own bitmap, bit for bit.
    QFile hex(Unifont::path());
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    QByteArray line;
    while (!(line = hex.readLine()).isEmpty() && !line.startsWith("674E:")) {
    }
    ASSERT_TRUE(line.startsWith("674E:"));
    const QByteArray bits = QByteArray::fromHex(line.mid(5).trimmed());
    ASSERT_EQ(bits.size(), 32);
    const QImage li = drawn("\u674E", 3.2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool lit = (quint8(bits[y * 2 + x / 8]) >> (7 - x % 8)) & 1;
            EXPECT_EQ(qAlpha(li.pixel(x, y)) == 255, lit) << x << "," << y;
        }

    // Shrunk to a smaller size the glyph still shows, where the old font left a gap.
    const QImage name = drawn("J\u00FCrgen \u674E", 2);
    const int left = int(PixelFont::width("JURGEN ", 2)) + 2;
    int lit = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = left; x < left + 10; ++x)
            lit += qAlpha(name.pixel(x, y)) > 0;
    EXPECT_GT(lit, 20);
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

// Right-to-left text is turned round for drawing left to right, its numbers still reading forwards, and
// Arabic letters take the form of their place in the word.
TEST(VisualText, RightToLeftRunsTurnRoundAndArabicJoins) {
    const auto chars = [](const QString& text) {
        QStringList out;
        for (const QString& c : VisualText::characters(text))
            out << c;
        return out;
    };
    EXPECT_EQ(chars("AB 12"), (QStringList{"A", "B", " ", "1", "2"}));
    // Seen, lam, alef, meem: initial, medial, final (alef joins only backwards), isolated; shown from the
    // last.
    EXPECT_EQ(chars("\u0633\u0644\u0627\u0645"), (QStringList{"\uFEE1", "\uFE8E", "\uFEE0", "\uFEB3"}));
    // A right-to-left line with a year: the year keeps its order at the left end.
    EXPECT_EQ(chars("\u0627\u0644 2024"), (QStringList{"2", "0", "2", "4", " ", "\uFEDD", "\uFE8D"}));
    // A left-to-right line with an Arabic word in it: only the word turns.
    EXPECT_EQ(chars("SAM \u0627\u0644!"), (QStringList{"S", "A", "M", " ", "\uFEDD", "\uFE8D", "!"}));
}
