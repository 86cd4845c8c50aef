#pragma once

#include <QRectF>
#include <QString>
#include <QtGlobal>

namespace desk {

// Stacking layers. Only ordinary application windows that can be seen right now are on the normal
// layer; everything else (panels, the desktop, windows kept above or full screen, minimised windows
// and windows on other workspaces) is somewhere else.
namespace layer {
constexpr int desktop = -1000; // wallpaper and desktop icons
constexpr int hidden = -1;     // minimised, unmapped or on another workspace
constexpr int normal = 0;
constexpr int floating = 3; // kept above others, utility palettes and toolbars
constexpr int dock = 20;    // panels and docks
constexpr int overlay = 25; // full screen windows, menus, tooltips, notifications, splash screens
} // namespace layer

// One top-level window of the window list.
struct WindowInfo {
    quint32 number = 0; // the window's id on the window server
    QRectF frame;       // outer frame with decorations, global points, top-left origin, y down
    QString owner;      // the owning application's name; empty when unknown
    qint64 pid = 0;     // the owning process; 0 when unknown
    int layer = layer::normal;
    double alpha = 1.0; // 0 fully transparent .. 1 opaque
    bool onScreen = true;
};

} // namespace desk
