#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/MenuPanelView.h"
#include "ui/ViewWindow.h"

class ZibScene;
class LabView;
namespace kit {
class Renderer;
}

// The lab window: the real scene on the pretend screen beside a column of buttons that set off the
// scenarios. The pointer over the scene is the lab's pretend pointer; nothing touches the user's pet.
class LabWindow : public QWidget {
public:
    // `version` is what his menu's footer shows, as "0.1.0 (0)".
    explicit LabWindow(QString version = {}, QWidget* parent = nullptr);
    ~LabWindow() override;

    ZibScene* scene() const { return scene_.get(); }
    LabView* view() const { return view_; }
    // Centres the window, shows it in front and opens his menu beside it.
    void present();
    // Sets off the scenario at this index of the list; any other index does nothing.
    void trigger(int index);
    // His menu panel in a window of its own beside the lab window, acting on the lab's scene. A menu
    // window that was closed comes back as it was.
    void openMenu();
    QWidget* menuWindow() const { return menuWindow_.get(); }
    MenuPanelView* menuView() const { return menuView_; }

    static constexpr int menuGap = 12;    // points between the lab window and his menu
    static constexpr int menuMargin = 10; // points kept free at the screen's right edge
    // The menu window's top-left: beside the lab window's right edge with its top level with the lab's,
    // moved left so it ends short of the work area's right edge (or of x 4000 without a screen).
    static QPoint menuPlace(const QRect& lab, std::optional<QRect> workArea);
    // The width of the column of buttons left of the scene, in points.
    int columnWidth() const { return column_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<ZibScene> scene_;
    LabView* view_ = nullptr;
    QString version_;
    int column_ = 0;
    std::unique_ptr<ui::ViewWindow> menuWindow_;
    QPointer<MenuPanelView> menuView_;
};

// The scene drawn live; its mouse is the lab's pointer.
class LabView : public QWidget {
public:
    LabView(std::shared_ptr<ZibScene> scene, QWidget* parent = nullptr);
    ~LabView() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    // The event's point in scene points (y up), which becomes the lab pointer.
    void point(QMouseEvent* event);
    double seconds() const;
    std::weak_ptr<ZibScene> scene_;
    QTimer frames_;
    QElapsedTimer clock_;
    std::unique_ptr<kit::Renderer> renderer_;
};
