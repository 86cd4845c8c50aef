#pragma once

#include "services/SerialQueue.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

// Rich presence on the user's Discord profile, through the Discord desktop client's local socket.
// Opt-in: nothing is sent without an application id and the setting "discord" on. Callers hand over two
// lines; finding the socket, the handshake, sending only on change, reconnecting and clearing all run on
// the client's own worker thread, so only isShowing() and stop() ever wait for the socket.
class Discord {
public:
    // The process-wide client, made on first use (from the main thread).
    static Discord& shared();
    // The application id: PEMMET_DISCORD_ID when set (even empty), else the setting "discordAppID".
    static QString configuredAppID();
    // Where the Discord client puts its socket, in the order they are tried: the runtime folder, the
    // Flatpak and Snap folders under it, then the temporary folder.
    static QStringList socketFolders();

    Discord(QString appID, QStringList folders);
    ~Discord();
    Discord(const Discord&) = delete;
    Discord& operator=(const Discord&) = delete;

    const QString appID;
    bool isSetUp() const { return !appID.isEmpty(); }

    // Reads the setting "discord" here (absent is off) and queues the update; returns at once.
    void update(const QString& details, const QString& state);
    // Waits behind queued updates: the handshake succeeded and an activity is showing.
    bool isShowing();
    // Waits behind queued updates, then clears the activity and closes the socket, when one is open.
    void stop();

    // Seconds on a steady clock, for the 45 s between connection attempts; set before the first update.
    std::function<double()> clock;
    // Whose socket is trusted: only a client of this user gets to see what we send.
    uid_t owner;

    // The frame on the socket: op and payload length, both 32-bit little-endian, then the JSON payload.
    static QByteArray frame(qint32 op, const QJsonObject& payload);
    // The activity command for the two lines; each is cut to its first 120 characters.
    static QJsonObject activity(const QString& details, const QString& state, qint64 since);

private:
    void step(bool on, const QString& details, const QString& state);
    bool connectClient();
    bool send(qint32 op, const QJsonObject& payload);
    std::optional<QString> read();
    void clear();
    void drain();
    void closeSocket();

    const QStringList folders_;
    const qint64 since_; // seconds since 1970 when the client was made
    // Fields below live on the queue.
    int fd_ = -1;
    bool ready_ = false;
    QString shown_; // details + "|" + state of the activity last sent on this socket
    std::optional<double> lastTry_;
    bool loggedPeer_ = false;
    bool loggedAnswer_ = false;
    SerialQueue queue_; // last: it finishes its work before the fields above go
};
