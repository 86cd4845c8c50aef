#include "gfx/PixelRig.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Whether the whole part of x (toward zero) is even; safe for any double.
bool evenWhole(double x) {
    return std::fmod(std::trunc(x), 2.0) == 0;
}

double defaultUniform(double lo, double hi) {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(lo, std::nextafter(hi, hi + 1))(engine);
}

kit::SpriteNode::Ptr sprite(QPointF anchor, QPointF position, double z) {
    auto node = kit::SpriteNode::make();
    node->anchorPoint = anchor;
    node->position = position;
    node->zPosition = z;
    return node;
}

} // namespace

PixelRig::PixelRig(const PixelLook& look)
    : PixelRig(look, SpriteBook::shared()) {}

PixelRig::PixelRig(const PixelLook& look, SpriteBook& book)
    : look(look)
    , uniform(defaultUniform)
    , book_(book) {
    flattened = true;
    const QPointF bottom(0.5, 0), middle(0.5, 0.5);
    squash = kit::Node::make();
    art = kit::Node::make();
    art->setScale(3);
    feet = {sprite(bottom, {-5, 0}, 1), sprite(bottom, {5, 0}, 1)};
    upper = kit::Node::make();
    upper->position = QPointF(0, bob - 3);
    arms = {sprite(middle, {-10, 9}, 0), sprite(middle, {10, 9}, 0)};
    body = sprite(bottom, {0, 0}, 2);
    eyes = sprite(bottom, {0, 0}, 3);
    mouth = sprite(bottom, {0, 0}, 3);
    backNode = sprite(bottom, {0, 0}, -1);
    outfitNode = sprite(bottom, {0, 0}, 2.5);
    neckNode = sprite(bottom, {0, 0}, 3.2);
    hat = sprite(bottom, {0, 19}, 4);
    shadesNode = sprite(bottom, {0, 0}, 3.5);
    prop = sprite(bottom, {0, 3}, 4.5);
    prop->hidden = true;

    addChild(squash);
    squash->addChild(art);
    art->addChild(feet[0]);
    art->addChild(feet[1]);
    art->addChild(upper);
    for (const auto& node :
         {arms[0], arms[1], body, eyes, mouth, backNode, outfitNode, neckNode, hat, shadesNode, prop})
        upper->addChild(node);

    repaint();
    texture(eyes, QStringLiteral("eyes_open"));
    texture(mouth, QStringLiteral("mouth_neutral"));
}

void PixelRig::texture(const kit::SpriteNode::Ptr& node, const QString& name) {
    node->setTexture(book_.texture(name, colours()));
}

void PixelRig::faceTexture(const kit::SpriteNode::Ptr& node, const QString& name, Shown& shown) {
    if (shown.texture && node->texture == shown.texture && shown.name == name && shown.skin == skin &&
        shown.shoes == shoes && shown.shoeColour == shoeColour && shown.tint == tint)
        return;
    texture(node, name);
    shown = {name, tint, shoes, shoeColour, skin, node->texture};
}

Colours PixelRig::colours() const {
    Colours out = look.colours;
    for (const auto& [letter, colour] : tint)
        out[letter] = colour;
    if (shoes) out[u'f'] = 0xE5484D;
    if (shoeColour) out[u'f'] = *shoeColour;
    if (skin == 1) {
        out[u'b'] = 0xFF6152;
        out[u'd'] = 0xD8402F;
        out[u'l'] = 0xFFA093;
        out[u'c'] = 0xFFD2C9;
    } else if (skin == 2) {
        out[u'b'] = 0x55505C;
        out[u'd'] = 0x3B3741;
        out[u'l'] = 0x716C78;
        out[u'c'] = 0x7F7A86;
        out[u'h'] = 0x8F8A96;
        out[u'p'] = 0x55505C;
        out[u'f'] = 0x2F2B33;
    }
    return out;
}

