#include "app/MenuPanelWiring.h"

#include "app/AppDelegate.h"
#include "app/Updates.h"
#include "ui/MenuPanelController.h"
#include "ui/MenuPanelView.h"
#include "visits/Postcard.h"

#include <QCoreApplication>
#include <QPointer>

namespace MenuPanelWiring {

void install(AppDelegate& app) {
    MenuPanelController::shared().prepare = [delegate = QPointer<AppDelegate>(&app)](MenuPanelView& view) {
        view.isHiding = [delegate] { return delegate && delegate->hidden(); };
        view.onHide = [delegate] {
            if (delegate) delegate->toggleHide();
        };
        view.quit = [] { QCoreApplication::quit(); };
        view.version = Updates::version();
        // The statistics and settings windows, the visit dialog and the live visit state are not part
        // of this build yet: their buttons stay quiet and the tab shows the kept postcards only.
        view.visits.facts = [] {
            VisitFacts facts;
            facts.postcards = int(Postcard::all().size());
            return facts;
        };
    };
}

} // namespace MenuPanelWiring
