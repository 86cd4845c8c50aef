#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZibScene;
namespace kit {
class Renderer;
}

// A contact sheet: one lab scenario run headless, a few evenly spaced frames of it drawn off screen and
// laid out as a captioned grid in one PNG.
namespace ContactSheet {

struct Request {
    QString scenario;
    QString path;
    double seconds = 12;
    int frames = 9;
    std::optional<QRectF> crop; // pretend-screen points, origin bottom-left
};
// The request the arguments after the switch ask for; nothing when they ask for the list instead (no
// argument, one argument, or "list" first).
std::optional<Request> parse(const QStringList& args);
// One line per scenario: the name padded to 12 characters, then what it does.
QString listing();

struct Frame {
    QImage image; // the whole pretend screen
    double time;  // seconds after the scenario was set off
};

struct Geometry {
    int columns = 0;
    int rows = 0;
    QSizeF cell;
    QSize sheet;
};
// Two columns below five requested frames, else three; cells as wide as a 1440 or 1680 sheet row and
// shaped like the crop.
Geometry geometry(int requestedFrames, int capturedFrames, QRectF crop);
// The grid of frames, each cropped, scaled into its cell and captioned with its time.
QImage draw(const std::vector<Frame>& frames, int requestedFrames, QRectF crop);

// A scenario on the lab's headless scene, stepped and drawn as the sheet shoots it: the scene's clock
// starts at 1000 s and moves in steps of 1/30 s; he falls in and lands for 3 s before the scenario is
// set off. Enters lab mode. `prepare`, when given, sees the new scene before anything runs in it.
class Reel {
public:
    explicit Reel(const QString& scenario, const std::function<void(ZibScene&)>& prepare = {});
    ~Reel();
    Reel(const Reel&) = delete;
    Reel& operator=(const Reel&) = delete;

    ZibScene& scene() const { return *scene_; }
    // Steps of 1/30 s until `seconds` have passed (none for 0 or less).
    void advance(double seconds);
    void steps(int count);
    // The whole pretend screen as it is now, over the wallpaper.
    QImage capture();

    static constexpr double step = 1.0 / 30; // seconds of scene time per update

private:
    std::shared_ptr<ZibScene> scene_;
    std::unique_ptr<kit::Renderer> renderer_;
    double time_ = 1000;
};

// Runs the scenario and writes the sheet; prints "saved N frames of "NAME" to PATH". False, with
// nothing written, when no sheet could be made.
bool shoot(const Request& request);

} // namespace ContactSheet
