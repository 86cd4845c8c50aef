#pragma once

#include <memory>

class AppDelegate;
class VisitWindowController;

// The visit dialog of the running application: what its buttons call (the trip, the reply, online
// visits and the relay), asking each time whether the visits are still there.
namespace VisitDialogWiring {
// A dialog for the application's scene; its actions reach the application's visits and trip.
std::unique_ptr<VisitWindowController> make(AppDelegate& app);
} // namespace VisitDialogWiring
