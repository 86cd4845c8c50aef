// The Visit tab: calling him home, pets to visit, internet friends, postcards and Baz.

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "ui/MenuPanelView.h"

#include <QPainter>

namespace {

auto callIf(const std::function<void()>& f) {
    return [f] {
        if (f) f();
    };
}

} // namespace

void MenuPanelView::drawVisit(QPainter& p, ZibScene& scene, double x, double y, double w) {
    const VisitFacts facts = visits.facts ? visits.facts() : VisitFacts{};
    const bool isAway = scene.mode == ZibScene::Mode::away;
    const bool free = !facts.leaving && !facts.guest && !facts.caller;
    double rowY = y;
    auto row = [&](const QString& title, const QString& subtitle, const QString& label, bool enabled,
                   std::function<void()> action) {
        block(p, QRectF(x, rowY, w, 42), PixelDraw::panel());
        PixelFont::draw(p, title, x + 12, rowY + 9, 1.5, enabled ? PixelDraw::cream() : PixelDraw::muted());
        PixelFont::draw(p, subtitle, x + 12, rowY + 24, 1.5, PixelDraw::muted());
        if (!label.isEmpty()) {
            const double bw = PixelFont::width(label, 1.5) + 22;
            const QRectF r(x + w - bw - 8, rowY + 7, bw, 28);
            button(p, r, label, enabled ? PixelDraw::gold() : dark,
                   enabled ? PixelDraw::ink() : PixelDraw::cream(), r.center().y() - 3.75, 1.5,
                   std::move(action));
        }
        rowY += 48;
    };

    if (isAway) {
        const std::weak_ptr<ZibScene> weak = this->scene();
        row(QStringLiteral("HE'S OUT"),
            QStringLiteral("AT ") + facts.destinationLabel.value_or(QStringLiteral("A FRIEND'S PLACE")),
            QStringLiteral("CALL HOME"), true, [weak, home = visits.comeHome] {
                auto s = weak.lock();
                if (s && s->mode == ZibScene::Mode::away && home) home();
            });
    }

    struct Entry {
        VisitPeerRow peer;
        QString tag;
    };
    std::vector<Entry> list;
    const std::vector<VisitPeerRow> nearby =
        SettingsView::allowed(Settings::visits.name()) ? facts.nearby : std::vector<VisitPeerRow>{};
    list.reserve(nearby.size());
    for (const auto& peer : nearby)
        list.push_back({peer, QStringLiteral("NEARBY")});
    const bool online = Settings::onlineVisits.value();
    if (online)
        for (const auto& peer : facts.friends) {
            const bool alsoNearby = std::any_of(nearby.begin(), nearby.end(),
                                                [&](const VisitPeerRow& near) { return near.id == peer.id; });
            if (!alsoNearby)
                list.push_back({peer, peer.online ? QStringLiteral("IN") : QStringLiteral("NOT IN")});
        }
    if (list.size() > 5) list.resize(5);

    if (list.empty() && !isAway) {
        PixelFont::draw(p, QStringLiteral("NOBODY TO VISIT RIGHT NOW."), x, rowY + 2, 1.5,
                        PixelDraw::cream());
        PixelFont::draw(p, QStringLiteral("ADD A FRIEND'S CODE, OR OPEN PEMMET ON A COMPUTER NEARBY."), x,
                        rowY + 18, 1.5, PixelDraw::muted());
        rowY += 42;
    }
    for (const auto& entry : list)
        row(entry.peer.label, entry.tag, QStringLiteral("SEND HIM"), free && !isAway && entry.peer.online,
            away([send = visits.sendVisiting, peer = entry.peer] {
                if (send) send(peer);
            }));

    if (online) {
        using Relay = VisitFacts::Relay;
        const bool connected = facts.relay == Relay::connected;
        // What stands where the relay's answers would: it is on its way, or it cannot come.
        const QString waiting = facts.relay == Relay::noServer         ? QStringLiteral("NO RELAY SERVER SET")
                                : facts.relay == Relay::inUseElsewhere ? QStringLiteral("IN USE ELSEWHERE")
                                                                       : QStringLiteral("CONNECTING");
        if (facts.relay == Relay::inUseElsewhere)
            row(QStringLiteral("ON ANOTHER COMPUTER"), QStringLiteral("HE WENT ONLINE THERE"),
                QStringLiteral("USE HERE"), true, callIf(visits.useRelayHere));
        row(QStringLiteral("VISIT A STRANGER"),
            connected ? QStringLiteral("WHOEVER HAS THEIR DOOR OPEN") : waiting, QStringLiteral("GO"),
            free && connected && !isAway, away(callIf(visits.pickStranger)));
        QString yourCode = QStringLiteral("YOUR CODE: ") + facts.ownCode.value_or(waiting);
        if (facts.relay == Relay::noServer || (!facts.ownCode && facts.relay == Relay::inUseElsewhere))
            yourCode = waiting;
        row(QStringLiteral("FRIENDS"), yourCode, QStringLiteral("OPEN"), true,
            away(callIf(visits.openFriends)));
        row(QStringLiteral("YOUR OTHER COMPUTERS"), QStringLiteral("SHARE COINS AND STICKERS"),
            QStringLiteral("LINK"), true, away(callIf(visits.openLink)));
    } else {
        row(QStringLiteral("FRIENDS FURTHER AWAY"), QStringLiteral("VISITS OVER THE INTERNET ARE OFF"),
            QStringLiteral("SET UP"), true, away(callIf(visits.openFriends)));
    }
    row(QStringLiteral("POSTCARDS"), QStringLiteral("%1 KEPT").arg(facts.postcards), QStringLiteral("READ"),
        true, away(callIf(visits.openCards)));

    const std::weak_ptr<ZibScene> weak = this->scene();
    const bool bazHere = scene.baz().rival() != nullptr;
    row(QStringLiteral("BAZ"), bazHere ? QStringLiteral("HANGING ABOUT") : QStringLiteral("NOT HERE"),
        bazHere ? QStringLiteral("SEND HOME") : QStringLiteral("INVITE"), true, [weak] {
            if (auto s = weak.lock()) s->baz().toggle();
        });
}
