#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <QScreen>

namespace kit {
class Node;
class Renderer;
} // namespace kit

namespace desk {

class OverlayPresenter;

// A transparent window covering one screen exactly, above normal windows and on every workspace,
// that never takes the focus. It shows a node tree through a software renderer at 30 frames per
// second, repainting only what changed. Clicks pass through it while it is click-through.
//
// Without a compositor translucent pixels would show black, so the window is then shaped to what
// is drawn and the desktop shows around it.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    explicit OverlayWindow(QScreen* screen);
    ~OverlayWindow() override;

    QScreen* targetScreen() const { return screen_; }

    // What to draw: `root`'s tree viewed over `sceneRect` (scene points, y up; the window's top-left
    // pixel is the rectangle's top-left). `root` is not owned and must outlive the window or be
    // replaced first; null draws nothing.
    void setContent(const kit::Node* root, QRectF sceneRect);
    const kit::Node* root() const { return root_; }
    QRectF sceneRect() const { return sceneRect_; }

    // While true, clicks go to whatever is below. The window server is only told on changes.
    void setClickThrough(bool on);
    bool clickThrough() const { return clickThrough_; }

    // Starts over as a fresh view: the next frame is drawn whole, the frame timer restarts and the
    // compositor is looked for again.
    void rebuild();

    // True while the window is shaped to its drawing (no compositor); shape() is that drawing in
    // window pixels.
    bool shaped() const { return shaping_; }
    QRegion shape() const { return shape_; }

    // Runs one frame now (what the timer does), for tests and benchmarks.
    void tick();

    // Called at every frame before drawing, with seconds on a monotonic clock shared by all overlays.
    // While the window rests it is called for the frames in between too, at most `restingStep` apart,
    // so whatever it drives keeps its time steps; only drawing waits for the slower ticks. A resting tick
    // may leave its seconds up to behindAtMost behind the clock (catchUp()).
    std::function<void(double seconds)> onFrame;
    // Asked once the picture has stood still for a while: true lets the window rest, ticking at
    // restingFramesPerSecond until something changes on it. Asked again on every resting tick: false
    // wakes it. Unset: it may always rest. Changes of ambient nodes (kit::Node::ambient) alone count
    // as standing still: they are drawn at the resting rate.
    std::function<bool()> canRest;
    double restingStep = 0.05; // seconds
    bool resting() const { return resting_; }
    // Asked on every resting tick: seconds during which its owner knows the picture stays as it is and
    // wants no quicker look. Once nothing has changed on it for stillTicksBeforeQuiet ticks but what this
    // foresaw, the window waits that long (at most 1 / quietFramesPerSecond, or a resting tick more when
    // that reaches the change) before its next tick, so that a change its owner foresees (a blink) is drawn
    // when it comes. Unset, or shorter than a resting tick: it ticks at the resting rate.
    std::function<double()> stillFor;
    // True while every change its owner shows is one stillFor foresees (nothing follows the pointer):
    // the window then takes stillFor at its word on every resting tick, not only after a few still ones.
    std::function<bool()> foreseesAll;
    // Milliseconds until the next tick while the frame timer runs.
    int tickInterval() const { return timer_.interval(); }
    // Mouse events, with the pointer in global points and the event's time in seconds.
    std::function<void(QPointF global, double seconds)> onMouseDown;
    std::function<void(QPointF global, double seconds)> onMouseDragged;
    std::function<void(QPointF global, double seconds)> onMouseUp;
    std::function<void(QPointF global, double seconds)> onRightMouseDown;

    // What the window sent the X server so far: frames, image requests, rectangles, pixels, the frames
    // sent through shared memory (each confirmed by a round trip), the image requests of what was
    // drawn alone, apart from its picture (snow and stars, OverlayPresenter::presentAlone()), and of the
    // shared frames those of boxes drawn alone.
    struct Presented {
        quint64 frames = 0, requests = 0, rectangles = 0, pixels = 0, shared = 0, alone = 0, aloneShared = 0;
    };
    Presented presented() const;

    static constexpr int framesPerSecond = 30;
    static constexpr int restingFramesPerSecond = 10;
    static constexpr int stillFramesBeforeResting = 15;
    static constexpr int quietFramesPerSecond = 4;
    static constexpr int stillTicksBeforeQuiet = 3;
    // A change this early still counts as the one its owner foresaw (another screen's clock, timer jitter).
    static constexpr double foreseenSlack = 0.002; // seconds
    // A resting tick may leave its owner's time this far behind the clock, so that a tick that comes a
    // little late (they all do) calls onFrame for whole resting steps instead of one more, shorter step.
    static constexpr double behindAtMost = 0.005; // seconds

    // The onFrame calls of a resting tick at `now` (seconds) after the last one at `last`: `steps` calls
    // evenly spaced up to `end`. Whole resting steps (`step` apart) when they leave the time at most
    // behindAtMost behind and reach, or stop short of, its owner's next foreseen change at `foreseen`
    // (0: none foretold, then always up to `now`); else the gap split evenly, up to `now`. At most
    // 2 x framesPerSecond calls.
    struct CatchUp {
        int steps = 0;
        double end = 0; // seconds
    };
    static CatchUp catchUp(double last, double now, double step, double foreseen);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override { return nullptr; } // it presents its pixels itself
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct X;

    double scale() const;
    void resetRenderer();
    void setResting(bool on);
    void restFor(bool still, double now);
    void setShaping(bool on);
    void checkCompositor();
    void applyInputRegion();
    void applyBoundingShape();
    void applyWindowManagerHints();
    QRegion toDevice(const QRegion& logical) const;
    void draw(const std::vector<QRect>& devicePixels, bool redraw);

    QPointer<QScreen> screen_;
    const kit::Node* root_ = nullptr;
    QRectF sceneRect_;
    std::unique_ptr<kit::Renderer> renderer_;
    QTimer timer_;
    bool clickThrough_ = false;
    bool framed_ = false;  // the input region also sits on the window manager's frame
    int frameLookups_ = 0; // frames spent looking for that frame after showing
    bool shaping_ = false;
    bool shapeApplied_ = false;
    QRegion shape_;
    bool resting_ = false;
    int stillFrames_ = 0;
    int stillTicks_ = 0;    // resting ticks in a row that changed nothing but what stillFor foresaw
    double stillUntil_ = 0; // seconds: until then its owner said nothing would change; 0: no word
    double foreseenAt_ = 0; // seconds on onFrame's clock: its owner's next foreseen change; 0: no word
    double lastFrame_ = -1; // seconds of the last onFrame call
    std::unique_ptr<X> x_;
    std::unique_ptr<OverlayPresenter> presenter_;
    std::vector<QRect> painted_;                 // where the drawing being drawn may paint
    std::vector<QRect> alonePieces_, aloneRest_; // of an expose: snow and stars to draw alone
};

} // namespace desk
