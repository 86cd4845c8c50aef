#include "app/MenuPanelWiring.h"

#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/Updates.h"
#include "scene/ZibScene.h"
#include "ui/MenuPanelController.h"
#include "ui/MenuPanelView.h"
#include "ui/SettingsWindow.h"
#include "visits/Postcard.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <QCoreApplication>
#include <QPointer>

namespace MenuPanelWiring {

void install(AppDelegate& app) {
    SettingsWiring::install(app);
    MenuPanelController::shared().prepare = [delegate = QPointer<AppDelegate>(&app)](MenuPanelView& view) {
        view.isHiding = [delegate] { return delegate && delegate->hidden(); };
        view.onHide = [delegate] {
            if (delegate) delegate->toggleHide();
        };
        view.quit = [] { QCoreApplication::quit(); };
        view.version = Updates::version();
        // The statistics window is not part of this build yet: its tiles stay quiet.
        view.showSettings = [delegate] {
            if (delegate && delegate->scene) SettingsWindow::shared().show(delegate->scene);
        };
        view.visits.facts = [delegate] {
            VisitFacts facts;
            facts.postcards = int(Postcard::all().size());
            if (!delegate || !delegate->visits || !delegate->scene) return facts;
            const VisitState& state = *delegate->visits->state;
            if (delegate->scene->mode == ZibScene::Mode::away && state.destination) {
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
                facts.relayConnected = state.relay->connected();
                facts.ownCode = state.relay->code();
            }
            return facts;
        };
        // Each action asks again whether the visits are still there: the panel may outlive them at quit.
        const auto withTrip = [delegate](auto act) {
            return [delegate, act] {
                if (delegate && delegate->trip) act(*delegate->trip);
            };
        };
        view.visits.comeHome = [delegate] {
            if (delegate && delegate->trip && delegate->scene &&
                delegate->scene->mode == ZibScene::Mode::away)
                delegate->trip->comeHome(std::nullopt, QStringLiteral("lost"));
        };
        view.visits.sendVisiting = [delegate](const VisitPeerRow& peer) {
            if (delegate && delegate->trip) delegate->trip->pickFriend(peer.id);
        };
        view.visits.pickStranger = withTrip([](VisitTrip& trip) { trip.pickStranger(); });
        view.visits.openFriends = withTrip([](VisitTrip& trip) { trip.showFriends(); });
        view.visits.openLink = withTrip([](VisitTrip& trip) { trip.showLink(); });
        view.visits.openCards = [delegate] {
            if (delegate && delegate->visits) delegate->visits->window->cards();
        };
    };
}

} // namespace MenuPanelWiring
