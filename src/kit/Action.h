#pragma once

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

class Node;
class ActionRunner;
struct ActionDef;

enum class Timing { linear, easeIn, easeOut, easeInEaseOut };

// An immutable description of an animation; running it on a node makes a fresh runner with its own
// state, so one Action can be run on many nodes. Durations are in seconds of scene time.
class Action {
public:
    static Action moveBy(double dx, double dy, double duration);
    static Action moveTo(QPointF target, double duration);
    static Action moveToX(double x, double duration);
    static Action moveToY(double y, double duration);
    static Action scaleTo(double scale, double duration);
    static Action scaleBy(double factor, double duration);
    static Action scaleXY(double xScale, double yScale, double duration); // to these scales
    static Action fadeIn(double duration);
    static Action fadeOut(double duration);
    static Action fadeAlphaTo(double alpha, double duration);
    static Action fadeAlphaBy(double delta, double duration);
    static Action rotateBy(double radians, double duration);
    static Action rotateTo(double radians, double duration);
    static Action wait(double duration);
    static Action wait(double duration, double range); // uniform in duration ± range/2, drawn per run
    static Action sequence(std::vector<Action> actions);
    static Action group(std::vector<Action> actions);
    static Action repeat(const Action& action, int count);
    static Action repeatForever(const Action& action);
    static Action run(std::function<void()> callback);
    static Action removeFromParent();
    static Action hide();
    static Action unhide();
    // Called every step with the node and the time elapsed since the action began (0 to duration).
    static Action custom(double duration, std::function<void(Node&, double elapsed)> step);

    Action withTiming(Timing timing) const;
    Action easeIn() const { return withTiming(Timing::easeIn); }
    Action easeOut() const { return withTiming(Timing::easeOut); }
    Action easeInEaseOut() const { return withTiming(Timing::easeInEaseOut); }
    Action withSpeed(double speed) const;

    double duration() const;
    // Seeds the process-wide generator behind wait(duration, range), for reproducible runs.
    static void seed(unsigned value);
    const std::shared_ptr<const ActionDef>& def() const { return def_; }

    explicit Action(std::shared_ptr<const ActionDef> def)
        : def_(std::move(def)) {}

private:
    std::shared_ptr<const ActionDef> def_;
};

// The running state of one action on one node.
class ActionRunner {
public:
    virtual ~ActionRunner() = default;
    // Advances by dt seconds; returns the time left over when the action finished within dt, or a
    // negative number while it is still running.
    virtual double step(Node& node, double dt) = 0;
    virtual bool finished() const = 0;
    // Stops the runner for good: a removed action does no more work, even mid-step.
    virtual void cancel() {}

    static std::unique_ptr<ActionRunner> start(const Action& action);
};

} // namespace kit
