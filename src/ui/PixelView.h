#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPainter;
class ZibScene;

namespace ui {

// The base of every hand-drawn window: the whole widget is painted afresh on each pass with the pixel
// kit, and the click targets are collected while painting. A press runs the first target (in the order
// they were added) that holds the point and then asks for a redraw, hit or not, so whatever the action
// changed shows at once. The scene is held weakly: once it is gone nothing is painted and nothing can be
// clicked.
class PixelView : public QWidget {
    Q_OBJECT
public:
    // How much a hovered face is mixed with white.
    static constexpr double tileHover = 0.12;
    static constexpr double buttonHover = 0.14;

    struct Hit {
        QRectF rect;
        std::function<void()> action;
    };

    explicit PixelView(QSize size, QWidget* parent = nullptr);
    ~PixelView() override;

    void setScene(const std::weak_ptr<ZibScene>& scene) { scene_ = scene; }
    std::shared_ptr<ZibScene> scene() const { return scene_.lock(); }

    // The targets of the last paint pass, in the order they were added.
    const std::vector<Hit>& hits() const { return hits_; }
    // Left and top edges are inside, right and bottom edges are not.
    static bool contains(const QRectF& rect, QPointF point);
    // Runs the first target holding `point` (view points), then asks for a redraw either way. Whether
    // a target took it.
    bool click(QPointF point);

    // A real text field in the pixel look (cream on ink), for a view to place over its painting.
    static QLineEdit* textField(QWidget* parent);

    // Pointer tracking for hover faces; off unless a view turns it on.
    void setHoverTracking(bool on);
    std::optional<QPointF> hover() const { return hover_; }
    void setHover(std::optional<QPointF> point);

    // A repeating redraw while the view is shown; 0 turns it off.
    void setRedrawInterval(int milliseconds);
    int redrawInterval() const { return redrawMs_; }
    bool redrawTimerActive() const { return redrawTimer_.isActive(); }

    // Paint passes so far (each runs draw() once, or nothing without a scene).
    int passes() const { return passes_; }

    // The view and its child widgets painted into an image at one pixel per point, without showing
    // anything on a display; its targets are those of this pass.
    QImage renderImage();
    // renderImage() written as PNG; false, with one log line, when the file cannot be written.
    bool savePng(const QString& path);

protected:
    // Paints the whole view and adds its targets with addHit(). Called only while the scene lives
    // (or always, for a view that has set needsScene to false).
    virtual void draw(QPainter& painter) = 0;

    void addHit(const QRectF& rect, std::function<void()> action);
    // Cuts the targets added since the first `from` to `area`; those wholly outside it are dropped.
    void clipHits(size_t from, const QRectF& area);
    // Whether the pointer lies in `rect`.
    bool hovered(const QRectF& rect) const;
    // `face` mixed with white by `amount` when the pointer lies in `rect`, else `face`.
    QColor hoverFace(const QColor& face, const QRectF& rect, double amount) const;
    // A bevelled block in the view's manner: the backdrop colour in its corners, depth 1.
    static void block(QPainter& painter, const QRectF& rect, const QColor& face);

    // Windows that draw without the scene (statistics read from their own stores) clear this.
    bool needsScene = true;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintPass(QPainter& painter);

    std::weak_ptr<ZibScene> scene_;
    std::vector<Hit> hits_;
    std::optional<QPointF> hover_;
    QTimer redrawTimer_;
    int redrawMs_ = 0;
    int passes_ = 0;
};

} // namespace ui
