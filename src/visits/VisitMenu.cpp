#include "visits/VisitMenu.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace VisitMenu {

namespace {

bool listed(const std::vector<VisitNet::Peer>& peers, const QString& id) {
    return std::any_of(peers.begin(), peers.end(), [&](const VisitNet::Peer& p) { return p.id == id; });
}

Entry line(const QString& title, bool enabled = false, Action action = Action::none, const QString& id = {}) {
    return Entry{Entry::Kind::line, title, enabled, action, id};
}

Entry separator() {
    return Entry{Entry::Kind::separator, {}, false, Action::none, {}};
}

} // namespace

std::vector<VisitNet::Peer> reachable(const std::vector<VisitNet::Peer>& nearby,
                                      const QList<VisitNet::Peer>& friends) {
    std::vector<VisitNet::Peer> all = nearby;
    for (const auto& f : friends)
        if (f.online && !listed(nearby, f.id)) all.push_back(f);
    return all;
}

std::optional<VisitNet::Peer> find(const std::vector<VisitNet::Peer>& reachable, const QString& id) {
    for (const auto& p : reachable)
        if (p.id == id) return p;
    return std::nullopt;
}

VisitNet::Peer randomStranger() {
    VisitNet::Peer p;
    p.id = QStringLiteral("random");
    p.online = true;
    p.stranger = true;
    return p;
}

std::vector<Entry> entries(const Input& in) {
    std::vector<Entry> out;
    if (in.away) {
        out.push_back(line(in.destination ? QStringLiteral("He's out at ") + in.destination->label()
                                          : QStringLiteral("He's out visiting")));
        return out;
    }
    const std::vector<VisitNet::Peer> nearby = in.localAllowed ? in.nearby : std::vector<VisitNet::Peer>{};
    if (!nearby.empty()) {
        out.push_back(line(QStringLiteral("Nearby")));
        for (const auto& p : nearby)
            out.push_back(line(p.label(), in.free, Action::pickFriend, p.id));
    }
    if (in.onlineVisits) {
        std::vector<VisitNet::Peer> rows;
        for (const auto& f : in.friends)
            if (!listed(nearby, f.id)) rows.push_back(f);
        if (!rows.empty()) {
            if (!nearby.empty()) out.push_back(separator());
            out.push_back(line(QStringLiteral("Friends")));
            for (const auto& f : rows)
                out.push_back(line(f.online ? f.label() : f.label() + QStringLiteral(" (not in)"),
                                   f.online && in.free, Action::pickFriend, f.id));
        }
        if (!nearby.empty() || !rows.empty()) out.push_back(separator());
        if (in.connected)
            out.push_back(line(QStringLiteral("Visit a stranger…"), in.free, Action::pickStranger));
        else
            out.push_back(line(QStringLiteral("Connecting…")));
    } else if (nearby.empty()) {
        out.push_back(line(QStringLiteral("Nobody nearby right now")));
    }
    out.push_back(separator());
    if (in.onlineVisits) {
        out.push_back(line(QStringLiteral("Friends and your code…"), true, Action::showFriends));
        out.push_back(line(QStringLiteral("Link your other computers…"), true, Action::showLink));
    } else {
        out.push_back(line(QStringLiteral("Visit friends over the internet…"), true, Action::showFriends));
    }
    return out;
}

QString escaped(const QString& title) {
    QString t = title;
    return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QMenu* build(const std::vector<Entry>& entries, std::function<void(Action, const QString&)> chosen,
             QWidget* parent) {
    auto* menu = new QMenu(escaped(title), parent);
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* row = menu->addAction(escaped(e.title));
        row->setEnabled(e.enabled);
        if (e.action == Action::none) continue;
        if (e.action == Action::pickFriend) row->setData(e.peerId);
        const Action action = e.action;
        QObject::connect(row, &QAction::triggered, menu, [row, action, chosen] {
            if (chosen) chosen(action, row->data().toString());
        });
    }
    return menu;
}

} // namespace VisitMenu
