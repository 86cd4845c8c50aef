#pragma once

#include "world/Surface.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The physical stage: every display joined into one space of scene points (y up, the lower-left
// corner of the display union at (0, 0)), each display's floor, and the walkable top edges of other
// applications' windows.
class World {
public:
    struct Screen {
        QRectF frame; // scene points
        double floor = 0;
        bool operator==(const Screen&) const = default;
    };

    // A display as the desktop reports it, in global points with y up.
    struct Display {
        QRectF frame;
        QRectF visibleFrame; // the frame less the panels docked at its edges
    };

    // One entry of the on-screen window list, front-most first. Bounds are in window-server
    // coordinates (origin top-left of the primary display, y down). A field the desktop could not
    // read is absent.
    struct WindowEntry {
        std::optional<int> layer;
        std::optional<qint64> pid;
        std::optional<double> alpha;
        std::optional<QRectF> bounds;
        std::optional<int> number;
        std::optional<QString> owner;
    };

    QSizeF size;
    double floorY = 0;
    QPointF origin;
    double primaryHeight = 0;
    std::vector<Screen> screens;
    std::vector<Surface> platforms;

    // Where the facts come from; the application points them at the desktop layer. A window list
    // that answers nothing keeps the last ledges.
    std::function<std::vector<Display>()> displays;
    std::function<std::optional<std::vector<WindowEntry>>()> windowList;
    // Optional: a number the window list keeps while it stays the same (desk::Desktop::windowsVersion).
    // With it an unchanged list is not read at all.
    std::function<std::optional<quint64>()> windowListVersion;
    qint64 ownPid = 0;

    void configure(QPointF desktopOrigin);
    void setScreens(const std::vector<Screen>& list);
    void refresh();

    std::optional<Screen> screen(QPointF p) const;
    // The point itself while a display holds it; else the nearest point of the display screen(p) picks,
    // `margin` points in from its sides and its top. Unchanged without displays.
    QPointF ontoScreen(QPointF p, double margin) const;
    Surface below(QPointF p) const;
    std::optional<Surface> hold(int id, double x) const;
    std::optional<Surface> somewhereToClimb(std::optional<int> notId) const;

    Surface floorSurface(double y) const;

private:
    // What the ledges were last made from. The same window list over the same displays makes the same
    // ledges, so a refresh of a desktop where nothing moved (the usual one, many times a second while he
    // rides a window) makes none.
    struct Basis {
        std::vector<WindowEntry> entries;
        QPointF origin;
        QSizeF size;
        double floorY = 0, primaryHeight = 0;
        std::vector<Screen> screens;
        qint64 ownPid = 0;
        std::optional<quint64> version; // of the window list, when it gave one
    };

    // The same displays, origin and own process as the ledges were made with.
    bool sameSetting(const Basis& b) const;
    void rebuildLedges(const std::vector<WindowEntry>& entries);

    std::optional<Basis> built_;
};
