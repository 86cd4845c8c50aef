#include "ui/MenuPanelVisitWiring.h"

#include "scene/ZibScene.h"
#include "ui/MenuPanelView.h"
#include "visits/Postcard.h"
#include "visits/Relay.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

namespace MenuPanelVisitWiring {

void install(MenuPanelView& view, Source source) {
    const auto src = std::make_shared<const Source>(std::move(source));
    view.visits.facts = [src] {
        VisitFacts facts;
        facts.postcards = int(Postcard::all().size());
        ZibScene* scene = src->scene();
        Visits* visits = src->visits();
        if (!visits || !scene) return facts;
        const VisitState& state = *visits->state;
        if (scene->mode == ZibScene::Mode::away && state.destination) {
            facts.destinationPet = state.destination->pet;
            facts.destinationLabel = state.destination->label();
        }
        facts.guest = bool(state.guest);
        facts.leaving = state.leaving;
        facts.caller = state.caller.has_value() && !state.guest;
        const auto row = [](const VisitNet::Peer& peer) {
            return VisitPeerRow{peer.id, peer.label(), peer.online};
        };
        if (state.net)
            for (const auto& peer : state.net->peers)
                facts.nearby.push_back(row(peer));
        if (state.relay) {
            for (const auto& peer : state.relay->friends())
                facts.friends.push_back(row(peer));
            facts.relay = [&] {
                switch (state.relay->status()) {
                case Relay::Status::connected:
                    return VisitFacts::Relay::connected;
                case Relay::Status::noServer:
                    return VisitFacts::Relay::noServer;
                case Relay::Status::replaced:
                    return VisitFacts::Relay::inUseElsewhere;
                default:
                    return VisitFacts::Relay::connecting;
                }
            }();
            facts.ownCode = state.relay->code();
        }
        return facts;
    };
    const auto withTrip = [src](auto act) {
        return [src, act] {
            if (VisitTrip* trip = src->trip()) act(*trip);
        };
    };
    view.visits.comeHome = [src] {
        ZibScene* scene = src->scene();
        VisitTrip* trip = src->trip();
        if (trip && scene && scene->mode == ZibScene::Mode::away)
            trip->comeHome(std::nullopt, QStringLiteral("lost"));
    };
    view.visits.sendVisiting = [src](const VisitPeerRow& peer) {
        if (VisitTrip* trip = src->trip()) trip->pickFriend(peer.id);
    };
    view.visits.pickStranger = withTrip([](VisitTrip& trip) { trip.pickStranger(); });
    view.visits.openFriends = withTrip([](VisitTrip& trip) { trip.showFriends(); });
    view.visits.openLink = withTrip([](VisitTrip& trip) { trip.showLink(); });
    view.visits.useRelayHere = [src] {
        if (Visits* visits = src->visits()) visits->useRelayHere();
    };
    view.visits.openCards = [src] {
        if (Visits* visits = src->visits()) visits->window->cards();
    };
}

} // namespace MenuPanelVisitWiring
