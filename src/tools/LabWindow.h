#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class ZibScene;
class LabView;
namespace kit {
class Renderer;
}

// The lab window: the real scene on the pretend screen beside a column of buttons that set off the
// scenarios. The pointer over the scene is the lab's pretend pointer; nothing touches the user's pet.
class LabWindow : public QWidget {
public:
    explicit LabWindow(QWidget* parent = nullptr);
    ~LabWindow() override;

    ZibScene* scene() const { return scene_.get(); }
    // Sets off the scenario at this index of the list; any other index does nothing.
    void trigger(int index);
    // His menu panel beside the lab window, when this build has one.
    void openMenu();

private:
    std::shared_ptr<ZibScene> scene_;
    LabView* view_ = nullptr;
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
