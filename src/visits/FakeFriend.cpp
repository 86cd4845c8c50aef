#include "visits/FakeFriend.h"

#include "visits/VisitLink.h"
#include "visits/VisitNet.h"
#include "visits/VisitText.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <memory>
#include <vector>

namespace FakeFriend {

namespace {

// Peer text reaches a terminal: no escape sequences, no reordering.
QString shown(const std::optional<QString>& text) {
    return text ? VisitText::forTerminal(*text) : QStringLiteral("-");
}

QString shown(std::optional<qint64> number) {
    return number ? QString::number(*number) : QStringLiteral("-");
}

QString shown(std::optional<bool> flag) {
    return flag ? (*flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-");
}

QString shownList(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('"') + VisitText::forTerminal(item) + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Everything the friend keeps for the life of the process.
struct Friend {
    std::vector<VisitLink::Ptr> links;
    bool knocked = false;
};

} // namespace

void print(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void host(std::vector<VisitLink::Ptr>& links, const VisitLink::Ptr& link, const VisitMessage& knock,
          bool stranger) {
    links.push_back(link);
    print(knockLine(knock));
    QTimer::singleShot(answerAfterMs, [link] {
        link->send(answerRecord());
        print(QStringLiteral("let him in"));
    });
    QTimer::singleShot(homeAfterMs, [link, stranger] {
        link->send(homeRecord(stranger), true);
        print(QStringLiteral("sent him home"));
    });
}

void report(std::vector<VisitLink::Ptr>& links, const VisitLink::Ptr& link) {
    link->onMessage = [](const VisitMessage& message) { print(reportLine(message)); };
    link->onClosed = [] { print(QStringLiteral("line closed")); };
    links.push_back(link);
}

VisitMessage visitorCard() {
    VisitMessage m;
    m.kind = QStringLiteral("knock");
    m.owner = QStringLiteral("Sam");
    m.pet = QStringLiteral("Gerald");
    m.colour = 0x6FD08A;
    m.hat = QStringLiteral("party");
    m.note = QStringLiteral("Gerald wanted to see your screen. Feed him if he asks.");
    m.gift = QStringLiteral("pint");
    m.mischief = QStringLiteral("snowball");
    return m;
}

VisitMessage answerRecord() {
    VisitMessage m;
    m.kind = QStringLiteral("answer");
    m.owner = QStringLiteral("Sam");
    m.pet = QStringLiteral("Gerald");
    m.accepted = true;
    return m;
}

VisitMessage homeRecord(bool stranger) {
    VisitMessage m;
    m.kind = QStringLiteral("home");
    m.gift = QStringLiteral("biscuit");
    m.events = QStringList{QStringLiteral("fed"), QStringLiteral("pint")};
    if (stranger)
        m.preset = 7;
    else
        m.note = QStringLiteral("He was no trouble. Ate everything. Come again.");
    return m;
}

QString knockLine(const VisitMessage& knock) {
    return QStringLiteral("knock from ") + VisitText::forTerminal(knock.label()) + QStringLiteral(": note=") +
           shown(knock.note) + QStringLiteral(" preset=") + shown(knock.preset) + QStringLiteral(" gift=") +
           shown(knock.gift) + QStringLiteral(" prank=") + shown(knock.mischief);
}

QString reportLine(const VisitMessage& m) {
    return VisitText::forTerminal(m.kind) + QStringLiteral(": accepted=") + shown(m.accepted) +
           QStringLiteral(" events=") + shownList(m.events.value_or(QStringList())) +
           QStringLiteral(" note=") + shown(m.note) + QStringLiteral(" preset=") + shown(m.preset) +
           QStringLiteral(" gift=") + shown(m.gift) + QStringLiteral(" from=") +
           VisitText::forTerminal(m.label());
}

int run(bool knock, const QStringList& args) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (args.contains(QStringLiteral("--online"))) return runOnline(args);

    // Made once and never freed: they live as long as the process, which ends when it is killed.
    static Friend& self = *new Friend;
    const QString id = idPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    static VisitNet& net = *new VisitNet(id);
    net.identity = [] { return std::make_pair(QStringLiteral("Sam"), QStringLiteral("Gerald")); };
    net.onKnock = [](const VisitLink::Ptr& link, const VisitMessage& record) {
        host(self.links, link, record, false);
    };
    net.start();
    print(QStringLiteral("practice friend running as Sam's Gerald"));

    if (knock) {
        auto* look = new QTimer(QCoreApplication::instance());
        QObject::connect(look, &QTimer::timeout, [] {
            if (self.knocked) return;
            for (const VisitNet::Peer& peer : net.peers) {
                if (peer.id.startsWith(idPrefix)) continue;
                if (!peer.endpoint) return;
                self.knocked = true;
                print(QStringLiteral("knocking at ") + VisitText::forTerminal(peer.label()));
                report(self.links, net.knock(*peer.endpoint, visitorCard()));
                return;
            }
        });
        look->start(lookEveryMs);
    }
    QCoreApplication::exec();
    return 0;
}

} // namespace FakeFriend
