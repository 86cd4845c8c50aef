#include "visits/Relay.h"

#include "services/Settings.h"
#include "visits/RelayWire.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUuid>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcRelayClient, "pemmet.visits.relay")

// The connection: address, headers, keep-alive, failure and back-off.

namespace {

bool toThisMachine(const QUrl& url) {
    const QString host = url.host();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

namespace {

// A relay address the key may travel to: wss anywhere, plain ws only to this machine.
std::optional<QUrl> usable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() == QLatin1String("wss")) return url;
    if (url.scheme() == QLatin1String("ws") && toThisMachine(url)) return url;
    return std::nullopt;
}

} // namespace

std::optional<QUrl> Relay::address(const Defaults& store) {
    const QString env = qEnvironmentVariable("PEMMET_RELAY");
    if (!env.isEmpty()) return usable(QUrl(env));
    return addressOf(Settings::relayHost.value(store));
}

std::optional<QUrl> Relay::addressOf(const QString& relayHost) {
    const QString text = relayHost.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.contains(QLatin1String("://")))
        return usable(QUrl(QStringLiteral("wss://") + text + QLatin1String(RelayWire::path)));
    QUrl url(text, QUrl::StrictMode);
    if (url.path().isEmpty()) url.setPath(QLatin1String(RelayWire::path));
    return usable(url);
}

std::optional<QString> Relay::tidy(const QString& typed) {
    return RelayWire::tidyCode(typed);
}

Relay::Relay(QString id, Defaults& store, RelayClock& clock)
    : id(std::move(id))
    , store_(store)
    , clock_(clock)
    , friendList_(store) {
    key_ = Settings::visitKey.value(store_);
    if (key_.size() < minKeyCharacters) {
        // Two random UUIDs: 72 characters, kept only in the private settings file.
        key_ = (QUuid::createUuid().toString(QUuid::WithoutBraces) +
                QUuid::createUuid().toString(QUuid::WithoutBraces))
                   .toUpper();
        Settings::visitKey.set(key_, store_);
    }
}

Relay::~Relay() {
    running_ = false;
    ++generation_;
    pinger_.reset();
    progressTimer_.reset();
    cancelSocket();
}

Relay::Status Relay::status() const {
    if (replaced_) return Status::replaced;
    if (connected_) return Status::connected;
    if (running_) return Status::connecting;
    return address(store_) ? Status::off : Status::noServer;
}

void Relay::start() {
    if (running_) return;
    replaced_ = false;
    url_ = address(store_);
    if (!url_) {
        qCInfo(lcRelayClient)
            << "online visits need a relay: set the relay host (or PEMMET_RELAY); staying offline";
        return;
    }
    running_ = true;
    connect();
}

void Relay::stop() {
    running_ = false;
    replaced_ = false;
    ++generation_;
    pinger_.reset();
    cancelSocket();
    dropped();
}

void Relay::connect() {
    if (!running_) return;
    const int generation = ++generation_;
    cancelSocket();

    QNetworkRequest request(*url_);
    request.setTransferTimeout(60000);
    request.setRawHeader(RelayWire::idHeader, id.toUtf8());
    request.setRawHeader(RelayWire::keyHeader, key_.toUtf8());

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(socketMessageLimit);
    socket->setMaxAllowedIncomingFrameSize(socketMessageLimit);
    task_ = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (task_ != socket) return;
        const QStringList waiting = std::exchange(queued_, {});
        for (const QString& text : waiting)
            socket->sendTextMessage(text);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, generation](const QString& text) { received(generation, text); });
    // Binary frames are not part of the protocol: ignored.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, generation, socket] {
        const bool replaced = socket->closeCode() == QWebSocketProtocol::CloseCodeNormal &&
                              socket->closeReason() == QLatin1String(RelayWire::replacedReason);
        if (replaced)
            replacedElsewhere(generation);
        else
            connectionFailed(generation);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, generation](QAbstractSocket::SocketError) { connectionFailed(generation); });
    socket->open(request);

    hello();
    pinger_ = clock_.every(pingEvery, [self = QPointer<Relay>(this), generation] {
        if (self) self->ping(generation);
    });
    for (const QString& code : friendList_.blocked())
        send({{"t", "block"}, {"code", code}});
}

void Relay::cancelSocket() {
    queued_.clear();
    QWebSocket* socket = task_;
    task_ = nullptr;
    if (!socket) return;
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->deleteLater();
}

void Relay::hello() {
    const auto [owner, pet] = identity();
    QJsonObject message = look();
    message.insert("t", "hello");
    message.insert("owner", owner);
    message.insert("pet", pet);
    message.insert("open", openDoor());
    message.insert("linkedProgressOnly", true);
    send(message);
}

void Relay::send(const QJsonObject& message) {
    sendText(RelayWire::writeFrame(message));
}

void Relay::sendText(const QString& text) {
    if (!task_) return;
    if (task_->state() != QAbstractSocket::ConnectedState) {
        // The socket drops what is sent before its handshake: keep it until then.
        if (queued_.size() < maxQueued) queued_ << text;
        return;
    }
    task_->sendTextMessage(text);
}

void Relay::received(int generation, const QString& text) {
    if (generation != generation_) return;
    if (text == QLatin1String("pong")) {
        awaitingPong_ = false;
        return;
    }
    const auto message = RelayWire::readFrame(text);
    if (message) handle(*message);
}

void Relay::ping(int generation) {
    if (generation != generation_) return;
    awaitingPong_ = true;
    sendText(QStringLiteral("ping"));
    clock_.after(pongWait, [self = QPointer<Relay>(this), generation] {
        if (self && self->awaitingPong_) self->connectionFailed(generation);
    });
}

void Relay::connectionFailed(int generation) {
    if (!running_ || generation != generation_) return;
    const int next = ++generation_;
    pinger_.reset();
    cancelSocket();
    dropped();
    const double delay = retry_;
    retry_ = std::min(retry_ * 2, longestRetry);
    clock_.after(delay, [self = QPointer<Relay>(this), next] {
        if (self && self->generation_ == next) self->connect();
    });
}

void Relay::replacedElsewhere(int generation) {
    if (!running_ || generation != generation_) return;
    // Taking the identity back would only start a fight that never ends: stay away until the user
    // says otherwise (online visits switched on again, or USE HERE in the menu panel).
    qCWarning(lcRelayClient)
        << "another computer connected to the relay as this pet (a copied settings file?);"
        << "staying offline here until asked to connect again";
    running_ = false;
    ++generation_;
    pinger_.reset();
    cancelSocket();
    replaced_ = true;
    dropped();
}

void Relay::dropped() {
    connected_ = false;
    awaitingPong_ = false;
    supportsSyncReceipts_ = false;
    sharesProgress_ = false;
    progressTimer_.reset();
    const auto sessions = std::exchange(links_, {});
    for (const VisitLink::Ptr& link : sessions)
        link->remoteClosed(std::nullopt);
    for (VisitNet::Peer& peer : friends_)
        peer.online = false;
    changed();
}

void Relay::changed() {
    if (onChange) onChange();
}
