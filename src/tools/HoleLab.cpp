#include "tools/HoleLab.h"

#include "gfx/BlackHole.h"
#include "gfx/PixelLook.h"
#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "kit/Renderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <numbers>

using kit::Action;

namespace {
constexpr double kPi = std::numbers::pi;
const QString kFont = QStringLiteral("Menlo-Bold");
} // namespace

HoleLabScene::HoleLabScene()
    : kit::Scene({width, height}) {
    rig = PixelRig::make(PixelLook::main());
    rig->uniform = [this](double lo, double hi) { return uniform(lo, hi); };
}

const QStringList& HoleLabScene::thrown() {
    static const QStringList names = {"ball", "biscuit", "coin", "duck", "fruit", "pint"};
    return names;
}

double HoleLabScene::uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random_);
}

kit::LabelNode::Ptr HoleLabScene::label(const QString& text, QPointF at, double size) {
    auto node = kit::LabelNode::make(text, kFont, size);
    node->fontColour = Qt::white;
    node->position = at;
    node->zPosition = 8;
    addChild(node);
    return node;
}

void HoleLabScene::setUp() {
    backgroundColour = QColor::fromRgbF(0.36, 0.47, 0.62);
    // Two pretend windows and the ground.
    for (const auto& [rect, fill] :
         {std::pair{QRectF(60, 320, 250, 170), 0.93}, std::pair{QRectF(650, 380, 220, 140), 0.88}}) {
        auto window = kit::ShapeNode::rect(rect, 8);
        window->fillColour = QColor::fromRgbF(fill, fill, fill);
        window->strokeColour = QColor::fromRgbF(1, 1, 1, 0.5);
        window->zPosition = -10;
        addChild(window);
    }
    auto ground = kit::SpriteNode::make(QColor::fromRgbF(0.14, 0.11, 0.17), QSizeF(width, floor));
    ground->anchorPoint = {0, 0};
    ground->zPosition = -9;
    addChild(ground);

    // The older portal sprite, turning.
    auto old = kit::SpriteNode::make(SpriteBook::shared().texture(QStringLiteral("blackhole")));
    old->setScale(6);
    old->position = {0.17 * width, floor + 62};
    old->run(Action::repeatForever(Action::rotateBy(-2 * kPi, 3.2)));
    addChild(old);
    label(QStringLiteral("NOW"), {old->position.x(), floor + 150}, 16);

    holeAt = {0.66 * width, floor + 160};
    hole->position = holeAt;
    hole->zPosition = 2;
    hole->hidden = true;
    hole->addChild(BlackHole::proposed(110, true));
    addChild(hole);
    label(QStringLiteral("PROPOSED"), {holeAt.x(), height - 34}, 16);

    caption = label(QString(), {width / 2, height - 74}, 22);
    caption->fontColour = QColor::fromRgbF(1, 0.82, 0.3);
    caption->zPosition = 9;

    rig->zPosition = 5;
    rig->hidden = true;
    addChild(rig);

    steps = {
        {"OPEN", "A HOLE OPENS", 1.8,
         [this] {
             hole->hidden = true;
             BlackHole::open(*hole, *this);
         }},
        {"KNOCK", "SOMETHING KNOCKS", 2.6,
         [this] {
             showHole();
             auto knocks = [this] {
                 std::vector<Action> three;
                 for (int i = 0; i < 3; ++i) {
                     three.push_back(Action::run([this] { BlackHole::pulse(*hole, *this); }));
                     three.push_back(Action::wait(0.3));
                 }
                 return Action::sequence(three);
             };
             run(knocks());
             run(Action::sequence({Action::wait(1.5), knocks()}));
         }},
        {"ARRIVE", "HE COMES THROUGH", 2.2,
         [this] {
             showHole();
             arrive();
         }},
        {"WANDER", "HE HAS A LOOK ROUND", 3.4,
         [this] {
             ensureHere();
             zib = Walking{0.36 * width, 100, [this] { zib = Standing{}; }};
         }},
        {"THROW", "IT PULLS THINGS IN", 5.0,
         [this] {
             showHole();
             for (int i = 0; i < 5; ++i)
                 run(Action::sequence({Action::wait(0.55 * i), Action::run([this, i] {
                                           toss({i % 2 == 0 ? -20.0 : width + 20, floor + uniform(140, 360)});
                                       })}));
         }},
        {"LEAP", "HE LEAPS BACK IN", 2.6,
         [this] {
             showHole();
             ensureHere();
             zib = Walking{holeAt.x() - 190, 230, [this] { leap(); }};
         }},
        {"CLOSE", "IT CLOSES", 1.8,
         [this] {
             if (holeShown()) BlackHole::close(*hole, *this, false);
         }},
        {"", "", 1.1, [] {}},
    };

    // Buttons along the bottom.
    double x = 26;
    auto button = [&](const QString& title, std::function<void()> action) {
        auto text = kit::LabelNode::make(title, kFont, 13);
        text->fontColour = QColor::fromRgbF(0.16, 0.12, 0.17);
        text->verticalAlignment = kit::VAlign::centre;
        const double w = text->frame().width() + 24;
        auto box = kit::ShapeNode::rect(QRectF(0, 0, w, 32), 3);
        box->fillColour = QColor::fromRgbF(1, 0.82, 0.3);
        box->strokeColour = QColor::fromRgbF(0.11, 0.09, 0.13);
        box->lineWidth = 3;
        box->position = {x, 22};
        box->zPosition = 9;
        text->position = {w / 2, 16};
        box->addChild(text);
        addChild(box);
        buttons.push_back({box, std::move(action)});
        x += w + 10;
    };
    button(QStringLiteral("PLAY ALL"), [this] {
        looping = true;
        begin(0);
    });
    for (int i = 0; i < int(steps.size()); ++i) {
        if (steps[i].name.isEmpty() || steps[i].name == QLatin1String("WANDER")) continue;
        button(steps[i].name, [this, i] {
            looping = false;
            begin(i);
        });
    }
    label(QStringLiteral("or click anywhere to throw something"), {width - 170, 34}, 12);
    begin(0);
}

