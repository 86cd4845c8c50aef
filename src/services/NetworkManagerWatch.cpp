#include "services/NetworkManagerWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
constexpr int callTimeoutMs = 3000;

// NetworkManager's NMState values.
enum : uint {
    asleep = 10,
    disconnected = 20,
    disconnecting = 30,
    connecting = 40,
    connectedLocal = 50,
    connectedSite = 60,
    connectedGlobal = 70,
};

} // namespace

NetworkManagerWatch::NetworkManagerWatch(const QDBusConnection& bus, Fallback makeFallback)
    : bus_(bus)
    , makeFallback_(std::move(makeFallback)) {
    if (!bus_.isConnected()) {
        // Reported from the event loop like the daemon's answer, after the owner set onChange.
        QMetaObject::invokeMethod(
            this, [this] { fallBack(QStringLiteral("no system bus")); }, Qt::QueuedConnection);
        return;
    }
    bus_.connect(service, path, service, QStringLiteral("StateChanged"), this, SLOT(stateChanged(uint)));
    // The daemon may start, stop or restart while we run.
    owner_ = std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    connect(owner_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty())
                    fallBack(QStringLiteral("NetworkManager stopped"));
                else
                    read();
            });
    read();
}

NetworkManagerWatch::~NetworkManagerWatch() {
    if (bus_.isConnected())
        bus_.disconnect(service, path, service, QStringLiteral("StateChanged"), this,
                        SLOT(stateChanged(uint)));
}

std::optional<bool> NetworkManagerWatch::usableFromState(uint state) {
    switch (state) {
    case connectedGlobal:
        return true;
    case asleep:
    case disconnected:
    case disconnecting:
    case connecting:
    case connectedLocal:
    case connectedSite:
        return false;
    default:
        return std::nullopt; // unknown, or a state this code does not know
    }
}

void NetworkManagerWatch::read() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << service << QStringLiteral("State");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, callTimeoutMs), this);
    const quint64 signalsBefore = signals_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, signalsBefore] {
        watcher->deleteLater();
        if (signals_ != signalsBefore) return; // a signal since the question told a newer state
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) return fallBack(reply.error().message());
        const QVariant value = reply.value().variant();
        if (value.typeId() != QMetaType::UInt) {
            if (!loggedBad_) qCInfo(lcNetwork) << "NetworkManager's state is not a number:" << value;
            loggedBad_ = true;
            return fallBack(QStringLiteral("unreadable state"));
        }
        heard(value.toUInt());
    });
}

void NetworkManagerWatch::stateChanged(uint state) {
    ++signals_;
    heard(state);
}

void NetworkManagerWatch::heard(uint state) {
    const std::optional<bool> usable = usableFromState(state);
    if (!usable) return;
    fallback_.reset(); // NetworkManager has spoken; its word counts from now on
    if (onChange) onChange(*usable);
}

void NetworkManagerWatch::fallBack(const QString& why) {
    if (fallback_ || !makeFallback_) return;
    qCInfo(lcNetwork).noquote() << "NetworkManager gives no state (" + why + "); watching the routes instead";
    fallback_ = makeFallback_();
    if (fallback_)
        fallback_->onChange = [this](bool usable) {
            if (onChange) onChange(usable);
        };
}
