#include "kit/Action.h"

#include "kit/Node.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kit {

enum class ActionKind {
    moveBy,
    moveTo,
    moveToX,
    moveToY,
    scaleTo,
    scaleBy,
    scaleXY,
    fadeAlphaTo,
    fadeAlphaBy,
    rotateBy,
    rotateTo,
    wait,
    sequence,
    group,
    repeat,
    repeatForever,
    callback,
    removeFromParent,
    hide,
    unhide,
    custom,
};

struct ActionDef {
    ActionKind kind = ActionKind::wait;
    double duration = 0;
    double range = 0;
    double x = 0, y = 0;
    int count = 0;
    Timing timing = Timing::linear;
    double speed = 1;
    std::vector<Action> children;
    std::function<void()> callback;
    std::function<void(Node&, double)> customStep;
};

namespace {

constexpr double kEpsilon = 1e-9; // sums of frame steps land a hair short of their total
constexpr double kForever = std::numeric_limits<double>::infinity();

std::mt19937& engine() {
    static std::mt19937 generator(5489u);
    return generator;
}

Action make(ActionKind kind, double duration, double x = 0, double y = 0) {
    auto def = std::make_shared<ActionDef>();
    def->kind = kind;
    def->duration = std::max(0.0, duration);
    def->x = x;
    def->y = y;
    return Action(def);
}

double curve(Timing timing, double t) {
    switch (timing) {
    case Timing::linear:
        return t;
    case Timing::easeIn:
        return t * t;
    case Timing::easeOut:
        return 1 - (1 - t) * (1 - t);
    case Timing::easeInEaseOut:
        return t * t * (3 - 2 * t);
    }
    return t;
}

// Nominal length in the action's own time, before its speed.
double nominal(const ActionDef& def) {
    switch (def.kind) {
    case ActionKind::sequence: {
        double sum = 0;
        for (const auto& a : def.children)
            sum += a.duration();
        return sum;
    }
    case ActionKind::group: {
        double most = 0;
        for (const auto& a : def.children)
            most = std::max(most, a.duration());
        return most;
    }
    case ActionKind::repeat:
        return def.children.empty() ? 0 : def.count * def.children[0].duration();
    case ActionKind::repeatForever:
        return kForever;
    default:
        return def.duration;
    }
}

// Common part of every runner: the action's own speed and timing curve. Subclasses see time in the
// action's own (curved) clock through advance().
class Runner : public ActionRunner {
public:
    explicit Runner(std::shared_ptr<const ActionDef> def)
        : def_(std::move(def))
        , length_(nominal(*def_)) {}

    double step(Node& node, double dt) final {
        if (finished_) return std::max(0.0, dt);
        if (cancelled_) return -1;
        const double speed = def_->speed;
        if (speed <= 0) return -1;
        double local = std::max(0.0, dt) * speed;
        double left;
        const double total = length_;
        if (def_->timing != Timing::linear && std::isfinite(total) && total > 0) {
            // Feed the inner clock the curved time, so composites ease as a whole.
            const double outer = elapsed_ + local;
            const double mapped = total * curve(def_->timing, std::min(outer / total, 1.0));
            const double inner = mapped - mapped_;
            elapsed_ = outer;
            mapped_ = mapped;
            if (outer >= total - kEpsilon) {
                left = advance(node, inner + kEpsilon);
                if (left >= 0) left = std::max(0.0, outer - total);
            } else {
                advance(node, inner);
                left = -1;
            }
        } else {
            left = advance(node, local);
        }
        if (cancelled_) return -1;
        if (left < 0) return -1;
        finished_ = true;
        return left / speed;
    }
    bool finished() const override { return finished_; }
    void cancel() override { cancelled_ = true; }

protected:
    virtual double advance(Node& node, double dt) = 0;
    double length() const { return length_; }
    bool cancelled() const { return cancelled_; }