void HoleLabScene::showHole() {
    if (!hole->hidden) return;
    hole->hidden = false;
    hole->setScale(1);
}

void HoleLabScene::begin(int index) {
    step = index;
    left = steps[index].length;
    caption->text = steps[index].caption;
    steps[index].start();
}

void HoleLabScene::update(double currentTime) {
    const double dt = last == 0 ? 1.0 / 60 : std::min(currentTime - last, 0.05);
    last = currentTime;
    now += dt;

    if (step >= 0) {
        left -= dt;
        if (left <= 0) {
            if (looping) {
                begin((step + 1) % int(steps.size()));
            } else {
                step = -1;
                caption->text.clear();
            }
        }
    }
    stepHim(dt);
    stepThings(dt);
}

void HoleLabScene::stepHim(double dt) {
    Face face = Face::content;
    ArmPose arms = ArmPose::rest;
    if (auto* walking = std::get_if<Walking>(&zib)) {
        rig->facing = walking->to >= rig->position.x() ? 1 : -1;
        rig->position.rx() += rig->facing * walking->speed * dt;
        rig->stride(walking->speed, dt);
        arms = ArmPose::swing;
        if ((walking->to - rig->position.x()) * rig->facing <= 0) {
            rig->position.setX(walking->to);
            auto then = walking->then;
            zib = Standing{};
            if (then) then();
        }
    } else if (std::holds_alternative<Standing>(zib)) {
        rig->rest(now);
        rig->facing = holeAt.x() >= rig->position.x() ? 1 : -1;
    } else if (std::holds_alternative<Busy>(zib)) {
        face = Face::scared;
        arms = ArmPose::flail;
    }
    rig->pose(now, holeAt - rig->position, face, arms);
}

void HoleLabScene::stepThings(double dt) {
    const bool shown = holeShown();
    for (Loose& thing : loose) {
        auto& node = *thing.node;
        if (thing.held) {
            if (shown && now <= *thing.held) continue;
            const double theta = uniform(0.3, kPi - 0.3);
            node.position = holeAt;
            node.setScale(3);
            node.alpha = 1;
            thing.vel = 560 * QPointF(std::cos(theta), std::sin(theta));
            thing.spin = uniform(-10, 10);
            thing.held.reset();
            if (shown) BlackHole::shockwave(*this, holeAt, 0.7);
            continue;
        }
        const QPointF d = holeAt - node.position;
        double r = std::hypot(d.x(), d.y());
        thing.vel.ry() -= 900 * dt;
        if (shown && r < 300) {
            if (r < 1) r = 1;
            const double s = 3400 * (1 - r / 300) * dt;
            const double ax = s * d.x() / r, ay = s * d.y() / r;
            thing.vel += QPointF(ax - 0.7 * ay, ay + 0.7 * ax + 0.9 * 900 * dt);
            const double k = std::max(0.0, 1 - r / 130);
            node.xScale = 3 * (1 - 0.6 * k);
            node.yScale = 3 * (1 + 0.9 * k);
            node.zRotation = std::atan2(d.y(), d.x()) + kPi / 2;
            if (r < 34) {
                node.alpha = 0;
                thing.held = now + uniform(0.7, 1.8);
            }
        } else {
            node.setScale(3);
            node.zRotation += thing.spin * dt;
        }
        node.position += thing.vel * dt;
        if (node.position.y() < floor + 10 && thing.vel.y() < 0) {
            node.position.setY(floor + 10);
            thing.vel = {0.7 * thing.vel.x(), -0.45 * thing.vel.y()};
        }
        if (node.position.x() < -80 || node.position.x() > width + 80) thing.vel.rx() *= -0.6;
    }
}