void PixelRig::repaint() {
    texture(body, look.body);
    refreshHat();
    refreshWear();
    for (const auto& foot : feet)
        texture(foot, QStringLiteral("foot"));
    for (const auto& arm : arms)
        texture(arm, QStringLiteral("arm"));
}

void PixelRig::refreshHat() {
    std::optional<QString> worn;
    if (auto it = wear.find(QStringLiteral("hat")); it != wear.end() && book_.has(it->second))
        worn = it->second;
    hat->hidden = !(hatOn || crown || festive || worn);
    const QString name = worn      ? *worn
                         : crown   ? QStringLiteral("crown")
                         : festive ? QStringLiteral("santa")
                                   : QStringLiteral("hat");
    texture(hat, name);
    hat->position = hat->texture->size().height() == 24 ? QPointF(0, 0) : QPointF(0, 19);
}

void PixelRig::refreshWear() {
    const std::pair<const char*, kit::SpriteNode::Ptr> layers[] = {
        {"back", backNode}, {"outfit", outfitNode}, {"neck", neckNode}};
    for (const auto& [slot, node] : layers) {
        auto it = wear.find(QString::fromLatin1(slot));
        if (it != wear.end() && book_.has(it->second)) {
            texture(node, it->second);
            node->hidden = false;
        } else {
            node->hidden = true;
        }
    }
    auto eyewear = wear.find(QStringLiteral("eyes"));
    const bool worn = eyewear != wear.end() && book_.has(eyewear->second);
    texture(shadesNode, worn ? eyewear->second : QStringLiteral("shades"));
    shadesNode->hidden = !(shades || worn);
}

namespace {
// At rest his upper body is up while sin(breathRate * t) is above breathHigh.
constexpr double breathRate = 2.2; // radians a second
constexpr double breathHigh = 0.8;
} // namespace

void PixelRig::rest(double now) {
    feet[0]->position = QPointF(-5, 0);
    feet[1]->position = QPointF(5, 0);
    bob = std::sin(breathRate * now) > breathHigh ? 1 : 0;
    moving = false;
}

double PixelRig::untilBreathChanges(double now) {
    const double rise = std::asin(breathHigh), fall = std::numbers::pi - rise, turn = 2 * std::numbers::pi;
    const double phase = std::fmod(breathRate * now, turn);
    const double edge = phase < rise ? rise : phase < fall ? fall : turn + rise;
    return (edge - phase) / breathRate;
}

void PixelRig::stride(double speed, double dt) {
    phase += speed * dt * 0.14;
    moving = true;
    const double s = std::sin(phase), c = std::cos(phase);
    const double h = std::round(1.4 * c);
    auto lift = [](double v) { return v > 0.8 ? 2.0 : v > 0.35 ? 1.0 : 0.0; };
    feet[0]->position = QPointF(-5 - facing * h, lift(s));
    feet[1]->position = QPointF(5 + facing * h, lift(-s));
    bob = std::abs(s) > 0.6 ? 1 : 0;
}

void PixelRig::dangle(double now) {
    const double k = std::sin(22 * now) > 0 ? 1 : 0;
    feet[0]->position = QPointF(-5, k - 1);
    feet[1]->position = QPointF(5, -k);
    bob = 0;
    moving = false;
}

void PixelRig::bop(double now) {
    if (evenWhole(5 * now)) {
        bob = 2;
        feet[0]->position = QPointF(-5, 1);
        feet[1]->position = QPointF(5, 0);
    } else {
        bob = 0;
        feet[0]->position = QPointF(-5, 0);
        feet[1]->position = QPointF(5, 1);
    }
    moving = false;
}

