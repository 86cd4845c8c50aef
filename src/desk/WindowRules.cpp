#include "desk/WindowRules.h"

#include "desk/WindowInfo.h"

namespace desk::windowRules {

bool isOnScreen(const WindowTraits& t, std::optional<quint32> currentDesktop) {
    if (!t.viewable || t.hidden) return false;
    if (!t.desktop || !currentDesktop) return true;
    return *t.desktop == allDesktops || *t.desktop == *currentDesktop;
}

int layerOf(const WindowTraits& t, std::optional<quint32> currentDesktop) {
    if (t.kind == WindowKind::Desktop) return layer::desktop;
    if (!isOnScreen(t, currentDesktop)) return layer::hidden;
    if (t.kind == WindowKind::Dock) return layer::dock;
    if (t.fullscreen) return layer::overlay;
    if (t.above) return layer::floating;
    switch (t.kind) {
    case WindowKind::Normal:
    case WindowKind::Dialog:
        return layer::normal;
    case WindowKind::Toolbar:
    case WindowKind::Utility:
        return layer::floating;
    default:
        return layer::overlay;
    }
}

QRectF outerFrame(const QRectF& client, const FrameExtents& d, const FrameExtents& s) {
    QRectF frame = client.adjusted(-d.left, -d.top, d.right, d.bottom);
    const bool shadowFits = s.left + s.right < client.width() && s.top + s.bottom < client.height();
    if (shadowFits) frame.adjust(s.left, s.top, -s.right, -s.bottom);
    return frame;
}

double alphaOf(std::optional<quint32> opacity) {
    return opacity ? double(*opacity) / double(0xFFFFFFFFu) : 1.0;
}

} // namespace desk::windowRules
