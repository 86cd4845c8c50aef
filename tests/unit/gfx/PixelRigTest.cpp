#include "gfx/PixelRig.h"

#include "gfx/SpriteBook.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Every sprite the rig asks for, each a different size so a wrong pick shows; "hat24" is 24 high.
QString fixtureSheet() {
    QString sheet = QStringLiteral("palette\nb ff8a3d\nd aa5522\nf 333333\nend\n");
    const char* names[] = {"body",        "body_baz",      "foot",       "arm",        "hat",
                           "crown",       "santa",         "shades",     "eyes_open",  "eyes_closed",
                           "eyes_half",   "eyes_out",      "eyes_angry", "eyes_livid", "eyes_content",
                           "eyes_scared", "mouth_neutral", "mouth_open", "mouth_o",    "mouth_wobble",
                           "mouth_livid", "mouth_content", "cape",       "bowtie",     "suit",
                           "goggles",     "tophat"};
    int width = 1;
    for (const char* name : names) {
        sheet +=
            QStringLiteral("sprite %1\n%2\nend\n").arg(QString::fromLatin1(name), QString(width++, u'b'));
    }
    sheet += QStringLiteral("sprite hat24\n");
    for (int i = 0; i < 24; ++i)
        sheet += QStringLiteral("b\n");
    sheet += QStringLiteral("end\n");
    return sheet;
}

class PixelRigTest : public testing::Test {
protected:
    SpriteBook book{fixtureSheet()};
    PixelRig::Ptr rig = std::make_shared<PixelRig>(PixelLook::main(), book);

    void SetUp() override {
        rig->uniform = [](double lo, double) { return lo; };
    }
    kit::TexturePtr sprite(const char* name) {
        return book.texture(QString::fromLatin1(name), rig->colours());
    }
};

} // namespace

TEST_F(PixelRigTest, BuildsTheTree) {
    ASSERT_EQ(rig->children().size(), 1u);
    EXPECT_EQ(rig->children()[0], rig->squash);
    EXPECT_EQ(rig->art->parent(), rig->squash.get());
    EXPECT_EQ(rig->art->xScale, 3);
    EXPECT_EQ(rig->art->children(), (std::vector<kit::Node::Ptr>{rig->feet[0], rig->feet[1], rig->upper}));
    EXPECT_EQ(rig->upper->children(),
              (std::vector<kit::Node::Ptr>{rig->arms[0], rig->arms[1], rig->body, rig->eyes, rig->mouth,
                                           rig->backNode, rig->outfitNode, rig->neckNode, rig->hat,
                                           rig->shadesNode, rig->prop}));
    EXPECT_EQ(rig->upper->position, QPointF(0, -3));
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, 0));
    EXPECT_EQ(rig->feet[0]->anchorPoint, QPointF(0.5, 0));
    EXPECT_EQ(rig->arms[0]->anchorPoint, QPointF(0.5, 0.5));
    EXPECT_EQ(rig->body->texture, sprite("body"));
    EXPECT_EQ(rig->body->size, QSizeF(1, 1));
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_open"));
    EXPECT_EQ(rig->mouth->texture, sprite("mouth_neutral"));
    EXPECT_EQ(rig->feet[1]->texture, sprite("foot"));
    EXPECT_EQ(rig->feet[1]->size, QSizeF(3, 1));
    EXPECT_EQ(rig->prop->position, QPointF(0, 3));
    EXPECT_TRUE(rig->prop->hidden);
    EXPECT_TRUE(rig->hat->hidden);
    EXPECT_TRUE(rig->shadesNode->hidden);
    EXPECT_TRUE(rig->backNode->hidden);
    EXPECT_EQ(rig->backNode->zPosition, -1);
    EXPECT_EQ(rig->shadesNode->zPosition, 3.5);
    EXPECT_EQ(rig->nextBlink, 3);
}

