#include "visits/FakeFriend.h"

#include "services/Settings.h"
#include "visits/Relay.h"
#include "visits/VisitLink.h"
#include "visits/VisitText.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <vector>

// The practice friend online: its own relay client under a stored practice identity.

namespace FakeFriend {

namespace {

// The argument after `name`, when there is one.
std::optional<QString> valueOf(const QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    return args[at + 1];
}

struct OnlineFriend {
    std::vector<VisitLink::Ptr> links;
    bool announced = false;
    bool knocked = false;
};

} // namespace

int runOnline(const QStringList& args) {
    const QString name = valueOf(args, QStringLiteral("--as")).value_or(QStringLiteral("practice"));
    QString id = Settings::practiceID.stored(name).value_or(QString());
    if (id.isEmpty()) {
        id = idPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(12);
        Settings::practiceID.set(name, id);
    }

    // Made once and never freed: they live as long as the process, which ends when it is killed.
    static OnlineFriend& self = *new OnlineFriend;
    static Relay& relay = *new Relay(id);
    const QString owner = valueOf(args, QStringLiteral("--owner")).value_or(QStringLiteral("Sam"));
    const QString pet = valueOf(args, QStringLiteral("--pet")).value_or(QStringLiteral("Gerald"));
    const bool shut = args.contains(QStringLiteral("--shut"));
    const bool knockRandom = args.contains(QStringLiteral("--knock-random"));
    const std::optional<QString> knockCode = valueOf(args, QStringLiteral("--knock-code"));

    relay.identity = [owner, pet] { return std::make_pair(owner, pet); };
    relay.openDoor = [shut] { return !shut; };
    relay.onKnock = [](const VisitLink::Ptr& link, const VisitMessage& record, const QString& from,
                       bool stranger) {
        print(QStringLiteral("via relay from ") + VisitText::forTerminal(from) +
              QStringLiteral(", stranger=") + (stranger ? QStringLiteral("true") : QStringLiteral("false")));
        host(self.links, link, record, stranger);
    };
    relay.onRinging = [](const QString& host) {
        print(QStringLiteral("ringing at a stranger's: ") + VisitText::forTerminal(host));
    };
    relay.onChange = [knockRandom, knockCode] {
        if (!relay.connected() || !relay.code()) return;
        if (!std::exchange(self.announced, true)) {
            print(QStringLiteral("online as Sam's Gerald, code ") + VisitText::forTerminal(*relay.code()));
        }
        if (self.knocked) return;
        if (knockRandom) {
            self.knocked = true;
            VisitMessage card = visitorCard();
            card.note.reset();
            card.preset = 3;
            report(self.links, relay.knock(std::nullopt, card));
        } else if (knockCode) {
            self.knocked = true;
            report(self.links, relay.knock(Relay::tidy(*knockCode).value_or(*knockCode), visitorCard()));
        }
    };
    relay.start();
    if (!relay.running()) return 1;
    QCoreApplication::exec();
    return 0;
}

} // namespace FakeFriend
