// The "Send him visiting" submenu of his right-click menu, and the visit actions behind it.
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "visits/VisitMenu.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <QMenu>

namespace {
const QString packTitle = QStringLiteral("Send him visiting");
}

std::vector<VisitNet::Peer> VisitTrip::reachable() const {
    const VisitState& state = *visits_.state;
    return VisitMenu::reachable(state.net->peers, state.relay->friends());
}

QMenu* VisitTrip::visitMenu(QMenu* parent) {
    const ZibScene& scene = visits_.scene;
    const VisitState& state = *visits_.state;
    VisitMenu::Input in;
    in.away = scene.mode == ZibScene::Mode::away;
    in.destination = state.destination;
    in.free = !state.leavingBy && !state.guest && !state.caller;
    in.localAllowed = SettingsView::allowed(Settings::visits.name());
    in.nearby = state.net->peers;
    in.onlineVisits = Settings::onlineVisits.value();
    in.friends = state.relay->friends();
    in.connected = state.relay->connected();
    std::weak_ptr<int> alive = alive_;
    return VisitMenu::build(
        VisitMenu::entries(in),
        [this, alive](VisitMenu::Action action, const QString& id) {
            if (!alive.lock()) return;
            switch (action) {
            case VisitMenu::Action::pickFriend:
                pickFriend(id);
                break;
            case VisitMenu::Action::pickStranger:
                pickStranger();
                break;
            case VisitMenu::Action::showFriends:
                showFriends();
                break;
            case VisitMenu::Action::showLink:
                showLink();
                break;
            case VisitMenu::Action::none:
                break;
            }
        },
        parent);
}

void VisitTrip::pickFriend(const QString& id) {
    // He may have gone since the menu opened.
    if (const auto peer = VisitMenu::find(reachable(), id)) visits_.window->pack(*peer, packTitle);
}

void VisitTrip::pickStranger() {
    visits_.window->pack(VisitMenu::randomStranger(), packTitle);
}

void VisitTrip::showFriends() {
    visits_.window->friends();
}

void VisitTrip::showLink() {
    visits_.window->link();
}
