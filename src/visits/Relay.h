#pragma once

#include "services/Defaults.h"
#include "visits/FriendList.h"
#include "visits/RelayClock.h"
#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"
#include "visits/VisitNet.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class QWebSocket;

// The client of the relay server: one WebSocket to it while online visits are on, identified by the
// install's visit id and its secret relay key. It keeps the socket alive with pings, reconnects with
// a growing delay, turns relay visit sessions into VisitLinks, keeps the friend list with presence,
// carries link codes and shared progress. Main thread only; every callback of a connection carries
// its generation and is ignored once a newer connection has begun.
class Relay : public QObject {
    Q_OBJECT
public:
    using AddFriendResult = FriendList::Add;

    static constexpr double pingEvery = 25;     // seconds
    static constexpr double pongWait = 12;      // seconds
    static constexpr double firstRetry = 5;     // seconds
    static constexpr double longestRetry = 60;  // seconds
    static constexpr double progressEvery = 60; // seconds
    static constexpr int minKeyCharacters = 32;
    // Qt's own limit sits well above ours, so that an oversized frame is skipped rather than fatal.
    static constexpr qint64 socketMessageLimit = 1 << 20;
    // Frames sent before the handshake completes wait here, at most this many.
    static constexpr int maxQueued = 256;

    // The relay's address: PEMMET_RELAY when set, else wss://<"relayHost">/ws. Plain ws:// is accepted
    // only to this machine, because the key travels in a header. Nothing when none is usable.
    static std::optional<QUrl> address(const Defaults& store);
    // The address a "relayHost" setting names: a host with an optional port (then wss://HOST/ws), or a
    // whole wss:// address, or a ws:// one to this machine (the path, when left out, is /ws). Nothing
    // for an empty or unusable text.
    static std::optional<QUrl> addressOf(const QString& relayHost);
    // A typed friend code, normalised, or nothing.
    static std::optional<QString> tidy(const QString& typed);

    explicit Relay(QString id, Defaults& store = Defaults::shared(),
                   RelayClock& clock = RelayClock::shared());
    ~Relay() override;

    const QString id;

    // Set by the owner.
    std::function<std::pair<QString, QString>()> identity = [] {
        return std::make_pair(QString(), QStringLiteral("Pemmet"));
    };
    std::function<QJsonObject()> look = [] { return QJsonObject(); };
    std::function<bool()> openDoor = [] { return false; };
    std::function<void(VisitLink::Ptr, const VisitMessage&, bool first)> onDrop;
    std::function<void(VisitLink::Ptr, const VisitMessage&, const QString& from, bool stranger)> onKnock;
    std::function<void(const QString& pet)> onRinging;
    std::function<void(const VisitNet::Peer&)> onGo;
    std::function<void()> onChange;
    std::function<void(const QJsonObject&)> onState;
    std::function<void()> onSync;
    std::function<void(const QString&)> onLinkCode;
    std::function<void(bool)> onLinked;

    // Connects and stays connected until stop(). Does nothing while running.
    void start();
    void stop();
    void hello();
    // A visit through the relay: to a friend code, or to a random stranger without one.
    VisitLink::Ptr knock(const std::optional<QString>& code, const VisitMessage& record);

    AddFriendResult addFriend(const QString& typed);
    void removeFriend(const QString& code);
    void block(const QString& code);
    void adoptFriends(const QStringList& codes);
    void refreshFriends();
    void askLinkCode();
    // Sends a typed link code, trimmed. One longer than any code the relay gives out never leaves:
    // the link fails at once.
    void link(const QString& typed);
    static constexpr int maxLinkCodeCharacters = 16;
    void sync(const QJsonObject& changes, const QString& op);
    // One entry of a friends list or presence message as a peer, or nothing without a code.
    static std::optional<VisitNet::Peer> peer(const QJsonObject& entry);

    // What the connection is doing, as the panels tell the user.
    enum class Status {
        off,        // not started, or stopped
        noServer,   // no usable relay address is set
        connecting, // running, no welcome yet on this connection
        connected,
        replaced, // another computer connected with this install's identity; waits for the user
    };
    Status status() const;

    bool connected() const { return connected_; }
    bool running() const { return running_; }
    // Another connection with this install's identity took this one's place; cleared by start().
    bool replaced() const { return replaced_; }
    std::optional<QString> code() const { return code_; }
    bool isDev() const { return isDev_; }
    bool supportsSyncReceipts() const { return supportsSyncReceipts_; }
    bool sharesProgress() const { return sharesProgress_; }
    const QList<VisitNet::Peer>& friends() const { return friends_; }
    const QSet<QString>& unknownCodes() const { return unknownCodes_; }
    const QSet<QString>& retiredCodes() const { return retiredCodes_; }
    FriendList& friendList() { return friendList_; }
    int generation() const { return generation_; }
    double retry() const { return retry_; }
    bool awaitingPong() const { return awaitingPong_; }
    int openSessions() const { return int(links_.size()); }

    // The whole dispatcher, for one JSON object from the server.
    void handle(const QJsonObject& message);

private:
    void connect();
    void send(const QJsonObject& message);
    void sendText(const QString& text);
    void received(int generation, const QString& text);
    void ping(int generation);
    void connectionFailed(int generation);
    // The server closed this connection because another one with the same identity arrived.
    void replacedElsewhere(int generation);
    void dropped();
    void cancelSocket();
    void receiveProgress(const QJsonObject& state);
    void friendsArrived(const QJsonObject& message);
    void presenceArrived(const QJsonObject& message);
    void knockArrived(const QJsonObject& message, const QString& session);
    void msgArrived(const QJsonObject& message, const QString& session);
    static QJsonObject recordJson(const VisitMessage& record);
    void changed();

    Defaults& store_;
    RelayClock& clock_;
    FriendList friendList_;
    std::optional<QUrl> url_;
    QString key_;

    std::optional<QString> code_;
    QList<VisitNet::Peer> friends_;
    QSet<QString> unknownCodes_;
    QSet<QString> retiredCodes_;
    bool isDev_ = false;
    bool connected_ = false;
    bool running_ = false;
    bool replaced_ = false;
    bool supportsSyncReceipts_ = false;
    bool sharesProgress_ = false;
    QPointer<QWebSocket> task_;
    QStringList queued_;
    QHash<QString, VisitLink::Ptr> links_;
    double retry_ = firstRetry;
    RelayClock::Repeating pinger_;
    RelayClock::Repeating progressTimer_;
    bool awaitingPong_ = false;
    int generation_ = 0;
};
