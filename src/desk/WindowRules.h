#pragma once

#include <QRectF>
#include <QtGlobal>
#include <optional>

namespace desk {

// What a window says it is, by its window type. Normal covers windows that say nothing.
enum class WindowKind {
    Normal,
    Dialog,
    Desktop,
    Dock,
    Toolbar,
    Utility,
    Menu,
    Splash,
    Notification,
    Tooltip
};

// What the window list needs to know about a window to place it on a layer.
struct WindowTraits {
    WindowKind kind = WindowKind::Normal;
    bool viewable = true; // mapped, and so are its ancestors
    bool hidden = false;  // minimised
    bool above = false;
    bool fullscreen = false;
    std::optional<quint32> desktop; // its workspace; absent when it does not say
};

// Decoration added around a window by the window manager, or shadow drawn inside a window that
// decorates itself. Device pixels.
struct FrameExtents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

namespace windowRules {

constexpr quint32 allDesktops = 0xFFFFFFFF;

// Mapped, not minimised, and on the current workspace (or on all of them).
bool isOnScreen(const WindowTraits& traits, std::optional<quint32> currentDesktop);
// The layer of a window: normal only for ordinary windows and dialogs that are on screen and not
// kept above or full screen.
int layerOf(const WindowTraits& traits, std::optional<quint32> currentDesktop);
// The outer frame: the client area grown by the decorations and shrunk by its own invisible shadow.
// Shadows that would leave nothing of the window are ignored.
QRectF outerFrame(const QRectF& client, const FrameExtents& decorations, const FrameExtents& shadow);
// Opacity property value to alpha: absent is opaque, 0xFFFFFFFF is 1.
double alphaOf(std::optional<quint32> opacity);

} // namespace windowRules
} // namespace desk
