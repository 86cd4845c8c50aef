#pragma once

#include "desk/Screen.h"
#include "ui/MenuPanelView.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class ZibScene;

// The one drop-down panel under the tray icon. It never takes the keyboard focus from the user's
// application, shows on every workspace, and closes on a press anywhere outside it, on Escape, on the
// tray icon and before any action that leaves it. Each opening shows a fresh view on the same window.
class MenuPanelController : public QObject {
    Q_OBJECT
public:
    static MenuPanelController& shared();
    ~MenuPanelController() override;

    // Fills in a new view's callbacks (hiding, windows, visits, the version); set by the owner.
    std::function<void(MenuPanelView&)> prepare;

    // Opens a new view under the icon (at the pointer without one), or closes an open panel.
    void toggle(const std::shared_ptr<ZibScene>& scene, std::optional<QRect> icon);
    void close();
    bool isOpen() const;

    QWidget* window() const { return window_; }
    MenuPanelView* view() const { return view_; }

    static constexpr int margin = 6; // points kept free at the work area's edges
    static constexpr int gap = 4;    // points between the icon and the panel

    // The panel's top-left, global points y down: right-aligned with the icon and below it, or above it
    // when the icon sits in the lower half of its screen (a bottom panel); kept inside the work area of
    // the screen holding the icon (or the pointer, which stands in for a missing icon).
    static QPoint place(std::optional<QRect> icon, QPoint pointer, const std::vector<desk::Screen>& screens);

private:
    MenuPanelController() = default;
    // A press somewhere on the desktop: closes the panel unless it was on the panel or the icon.
    void pressed();

    QPointer<QWidget> window_;
    QPointer<MenuPanelView> view_;
    std::optional<QRect> icon_;
};
