#pragma once

#include "gfx/PixelRig.h"
#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <variant>
#include <vector>

// The black-hole bench: the older portal sprite beside the layered one, and the whole choreography of
// a portal visit with his pixel rig, played step by step in a loop. A click throws a thing at the hole.
class HoleLabScene : public kit::Scene {
public:
    static constexpr double width = 960;
    static constexpr double height = 600;

    // What he is doing.
    struct Walking {
        double to;
        double speed; // points per second
        std::function<void()> then;
    };
    struct Away {};
    struct Standing {};
    struct Busy {}; // an animation drives him
    using Zib = std::variant<Walking, Away, Standing, Busy>;

    struct Loose {
        kit::SpriteNode::Ptr node;
        QPointF vel;                // points per second
        double spin = 0;            // radians per second
        std::optional<double> held; // bench time at which a swallowed thing comes out again
    };
    struct Step {
        QString name;
        QString caption;
        double length; // seconds
        std::function<void()> start;
    };
    struct Button {
        kit::ShapeNode::Ptr node;
        std::function<void()> action;
    };

    HoleLabScene();

    PixelRig::Ptr rig;
    kit::Node::Ptr hole = kit::Node::make();
    QPointF holeAt;
    double floor = 96;
    Zib zib = Away{};
    double now = 0;  // bench seconds
    double last = 0; // the previous frame's clock, 0 before the first
    std::vector<Loose> loose;
    kit::LabelNode::Ptr caption;
    std::vector<Step> steps;
    int step = -1;
    double left = 0;
    bool looping = true;
    std::vector<Button> buttons;

    static const QStringList& thrown();

    // Builds the bench and starts the loop; the window calls it once before the first frame.
    void setUp();
    void update(double currentTime) override;
    void mouseDown(QPointF p); // scene points
    void begin(int index);
    void arrive();
    void ensureHere();
    void toss(QPointF from);
    void leap();
    kit::LabelNode::Ptr label(const QString& text, QPointF at, double size);

private:
    bool holeShown() const { return !hole->hidden; }
    void showHole();
    void stepThings(double dt);
    void stepHim(double dt);
    double uniform(double lo, double hi);
    std::mt19937_64 random_{20};
};

// The bench's window and its snapshot mode.
namespace HoleLab {

// The snapshot delay: LAB_AT seconds, 4.2 when absent or not a number.
double snapshotDelay();
// A bench set up and played for `seconds` of its own time at 60 frames a second, the same every time.
std::shared_ptr<HoleLabScene> played(double seconds);
// The bench as it is now, as a 960 by 600 picture.
QImage picture(const HoleLabScene& scene);
// The picture of the bench played for `seconds`.
QImage snapshot(double seconds);
// The switch, once the application object is made: with a file name, writes the snapshot there and ends
// (status 0 whatever happens); without, opens the "Black hole lab" window until it is closed.
int run(const QString& file);

} // namespace HoleLab
