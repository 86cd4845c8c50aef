#include "gfx/BlackHole.h"

#include "kit/PaintNode.h"
#include "kit/Renderer.h"

#include <QFile>

#include <gtest/gtest.h>
#include <set>

namespace {

const QString kReference = QStringLiteral(PEMMET_SOURCE_DIR "/tests/reference/blackhole.png");

// The bench's additive portal (left) and a door's alpha-blended one (right), radius 110, not
// breathing, over the bench's sky, with every layer painted for 1.25 s of scene time.
QImage portals() {
    auto scene = kit::Scene::make({1400, 700});
    scene->backgroundColour = QColor::fromRgbF(0.36, 0.47, 0.62);
    for (int i = 0; i < 2; ++i) {
        auto portal = BlackHole::proposed(110, i == 0);
        portal->removeAllActions();
        portal->position = {350.0 + 700 * i, 350};
        scene->addChild(portal);
    }
    scene->evaluateActions(1.25);
    return kit::Renderer::image(*scene, QRectF(0, 0, 1400, 700)).convertToFormat(QImage::Format_ARGB32);
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

} // namespace

// The reference was made by this renderer and checked by eye. PEMMET_WRITE_REFERENCE=1 writes it afresh.
TEST(BlackHoleTest, TheLayersMatchTheReferenceRender) {
    const QImage now = portals();
    if (qEnvironmentVariableIsSet("PEMMET_WRITE_REFERENCE")) {
        ASSERT_TRUE(now.save(kReference));
    }
    const QImage reference(kReference);
    ASSERT_FALSE(reference.isNull()) << "missing " << kReference.toStdString();
    ASSERT_EQ(reference.size(), now.size());
    // Flat cells flip to the next colour step on the last bit of a sine: a few may differ.
    int differing = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            const QRgb a = now.pixel(x, y), b = reference.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2)
                ++differing;
        }
    EXPECT_LT(differing, now.width() * now.height() / 1000);
}

TEST(BlackHoleTest, TheSwirlIsOnePixelPerCellInFlatStepsAndTheFrontShowsOnlyTheNearHalf) {
    const BlackHole::Disc back = BlackHole::backDisc(false);
    const QImage b = BlackHole::disc(back, 2.0);
    const QImage f = BlackHole::disc(BlackHole::frontDisc(false), 2.0);
    ASSERT_EQ(b.size(), QSize(128, 38));
    std::set<int> alphas;
    for (int k = 0; k <= 5; ++k)
        alphas.insert(int(std::lround(k / 5.0 * 0.95 * 255)));
    int shown = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const int a = alphaAt(b, x, y);
            EXPECT_TRUE(alphas.count(a)) << x << "," << y << " alpha " << a;
            shown += a > 0;
            // Upper half (uv.y > 0) hidden in front; the lower half is the back disc's.
            if (y < 19)
                EXPECT_EQ(alphaAt(f, x, y), 0);
            else
                EXPECT_EQ(f.pixel(x, y), b.pixel(x, y));
        }
    EXPECT_GT(shown, 500);
    // Outside the outer edge and inside the inner one nothing shows: the corners and the middle.
    EXPECT_EQ(alphaAt(b, 0, 0), 0);
    EXPECT_EQ(alphaAt(b, 64, 19), 0);
    // It turns with time.
    EXPECT_NE(BlackHole::disc(back, 2.1), b);
    // The additive gains.
    EXPECT_DOUBLE_EQ(BlackHole::backDisc(true).gain, 0.6);
    EXPECT_DOUBLE_EQ(BlackHole::innerDisc(true).gain, 0.5);
    EXPECT_DOUBLE_EQ(BlackHole::innerDisc(false).gain, 0.85);
}

TEST(BlackHoleTest, TheHaloIsDarkestInTheMiddleInSevenths) {
    const QImage dim = BlackHole::dim();
    ASSERT_EQ(dim.size(), QSize(60, 60));
    EXPECT_EQ(alphaAt(dim, 30, 30), int(std::lround(4 / 7.0 * 255))); // 0.62 rounds to 4/7
    EXPECT_EQ(alphaAt(dim, 0, 0), 0);
    EXPECT_EQ(alphaAt(dim, 0, 30), 0);
    EXPECT_EQ(qRed(dim.pixel(30, 30)), 0);
}

TEST(BlackHoleTest, OpenPulseAndCloseShareTheSizeKey) {
    auto scene = kit::Scene::make({400, 400});
    auto node = kit::Node::make();
    node->position = {200, 200};
    scene->addChild(node);
    BlackHole::open(*node, *scene);
    EXPECT_DOUBLE_EQ(node->xScale, 0.01);
    EXPECT_EQ(scene->children().size(), 2u); // the node and a shockwave
    scene->evaluateActions(0.32);
    EXPECT_NEAR(node->xScale, 1.18, 1e-9);
    scene->evaluateActions(0.26);
    EXPECT_NEAR(node->xScale, 1, 1e-9);
    EXPECT_FALSE(node->hasAction(BlackHole::sizeKey));

    BlackHole::close(*node, *scene, true);
    BlackHole::pulse(*node, *scene); // replaces the closing
    scene->evaluateActions(0.23);
    EXPECT_NEAR(node->xScale, 1, 1e-9);
    EXPECT_FALSE(node->hidden);

    BlackHole::close(*node, *scene, true);
    scene->evaluateActions(0.14);
    EXPECT_NEAR(node->xScale, 1.15, 1e-9);
    scene->evaluateActions(0.31);
    EXPECT_TRUE(node->hidden);
    EXPECT_EQ(node->parent(), nullptr);
}