    std::shared_ptr<const ActionDef> def_;
    // Worked out once: a composite's length sums its children's, and it is needed every step.
    double length_;

private:
    bool finished_ = false;
    bool cancelled_ = false;
    double elapsed_ = 0;
    double mapped_ = 0;
};

// An action spread over a duration; apply() receives the fraction done (0..1).
class Interpolating : public Runner {
public:
    using Runner::Runner;

protected:
    double advance(Node& node, double dt) override {
        if (!begun_) {
            begun_ = true;
            begin(node);
        }
        elapsed_ += dt;
        const double total = length();
        if (elapsed_ >= total - kEpsilon) {
            apply(node, 1.0);
            return std::max(0.0, elapsed_ - total);
        }
        apply(node, elapsed_ / total);
        return -1;
    }
    virtual void begin(Node&) {}
    virtual void apply(Node& node, double fraction) = 0;
    double elapsed() const { return elapsed_; }

private:
    bool begun_ = false;
    double elapsed_ = 0;
};

// Relative actions add their change step by step, so they compose with other actions on the node.
class ByRunner : public Interpolating {
public:
    using Interpolating::Interpolating;

protected:
    void apply(Node& node, double fraction) override {
        const double delta = fraction - done_;
        done_ = fraction;
        const ActionDef& d = *def_;
        switch (d.kind) {
        case ActionKind::moveBy:
            node.position += QPointF(d.x * delta, d.y * delta);
            break;
        case ActionKind::fadeAlphaBy:
            node.alpha += d.x * delta;
            break;
        case ActionKind::rotateBy:
            node.zRotation += d.x * delta;
            break;
        default:
            break;
        }
    }

private:
    double done_ = 0;
};

// Absolute actions blend from the values found when they start.
class ToRunner : public Interpolating {
public:
    using Interpolating::Interpolating;

protected:
    void begin(Node& node) override {
        from_[0] = node.position.x();
        from_[1] = node.position.y();
        from_[2] = node.xScale;
        from_[3] = node.yScale;
        from_[4] = node.alpha;
        from_[5] = node.zRotation;
    }
    void apply(Node& node, double f) override {
        const ActionDef& d = *def_;
        auto mix = [f](double a, double b) { return f >= 1 ? b : a + (b - a) * f; };
        switch (d.kind) {
        case ActionKind::moveTo:
            node.position = QPointF(mix(from_[0], d.x), mix(from_[1], d.y));
            break;
        case ActionKind::moveToX:
            node.position.setX(mix(from_[0], d.x));
            break;
        case ActionKind::moveToY:
            node.position.setY(mix(from_[1], d.x));
            break;
        case ActionKind::scaleTo:
        case ActionKind::scaleXY:
            node.xScale = mix(from_[2], d.x);
            node.yScale = mix(from_[3], d.y);
            break;
        case ActionKind::scaleBy:
            node.xScale = mix(from_[2], from_[2] * d.x);
            node.yScale = mix(from_[3], from_[3] * d.x);
            break;
        case ActionKind::fadeAlphaTo:
            node.alpha = mix(from_[4], d.x);
            break;
        case ActionKind::rotateTo:
            node.zRotation = mix(from_[5], d.x);
            break;
        default:
            break;
        }
    }

private:
    double from_[6] = {};
};

class WaitRunner : public Interpolating {
public:
    explicit WaitRunner(std::shared_ptr<const ActionDef> def)
        : Interpolating(std::move(def)) {
        if (def_->range > 0) {
            std::uniform_real_distribution<double> spread(-def_->range / 2, def_->range / 2);
            length_ = std::max(0.0, length_ + spread(engine()));
        }
    }

protected:
    void apply(Node&, double) override {}
};

class CustomRunner : public Interpolating {
public:
    using Interpolating::Interpolating;

protected:
    void apply(Node& node, double fraction) override {
        if (def_->customStep) def_->customStep(node, fraction >= 1 ? def_->duration : elapsed());
    }
};

class InstantRunner : public Runner {
public:
    using Runner::Runner;

protected:
    double advance(Node& node, double dt) override {
        switch (def_->kind) {
        case ActionKind::callback:
            if (def_->callback) def_->callback();
            break;
        case ActionKind::removeFromParent:
            node.removeFromParent();
            break;
        case ActionKind::hide:
            node.hidden = true;
            break;
        case ActionKind::unhide:
            node.hidden = false;
            break;
        default:
            break;
        }
        return dt;
    }
};

// The child a composite runs now. A callback that steps the tree again steps the composite again from
// inside the child's step; a child that finishes in such a nested step is kept until the outermost step
// of the composite ends, as the outer step may still be inside it.
class Current {
public:
    struct Step {
        explicit Step(Current& c)
            : current(c) {
            ++current.depth_;
        }
        ~Step() {
            if (--current.depth_ == 0) current.spent_.clear();
        }
        Current& current;
    };
    ActionRunner* get() const { return runner_.get(); }
    void start(const Action& action) { runner_ = ActionRunner::start(action); }
    void finish() {
        if (depth_ > 1)
            spent_.push_back(std::move(runner_));
        else
            runner_.reset();
    }

private:
    std::unique_ptr<ActionRunner> runner_;
    int depth_ = 0;
    std::vector<std::unique_ptr<ActionRunner>> spent_;
};

class SequenceRunner : public Runner {
public:
    using Runner::Runner;
    void cancel() override {
        Runner::cancel();
        if (current_.get()) current_.get()->cancel();
    }

protected:
    double advance(Node& node, double dt) override {
        Current::Step step(current_);
        double left = dt;
        const auto& children = def_->children;
        while (index_ < children.size()) {
            if (!current_.get()) current_.start(children[index_]);
            left = current_.get()->step(node, left);
            if (cancelled() || left < 0) return -1;
            current_.finish();
            ++index_;
        }
        return left;
    }

private:
    size_t index_ = 0;
    Current current_;
};

class GroupRunner : public Runner {
public:
    explicit GroupRunner(std::shared_ptr<const ActionDef> def)
        : Runner(std::move(def)) {
        for (const auto& child : def_->children)
            runners_.push_back(ActionRunner::start(child));
    }
    void cancel() override {
        Runner::cancel();
        for (auto& r : runners_)
            r->cancel();
    }

protected:
    double advance(Node& node, double dt) override {
        double left = dt;
        bool done = true;
        for (size_t i = 0; i < runners_.size(); ++i) {
            ActionRunner* runner = runners_[i].get();
            if (runner->finished()) continue;
            double l = runner->step(node, dt);
            if (cancelled()) return -1;
            if (l < 0)
                done = false;
            else
                left = std::min(left, l);
        }
        return done ? left : -1;
    }

private:
    std::vector<std::unique_ptr<ActionRunner>> runners_;
};

class RepeatRunner : public Runner {
public:
    using Runner::Runner;
    void cancel() override {
        Runner::cancel();
        if (current_.get()) current_.get()->cancel();
    }

protected:
    double advance(Node& node, double dt) override {
        const bool endless = def_->kind == ActionKind::repeatForever;
        if (def_->children.empty() || (!endless && def_->count <= 0)) return dt;
        Current::Step step(current_);
        double left = dt;
        for (;;) {
            if (!current_.get()) current_.start(def_->children[0]);
            const double before = left;
            left = current_.get()->step(node, left);
            if (cancelled() || left < 0) return -1;
            current_.finish();
            ++done_;
            if (!endless && done_ >= def_->count) return left;
            // A pass that takes no time runs once per step, not endlessly.
            if (endless && left >= before) return -1;
        }
    }

private:
    long long done_ = 0;
    Current current_;
};

} // namespace