TEST_F(PixelRigTest, GazeMovesEyesAndMouth) {
    struct Case {
        QPointF gaze, eyes, mouth;
    };
    const Case cases[] = {
        {{0.2, 0.9}, {0, 1}, {0, 0}},     {{300, 400}, {1, 1}, {1, 0}},   {{0, -500}, {0, -1}, {0, -1}},
        {{0, 500}, {0, 1}, {0, 0}},       {{-100, 10}, {-1, 0}, {-1, 0}}, {{0.3, 0}, {0, 0}, {0, 0}},
        {{-30, -60}, {-1, -1}, {-1, -1}},
    };
    for (const Case& c : cases) {
        rig->pose(1, c.gaze, Face::angry, ArmPose::rest);
        EXPECT_EQ(rig->eyes->position, c.eyes) << c.gaze.x() << "," << c.gaze.y();
        EXPECT_EQ(rig->mouth->position, c.mouth) << c.gaze.x() << "," << c.gaze.y();
        EXPECT_EQ(rig->shadesNode->position, c.eyes);
    }
    rig->pose(1, {300, 400}, Face::asleep, ArmPose::rest);
    EXPECT_EQ(rig->eyes->position, QPointF(0, 0));
    rig->pose(1, {300, 400}, Face::out, ArmPose::rest);
    EXPECT_EQ(rig->eyes->position, QPointF(0, 0));
}

TEST_F(PixelRigTest, StridingEyesLookAhead) {
    rig->facing = -1;
    rig->stride(100, 0.1);
    rig->pose(1, {300, 400}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->eyes->position, QPointF(-2, 0));
    EXPECT_EQ(rig->mouth->position, QPointF(-2, 0));
    rig->rest(0);
    rig->pose(1, {300, 400}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->eyes->position, QPointF(1, 1));
}

TEST_F(PixelRigTest, LegRoutines) {
    // phase 1.4: s = 0.985, c = 0.170, h = round(0.238) = 0.
    rig->stride(100, 0.1);
    EXPECT_DOUBLE_EQ(rig->phase, 1.4);
    EXPECT_TRUE(rig->moving);
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, 2));
    EXPECT_EQ(rig->feet[1]->position, QPointF(5, 0));
    EXPECT_EQ(rig->bob, 1);
    // phase 3.2: s = -0.058, c = -0.998, h = round(-1.398) = -1; facing -1 turns the stride round.
    rig->facing = -1;
    rig->stride(100, 0.1285714285714286);
    EXPECT_EQ(rig->feet[0]->position, QPointF(-6, 0));
    EXPECT_EQ(rig->feet[1]->position, QPointF(6, 0));
    EXPECT_EQ(rig->bob, 0);

    rig->rest(0.72); // sin(1.584) > 0.8
    EXPECT_EQ(rig->bob, 1);
    EXPECT_FALSE(rig->moving);
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, 0));
    rig->rest(0);
    EXPECT_EQ(rig->bob, 0);

    rig->dangle(0.05); // sin(1.1) > 0
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, 0));
    EXPECT_EQ(rig->feet[1]->position, QPointF(5, -1));
    rig->dangle(0.2); // sin(4.4) < 0
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, -1));
    EXPECT_EQ(rig->feet[1]->position, QPointF(5, 0));

    rig->bop(0.1); // whole part of 0.5 is 0: even
    EXPECT_EQ(rig->bob, 2);
    EXPECT_EQ(rig->feet[0]->position, QPointF(-5, 1));
    rig->bop(0.3); // 1: odd
    EXPECT_EQ(rig->bob, 0);
    EXPECT_EQ(rig->feet[1]->position, QPointF(5, 1));
    rig->pose(0.3, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->upper->position, QPointF(0, -3));
    rig->bop(0.1);
    rig->pose(0.1, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->upper->position, QPointF(0, -1));
}

