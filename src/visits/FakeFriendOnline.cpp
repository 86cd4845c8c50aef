#include "visits/FakeFriend.h"

#include "services/Defaults.h"
#include "visits/Relay.h"
#include "visits/VisitText.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <vector>

// The practice friend online: its own relay client under a stored practice identity.

namespace FakeFriend {

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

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

void hostOnline(OnlineFriend& self, const VisitLink::Ptr& link, const VisitMessage& knock, bool stranger) {
    self.links.push_back(link);
    say(knockLine(knock));
    QTimer::singleShot(answerAfterMs, [link] {
        link->send(answerRecord());
        say(QStringLiteral("let him in"));
    });
    QTimer::singleShot(homeAfterMs, [link, stranger] {
        link->send(homeRecord(stranger), true);
        say(QStringLiteral("sent him home"));
    });
}

void reportOnline(OnlineFriend& self, const VisitLink::Ptr& link) {
    link->onMessage = [](const VisitMessage& message) { say(reportLine(message)); };
    link->onClosed = [] { say(QStringLiteral("line closed")); };
    self.links.push_back(link);
}

} // namespace

int runOnline(const QStringList& args) {
    const QString name = valueOf(args, QStringLiteral("--as")).value_or(QStringLiteral("practice"));
    const QString key = QStringLiteral("practiceID-") + name;
    Defaults& store = Defaults::shared();
    QString id = store.string(key).value_or(QString());
    if (id.isEmpty()) {
        id = idPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(12);
        store.set(key, id);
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
    relay.onKnock = [](VisitLink::Ptr link, const VisitMessage& record, const QString& from, bool stranger) {
        say(QStringLiteral("via relay from ") + VisitText::forTerminal(from) + QStringLiteral(", stranger=") +
            (stranger ? QStringLiteral("true") : QStringLiteral("false")));
        hostOnline(self, link, record, stranger);
    };
    relay.onRinging = [](const QString& host) {
        say(QStringLiteral("ringing at a stranger's: ") + VisitText::forTerminal(host));
    };
    relay.onChange = [knockRandom, knockCode] {
        if (!relay.connected() || !relay.code()) return;
        if (!std::exchange(self.announced, true)) {
            say(QStringLiteral("online as Sam's Gerald, code ") + VisitText::forTerminal(*relay.code()));
        }
        if (self.knocked) return;
        if (knockRandom) {
            self.knocked = true;
            VisitMessage card = visitorCard();
            card.note.reset();
            card.preset = 3;
            reportOnline(self, relay.knock(std::nullopt, card));
        } else if (knockCode) {
            self.knocked = true;
            reportOnline(self, relay.knock(Relay::tidy(*knockCode).value_or(*knockCode), visitorCard()));
        }
    };
    relay.start();
    if (!relay.running()) return 1;
    QCoreApplication::exec();
    return 0;
}

} // namespace FakeFriend
