#pragma once

#include "ui/ViewWindow.h"
#include "ui/WelcomeView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ZibScene;

// The welcome's one window, kept for the life of the process. Each opening shows a fresh view on page 0,
// or on the page a restart asked to come back to. Closing it, by DONE or by its close button, counts as
// having seen the welcome.
class WelcomeWindow : public QObject {
    Q_OBJECT
public:
    static WelcomeWindow& shared();
    ~WelcomeWindow() override;

    // Handed to each new view; set by the owner.
    std::function<void()> relaunch;
    std::function<void(bool)> setOnlineVisits;

    // Whether the start-up should open the welcome: not yet seen, or a restart asked for a page.
    static bool due();

    // Opens the welcome; `takeFocus` false (the opening at start-up) leaves the keyboard with whatever
    // the user is typing in until the welcome is clicked.
    void show(const std::shared_ptr<ZibScene>& scene, bool takeFocus = true);
    void close();
    bool isOpen() const;

    ui::ViewWindow* window() const { return window_; }
    WelcomeView* view() const { return view_; }

    static constexpr int redrawMs = 1000; // so consent given elsewhere shows within a second

private:
    WelcomeWindow() = default;
    void closed();

    QPointer<ui::ViewWindow> window_;
    QPointer<WelcomeView> view_;
};
