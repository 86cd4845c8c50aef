#include "tools/LabWindow.h"

#include "kit/Renderer.h"
#include "scene/ZibScene.h"
#include "tools/Lab.h"
#include "tools/LabVisits.h"
#include "ui/MenuPanelView.h"
#include "ui/MenuPanelVisitWiring.h"
#include "ui/SettingsWindow.h"
#include "ui/StatsWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int narrowestColumn = 250; // points: wider when a button's line needs it
constexpr int inset = 12;            // points around the column's contents
constexpr int noteWidth = 226;       // points

// A font of the application's family at a size in pixels: the column's sizes are in screen points, as
// the scene's are, so its lines are as long here as they were drawn to be.
QFont sized(const QFont& base, int pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

LabWindow::LabWindow(QString version, QWidget* parent)
    : QWidget(parent)
    , version_(std::move(version)) {
    Lab::begin(false);
    scene_ = Lab::makeScene();
    // Menus open where the real pointer is, not at the lab pointer's pretend-screen point.
    scene_->shop.popup = [](QMenu* menu) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    };

    setWindowTitle(QStringLiteral("Pemmet lab"));
    const QSize sceneSize = Lab::size.toSize();

    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setSpacing(5);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* heading = new QLabel(QStringLiteral("Set something off"), column);
    heading->setFont(sized(font(), 13, true));
    stack->addWidget(heading);
    // Small push buttons, one line each, as tall as their text needs: all 22, his menu's button and the
    // note fit beside the 720-point scene.
    int widest = 0;
    auto compact = [&](QPushButton* button, bool bold) {
        button->setFont(sized(font(), 11, bold));
        button->setFixedHeight(QFontMetrics(button->font()).height() + 7);
        widest = std::max(widest, button->sizeHint().width());
        stack->addWidget(button);
    };
    const auto& list = Lab::scenarios();
    for (int i = 0; i < int(list.size()); ++i) {
        auto* button = new QPushButton(QString::fromLatin1(list[size_t(i)].what), column);
        connect(button, &QPushButton::clicked, this, [this, i] { trigger(i); });
        compact(button, false);
    }
    auto* menu = new QPushButton(QStringLiteral("Open his menu"), column);
    connect(menu, &QPushButton::clicked, this, &LabWindow::openMenu);
    compact(menu, true);
    auto* note =
        new QLabel(QStringLiteral("This is the real Pemmet on a pretend screen. Pick him up, right-click "
                                  "him for the shop. Nothing here touches your real one."),
                   column);
    note->setWordWrap(true);
    note->setFixedWidth(noteWidth);
    note->setFont(sized(font(), 10));
    note->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note);

    // Every button's line shows whole: the column is as wide as the widest one needs.
    column_ = std::max(narrowestColumn, widest + 2 * inset);
    setFixedSize(sceneSize.width() + column_, sceneSize.height());
    column->setGeometry(0, 0, column_, sceneSize.height());

    view_ = new LabView(scene_, this);
    view_->setGeometry(column_, 0, sceneSize.width(), sceneSize.height());
}

LabWindow::~LabWindow() {
    delete view_;
    scene_.reset();
}

void LabWindow::trigger(int index) {
    const auto& list = Lab::scenarios();
    if (!scene_ || index < 0 || index >= int(list.size())) return;
    Lab::run(QString::fromLatin1(list[size_t(index)].name), *scene_);
}

void LabWindow::present() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
    openMenu();
}

QPoint LabWindow::menuPlace(const QRect& lab, std::optional<QRect> workArea) {
    const int edge = workArea ? workArea->left() + workArea->width() : 4000;
    const int besideLab = lab.left() + lab.width() + menuGap;
    return {std::min(besideLab, edge - MenuPanelView::width - menuMargin), lab.top()};
}

void LabWindow::openMenu() {
    if (!scene_) return;
    if (menuWindow_) {
        menuWindow_->present(); // the same window, kept when it was closed
        return;
    }
    menuWindow_ = std::make_unique<ui::ViewWindow>(QStringLiteral("His menu"));
    auto* panel = new MenuPanelView;
    menuView_ = panel;
    panel->setScene(scene_);
    panel->dismiss = [] {}; // the menu stays open after an action
    panel->version = version_;
    const std::weak_ptr<ZibScene> weak = scene_;
    MenuPanelVisitWiring::install(*panel, {[weak] { return weak.lock().get(); },
                                           [weak] {
                                               const auto s = weak.lock();
                                               return s ? LabVisits::visitsOf(*s) : nullptr;
                                           },
                                           [weak] {
                                               const auto s = weak.lock();
                                               return s ? LabVisits::tripOf(*s) : nullptr;
                                           }});
    // His menu's windows, on the lab's scene and its throw-away store.
    panel->showStats = [] { ui::StatsWindow::shared().show(); };
    panel->showSettings = [weak] {
        if (const auto s = weak.lock()) SettingsWindow::shared().show(s);
    };
    panel->setRedrawInterval(500);
    menuWindow_->setContent(panel);
    const QScreen* screen = this->screen();
    menuWindow_->present(
        menuPlace(frameGeometry(), screen ? std::optional(screen->availableGeometry()) : std::nullopt));
}

void LabWindow::closeEvent(QCloseEvent* event) {
    // Closing the lab ends it: his menu goes too, so no window is left to keep the program running.
    if (menuWindow_) menuWindow_->close();
    QWidget::closeEvent(event);
}

LabView::LabView(std::shared_ptr<ZibScene> scene, QWidget* parent)
    : QWidget(parent)
    , scene_(std::move(scene)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    clock_.start();
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] {
        if (auto s = scene_.lock()) s->frame(seconds());
        update();
    });
    frames_.start(16);
    renderer_ = std::make_unique<kit::Renderer>(QRectF(QPointF(0, 0), Lab::size), 1);
}

LabView::~LabView() = default;

double LabView::seconds() const {
    return 1000 + clock_.nsecsElapsed() / 1e9;
}

void LabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Lab::wallpaper());
    if (auto s = scene_.lock()) {
        renderer_->refresh(*s);
        renderer_->paint(painter);
    }
}

void LabView::point(QMouseEvent* event) {
    const QPointF p = event->position();
    Lab::pointer = {p.x(), Lab::size.height() - p.y()};
}

void LabView::mouseMoveEvent(QMouseEvent* event) {
    auto s = scene_.lock();
    if (!s) return;
    point(event);
    if (event->buttons() & Qt::LeftButton) s->mouseDragged(seconds());
}

void LabView::mousePressEvent(QMouseEvent* event) {
    auto s = scene_.lock();
    if (!s) return;
    point(event);
    if (event->button() == Qt::LeftButton)
        s->mouseDown(seconds());
    else if (event->button() == Qt::RightButton)
        s->rightMouseDown(seconds());
}

void LabView::mouseReleaseEvent(QMouseEvent* event) {
    auto s = scene_.lock();
    if (!s) return;
    point(event);
    if (event->button() == Qt::LeftButton) s->mouseUp(seconds());
}

void LabView::leaveEvent(QEvent*) {
    Lab::pointer = {-4000, -4000};
}
