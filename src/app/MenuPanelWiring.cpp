#include "app/MenuPanelWiring.h"

#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/Updates.h"
#include "ui/MenuPanelController.h"
#include "ui/MenuPanelView.h"
#include "ui/MenuPanelVisitWiring.h"
#include "ui/SettingsWindow.h"
#include "ui/StatsWindow.h"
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
        view.showStats = [] { ui::StatsWindow::shared().show(); };
        view.showSettings = [delegate] {
            if (delegate && delegate->scene) SettingsWindow::shared().show(delegate->scene);
        };
        MenuPanelVisitWiring::install(view,
                                      {[delegate] { return delegate ? delegate->scene.get() : nullptr; },
                                       [delegate] { return delegate ? delegate->visits.get() : nullptr; },
                                       [delegate] { return delegate ? delegate->trip.get() : nullptr; }});
    };
}

} // namespace MenuPanelWiring
