#include "services/Discord.h"

#include "services/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDiscord, "pemmet.discord")

namespace {

constexpr double retryGapSeconds = 45;
constexpr int answerTimeoutSeconds = 2;
constexpr quint32 longestFrame = 65535;
constexpr int lineLength = 120; // characters as the user sees them
const QString iconAddress = QStringLiteral("https://pemmet.app/icon.png");
const QString pageAddress = QStringLiteral("https://pemmet.app");

// The first `n` user-perceived characters: a flag or an accented letter is never cut in half.
QString firstCharacters(const QString& text, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == n) return text.left(finder.position());
    }
    return text;
}

QString nonce() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void setTimeout(int fd, int option, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Reads exactly `size` bytes, each read waiting at most the receive timeout.
bool readExactly(int fd, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

} // namespace

Discord& Discord::shared() {
    static Discord client(configuredAppID(), socketFolders());
    return client;
}

QString Discord::configuredAppID() {
    if (qEnvironmentVariableIsSet("PEMMET_DISCORD_ID")) return qEnvironmentVariable("PEMMET_DISCORD_ID");
    return Settings::discordAppID.value();
}

QStringList Discord::socketFolders() {
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folders << runtime << runtime + QStringLiteral("/app/com.discordapp.Discord")
                << runtime + QStringLiteral("/snap.discord");
    const QString tmp = qEnvironmentVariable("TMPDIR");
    folders << (tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
    return folders;
}

Discord::Discord(QString id, QStringList folders)
    : appID(std::move(id))
    , clock([] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    })
    , owner(::getuid())
    , folders_(std::move(folders))
    , since_(QDateTime::currentSecsSinceEpoch()) {}

Discord::~Discord() {
    queue_.sync([this] { closeSocket(); });
}

void Discord::update(const QString& details, const QString& state) {
    if (appID.isEmpty()) return;
    const bool on = Settings::discord.value();
    queue_.async([this, on, details, state] { step(on, details, state); });
}

bool Discord::isShowing() {
    bool showing = false;
    queue_.sync([&] { showing = ready_ && !shown_.isEmpty(); });
    return showing;
}

void Discord::stop() {
    queue_.sync([this] {
        if (fd_ >= 0) clear();
    });
}

void Discord::step(bool on, const QString& details, const QString& state) {
    if (!on) {
        if (fd_ >= 0) clear();
        return;
    }
    if (fd_ < 0) {
        const double now = clock();
        if (lastTry_ && now - *lastTry_ <= retryGapSeconds) return;
        lastTry_ = now;
        if (!connectClient()) return;
    }
    const QString key = details + QLatin1Char('|') + state;
    if (ready_ && key != shown_) {
        if (send(1, activity(details, state, since_))) shown_ = key;
    }
    if (fd_ >= 0) drain();
}

QJsonObject Discord::activity(const QString& details, const QString& state, qint64 since) {
    const QJsonObject shown{
        {"details", firstCharacters(details, lineLength)},
        {"state", firstCharacters(state, lineLength)},
        {"timestamps", QJsonObject{{"start", since}}},
        {"assets", QJsonObject{{"large_image", iconAddress}, {"large_text", "Pemmet"}}},
        {"buttons", QJsonArray{QJsonObject{{"label", "Get your own Pemmet"}, {"url", pageAddress}}}},
    };
    return {{"cmd", "SET_ACTIVITY"},
            {"nonce", nonce()},
            {"args", QJsonObject{{"pid", qint64(::getpid())}, {"activity", shown}}}};
}

QByteArray Discord::frame(qint32 op, const QJsonObject& payload) {
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QByteArray out(8, '\0');
    qToLittleEndian<qint32>(op, out.data());
    qToLittleEndian<quint32>(quint32(json.size()), out.data() + 4);
    return out + json;
}

bool Discord::connectClient() {
    for (const QString& folder : folders_) {
        for (int n = 0; n <= 9; ++n) {
            const QByteArray path =
                QFile::encodeName(folder + QStringLiteral("/discord-ipc-") + QString::number(n));
            struct stat st {};
            if (::stat(path.constData(), &st) != 0) continue;
            sockaddr_un address{};
            if (size_t(path.size()) >= sizeof address.sun_path) continue; // with its terminating zero
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) continue;
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            // A full backlog would block the connect: the send timeout bounds it.
            setTimeout(fd, SO_SNDTIMEO, answerTimeoutSeconds);
            setTimeout(fd, SO_RCVTIMEO, answerTimeoutSeconds);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                continue;
            }
            // What we send names the user's doings: only a client of this same user may have it.
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != owner) {
                if (!loggedPeer_) qCInfo(lcDiscord) << "not using" << path << "- it belongs to another user";
                loggedPeer_ = true;
                ::close(fd);
                continue;
            }
            fd_ = fd;
            if (send(0, QJsonObject{{"v", 1}, {"client_id", appID}})) {
                const auto answer = read();
                if (answer && answer->contains(QLatin1String("READY"))) {
                    ready_ = true;
                    return true;
                }
                if (!loggedAnswer_)
                    qCInfo(lcDiscord) << "the Discord socket" << path << "did not answer READY";
                loggedAnswer_ = true;
            }
            closeSocket();
        }
    }
    return false;
}

bool Discord::send(qint32 op, const QJsonObject& payload) {
    if (fd_ < 0) return false;
    const QByteArray bytes = frame(op, payload);
    const ssize_t written = ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (written != ssize_t(bytes.size())) {
        closeSocket();
        return false;
    }
    return true;
}

std::optional<QString> Discord::read() {
    char header[8];
    if (fd_ < 0 || !readExactly(fd_, header, sizeof header)) return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(header + 4);
    if (length == 0 || length > longestFrame) return std::nullopt;
    QByteArray body(qsizetype(length), '\0');
    if (!readExactly(fd_, body.data(), length)) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

void Discord::drain() {
    char buffer[4096];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

void Discord::clear() {
    send(1, QJsonObject{{"cmd", "SET_ACTIVITY"},
                        {"nonce", nonce()},
                        {"args", QJsonObject{{"pid", qint64(::getpid())}}}});
    closeSocket();
}

void Discord::closeSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ready_ = false;
    shown_.clear();
}
