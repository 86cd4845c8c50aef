#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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

// Runs the scenario and writes the sheet; prints "saved N frames of "NAME" to PATH". False, with
// nothing written, when no sheet could be made.
bool shoot(const Request& request);

} // namespace ContactSheet
