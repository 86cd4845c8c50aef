#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace ui {

// A titled top-level window around one hand-drawn view. It takes the view's size and keeps it (the
// window cannot be resized), is centred on the primary screen's work area the first time it is shown
// (a window the user has moved stays where he put it), and is only hidden when the user closes it, so
// the same window comes back next time.
class ViewWindow : public QWidget {
public:
    explicit ViewWindow(const QString& title, bool minimisable = false);

    // Makes `view` the content, at the window's top left, and fits the window to it. The window takes
    // ownership of `view`. The view it replaces is handed back hidden and without a parent, for the
    // caller to wind up and delete; nullptr when there was none.
    QWidget* setContent(QWidget* view);
    QWidget* content() const { return content_; }

    // Shows the window (centred the first time), raises it and asks for the keyboard focus.
    void present();
    // The same, leaving the keyboard where it is: for a window that opens by itself while the user may
    // be typing elsewhere. It takes the focus when clicked.
    void presentWithoutFocus();
    // The same, with the first showing at `topLeft` (global points) instead of centred: a window that
    // belongs beside another. Later calls keep where it was left.
    void present(QPoint topLeft);
    // Whether present() has centred the window yet.
    bool centred() const { return centred_; }

    // Called whenever the window is closed, by the user or by close().
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void centreOnce();

    QWidget* content_ = nullptr;
    bool centred_ = false;
};

} // namespace ui