void HoleLabScene::toss(QPointF from) {
    const QString name = thrown()[int(uniform(0, thrown().size())) % thrown().size()];
    auto node = kit::SpriteNode::make(SpriteBook::shared().texture(name));
    node->setScale(3);
    node->position = from;
    node->zPosition = 4;
    addChild(node);
    const QPointF d = holeAt - from;
    const double r = std::max(std::hypot(d.x(), d.y()), 1.0);
    if (loose.size() > 15) {
        loose.front().node->removeFromParent();
        loose.erase(loose.begin());
    }
    loose.push_back({node, {420 * d.x() / r, 420 * d.y() / r + 200}, uniform(-6, 6), std::nullopt});
}

void HoleLabScene::arrive() {
    zib = Busy{};
    BlackHole::shockwave(*this, holeAt, 1);
    rig->removeAllActions();
    rig->hidden = false;
    rig->zRotation = 0;
    rig->position = {holeAt.x(), holeAt.y() - 20};
    rig->squash->setScale(0.05);
    rig->squash->run(Action::sequence({Action::scaleTo(1.2, 0.3), Action::scaleTo(1, 0.12)}));
    rig->run(Action::sequence({Action::moveTo({holeAt.x() - 120, floor + 110}, 0.3).easeOut(),
                               Action::moveTo({holeAt.x() - 190, floor}, 0.26).easeIn(), Action::run([this] {
                                   rig->landSquash();
                                   zib = Standing{};
                               })}));
}

void HoleLabScene::ensureHere() {
    if (!std::holds_alternative<Away>(zib)) return;
    rig->hidden = false;
    rig->squash->setScale(1);
    rig->zRotation = 0;
    rig->position = {holeAt.x() - 190, floor};
    zib = Standing{};
}

void HoleLabScene::leap() {
    zib = Busy{};
    const QPointF start = rig->position;
    const QPointF target(holeAt.x(), holeAt.y() - 20);
    rig->run(Action::sequence({Action::custom(0.7,
                                              [this, start, target](kit::Node&, double elapsed) {
                                                  const double a = std::min(elapsed / 0.7, 1.0);
                                                  rig->position = start + (target - start) * a +
                                                                  QPointF(0, 80 * std::sin(kPi * a));
                                                  rig->squash->xScale = std::max(1 - a * a, 0.02);
                                                  rig->squash->yScale =
                                                      std::max((1 + 1.6 * a) * (1 - a * a), 0.02);
                                                  rig->zRotation = 10 * a * a;
                                              }),
                               Action::run([this] {
                                   BlackHole::shockwave(*this, holeAt, 1);
                                   rig->hidden = true;
                                   zib = Away{};
                               })}));
}

void HoleLabScene::mouseDown(QPointF p) {
    for (const Button& b : buttons)
        if (b.node->frame().contains(p)) {
            b.action();
            return;
        }
    showHole();
    toss(p);
}

namespace HoleLab {

double snapshotDelay() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("LAB_AT").toDouble(&ok);
    return ok && std::isfinite(seconds) && seconds >= 0 ? seconds : 4.2;
}

std::shared_ptr<HoleLabScene> played(double seconds) {
    Action::seed(7);
    auto scene = std::make_shared<HoleLabScene>();
    scene->setUp();
    // Frames 1/60 s apart on a clock of our own: the same picture every time.
    const int frames = std::max(1, int(std::lround(seconds * 60)));
    for (int i = 1; i <= frames; ++i)
        scene->frame(i / 60.0);
    return scene;
}

QImage picture(const HoleLabScene& scene) {
    return kit::Renderer::image(scene, QRectF(0, 0, HoleLabScene::width, HoleLabScene::height));
}

QImage snapshot(double seconds) {
    return picture(*played(seconds));
}

namespace {

class Window : public QWidget {
public:
    Window()
        : scene_(std::make_shared<HoleLabScene>())
        , renderer_(QRectF(0, 0, HoleLabScene::width, HoleLabScene::height)) {
        setWindowTitle(QStringLiteral("Black hole lab"));
        setFixedSize(int(HoleLabScene::width), int(HoleLabScene::height));
        setAttribute(Qt::WA_OpaquePaintEvent);
        scene_->setUp();
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] {
            scene_->frame(1 + clock_.nsecsElapsed() / 1e9); // 0 means "no frame yet" to the bench
            renderer_.refresh(*scene_);
            update();
        });
        timer_.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        renderer_.paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPointF p = event->position();
        scene_->mouseDown({p.x(), HoleLabScene::height - p.y()});
    }

private:
    std::shared_ptr<HoleLabScene> scene_;
    kit::Renderer renderer_;
    QElapsedTimer clock_;
    QTimer timer_;
};

} // namespace

int run(const QString& file) {
    if (!file.isEmpty()) {
        snapshot(snapshotDelay()).save(file, "PNG");
        return 0;
    }
    Window window;
    window.show();
    window.raise();
    window.activateWindow();
    return QApplication::exec();
}

} // namespace HoleLab