// --- Action ---

Action Action::moveBy(double dx, double dy, double duration) {
    return make(ActionKind::moveBy, duration, dx, dy);
}
Action Action::moveTo(QPointF target, double duration) {
    return make(ActionKind::moveTo, duration, target.x(), target.y());
}
Action Action::moveToX(double x, double duration) {
    return make(ActionKind::moveToX, duration, x);
}
Action Action::moveToY(double y, double duration) {
    return make(ActionKind::moveToY, duration, y);
}
Action Action::scaleTo(double scale, double duration) {
    return make(ActionKind::scaleTo, duration, scale, scale);
}
Action Action::scaleBy(double factor, double duration) {
    return make(ActionKind::scaleBy, duration, factor);
}
Action Action::scaleXY(double xScale, double yScale, double duration) {
    return make(ActionKind::scaleXY, duration, xScale, yScale);
}
Action Action::fadeIn(double duration) {
    return fadeAlphaTo(1, duration);
}
Action Action::fadeOut(double duration) {
    return fadeAlphaTo(0, duration);
}
Action Action::fadeAlphaTo(double alpha, double duration) {
    return make(ActionKind::fadeAlphaTo, duration, alpha);
}
Action Action::fadeAlphaBy(double delta, double duration) {
    return make(ActionKind::fadeAlphaBy, duration, delta);
}
Action Action::rotateBy(double radians, double duration) {
    return make(ActionKind::rotateBy, duration, radians);
}
Action Action::rotateTo(double radians, double duration) {
    return make(ActionKind::rotateTo, duration, radians);
}
Action Action::wait(double duration) {
    return make(ActionKind::wait, duration);
}
Action Action::wait(double duration, double range) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::wait;
    def->duration = std::max(0.0, duration);
    def->range = std::max(0.0, range);
    return Action(def);
}