void PixelRig::pose(double now, QPointF gaze, Face face, ArmPose armPose) {
    upper->position = QPointF(0, bob - 3);

    if (now > nextBlink) {
        blinkUntil = now + 0.13;
        nextBlink = now + uniform(2.5, 6.0);
    }
    const bool blinking = now < blinkUntil;
    const bool talking = talkUntil > now;

    const QString closed = QStringLiteral("eyes_closed");
    QString eyeName, mouthName;
    switch (face) {
    case Face::angry:
        eyeName = blinking ? closed : QStringLiteral("eyes_angry");
        mouthName = QStringLiteral("mouth_neutral");
        break;
    case Face::livid:
        eyeName = QStringLiteral("eyes_livid");
        mouthName = QStringLiteral("mouth_livid");
        break;
    case Face::content:
        eyeName = QStringLiteral("eyes_content");
        mouthName = QStringLiteral("mouth_content");
        break;
    case Face::scared:
        eyeName = QStringLiteral("eyes_scared");
        mouthName = QStringLiteral("mouth_o");
        break;
    case Face::drunk:
        eyeName = blinking ? closed : QStringLiteral("eyes_half");
        mouthName = QStringLiteral("mouth_wobble");
        break;
    case Face::out:
        eyeName = QStringLiteral("eyes_out");
        mouthName = QStringLiteral("mouth_wobble");
        break;
    case Face::asleep:
        eyeName = closed;
        mouthName = QStringLiteral("mouth_neutral");
        break;
    case Face::focused:
        eyeName = blinking ? closed : QStringLiteral("eyes_angry");
        mouthName = QStringLiteral("mouth_content");
        break;
    }
    if (talking)
        mouthName = evenWhole(9 * now) ? QStringLiteral("mouth_open") : QStringLiteral("mouth_neutral");
    faceTexture(eyes, eyeName, eyesShown_);
    faceTexture(mouth, mouthName, mouthShown_);

    double length = std::hypot(gaze.x(), gaze.y());
    if (length < 1) length = 1;
    double ex = gaze.x() / length > 0.35 ? 1 : gaze.x() / length < -0.35 ? -1 : 0;
    double ey = gaze.y() / length > 0.6 ? 1 : gaze.y() / length < -0.6 ? -1 : 0;
    if (moving) {
        ex = 2 * facing;
        ey = 0;
    }
    if (face == Face::out || face == Face::asleep) ex = ey = 0;
    if (face == Face::drunk) ex = std::sin(2 * now) > 0 ? 1 : -1;
    eyes->position = QPointF(ex, ey);
    shadesNode->position = eyes->position;
    mouth->position = QPointF(ex, std::min(ey, 0.0));

    const double k = std::sin(26 * now) > 0 ? 1 : 0;
    const double q = evenWhole(5 * now) ? 5 : 0;
    const bool swungForward = std::sin(phase) > 0;
    QPointF left, right;
    switch (armPose) {
    case ArmPose::rest:
        if (talking)
            left = {-11, 14 + k}, right = {11, 15 - k};
        else
            left = {-10, 9}, right = {10, 9};
        break;
    case ArmPose::swing:
        left = swungForward ? QPointF(-10, 10) : QPointF(-10, 9);
        right = swungForward ? QPointF(10, 9) : QPointF(10, 10);
        break;
    case ArmPose::up:
        left = {-11, 14 + k}, right = {11, 15 - k};
        break;
    case ArmPose::flail:
        left = {-12, 12 + 3 * k}, right = {12, 15 - 3 * k};
        break;
    case ArmPose::hold:
        left = {-9, 19}, right = {9, 19};
        break;
    case ArmPose::dance:
        left = {-11, 10 + q}, right = {11, 15 - q};
        break;
    case ArmPose::cradle:
        left = {-5, 7}, right = {5, 7};
        break;
    }
    arms[0]->position = left;
    arms[1]->position = right;
    const double z = armPose == ArmPose::cradle ? 5 : 0;
    arms[0]->zPosition = arms[1]->zPosition = z;
}

void PixelRig::landSquash() {
    squash->removeAllActions();
    squash->run(
        kit::Action::sequence({kit::Action::scaleXY(1.22, 0.74, 0.06), kit::Action::scaleXY(0.95, 1.06, 0.09),
                               kit::Action::scaleXY(1, 1, 0.08)}));
}
