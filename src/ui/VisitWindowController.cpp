#include "ui/VisitWindowController.h"

#include "ui/ViewWindow.h"
#include "visits/Relay.h"

#include <QLineEdit>

VisitWindowController::VisitWindowController(std::weak_ptr<ZibScene> scene)
    : scene_(std::move(scene)) {}

VisitWindowController::~VisitWindowController() {
    if (!window_) return;
    // Going away with the visits: nothing is sent any more, and the relay forgets the view.
    window_->onClosed = nullptr;
    if (VisitView* shown = view()) {
        shown->answered = true;
        shown->dismissed();
    }
}

VisitView* VisitWindowController::view() const {
    return window_ ? qobject_cast<VisitView*>(window_->content()) : nullptr;
}

VisitView* VisitWindowController::make(const VisitView::Mode& mode) {
    return new VisitView(scene_, mode, actions);
}

void VisitWindowController::present(VisitView* view, const QString& title) {
    if (!window_) {
        window_ = std::make_unique<ui::ViewWindow>(title);
        window_->onClosed = [this] {
            if (VisitView* shown = this->view()) shown->dismissed();
        };
    }
    if (VisitView* old = this->view()) old->dismissed();
    window_->setWindowTitle(title);
    if (QWidget* old = window_->setContent(view)) old->deleteLater(); // it may be running a click
    view->onClose = [window = QPointer<QWidget>(window_.get())] {
        if (window) window->close();
    };
    window_->present();
    if (!view->field->isHidden()) view->field->setFocus(Qt::OtherFocusReason);
}

bool VisitWindowController::replyShowing() const {
    const VisitView* shown = view();
    return shown && shown->mode.kind == VisitView::Mode::Kind::reply && window_->isVisible();
}

void VisitWindowController::pack(const VisitNet::Peer& peer, const QString& title) {
    present(make(VisitView::Mode::pack(peer)), title);
}

void VisitWindowController::reply(const QString& name, bool stranger, const QString& title) {
    present(make(VisitView::Mode::reply(name, stranger)), title);
}

void VisitWindowController::closeReply() {
    VisitView* shown = view();
    if (!shown || shown->mode.kind != VisitView::Mode::Kind::reply) return;
    shown->answered = true; // the caller has dealt with the guest: nothing goes out from here
    window_->close();
}

void VisitWindowController::cards() {
    if (replyShowing()) return;
    const int count = actions.postcards ? int(actions.postcards().size()) : 0;
    present(make(VisitView::Mode::cards(std::max(0, count - 1))),
            VisitView::title(VisitView::Mode::Kind::cards));
}

void VisitWindowController::friends() {
    if (replyShowing()) return;
    VisitView* view = make(VisitView::Mode::friends());
    present(view, VisitView::title(VisitView::Mode::Kind::friends));
    if (Relay* relay = actions.relay ? actions.relay() : nullptr)
        relay->onChange = [view = QPointer<VisitView>(view)] {
            if (view) view->update();
        };
}

void VisitWindowController::link() {
    if (replyShowing()) return;
    VisitView* view = make(VisitView::Mode::link());
    present(view, VisitView::title(VisitView::Mode::Kind::link));
    Relay* relay = actions.relay ? actions.relay() : nullptr;
    if (!relay) return;
    const QPointer<VisitView> weak(view);
    relay->onChange = [weak] {
        if (weak) weak->update();
    };
    relay->onLinkCode = [weak](const QString& code) {
        if (!weak) return;
        weak->linkCode = code;
        weak->update();
    };
    relay->onLinked = [weak](bool linked) {
        if (!weak) return;
        weak->status = linked ? QStringLiteral("LINKED. COINS AND STICKERS ARE NOW SHARED.")
                              : QStringLiteral("THAT CODE DIDN'T WORK. THEY LAST TEN MINUTES.");
        weak->update();
    };
}
