#include "app/VisitDialogWiring.h"

#include "app/AppDelegate.h"
#include "ui/VisitWindowController.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <QPointer>
#include <utility>

namespace VisitDialogWiring {

std::unique_ptr<VisitWindowController> make(AppDelegate& app) {
    auto dialog = std::make_unique<VisitWindowController>(app.scene);
    const QPointer<AppDelegate> delegate(&app);
    auto& actions = dialog->actions;
    actions.sendVisiting = [delegate](const VisitNet::Peer& to, const std::optional<QString>& note,
                                      const std::optional<QString>& gift, const std::optional<QString>& prank,
                                      std::optional<qint64> preset) {
        return delegate && delegate->trip && delegate->trip->sendVisiting(to, note, gift, prank, preset);
    };
    actions.sendReply = [delegate](std::optional<QString> note, std::optional<QString> gift,
                                   std::optional<qint64> preset) {
        if (delegate && delegate->visits)
            delegate->visits->sendReply(std::move(note), std::move(gift), preset);
    };
    actions.setOnlineVisits = [delegate](bool on) {
        if (delegate && delegate->visits) delegate->visits->setOnlineVisits(on);
    };
    actions.relay = [delegate]() -> Relay* {
        return delegate && delegate->visits ? delegate->visits->state->relay.get() : nullptr;
    };
    return dialog;
}

} // namespace VisitDialogWiring
