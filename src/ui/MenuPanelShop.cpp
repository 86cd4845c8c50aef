// The Shop tab: things, today's rare item, the festive tree, the party hat and the paid mischief.

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/Prices.h"
#include "scene/ZibScene.h"
#include "ui/MenuPanelView.h"
#include "ui/Picture.h"
#include "world/ThingKind.h"

#include <QPainter>
#include <cmath>

namespace {

struct Item {
    QString picture;
    QString title;
    int cost = 0;
    bool owned = false;
    bool chaos = false;
    std::function<void()> buy;
};

QString titleOf(const QString& key) {
    if (key == QLatin1String("portal_a")) return QStringLiteral("PORTALS");
    const ThingKind* kind = ThingKind::find(key);
    QString name = (kind ? kind->name : key).toUpper();
    if (name == QLatin1String("CHRISTMAS TREE")) return QStringLiteral("TREE");
    if (name == QLatin1String("RUBBER DUCK")) return QStringLiteral("DUCK");
    if (name == QLatin1String("GOLDEN BISCUIT")) return QStringLiteral("GOLD");
    return name;
}

QString pictureOf(const QString& key) {
    if (key == QLatin1String("plant")) return QStringLiteral("plant_3");
    if (key == QLatin1String("tree")) return QStringLiteral("tree_a");
    return key;
}

} // namespace

void MenuPanelView::drawShop(QPainter& p, ZibScene& scene, double x, double y, double w) {
    const std::weak_ptr<ZibScene> weak = this->scene();
    std::vector<ShopState::Row> rows;
    for (const auto& section : ZibScene::stock())
        for (const auto& row : section.rows)
            rows.push_back(row);
    if (const ShopState::Row* rare = ZibScene::rareOfDay(ZibScene::dayOrdinal(scene.shop.today())))
        rows.push_back(*rare);
    if (scene.festive())
        for (const auto& row : ZibScene::seasonal())
            rows.push_back(row);

    std::vector<Item> items;
    for (const auto& row : rows) {
        const ThingKind* kind = ThingKind::find(row.key);
        const bool owned = kind && kind->keeps && scene.things && scene.things->first(row.key);
        items.push_back({pictureOf(row.key), titleOf(row.key), row.cost, owned, false, [weak, key = row.key] {
                             if (auto s = weak.lock()) s->buy(key);
                         }});
    }
    Item hat{QStringLiteral("hat"), QStringLiteral("HAT"), Prices::hat, false, false, [weak] {
                 if (auto s = weak.lock()) s->ownsHat ? s->toggleHat() : s->buyHat();
             }};
    if (scene.ownsHat) {
        hat.title = scene.hatOn ? QStringLiteral("HAT OFF") : QStringLiteral("HAT ON");
        hat.cost = 0;
    }
    items.push_back(hat);
    auto chaos = [&](const char* picture, const char* title, int cost, void (ZibScene::*act)()) {
        items.push_back(
            {QString::fromLatin1(picture), QString::fromLatin1(title), cost, false, true, [weak, act] {
                 if (auto s = weak.lock()) (s.get()->*act)();
             }});
    };
    chaos("anger", "WIND UP", Prices::windUp, &ZibScene::enrage);
    chaos("boom", "SHOOT", Prices::shoot, &ZibScene::shoot);
    chaos("piano", "PIANO", Prices::piano, &ZibScene::dropPiano);
    chaos("bomb", "BOMB", Prices::bomb, &ZibScene::bomb);

    double top = y;
    if (scene.needs.wish) {
        PixelFont::draw(p, QStringLiteral("HE WANTS ") + scene.needs.wish->label, x, y - 2, 1.5,
                        PixelDraw::gold());
        top += 14;
    }
    const int n = int(items.size());
    const int rowsCount = (n + 4) / 5;
    const double cw = (w - 20) / 5;
    const double ch = std::min(84.0, (height - 52 - top - 5.0 * (rowsCount - 1)) / rowsCount);
    for (int i = 0; i < n; ++i) {
        const Item& item = items[size_t(i)];
        const QRectF cell(x + (i % 5) * (cw + 5), top + (i / 5) * (ch + 5), cw, ch);
        const QString status = item.owned       ? QStringLiteral("OWNED")
                               : item.cost == 0 ? QStringLiteral("FREE")
                                                : QString::number(item.cost);
        const bool usable = !item.owned && scene.typing.points >= item.cost;
        const QColor face = item.chaos ? danger : PixelDraw::panel();
        block(p, cell, usable ? hoverFace(face, cell, tileHover) : face);
        Picture::draw(p, item.picture, QRectF(cell.left() + 8, cell.top() + 8, cw - 16, ch - 42), !usable);
        PixelFont::centred(p, item.title, cell, cell.bottom() - 30, 1.5,
                           usable ? PixelDraw::cream() : PixelDraw::muted());
        PixelFont::centred(p, status, cell, cell.bottom() - 16, 1.5,
                           usable ? PixelDraw::gold() : PixelDraw::muted());
        if (usable) addHit(cell, item.buy);
    }
}
