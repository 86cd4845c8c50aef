// The Wear tab: six slot chips, the slot's clothes by pages, buying and wearing.

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "ui/MenuPanelView.h"

#include <QPainter>

namespace {

QString chipTitle(Wardrobe::Slot slot) {
    switch (slot) {
    case Wardrobe::Slot::hat:
        return QStringLiteral("HATS");
    case Wardrobe::Slot::eyes:
        return QStringLiteral("EYES");
    case Wardrobe::Slot::neck:
        return QStringLiteral("NECK");
    case Wardrobe::Slot::back:
        return QStringLiteral("BACK");
    case Wardrobe::Slot::outfit:
        return QStringLiteral("OUTFIT");
    case Wardrobe::Slot::shoes:
        return QStringLiteral("SHOES");
    }
    return {};
}

} // namespace

void MenuPanelView::drawWear(QPainter& p, ZibScene& scene, double x, double y, double w) {
    const QPointer<MenuPanelView> view(this);
    const double cw6 = (w - 20) / 6;
    const Wardrobe::Slot order[] = {Wardrobe::Slot::hat,  Wardrobe::Slot::eyes,   Wardrobe::Slot::neck,
                                    Wardrobe::Slot::back, Wardrobe::Slot::outfit, Wardrobe::Slot::shoes};
    for (int i = 0; i < 6; ++i) {
        const QRectF chip(x + i * (cw6 + 4), y - 4, cw6, 24);
        const bool shown = order[i] == slot;
        button(p, chip, chipTitle(order[i]), shown ? green : dark,
               shown ? PixelDraw::ink() : PixelDraw::cream(), chip.center().y() - 2.5, 1,
               [view, s = order[i]] {
                   if (view) {
                       view->slot = s;
                       view->wearPage = 0;
                   }
                   Settings::menuSlot.set(Wardrobe::slotName(s));
               });
    }

    std::vector<const Wardrobe::Item*> items;
    for (const auto& item : Wardrobe::items())
        if (item.slot == slot) items.push_back(&item);
    const int n = int(items.size());
    const int perPage = n < 16 ? 15 : 14;
    const int pages = std::max(1, (n + perPage - 1) / perPage);
    if (wearPage >= pages || wearPage < 0) wearPage = 0;

    const double cw5 = (w - 20) / 5;
    if (pages >= 2) {
        const QRectF more(x + 4 * (cw5 + 5), y + 28 + 194, cw5, 92);
        block(p, more, hoverFace(dark, more, buttonHover));
        PixelFont::centred(p, QStringLiteral("MORE"), more, more.center().y() - 3.75, 1.5,
                           PixelDraw::cream());
        PixelFont::centred(p, QStringLiteral("%1 OF %2").arg(wearPage + 1).arg(pages), more,
                           more.bottom() - 20, 1, PixelDraw::muted());
        addHit(more, [view] {
            if (view) ++view->wearPage;
        });
    }

    const Wardrobe::Host host = scene.wardrobeHost();
    const std::weak_ptr<ZibScene> weak = this->scene();
    for (int k = 0; k < perPage && wearPage * perPage + k < n; ++k) {
        const int at = wearPage * perPage + k;
        const Wardrobe::Item& item = *items[size_t(at)];
        const QRectF tile(x + (k % 5) * (cw5 + 5), y + 28 + (k / 5) * 97, cw5, 92);
        const bool owned = Wardrobe::has(item, host);
        const bool worn = Wardrobe::isOn(item, host);
        const std::optional<QString> hint = Wardrobe::howToEarn(item);
        const bool usable = owned || (!hint && scene.typing.points >= item.cost);
        const QColor face = worn ? QColor::fromRgbF(0.2f, 0.38f, 0.26f) : PixelDraw::panel();
        block(p, tile, usable ? hoverFace(face, tile, tileHover) : face);
        p.save();
        p.setClipRect(QRectF(tile.left() + 3, tile.top() + 3, cw5 - 6, 92 - 32), Qt::IntersectClip);
        // Shoes are on his feet, below the picture's clip where the others stand him: he stands higher.
        const double top = tile.top() + (item.slot == Wardrobe::Slot::shoes ? 12 : 20);
        Wardrobe::preview(p, item, QPointF(tile.center().x() - 24, top), 2);
        p.restore();
        if (!usable) {
            QColor cover = QColor::fromRgbF(0.13f, 0.11f, 0.16f);
            cover.setAlphaF(0.6f);
            p.fillRect(tile.adjusted(3, 3, -3, -3), cover);
        }
        PixelFont::centred(p, item.name, tile, tile.bottom() - 25, 1,
                           usable ? PixelDraw::cream() : PixelDraw::muted());
        const QString status = worn    ? QStringLiteral("ON")
                               : owned ? QStringLiteral("WEAR")
                               : hint  ? *hint
                                       : QString::number(item.cost);
        const QColor statusColour = worn ? green : usable ? PixelDraw::gold() : PixelDraw::muted();
        PixelFont::centred(p, status, tile, tile.bottom() - 14, 1, statusColour);
        if (!usable) continue;
        addHit(tile, [weak, id = item.id, wasOwned = owned] {
            auto s = weak.lock();
            const Wardrobe::Item* it = Wardrobe::find(id);
            if (!s || !it) return;
            const Wardrobe::Host h = s->wardrobeHost();
            if (wasOwned) {
                Wardrobe::toggle(*it, h);
                return;
            }
            if (Wardrobe::has(*it, h) || it->cost < 1) return;
            if (it->legacy == QLatin1String("party")) {
                s->buyHat();
                return;
            }
            if (!s->spend(it->cost)) return;
            QSet<QString> ids = Wardrobe::owned();
            ids.insert(it->id);
            Wardrobe::setOwned(ids);
            if (!Wardrobe::isOn(*it, h)) Wardrobe::toggle(*it, h);
        });
    }
}
