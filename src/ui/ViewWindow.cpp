#include "ui/ViewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace ui {

ViewWindow::ViewWindow(const QString& title, bool minimisable)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint |
                           (minimisable ? Qt::WindowMinimizeButtonHint : Qt::WindowFlags())) {
    setWindowTitle(title);
}

QWidget* ViewWindow::setContent(QWidget* view) {
    QWidget* old = content_;
    if (old == view) return nullptr;
    if (old) {
        old->hide();
        old->setParent(nullptr);
    }
    content_ = view;
    if (view) {
        view->setParent(this);
        view->move(0, 0);
        setFixedSize(view->size());
        view->show();
    }
    return old;
}

void ViewWindow::present() {
    centreOnce();
    show();
    raise();
    activateWindow();
}

void ViewWindow::presentWithoutFocus() {
    centreOnce();
    // Mapped with no user time, so the window manager leaves the focus where it is; asked at each
    // showing only, so a later present() or a click still gives this window the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void ViewWindow::centreOnce() {
    if (centred_) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    centred_ = true;
}

void ViewWindow::present(QPoint topLeft) {
    if (!centred_) {
        // Placed before it is first shown, so the window manager takes it as the frame's place, as it
        // does for every window placed before showing.
        move(topLeft);
        centred_ = true;
    }
    present();
}

void ViewWindow::closeEvent(QCloseEvent* event) {
    event->accept(); // hidden, not destroyed: the window is kept for the next time
    if (onClosed) onClosed();
}

} // namespace ui
