#pragma once

#include "ui/VisitView.h"
#include "visits/VisitWindow.h"

#include <QObject>
#include <QPointer>
#include <memory>

class ZibScene;
namespace ui {
class ViewWindow;
}

// The visit dialog on screen: one titled 720 x 440 window for the whole run, centred the first time and
// kept when closed, showing a fresh VisitView for each request. A view that leaves the window (closed,
// or replaced by the next dialog) is told so, which sends the plain reply for a reply dialog nobody
// answered: exactly one reply goes out whichever way the dialog ends.
class VisitWindowController : public QObject, public VisitWindow {
    Q_OBJECT
public:
    explicit VisitWindowController(std::weak_ptr<ZibScene> scene);
    ~VisitWindowController() override;

    // What the dialogs' buttons call; set by the owner before the first dialog.
    VisitDialogActions actions;

    // The only way a dialog reaches the screen: the view replaces the one shown (which is dismissed
    // first), the window comes to the front and the text field, when shown, takes the keyboard focus.
    void present(VisitView* view, const QString& title);

    void pack(const VisitNet::Peer& peer, const QString& title) override;
    void reply(const QString& name, bool stranger, const QString& title) override;
    // Closes a reply dialog, shown or not, without sending anything from it.
    void closeReply() override;
    void cards() override;
    void friends() override;
    void link() override;

    ui::ViewWindow* window() const { return window_.get(); }
    VisitView* view() const;

private:
    // A reply dialog is on screen: the album, friends and link wait until it is answered.
    bool replyShowing() const;
    VisitView* make(const VisitView::Mode& mode);

    std::weak_ptr<ZibScene> scene_;
    std::unique_ptr<ui::ViewWindow> window_;
};
