#include "ui/PixelView.h"

#include "gfx/PixelDraw.h"
#include "support/EventLoop.h"
#include "unit/scene/SceneFixture.h"

#include <QPainter>

namespace {

// A view that paints a block for each target it is given and offers it as a click target.
class TargetView : public ui::PixelView {
public:
    TargetView()
        : PixelView(QSize(200, 120)) {}
    struct Target {
        QRectF rect;
        QString name;
    };
    std::vector<Target> targets;
    QStringList clicked;

protected:
    void draw(QPainter& painter) override {
        painter.fillRect(rect(), PixelDraw::ink());
        for (const auto& t : targets) {
            block(painter, t.rect, hoverFace(PixelDraw::panel(), t.rect, tileHover));
            addHit(t.rect, [this, name = t.name] { clicked << name; });
        }
    }
};

class PixelViewTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        make();
        view.setScene(scene);
    }
    TargetView view;
};

} // namespace

TEST_F(PixelViewTest, TargetEdgesLeftAndTopInsideRightAndBottomOutside) {
    const QRectF r(10, 20, 30, 40);
    struct Case {
        QPointF p;
        bool inside;
    } cases[] = {{{10, 20}, true},   {{39.9, 59.9}, true}, {{40, 30}, false},   {{20, 60}, false},
                 {{9.9, 30}, false}, {{20, 19.9}, false},  {{39.99, 20}, true}, {{10, 59.99}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::PixelView::contains(r, c.p), c.inside) << c.p.x() << "," << c.p.y();

    view.targets = {{r, "a"}};
    view.renderImage();
    EXPECT_FALSE(view.click({40, 20}));
    EXPECT_TRUE(view.click({10, 20}));
    EXPECT_EQ(view.clicked, QStringList{"a"});
}

TEST_F(PixelViewTest, FirstTargetAddedWinsWhereTargetsOverlap) {
    view.targets = {{{0, 0, 100, 100}, "first"}, {{50, 50, 100, 60}, "second"}};
    view.renderImage();
    ASSERT_EQ(view.hits().size(), 2u);
    view.click({60, 60});
    view.click({120, 60});
    EXPECT_EQ(view.clicked, (QStringList{"first", "second"}));
}

TEST_F(PixelViewTest, EveryClickRedrawsHitOrNot) {
    view.targets = {{{0, 0, 50, 50}, "a"}};
    view.show();
    ASSERT_TRUE(testloop::waitUntil([&] { return view.passes() > 0; }));
    int before = view.passes();
    view.click({150, 100}); // on nothing
    EXPECT_TRUE(testloop::waitUntil([&] { return view.passes() > before; }));
    before = view.passes();
    view.click({10, 10});
    EXPECT_TRUE(testloop::waitUntil([&] { return view.passes() > before; }));
    EXPECT_EQ(view.clicked, QStringList{"a"});
}

TEST_F(PixelViewTest, WithoutSceneNothingIsPaintedOrClickable) {
    view.targets = {{{0, 0, 50, 50}, "a"}};
    EXPECT_EQ(view.renderImage().pixel(100, 100), PixelDraw::ink().rgb());
    EXPECT_EQ(view.hits().size(), 1u);
    scene.reset();
    const QImage image = view.renderImage();
    EXPECT_TRUE(view.hits().empty());
    EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);
    EXPECT_FALSE(view.click({10, 10}));
    EXPECT_TRUE(view.clicked.isEmpty());
}

TEST_F(PixelViewTest, HoveredTileIsMixedWithWhite) {
    const QRectF r(20, 20, 60, 60);
    view.targets = {{r, "a"}};
    const QColor plain = view.renderImage().pixelColor(50, 50);
    EXPECT_EQ(plain.rgb(), PixelDraw::panel().rgb());
    view.setHover(QPointF(79, 79));
    const QColor lit = view.renderImage().pixelColor(50, 50);
    const QColor want = PixelDraw::blended(PixelDraw::panel(), 0.12, Qt::white);
    EXPECT_NEAR(lit.red(), want.red(), 1);
    EXPECT_NEAR(lit.green(), want.green(), 1);
    EXPECT_NEAR(lit.blue(), want.blue(), 1);
    view.setHover(QPointF(80, 50)); // the right edge is outside
    EXPECT_EQ(view.renderImage().pixel(50, 50), PixelDraw::panel().rgb());
}

TEST_F(PixelViewTest, RenderIncludesChildWidgets) {
    auto* child = new QWidget(&view);
    child->setGeometry(150, 80, 40, 30);
    child->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    child->setPalette(palette);
    const QImage image = view.renderImage();
    EXPECT_EQ(image.size(), QSize(200, 120));
    EXPECT_EQ(image.pixelColor(160, 90), QColor(10, 200, 30));
    EXPECT_EQ(image.pixel(100, 50), PixelDraw::ink().rgb());
    const QString path = settingsDir.path() + "/view.png";
    ASSERT_TRUE(view.savePng(path));
    EXPECT_EQ(QImage(path).pixelColor(160, 90), QColor(10, 200, 30));
}

TEST_F(PixelViewTest, RedrawTimerRunsOnlyWhileShown) {
    view.setRedrawInterval(1000);
    EXPECT_FALSE(view.redrawTimerActive());
    view.show();
    EXPECT_TRUE(view.redrawTimerActive());
    view.hide();
    EXPECT_FALSE(view.redrawTimerActive());
    view.setRedrawInterval(50);
    view.show();
    ASSERT_TRUE(testloop::waitUntil([&] { return view.passes() > 0; }));
    const int before = view.passes();
    EXPECT_TRUE(testloop::waitUntil([&] { return view.passes() >= before + 2; }, 2000));
}
