#include "app/SettingsWiring.h"

#include "app/AppDelegate.h"
#include "app/Updates.h"
#include "services/Discord.h"
#include "services/Settings.h"
#include "ui/SettingsWindow.h"
#include "ui/WelcomeWindow.h"
#include "visits/Relay.h"
#include "visits/Visits.h"

#include <QPointer>

namespace SettingsWiring {

void install(AppDelegate& app) {
    SettingsWindow::shared().prepare = [delegate = QPointer<AppDelegate>(&app)](SettingsPage& page) {
        page.version = Updates::version();
        // The visit switches start and stop their transports; without visits they only store.
        page.setVisitsAllowed = [delegate](bool on) {
            if (delegate && delegate->visits)
                delegate->visits->setVisitsAllowed(on);
            else
                Settings::visits.set(on);
        };
        page.setOnlineVisits = [delegate](bool on) {
            if (delegate && delegate->visits)
                delegate->visits->setOnlineVisits(on);
            else
                Settings::onlineVisits.set(on);
        };
        page.openDoorChanged = [delegate] {
            if (delegate && delegate->visits && delegate->visits->state->relay)
                delegate->visits->state->relay->hello();
        };
        page.relayAddressChanged = [delegate] {
            if (delegate && delegate->visits) delegate->visits->relayAddressChanged();
        };
        page.discordSetUp = [] { return Discord::shared().isSetUp(); };
        page.stopDiscord = [] { Discord::shared().stop(); };
        page.showWelcome = [delegate] {
            if (delegate && delegate->scene) WelcomeWindow::shared().show(delegate->scene);
        };
    };
}

} // namespace SettingsWiring
