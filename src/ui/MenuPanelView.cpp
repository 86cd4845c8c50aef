#include "ui/MenuPanelView.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "ui/StatusLine.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

MenuPanelView::MenuPanelView(QWidget* parent)
    : PixelView(QSize(width, height), parent) {
    setHoverTracking(true);
    quit = [] { QCoreApplication::quit(); };
}

MenuPanelView::Tab MenuPanelView::storedTab() {
    const qint64 raw = Settings::menuTab.value();
    return raw >= 0 && raw <= 3 ? Tab(raw) : Tab::him;
}

Wardrobe::Slot MenuPanelView::storedSlot() {
    return Wardrobe::slotNamed(Settings::menuSlot.value()).value_or(Wardrobe::Slot::hat);
}

QString MenuPanelView::levelLine(qint64 earned, qint64 points) {
    return QStringLiteral("LEVEL %1   %2 PTS").arg(ZibScene::level(earned)).arg(points);
}

QString MenuPanelView::versionLine(const QString& version) {
    QString v = version;
    return QStringLiteral("V") +
           v.replace(QStringLiteral(" ("), QStringLiteral(" B")).remove(QLatin1Char(')'));
}

std::function<void()> MenuPanelView::away(std::function<void()> action) {
    return [view = QPointer<MenuPanelView>(this), action = std::move(action)] {
        if (view && view->dismiss) view->dismiss();
        if (action) action();
    };
}

void MenuPanelView::draw(QPainter& p) {
    const std::shared_ptr<ZibScene> scene = this->scene();
    if (!scene) return;
    const double w = double(width) - 28; // 364
    p.fillRect(rect(), PixelDraw::ink());
    p.fillRect(QRectF(rect()).adjusted(3, 3, -3, -3), PixelDraw::backdrop());
    drawHeader(p, *scene, w);
    drawTabs(p, w);

    const double footerY = height - 44;
    const size_t contentFrom = hits().size();
    p.save();
    const QRectF content(0, 0, width, footerY - 4); // long lists stop short of the footer
    p.setClipRect(content);
    const double x = 14, y = 116 + 42;
    switch (tab) {
    case Tab::him:
        drawHim(p, *scene, x, y, w);
        break;
    case Tab::shop:
        drawShop(p, *scene, x, y, w);
        break;
    case Tab::visit:
        drawVisit(p, *scene, x, y, w);
        break;
    case Tab::wear:
        drawWear(p, *scene, x, y, w);
        break;
    }
    p.restore();
    clipHits(contentFrom, content);
    drawFooter(p);
}

void MenuPanelView::drawHeader(QPainter& p, ZibScene& scene, double w) {
    const double hx = 14, hy = 14;
    block(p, QRectF(hx, hy, w, 92), QColor::fromRgbF(0.2f, 0.16f, 0.23f));
    const MemoryData& data = scene.memory->data;
    PixelDraw::pemmet(p, QPointF(hx + 10, hy + 4), 3, data.mood > 25);
    const QString name = Settings::petName.stored().value_or(QStringLiteral("Pemmet"));
    PixelFont::draw(p, name, hx + 96, hy + 12, 3, PixelDraw::gold());
    PixelFont::draw(p, levelLine(scene.typing.earned, scene.typing.points), 110, hy + 34, 1.5,
                    PixelDraw::cream());
    const VisitFacts facts = visits.facts ? visits.facts() : VisitFacts{};
    PixelFont::draw(p, StatusLine::of(scene, facts), 110, hy + 48, 1.5, PixelDraw::muted());
    const QColor warning = QColor::fromRgbF(0.9f, 0.3f, 0.3f);
    bar(p, QStringLiteral("HUNGER"), data.hunger, 110, hy + 64, warning);
    bar(p, QStringLiteral("BORED"), data.boredom, 110, hy + 78, warning);
}

void MenuPanelView::bar(QPainter& p, const QString& label, double value, double x, double y,
                        const QColor& bad) {
    PixelFont::draw(p, label, x, y, 1.5, PixelDraw::muted());
    p.fillRect(QRectF(x + 58, y - 1, 96, 10), PixelDraw::ink());
    double f = value / 100;
    QColor colour;
    if (f >= 1) {
        f = 1;
        colour = bad;
    } else if (f < 0 || std::isnan(f)) {
        f = 0;
        colour = green;
    } else {
        colour = f > 0.75 ? bad : f > 0.45 ? PixelDraw::gold() : green;
    }
    if (f > 0) p.fillRect(QRectF(x + 60, y + 1, f * 92, 6), colour);
}

void MenuPanelView::button(QPainter& p, const QRectF& r, const QString& label, const QColor& face,
                           const QColor& ink, double labelY, double scale, std::function<void()> action) {
    block(p, r, hoverFace(face, r, buttonHover));
    PixelFont::centred(p, label, r, labelY, scale, ink);
    addHit(r, std::move(action));
}

void MenuPanelView::drawTabs(QPainter& p, double w) {
    static const std::pair<Tab, const char*> order[] = {
        {Tab::him, "HIM"}, {Tab::shop, "SHOP"}, {Tab::wear, "WEAR"}, {Tab::visit, "VISIT"}};
    const double tw = (w - 18) / 4, y = 116;
    for (int i = 0; i < 4; ++i) {
        const auto [which, title] = order[i];
        const QRectF r(14 + i * (tw + 6), y, tw, 30);
        const bool selected = which == tab;
        button(p, r, QString::fromLatin1(title), selected ? PixelDraw::gold() : dark,
               selected ? PixelDraw::ink() : PixelDraw::cream(), r.center().y() - 5, 2,
               [view = QPointer<MenuPanelView>(this), which = which] {
                   if (view) view->tab = which;
                   Settings::menuTab.set(qint64(which));
               });
    }
}

void MenuPanelView::drawFooter(QPainter& p) {
    const double fy = height - 44;
    PixelFont::draw(p, versionLine(version), 14, fy + 12, 1.5, PixelDraw::muted());
    const QRectF quitRect(width - 14 - 66, fy, 66, 30);
    button(p, quitRect, QStringLiteral("QUIT"), dark, PixelDraw::cream(), quitRect.center().y() - 5, 2,
           away([view = QPointer<MenuPanelView>(this), quit = quit] {
               if (quit) quit();
           }));
    if (checkForUpdates) {
        const QRectF r(width - 14 - 66 - 6 - 96, fy, 96, 30);
        button(p, r, QStringLiteral("UPDATE"), dark, PixelDraw::cream(), r.center().y() - 5, 2,
               away(checkForUpdates));
    }
}

void MenuPanelView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && dismiss) {
        dismiss();
        return;
    }
    PixelView::keyPressEvent(event);
}
