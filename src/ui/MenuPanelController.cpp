#include "ui/MenuPanelController.h"

#include "desk/Desktop.h"
#include "desk/DropDownHints.h"
#include "desk/InputCounters.h"
#include "kit/Logging.h"
#include "ui/MenuPanelView.h"

#include <QWidget>
#include <utility>

MenuPanelController& MenuPanelController::shared() {
    static MenuPanelController* controller = new MenuPanelController; // kept for the whole run
    return *controller;
}

MenuPanelController::~MenuPanelController() {
    delete window_;
}

bool MenuPanelController::isOpen() const {
    return window_ && window_->isVisible();
}

QPoint MenuPanelController::place(std::optional<QRect> icon, QPoint pointer,
                                  const std::vector<desk::Screen>& screens) {
    const QRect anchor = icon.value_or(QRect(pointer, QSize(1, 1)));
    const QPoint centre = anchor.center();
    const desk::Screen* screen = nullptr;
    for (const auto& s : screens)
        if (s.frame.contains(centre)) {
            screen = &s;
            break;
        }
    if (!screen && !screens.empty()) screen = &screens.front();

    const int w = MenuPanelView::width, h = MenuPanelView::height;
    int x = anchor.left() + anchor.width() - w; // right edges together
    int y = anchor.top() + anchor.height() + gap;
    if (!screen) return QPoint(x, y);
    const QRect area = screen->workArea.toAlignedRect();
    if (centre.y() > screen->frame.center().y()) y = anchor.top() - h - gap; // a bottom panel: open above
    x = std::max(x, area.left() + margin);
    x = std::min(x, area.left() + area.width() - w - margin);
    y = std::min(y, area.top() + area.height() - h - margin);
    y = std::max(y, area.top() + margin);
    return QPoint(x, y);
}

void MenuPanelController::toggle(const std::shared_ptr<ZibScene>& scene, std::optional<QRect> icon) {
    if (isOpen()) {
        close();
        return;
    }
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus);
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setFixedSize(MenuPanelView::width, MenuPanelView::height);
        window_->setWindowTitle(QStringLiteral("Pemmet"));
    }
    delete view_;
    view_ = new MenuPanelView(window_);
    view_->setScene(scene);
    view_->dismiss = [this] { close(); };
    if (prepare) prepare(*view_);
    view_->setRedrawInterval(1000);
    view_->show();

    icon_ = icon;
    desk::Desktop& desktop = desk::Desktop::shared();
    window_->move(place(icon, desktop.pointer().toPoint(), desktop.screens()));
    desk::DropDownHints::apply(*window_);
    window_->show();
    window_->raise();

    desk::InputCounters& input = desk::InputCounters::shared();
    static bool told = false;
    if (!input.running() && !std::exchange(told, true))
        qCInfo(logUi)
            << "no desktop-wide press watch: the panel closes from the tray icon and its own buttons";
    input.onButton = [this](desk::InputCounters::Button) { pressed(); };
    input.onKeyWatch = [this](int code) {
        if (code == desk::InputCounters::escapeKeyCode) close();
    };
}

void MenuPanelController::pressed() {
    if (!isOpen()) return;
    const QPoint at = desk::Desktop::shared().pointer().toPoint();
    if (window_->frameGeometry().contains(at)) return;
    if (icon_ && icon_->contains(at)) return; // the icon's own click toggles
    close();
}

void MenuPanelController::close() {
    desk::InputCounters& input = desk::InputCounters::shared();
    input.onButton = nullptr;
    input.onKeyWatch = nullptr;
    if (view_) view_->setRedrawInterval(0);
    if (window_) window_->hide();
}
