// The Him tab: his typing, six tiles that leave the panel, and three quick switches.

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "ui/MenuPanelView.h"
#include "ui/Picture.h"

#include <QPainter>

void MenuPanelView::drawHim(QPainter& p, ZibScene& scene, double x, double y, double w) {
    block(p, QRectF(x, y, w, 62), PixelDraw::panel());
    const QStringList typing = scene.typingStats();
    for (int i = 0; i < 3 && i < typing.size(); ++i)
        PixelFont::draw(p, typing[i], x + 12, y + 10 + 15 * i, 1.5,
                        i == 0 ? PixelDraw::cream() : PixelDraw::muted());

    const std::weak_ptr<ZibScene> weak = this->scene();
    auto withScene = [weak](void (ZibScene::*act)()) {
        return [weak, act] {
            if (auto s = weak.lock()) (s.get()->*act)();
        };
    };
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    const std::function<void()> cards = visits.openCards;
    struct Tile {
        const char* picture;
        const char* label;
        std::function<void()> action;
    };
    const Tile tiles[] = {
        {"tv", "STATS", call(showStats)},
        {"crown", "STICKERS", call(showStats)},
        {"present", "POSTCARDS", call(cards)},
        {"book", "TODAY'S CARD", withScene(&ZibScene::makeCard)},
        {"book", "WEEK'S CARD", withScene(&ZibScene::makeWeekCard)},
        {"fan", "SETTINGS", call(showSettings)},
    };
    const double tw = (w - 16) / 3;
    for (int n = 0; n < 6; ++n) {
        const QRectF tile(x + (n % 3) * (tw + 8), y + 72 + (n / 3) * 94, tw, 86);
        block(p, tile, hoverFace(PixelDraw::panel(), tile, tileHover));
        Picture::draw(p, QString::fromLatin1(tiles[n].picture),
                      QRectF(tile.left() + 8, tile.top() + 8, tw - 16, 86 - 32), false);
        PixelFont::centred(p, QString::fromUtf8(tiles[n].label), tile, tile.bottom() - 20, 1.5,
                           PixelDraw::cream());
        addHit(tile, away(tiles[n].action));
    }

    PixelFont::draw(p, QStringLiteral("QUICK SWITCHES"), x, y + 72 + 192, 1.5, PixelDraw::muted());
    auto strong = this->scene();
    struct Switch {
        bool on;
        const char* off;
        const char* onLabel;
        std::function<void()> action;
    };
    const Switch switches[] = {
        // Only his talk: the sound effects go on (the settings have their own switch).
        {scene.speech.muted, "MUTE TALK", "TALK MUTED",
         [strong] { Settings::muted.set(!strong->speech.muted); }},
        {scene.extras.stay, "STAY PUT", "STAYING", [strong] { strong->toggleStay(); }},
        {isHiding && isHiding(), "HIDE 1 HR", "BRING BACK", call(onHide)},
    };
    for (int c = 0; c < 3; ++c) {
        const QRectF r(x + c * (tw + 8), y + 72 + 206, tw, 32);
        const Switch& s = switches[c];
        button(p, r, QString::fromLatin1(s.on ? s.onLabel : s.off), s.on ? green : dark,
               s.on ? PixelDraw::ink() : PixelDraw::cream(), r.center().y() - 3.75, 1.5, s.action);
    }
}
