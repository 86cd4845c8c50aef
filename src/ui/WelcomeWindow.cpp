#include "ui/WelcomeWindow.h"

#include "services/Defaults.h"
#include "services/Settings.h"
#include "ui/ViewWindow.h"
#include "ui/WelcomeView.h"

WelcomeWindow& WelcomeWindow::shared() {
    static WelcomeWindow* instance = new WelcomeWindow(); // lives until the process ends
    return *instance;
}

WelcomeWindow::~WelcomeWindow() {
    delete window_;
}

bool WelcomeWindow::due() {
    return Settings::welcomed.stored() != true || Defaults::shared().contains(Settings::resumeWelcome.name());
}

void WelcomeWindow::show(const std::shared_ptr<ZibScene>& scene, bool takeFocus) {
    auto* view = new WelcomeView();
    view->setScene(scene);
    view->onFinish = [this] { close(); };
    if (relaunch) view->relaunch = relaunch;
    if (setOnlineVisits) view->setOnlineVisits = setOnlineVisits;
    view->setRedrawInterval(redrawMs);
    if (!window_) {
        window_ = new ui::ViewWindow(QStringLiteral("Welcome"));
        window_->onClosed = [this] { closed(); };
    }
    // A page in progress is dropped with its view.
    if (QWidget* old = window_->setContent(view)) old->deleteLater();
    view_ = view;
    if (takeFocus)
        window_->present();
    else
        window_->presentWithoutFocus();
    if (const auto page = Settings::resumeWelcome.stored()) {
        Defaults::shared().remove(Settings::resumeWelcome.name());
        view->go(int(std::clamp<qint64>(*page, 0, WelcomeView::lastStep)));
    } else if (Defaults::shared().contains(Settings::resumeWelcome.name())) {
        Defaults::shared().remove(Settings::resumeWelcome.name()); // not a page: nothing to come back to
    }
}

void WelcomeWindow::close() {
    if (window_ && window_->isVisible()) window_->close();
}

bool WelcomeWindow::isOpen() const {
    return window_ && window_->isVisible();
}

void WelcomeWindow::closed() {
    if (view_) {
        view_->setRedrawInterval(0);
        view_->save();
    }
    WelcomeView::closeColourDialog();
    Settings::welcomed.set(true);
}
