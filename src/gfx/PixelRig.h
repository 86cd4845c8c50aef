#pragma once

#include "gfx/Colours.h"
#include "gfx/PixelLook.h"
#include "kit/Node.h"
#include "kit/SpriteNode.h"

#include <QPointF>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

class SpriteBook;

// One creature's pixel body, built from sheet sprites at three points per sprite pixel. It owns no
// timer: the owner calls one leg routine and pose() each frame, and repaint()/refreshHat()/refreshWear()
// after changing how it looks. The origin is the ground point between the feet.
class PixelRig : public kit::Node {
public:
    using Ptr = std::shared_ptr<PixelRig>;

    explicit PixelRig(const PixelLook& look);
    PixelRig(const PixelLook& look, SpriteBook& book);
    static Ptr make(const PixelLook& look) { return std::make_shared<PixelRig>(look); }

    kit::Node::Ptr squash; // parent of all drawing; the landing squash acts on it
    const PixelLook look;
    int skin = 0; // 0 none, 1 rage, 2 soot
    double phase = 0;
    double talkUntil = 0;
    bool hatOn = false;
    bool crown = false;
    bool festive = false;
    Colours tint;
    bool shades = false;
    bool shoes = false;
    std::map<QString, QString> wear; // slot ("hat", "eyes", "neck", "back", "outfit") to sprite name
    std::optional<quint32> shoeColour;
    kit::SpriteNode::Ptr backNode, outfitNode, neckNode, shadesNode;
    double facing = 1;
    kit::Node::Ptr art, upper;
    kit::SpriteNode::Ptr body, eyes, mouth, hat;
    std::array<kit::SpriteNode::Ptr, 2> feet; // left first
    std::array<kit::SpriteNode::Ptr, 2> arms; // left first
    kit::SpriteNode::Ptr prop;
    bool moving = false;
    double bob = 0;
    double blinkUntil = 0;
    double nextBlink = 3;

    // Uniform random number in [lo, hi] for the blink clock; replaceable for repeatable runs.
    std::function<double(double lo, double hi)> uniform;

    // The overrides for every texture of the rig: look, tint, shoes, then the skin.
    Colours colours() const;

    void repaint();
    void refreshHat();
    void refreshWear();

    // Leg routines, one per frame before pose().
    void rest(double now);
    // Seconds from `now` until rest()'s breath next lifts or lowers his upper body.
    static double untilBreathChanges(double now);
    void stride(double speed, double dt);
    void dangle(double now);
    void bop(double now);

    // gaze: from the creature toward what he looks at, in points (y up).
    void pose(double now, QPointF gaze, Face face, ArmPose arms);

    void landSquash();

private:
    void texture(const kit::SpriteNode::Ptr& node, const QString& name);
    // What a face sprite shows and the colours it was drawn in: pose() runs every frame, and most frames
    // keep the face, so it looks the picture up only when one of them changed.
    struct Shown {
        QString name;
        Colours tint;
        bool shoes = false;
        std::optional<quint32> shoeColour;
        int skin = 0;
        kit::TexturePtr texture;
    };
    void faceTexture(const kit::SpriteNode::Ptr& node, const QString& name, Shown& shown);
    Shown eyesShown_, mouthShown_;

    SpriteBook& book_;
};
