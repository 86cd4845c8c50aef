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
    if (!centred_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        centred_ = true;
    }
    show();
    raise();
    activateWindow();
}

void ViewWindow::closeEvent(QCloseEvent* event) {
    event->accept(); // hidden, not destroyed: the window is kept for the next time
    if (onClosed) onClosed();
}

} // namespace ui