TEST_F(PixelRigTest, BlinksFirstAfterThreeSeconds) {
    rig->pose(3.0, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_angry"));
    rig->pose(3.01, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_closed"));
    EXPECT_DOUBLE_EQ(rig->blinkUntil, 3.14);
    EXPECT_DOUBLE_EQ(rig->nextBlink, 5.51);
    rig->pose(3.1, {}, Face::drunk, ArmPose::rest);
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_closed"));
    rig->pose(3.1, {}, Face::focused, ArmPose::rest);
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_closed"));
    for (Face face : {Face::livid, Face::content, Face::scared}) {
        rig->pose(3.1, {}, face, ArmPose::rest);
        EXPECT_NE(rig->eyes->texture, sprite("eyes_closed"));
    }
    rig->pose(3.2, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(rig->eyes->texture, sprite("eyes_angry"));
}

TEST_F(PixelRigTest, FacesPickEyesAndMouth) {
    struct Case {
        Face face;
        const char* eyes;
        const char* mouth;
    };
    const Case cases[] = {
        {Face::angry, "eyes_angry", "mouth_neutral"},     {Face::livid, "eyes_livid", "mouth_livid"},
        {Face::content, "eyes_content", "mouth_content"}, {Face::scared, "eyes_scared", "mouth_o"},
        {Face::drunk, "eyes_half", "mouth_wobble"},       {Face::out, "eyes_out", "mouth_wobble"},
        {Face::asleep, "eyes_closed", "mouth_neutral"},   {Face::focused, "eyes_angry", "mouth_content"},
    };
    for (const Case& c : cases) {
        rig->pose(1, {}, c.face, ArmPose::rest);
        EXPECT_EQ(rig->eyes->texture, sprite(c.eyes)) << c.eyes;
        EXPECT_EQ(rig->mouth->texture, sprite(c.mouth)) << c.mouth;
        EXPECT_EQ(rig->eyes->size, rig->eyes->texture->size());
    }
    // Talking overrides every face's mouth: open on even ninths of a second, shut on odd.
    rig->talkUntil = 10;
    rig->pose(1.0, {}, Face::scared, ArmPose::rest); // 9
    EXPECT_EQ(rig->mouth->texture, sprite("mouth_neutral"));
    rig->pose(1.12, {}, Face::scared, ArmPose::rest); // 10.08
    EXPECT_EQ(rig->mouth->texture, sprite("mouth_open"));
}

TEST_F(PixelRigTest, DrunkEyesSwayButKeepTheirHeight) {
    rig->pose(0.5, {0, -500}, Face::drunk, ArmPose::rest); // sin(1) > 0
    EXPECT_EQ(rig->eyes->position, QPointF(1, -1));
    rig->pose(2.0, {0, -500}, Face::drunk, ArmPose::rest); // sin(4) < 0
    EXPECT_EQ(rig->eyes->position, QPointF(-1, -1));
}

TEST_F(PixelRigTest, ArmPoses) {
    struct Case {
        ArmPose pose;
        double now;
        bool talking;
        QPointF left, right;
        double z;
    };
    // At now 0.05: sin(1.3) > 0 so k = 1; 5 x now = 0.25 so q = 5. At 0.25: sin(6.5) > 0, q = 0 (1.25).
    const Case cases[] = {
        {ArmPose::rest, 0.05, false, {-10, 9}, {10, 9}, 0},
        {ArmPose::rest, 0.05, true, {-11, 15}, {11, 14}, 0},
        {ArmPose::rest, 0.15, true, {-11, 14}, {11, 15}, 0}, // sin(3.9) < 0
        {ArmPose::up, 0.05, false, {-11, 15}, {11, 14}, 0},
        {ArmPose::up, 0.15, true, {-11, 14}, {11, 15}, 0},
        {ArmPose::flail, 0.05, false, {-12, 15}, {12, 12}, 0},
        {ArmPose::flail, 0.15, false, {-12, 12}, {12, 15}, 0},
        {ArmPose::hold, 0.05, true, {-9, 19}, {9, 19}, 0},
        {ArmPose::dance, 0.05, false, {-11, 15}, {11, 10}, 0},
        {ArmPose::dance, 0.25, false, {-11, 10}, {11, 15}, 0},
        {ArmPose::cradle, 0.05, true, {-5, 7}, {5, 7}, 5},
        {ArmPose::swing, 0.05, false, {-10, 9}, {10, 10}, 0}, // phase 0: sin 0 is not above 0
    };
    for (const Case& c : cases) {
        rig->talkUntil = c.talking ? 100 : 0;
        rig->pose(c.now, {}, Face::angry, c.pose);
        SCOPED_TRACE(int(c.pose));
        EXPECT_EQ(rig->arms[0]->position, c.left);
        EXPECT_EQ(rig->arms[1]->position, c.right);
        EXPECT_EQ(rig->arms[0]->zPosition, c.z);
        EXPECT_EQ(rig->arms[1]->zPosition, c.z);
    }
    rig->phase = 1;
    rig->pose(0.05, {}, Face::angry, ArmPose::swing);
    EXPECT_EQ(rig->arms[0]->position, QPointF(-10, 10));
    EXPECT_EQ(rig->arms[1]->position, QPointF(10, 9));
}

TEST_F(PixelRigTest, ColoursLayerLookTintShoesAndSkin) {
    auto baz = std::make_shared<PixelRig>(PixelLook::rival(), book);
    EXPECT_EQ(baz->colours(), PixelLook::rival().colours);
    EXPECT_EQ(baz->body->texture, book.texture(QStringLiteral("body_baz"), PixelLook::rival().colours));

    baz->tint = {{u'b', 1}, {u'x', 2}};
    EXPECT_EQ(baz->colours().at(u'b'), 1u);
    EXPECT_EQ(baz->colours().at(u'x'), 2u);
    EXPECT_EQ(baz->colours().at(u'f'), 0x3F5F8Au);
    baz->shoes = true;
    EXPECT_EQ(baz->colours().at(u'f'), 0xE5484Du);
    baz->shoeColour = 0x123456;
    EXPECT_EQ(baz->colours().at(u'f'), 0x123456u);
    baz->skin = 2;
    EXPECT_EQ(baz->colours().at(u'f'), 0x2F2B33u);
    EXPECT_EQ(baz->colours().at(u'b'), 0x55505Cu);
    EXPECT_EQ(baz->colours().at(u'h'), 0x8F8A96u);
    EXPECT_EQ(baz->colours().at(u'p'), 0x55505Cu);
    baz->skin = 1;
    EXPECT_EQ(baz->colours().at(u'b'), 0xFF6152u);
    EXPECT_EQ(baz->colours().at(u'c'), 0xFFD2C9u);
    EXPECT_EQ(baz->colours().at(u'f'), 0x123456u);
    baz->skin = 7;
    EXPECT_EQ(baz->colours().at(u'b'), 1u);

    // Repaint takes the new colours everywhere at once; eyes and mouth at the next pose.
    baz->skin = 1;
    baz->repaint();
    const Colours now = baz->colours();
    EXPECT_EQ(baz->body->texture, book.texture(QStringLiteral("body_baz"), now));
    EXPECT_EQ(baz->feet[0]->texture, book.texture(QStringLiteral("foot"), now));
    EXPECT_EQ(baz->arms[1]->texture, book.texture(QStringLiteral("arm"), now));
    EXPECT_EQ(baz->hat->texture, book.texture(QStringLiteral("hat"), now));
    EXPECT_NE(baz->eyes->texture, book.texture(QStringLiteral("eyes_open"), now));
    baz->pose(1, {}, Face::angry, ArmPose::rest);
    EXPECT_EQ(baz->eyes->texture, book.texture(QStringLiteral("eyes_angry"), now));
}

// The face is looked up again only when it changes; every colour input counts as a change, and so does
// a picture put on the eyes or mouth from outside.
TEST_F(PixelRigTest, APoseThatKeepsItsFaceStillFollowsEveryColourChange) {
    const std::function<void(PixelRig&)> changes[] = {
        [](PixelRig& r) {
            r.tint = {{u'b', 0x010203}};
        },
        [](PixelRig& r) { r.shoes = true; },
        [](PixelRig& r) { r.shoeColour = 0x123456; },
        [](PixelRig& r) { r.skin = 2; },
        [this](PixelRig& r) { r.eyes->setTexture(sprite("hat")), r.mouth->setTexture(sprite("hat")); },
    };
    int i = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(i++);
        auto r = std::make_shared<PixelRig>(PixelLook::main(), book);
        r->uniform = [](double lo, double) { return lo; };
        r->pose(1, {}, Face::content, ArmPose::rest);
        const auto before = r->eyes->texture;
        ASSERT_EQ(before, book.texture(QStringLiteral("eyes_content"), r->colours()));
        r->pose(1.05, {}, Face::content, ArmPose::rest);
        EXPECT_EQ(r->eyes->texture, before);
        change(*r);
        r->pose(1.1, {}, Face::content, ArmPose::rest);
        EXPECT_EQ(r->eyes->texture, book.texture(QStringLiteral("eyes_content"), r->colours()));
        EXPECT_EQ(r->mouth->texture, book.texture(QStringLiteral("mouth_content"), r->colours()));
        EXPECT_EQ(r->eyes->size, r->eyes->texture->size());
    }
}

TEST_F(PixelRigTest, HatRules) {
    rig->wear[QStringLiteral("hat")] = QStringLiteral("no_such_hat");
    rig->refreshHat();
    EXPECT_TRUE(rig->hat->hidden);
    EXPECT_EQ(rig->hat->texture, sprite("hat"));

    rig->festive = true;
    rig->refreshHat();
    EXPECT_FALSE(rig->hat->hidden);
    EXPECT_EQ(rig->hat->texture, sprite("santa"));
    rig->crown = true;
    rig->refreshHat();
    EXPECT_EQ(rig->hat->texture, sprite("crown"));
    EXPECT_EQ(rig->hat->position, QPointF(0, 19));

    rig->crown = rig->festive = false;
    rig->wear[QStringLiteral("hat")] = QStringLiteral("hat24");
    rig->refreshHat();
    EXPECT_FALSE(rig->hat->hidden);
    EXPECT_EQ(rig->hat->texture, sprite("hat24"));
    EXPECT_EQ(rig->hat->size, QSizeF(1, 24));
    EXPECT_EQ(rig->hat->position, QPointF(0, 0));

    rig->wear[QStringLiteral("hat")] = QStringLiteral("tophat");
    rig->refreshHat();
    EXPECT_EQ(rig->hat->texture, sprite("tophat"));
    EXPECT_EQ(rig->hat->position, QPointF(0, 19));

    rig->wear.clear();
    rig->hatOn = true;
    rig->refreshHat();
    EXPECT_FALSE(rig->hat->hidden);
    EXPECT_EQ(rig->hat->texture, sprite("hat"));
}

TEST_F(PixelRigTest, WornLayersAndEyewear) {
    rig->wear = {{"back", "cape"}, {"outfit", "suit"}, {"neck", "missing"}, {"eyes", "missing"}};
    rig->refreshWear();
    EXPECT_FALSE(rig->backNode->hidden);
    EXPECT_EQ(rig->backNode->texture, sprite("cape"));
    EXPECT_EQ(rig->backNode->size, QSizeF(23, 1));
    EXPECT_FALSE(rig->outfitNode->hidden);
    EXPECT_EQ(rig->outfitNode->texture, sprite("suit"));
    EXPECT_TRUE(rig->neckNode->hidden);
    EXPECT_TRUE(rig->shadesNode->hidden);
    EXPECT_EQ(rig->shadesNode->texture, sprite("shades"));

    rig->shades = true;
    rig->refreshWear();
    EXPECT_FALSE(rig->shadesNode->hidden);
    EXPECT_EQ(rig->shadesNode->texture, sprite("shades"));

    rig->shades = false;
    rig->wear = {{"eyes", "goggles"}, {"neck", "bowtie"}};
    rig->refreshWear();
    EXPECT_FALSE(rig->shadesNode->hidden);
    EXPECT_EQ(rig->shadesNode->texture, sprite("goggles"));
    EXPECT_FALSE(rig->neckNode->hidden);
    EXPECT_TRUE(rig->backNode->hidden);
}

TEST_F(PixelRigTest, LandSquashRunsOnTheSquashNode) {
    rig->squash->run(kit::Action::moveBy(0, 50, 10));
    rig->landSquash();
    rig->squash->advanceActions(0.06);
    EXPECT_NEAR(rig->squash->xScale, 1.22, 1e-9);
    EXPECT_NEAR(rig->squash->yScale, 0.74, 1e-9);
    rig->squash->advanceActions(0.09);
    EXPECT_NEAR(rig->squash->xScale, 0.95, 1e-9);
    EXPECT_NEAR(rig->squash->yScale, 1.06, 1e-9);
    rig->squash->advanceActions(0.08);
    EXPECT_NEAR(rig->squash->xScale, 1, 1e-9);
    EXPECT_NEAR(rig->squash->yScale, 1, 1e-9);
    EXPECT_EQ(rig->squash->position, QPointF(0, 0)); // the earlier action was removed
    EXPECT_FALSE(rig->squash->hasActions());
}

// His real body, drawn as one picture, shows what his sprites drawn one by one show: through strides in
// both facings, blinking and talking, at places off the pixel grid, over a window and under his
// translucent shadow, with snow falling over him and without.
TEST(PixelRigPicture, AStrideDrawnAsOnePictureShowsWhatItsSpritesShowOneByOne) {
    for (const bool snowing : {false, true}) {
        SCOPED_TRACE(snowing ? "snow" : "no snow");
        auto scene = kit::Scene::make(QSizeF(260, 140));
        auto window = kit::SpriteNode::make(QColor(70, 90, 120), QSizeF(120, 60)); // something below him
        window->position = {150, 50};
        scene->addChild(window);
        auto rig = PixelRig::make(PixelLook::main());
        rig->uniform = [](double lo, double) { return lo; };
        rig->zPosition = 10;
        scene->addChild(rig);
        auto shadow = kit::ShapeNode::ellipse(QSizeF(50, 11));
        shadow->fillColour = Qt::black;
        shadow->strokeColour = Qt::transparent;
        shadow->alpha = 0.24;
        shadow->zPosition = 15; // as the world stacks it: over his feet
        scene->addChild(shadow);
        std::vector<kit::SpriteNode::Ptr> flakes;
        for (int i = 0; snowing && i < 40; ++i) {
            auto flake = kit::SpriteNode::make(QColor(255, 255, 255, 200), QSizeF(3, 3));
            flake->ambient = true;
            flake->zPosition = i % 2 ? 30 : 12; // over him, and among his sprites' depths
            scene->addChild(flake);
            flakes.push_back(flake);
        }

        const QRectF view(0, 0, 260, 140);
        kit::Renderer flat(view), oneByOne(view);
        QImage flatCanvas(260, 140, QImage::Format_ARGB32_Premultiplied);
        flatCanvas.fill(Qt::transparent);
        QImage canvas = flatCanvas.copy();
        const double dt = 1.0 / 30;
        for (int frame = 0; frame < 90; ++frame) {
            const double now = 2.9 + frame * dt; // a blink at 3 s
            const double facing = frame < 45 ? 1 : -1;
            rig->facing = facing;
            rig->xScale = facing;
            rig->talkUntil = frame >= 60 && frame < 75 ? now + 1 : 0;
            rig->stride(80, dt);
            rig->pose(now, QPointF(200 * facing, 0), frame % 30 < 20 ? Face::angry : Face::content,
                      ArmPose::swing);
            const double x = 60 + 80 * (frame < 45 ? frame : 90 - frame) * dt;
            rig->position = {std::round(x * 2) / 2, 40 + (frame % 4) * 0.5};
            shadow->position = {x, 42};
            for (size_t i = 0; i < flakes.size(); ++i)
                flakes[i]->position = {std::fmod(17.0 * double(i) + 0.7 * frame, 260),
                                       std::fmod(130 - 1.3 * frame - 9.0 * double(i), 140)};

            rig->flattened = true;
            flat.repaint(*scene, flatCanvas);
            rig->flattened = false;
            oneByOne.repaint(*scene, canvas);
            ASSERT_EQ(flatCanvas, canvas) << "frame " << frame;
            if (frame % 15 == 0) {
                rig->flattened = true;
                ASSERT_EQ(kit::Renderer::image(*scene, view), canvas) << "frame " << frame << ", drawn whole";
            }
        }
        // His pictures are all wholly opaque or clear: a body of them is one picture, and a stride
        // comes back to poses already composed.
        EXPECT_GT(flat.flatCounts().composed, 0u);
        EXPECT_GT(flat.flatCounts().hits, 0u);
        EXPECT_EQ(flat.flatCounts().refused, 0u);
    }
}
