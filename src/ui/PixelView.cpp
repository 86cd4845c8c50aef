#include "ui/PixelView.h"

#include "gfx/PixelDraw.h"
#include "kit/Fonts.h"
#include "kit/Logging.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

PixelView::PixelView(QSize size, QWidget* parent)
    : QWidget(parent) {
    resize(size);
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    redrawTimer_.callOnTimeout(this, [this] { update(); });
}

PixelView::~PixelView() = default;

QLineEdit* PixelView::textField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFont(kit::Fonts::font(QStringLiteral("Menlo-Bold"), 15));
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = field->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, PixelDraw::ink());
        colours.setColor(group, QPalette::Window, PixelDraw::ink());
        colours.setColor(group, QPalette::Text, PixelDraw::cream());
        colours.setColor(group, QPalette::PlaceholderText, PixelDraw::muted());
        colours.setColor(group, QPalette::Highlight, PixelDraw::muted());
        colours.setColor(group, QPalette::HighlightedText, PixelDraw::ink());
    }
    field->setPalette(colours);
    field->setAutoFillBackground(true);
    return field;
}

bool PixelView::contains(const QRectF& rect, QPointF point) {
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.left() + r.width() && point.y() >= r.top() &&
           point.y() < r.top() + r.height();
}

bool PixelView::click(QPointF point) {
    std::function<void()> action;
    for (const auto& hit : hits_)
        if (contains(hit.rect, point)) {
            action = hit.action; // a copy: the action may close or repaint the view
            break;
        }
    const bool took = bool(action);
    if (action) action();
    update();
    return took;
}

void PixelView::setHoverTracking(bool on) {
    setMouseTracking(on);
    if (!on) hover_.reset();
}

void PixelView::setHover(std::optional<QPointF> point) {
    hover_ = point;
    update();
}

void PixelView::setRedrawInterval(int milliseconds) {
    redrawMs_ = std::max(0, milliseconds);
    redrawTimer_.stop();
    if (redrawMs_ > 0) {
        redrawTimer_.setInterval(redrawMs_);
        if (isVisible()) redrawTimer_.start();
    }
}

QImage PixelView::renderImage() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool PixelView::savePng(const QString& path) {
    if (renderImage().save(path, "PNG")) return true;
    qCWarning(logUi) << "could not write the picture" << path;
    return false;
}

void PixelView::addHit(const QRectF& rect, std::function<void()> action) {
    hits_.push_back({rect, std::move(action)});
}

void PixelView::clipHits(size_t from, const QRectF& area) {
    std::vector<Hit> kept(hits_.begin(), hits_.begin() + std::ptrdiff_t(std::min(from, hits_.size())));
    for (size_t i = from; i < hits_.size(); ++i) {
        const QRectF cut = hits_[i].rect.normalized() & area;
        if (!cut.isEmpty()) kept.push_back({cut, std::move(hits_[i].action)});
    }
    hits_ = std::move(kept);
}

bool PixelView::hovered(const QRectF& rect) const {
    return hover_ && contains(rect, *hover_);
}

QColor PixelView::hoverFace(const QColor& face, const QRectF& rect, double amount) const {
    return hovered(rect) ? PixelDraw::blended(face, amount, Qt::white) : face;
}

void PixelView::block(QPainter& painter, const QRectF& rect, const QColor& face) {
    PixelDraw::block(painter, rect, face, PixelDraw::backdrop(), 1);
}

void PixelView::paintPass(QPainter& painter) {
    ++passes_;
    hits_.clear();
    std::shared_ptr<ZibScene> alive = scene_.lock(); // kept for the whole pass
    if (needsScene && !alive) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    draw(painter);
}

void PixelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPass(painter);
}

void PixelView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    click(event->position());
}

void PixelView::mouseMoveEvent(QMouseEvent* event) {
    if (hasMouseTracking()) setHover(event->position());
}

void PixelView::leaveEvent(QEvent*) {
    if (hover_) setHover(std::nullopt);
}

void PixelView::showEvent(QShowEvent*) {
    if (redrawMs_ > 0) redrawTimer_.start(redrawMs_);
}

void PixelView::hideEvent(QHideEvent*) {
    redrawTimer_.stop();
}

} // namespace ui
