#pragma once

#include "visits/VisitNet.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

// The "Send him visiting" submenu of his right-click menu: who he can visit right now and the ways to
// the friends and link dialogs. Built afresh at every opening from the transports as they are then.
namespace VisitMenu {

inline const QString title = QStringLiteral("🚪 Send him visiting");

enum class Action { none, pickFriend, pickStranger, showFriends, showLink };

struct Entry {
    enum class Kind { line, separator };
    Kind kind = Kind::line;
    QString title; // as shown, unescaped
    bool enabled = false;
    Action action = Action::none;
    QString peerId; // for pickFriend
    bool operator==(const Entry&) const = default;
};

// What the submenu is made from.
struct Input {
    bool away = false;
    std::optional<VisitNet::Peer> destination;
    // No departure under way, no guest and no caller at the door.
    bool free = true;
    bool localAllowed = true;
    std::vector<VisitNet::Peer> nearby;
    bool onlineVisits = false;
    QList<VisitNet::Peer> friends;
    bool connected = false;
};

// The nearby peers in their order, then the online friends that are not also nearby.
std::vector<VisitNet::Peer> reachable(const std::vector<VisitNet::Peer>& nearby,
                                      const QList<VisitNet::Peer>& friends);
// The first reachable peer with this id.
std::optional<VisitNet::Peer> find(const std::vector<VisitNet::Peer>& reachable, const QString& id);

// The peer the relay matches at random.
VisitNet::Peer randomStranger();

std::vector<Entry> entries(const Input& input);

// A title for a menu row: an "&" stays an "&" rather than marking a shortcut.
QString escaped(const QString& title);

// The submenu as a QMenu (owned by `parent`, or by the caller without one). Each peer row carries its
// peer id as the action's data; choosing a row calls `chosen` with its action and that id.
QMenu* build(const std::vector<Entry>& entries, std::function<void(Action, const QString&)> chosen,
             QWidget* parent = nullptr);

} // namespace VisitMenu
