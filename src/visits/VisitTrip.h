#pragma once

#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"
#include "visits/VisitNet.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class Visits;
class ZibScene;

// The traveller's side of a visit: he pays, a door of his own appears beside him, he walks through it
// and is away while his knock goes to the other computer; the answer lets him in or sends him back, and
// the farewell, a refusal, a closed line or a time-out brings him home through a door with the story of
// the visit. Also the "Send him visiting" submenu and its actions. All trip state lives in the visit
// state; made after the visits and gone before them. Main thread only.
class VisitTrip {
public:
    // He steps through his door by this many seconds after setting out, wherever he is.
    static constexpr double leaveWithin = 6;
    // Away and not let in: home as "nobody".
    static constexpr double nobodyAfter = 150;
    // Let in and never sent home: home as "lost"; both from the moment he stepped through.
    static constexpr double lostAfter = 420;

    // Harness switches: a pretend host that replaces the connection when he steps through his door, and
    // trips through black holes as the developer's pet makes them.
    static inline std::function<VisitLink::Ptr(ZibScene&)> pretendHost;
    static inline bool asDeveloper = false;

    // Hooks itself into the visits: their frame tick, the stand-in dialog's pack and the scene's submenu.
    explicit VisitTrip(Visits& visits);
    ~VisitTrip();
    VisitTrip(const VisitTrip&) = delete;
    VisitTrip& operator=(const VisitTrip&) = delete;

    // The price of a pack in points: the gift's and the prank's rows; unknown or absent keys add nothing.
    static int visitCost(const std::optional<QString>& gift, const std::optional<QString>& prank);

    // Starts a trip; false, with nothing changed and nothing paid, when he cannot go or cannot pay.
    bool sendVisiting(const VisitNet::Peer& to, const std::optional<QString>& note,
                      const std::optional<QString>& gift, const std::optional<QString>& prank,
                      std::optional<qint64> preset);
    // The trip's deadlines, once a frame: the departure, then the two time-outs.
    void tick();
    // Takes him through his door and sends the knock.
    void stepThroughDoor();
    // Ends the trip with the farewell record or with a reason; nothing unless he is away.
    void comeHome(std::optional<VisitMessage> reply, std::optional<QString> why);

    // ---- VisitTripMenu.cpp: the submenu and the visit actions ----

    // The nearby peers, then the online friends that are not nearby.
    std::vector<VisitNet::Peer> reachable() const;
    // The "Send him visiting" submenu as things are now.
    QMenu* visitMenu(QMenu* parent);
    void pickFriend(const QString& id);
    void pickStranger();
    void showFriends();
    void showLink();

private:
    void later(double seconds, std::function<void()> step);
    QString doorStyle() const;
    VisitMessage knockRecord(const VisitNet::Peer& to, const std::optional<QString>& note,
                             const std::optional<QString>& gift, const std::optional<QString>& prank,
                             std::optional<qint64> preset) const;
    VisitLink::Ptr connect(const VisitNet::Peer& to, const VisitMessage& record);
    void answered(const VisitLink& link, const VisitNet::Peer& setOutFor, VisitMessage record);
    void closed(const VisitLink& link);

    Visits& visits_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
