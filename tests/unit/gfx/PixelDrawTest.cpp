#include "gfx/PixelDraw.h"

#include "gfx/PixelFont.h"
#include "gfx/SpriteBook.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Resets the stored-colour hook after each test.
class PixelDrawHook : public testing::Test {
protected:
    void TearDown() override { PixelDraw::bodyColourSource = nullptr; }
};

} // namespace

TEST(PixelDraw, ShadesDarkenAndLightenInHsv) {
    // Expected values worked out in double precision, each component cut toward zero.
    struct Case {
        quint32 colour, dark, light;
    };
    const Case cases[] = {
        {0x6FB3F2, 0x4387C6, 0xB3DAFF}, {0xFF8A3D, 0xD16218, 0xFFBE94}, {0x03409C, 0x00337F, 0x567FBC},
        {0x0981C8, 0x0067A3, 0x70BEEC}, {0x808080, 0x685C5C, 0x9E9E9E}, // a grey takes hue 0
        {0x000000, 0x000000, 0x141414}, {0xFFFFFF, 0xD1B8B8, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        const Colours shades = PixelDraw::shades(c.colour);
        ASSERT_EQ(shades.size(), 3u);
        EXPECT_EQ(shades.at(u'b'), c.colour);
        EXPECT_EQ(shades.at(u'd'), c.dark) << std::hex << c.colour << " dark " << shades.at(u'd');
        EXPECT_EQ(shades.at(u'l'), c.light) << std::hex << c.colour << " light " << shades.at(u'l');
    }
}

TEST_F(PixelDrawHook, BodyColoursComeFromTheStoredColour) {
    EXPECT_TRUE(PixelDraw::bodyColours().empty());
    PixelDraw::bodyColourSource = [] { return std::optional<qint64>(); };
    EXPECT_TRUE(PixelDraw::bodyColours().empty());
    PixelDraw::bodyColourSource = [] { return std::optional<qint64>(0x6FB3F2); };
    EXPECT_EQ(PixelDraw::bodyColours(), PixelDraw::shades(0x6FB3F2));
}

TEST(PixelDraw, PaletteColours) {
    EXPECT_EQ(PixelDraw::ink(), QColor::fromRgbF(0.16f, 0.12f, 0.17f));
    EXPECT_EQ(PixelDraw::gold(), QColor::fromRgbF(1.0f, 0.82f, 0.30f));
    EXPECT_EQ(PixelDraw::panel().alpha(), 255);
}

TEST(PixelDraw, BlendMixesEveryComponent) {
    const QColor mixed = PixelDraw::blended(QColor(100, 50, 200), 0.28, Qt::white);
    EXPECT_NEAR(mixed.red(), 143, 1);
    EXPECT_NEAR(mixed.green(), 107, 1);
    EXPECT_NEAR(mixed.blue(), 215, 1);
    const QColor dark = PixelDraw::blended(QColor(100, 50, 200, 0), 0.32, Qt::black);
    EXPECT_NEAR(dark.red(), 68, 1);
    EXPECT_NEAR(dark.alpha(), 82, 1);
    EXPECT_EQ(PixelDraw::blended(QColor(), 0.5, Qt::white), QColor());
}

TEST(PixelDraw, BlockBandsAndCorners) {
    const QColor face(100, 50, 200);
    const QRgb ink = PixelDraw::ink().rgba(), body = face.rgba();
    const QRgb light = PixelDraw::blended(face, 0.28, Qt::white).rgba();
    const QRgb dark = PixelDraw::blended(face, 0.32, Qt::black).rgba();
    for (int depth : {0, 1, 2}) {
        QImage image = canvas(30, 30);
        QPainter p(&image);
        PixelDraw::block(p, QRectF(0, 0, 30, 30), face, QColor(Qt::green), depth);
        p.end();
        SCOPED_TRACE(depth);
        for (QPoint corner :
             {QPoint(0, 0), QPoint(2, 2), QPoint(27, 0), QPoint(29, 2), QPoint(0, 29), QPoint(29, 29)})
            EXPECT_EQ(image.pixel(corner), QColor(Qt::green).rgba());
        EXPECT_EQ(image.pixel(3, 0), ink);
        EXPECT_EQ(image.pixel(15, 2), ink);
        EXPECT_EQ(image.pixel(15, 27), ink);
        EXPECT_EQ(image.pixel(3, 3), light);
        EXPECT_EQ(image.pixel(26, 5), light);
        EXPECT_EQ(image.pixel(15, 6), body);
        // The dark band is 3 x depth high at the bottom of the face (rows up to 26).
        const int top = 27 - 3 * depth;
        EXPECT_EQ(image.pixel(15, top - 1), body);
        if (depth > 0) {
            EXPECT_EQ(image.pixel(15, top), dark);
            EXPECT_EQ(image.pixel(15, 26), dark);
        }
    }
}

TEST(PixelDraw, BlockWithoutCornerKeepsItsInkCorners) {
    QImage image = canvas(12, 12);
    QPainter p(&image);
    PixelDraw::block(p, QRectF(0, 0, 12, 12), Qt::red, std::nullopt, 1);
    p.end();
    EXPECT_EQ(image.pixel(0, 0), PixelDraw::ink().rgba());
    EXPECT_EQ(image.pixel(11, 11), PixelDraw::ink().rgba());
}

TEST(PixelDraw, BannerSizes) {
    const QImage empty = PixelDraw::bannerImage({}, PixelDraw::gold());
    EXPECT_EQ(empty.size(), QSize(148, 34));
    const QImage three = PixelDraw::bannerImage({"HI", "A", "MW"}, PixelDraw::gold());
    // Widest: "HI" at scale 3 = 21, "MW" at scale 2 = 22; plus 48.
    EXPECT_EQ(three.size(), QSize(70, 94));
    // The title's first lit row is at y = 14 in the accent colour; "HI" at 3 starts at round((70-21)/2) = 25.
    EXPECT_EQ(three.pixel(25, 14), PixelDraw::gold().rgba());
    EXPECT_EQ(three.pixel(25, 13), PixelDraw::panel().rgba());
}

TEST_F(PixelDrawHook, PemmetDrawsFromSheetImagesWithoutSmoothing) {
    SpriteBook book(
        QStringLiteral("palette\nb 0000ff\nf 00ff00\nh ffff00\ns ff00ff\no 00ffff\nm 808080\nend\n"
                       "sprite foot\nff\nend\nsprite body\nbbbb\nbbbb\nend\n"
                       "sprite eyes_happy\n.h\nend\nsprite eyes_open\n.o\nend\n"
                       "sprite mouth_smile\n..\n..s\nend\nsprite mouth_neutral\n..\n..m\nend\n"));
    int reads = 0;
    PixelDraw::bodyColourSource = [&reads] {
        ++reads;
        return std::optional<qint64>(0xFF0000);
    };
    QImage happy = canvas(80, 80);
    {
        QPainter p(&happy);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        PixelDraw::pemmet(p, QPointF(2, 1), 3, true, Colours{}, book);
    }
    EXPECT_EQ(reads, 0);
    // Feet at (4, 21) and (15, 21) sprite pixels, the rest at (0, 3); 3 points per pixel from (2, 1).
    EXPECT_EQ(happy.pixel(2 + 12, 1 + 63), 0xFF00FF00);
    EXPECT_EQ(happy.pixel(2 + 45 + 5, 1 + 63 + 2), 0xFF00FF00);
    EXPECT_EQ(happy.pixel(2 + 3, 1 + 9), 0xFFFFFF00);     // eyes_happy over the body
    EXPECT_EQ(happy.pixel(2 + 6, 1 + 9 + 3), 0xFFFF00FF); // mouth_smile
    EXPECT_EQ(happy.pixel(2 + 0, 1 + 9), 0xFF0000FF);     // body, crisp to its edge
    EXPECT_EQ(happy.pixel(1, 1 + 9), 0u);

    QImage plain = canvas(80, 80);
    {
        QPainter p(&plain);
        PixelDraw::pemmet(p, QPointF(2, 1), 3, false, std::nullopt, book);
    }
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(plain.pixel(2 + 3, 1 + 9), 0xFF00FFFF);     // eyes_open
    EXPECT_EQ(plain.pixel(2 + 6, 1 + 9 + 3), 0xFF808080); // mouth_neutral
    EXPECT_EQ(plain.pixel(2 + 0, 1 + 9), 0xFFFF0000);     // the stored body colour
}

TEST(PixelDraw, BannerNodeShowsTheBannerAtItsSize) {
    const auto node = PixelDraw::banner({"KO!", "OUCH"}, PixelDraw::gold());
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->texture, nullptr);
    const QImage expected = PixelDraw::bannerImage({"KO!", "OUCH"}, PixelDraw::gold());
    EXPECT_EQ(node->size, QSizeF(expected.size()));
    EXPECT_EQ(node->texture->image(), expected);
    EXPECT_EQ(node->size.height(), 74);
}