Action Action::sequence(std::vector<Action> actions) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::sequence;
    def->children = std::move(actions);
    return Action(def);
}
Action Action::group(std::vector<Action> actions) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::group;
    def->children = std::move(actions);
    return Action(def);
}
Action Action::repeat(const Action& action, int count) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::repeat;
    def->children = {action};
    def->count = count;
    return Action(def);
}
Action Action::repeatForever(const Action& action) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::repeatForever;
    def->children = {action};
    return Action(def);
}
Action Action::run(std::function<void()> callback) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::callback;
    def->callback = std::move(callback);
    return Action(def);
}
Action Action::removeFromParent() {
    return make(ActionKind::removeFromParent, 0);
}
Action Action::hide() {
    return make(ActionKind::hide, 0);
}
Action Action::unhide() {
    return make(ActionKind::unhide, 0);
}
Action Action::custom(double duration, std::function<void(Node&, double)> step) {
    auto def = std::make_shared<ActionDef>();
    def->kind = ActionKind::custom;
    def->duration = std::max(0.0, duration);
    def->customStep = std::move(step);
    return Action(def);
}

Action Action::withTiming(Timing timing) const {
    auto def = std::make_shared<ActionDef>(def_ ? *def_ : ActionDef{});
    def->timing = timing;
    return Action(def);
}

Action Action::withSpeed(double speed) const {
    auto def = std::make_shared<ActionDef>(def_ ? *def_ : ActionDef{});
    def->speed = speed;
    return Action(def);
}

double Action::duration() const {
    if (!def_) return 0;
    const double n = nominal(*def_);
    if (def_->speed <= 0) return n > 0 ? kForever : 0;
    return n / def_->speed;
}

void Action::seed(unsigned value) {
    engine().seed(value);
}

// --- ActionRunner ---

std::unique_ptr<ActionRunner> ActionRunner::start(const Action& action) {
    std::shared_ptr<const ActionDef> def = action.def();
    if (!def) def = std::make_shared<const ActionDef>();
    switch (def->kind) {
    case ActionKind::moveBy:
    case ActionKind::fadeAlphaBy:
    case ActionKind::rotateBy:
        return std::make_unique<ByRunner>(def);
    case ActionKind::moveTo:
    case ActionKind::moveToX:
    case ActionKind::moveToY:
    case ActionKind::scaleTo:
    case ActionKind::scaleBy:
    case ActionKind::scaleXY:
    case ActionKind::fadeAlphaTo:
    case ActionKind::rotateTo:
        return std::make_unique<ToRunner>(def);
    case ActionKind::wait:
        return std::make_unique<WaitRunner>(def);
    case ActionKind::custom:
        return std::make_unique<CustomRunner>(def);
    case ActionKind::callback:
    case ActionKind::removeFromParent:
    case ActionKind::hide:
    case ActionKind::unhide:
        return std::make_unique<InstantRunner>(def);
    case ActionKind::sequence:
        return std::make_unique<SequenceRunner>(def);
    case ActionKind::group:
        return std::make_unique<GroupRunner>(def);
    case ActionKind::repeat:
    case ActionKind::repeatForever:
        return std::make_unique<RepeatRunner>(def);
    }
    return std::make_unique<WaitRunner>(def);
}

} // namespace kit
