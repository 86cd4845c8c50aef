// N simulated installs on one relay server on loopback: the server's resident memory per idle
// connection, the knock-to-ringing latency (p50, p99) and the server's CPU while the installs only
// keep their connections alive with pings. Bounded in count and time; stops by itself.
//   relay_bench [N ...]        (default: 1000 5000)
// Build it without sanitizers for figures that mean something.
#include "relay/EpollDispatcher.h"
#include "visits/RelayWire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int knocks = 300;
constexpr int idleSeconds = 10;
constexpr double pingEverySeconds = 25;

bool spinUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Resident set of a process in kB.
long residentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// User plus system CPU time of a process in seconds.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

qint64 nowNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

struct Install {
    QWebSocket socket;
    QString code;
    qint64 ringingAtNs = -1;
    bool pong = false;

    explicit Install(const QString& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received(text); });
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader(RelayWire::idHeader,
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
        request.setRawHeader(RelayWire::keyHeader, QUuid::createUuid().toString(QUuid::Id128).toUtf8());
        // Each from an address of its own, as a proxy in front would say: thousands of new installs from
        // one address are turned away.
        static int made = 0;
        ++made;
        request.setRawHeader("X-Forwarded-For", QByteArray("10.") + QByteArray::number(made >> 16 & 255) +
                                                    '.' + QByteArray::number(made >> 8 & 255) + '.' +
                                                    QByteArray::number(made & 255));
        socket.open(request);
    }
    void received(const QString& text) {
        if (text == QLatin1String("pong")) {
            pong = true;
            return;
        }
        const auto m = RelayWire::readFrame(text);
        if (!m) return;
        const QString t = m->value("t").toString();
        if (t == QLatin1String("welcome")) {
            code = m->value("code").toString();
            socket.sendTextMessage(
                RelayWire::writeFrame({{"t", "hello"}, {"owner", "Bench"}, {"pet", "Pip"}, {"open", true}}));
        } else if (t == QLatin1String("ringing") && ringingAtNs < 0) {
            ringingAtNs = nowNs();
        }
    }
};

bool runOnce(int n) {
    // The database on a memory file system when there is one: this measures the relay, not the disk.
    QTemporaryDir dir(QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm/relay-bench-XXXXXX") : QString());
    QProcess server;
    server.setProgram(PEMMET_RELAY_BINARY);
    server.setArguments({"--listen", "127.0.0.1:0", "--db", dir.path() + "/relay.sqlite"});
    server.start();
    quint16 port = 0;
    QDeadlineTimer started(10000);
    while (port == 0 && !started.hasExpired() && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(200);
        while (server.canReadLine()) {
            const QList<QByteArray> w = server.readLine().trimmed().split(' ');
            if (w.size() == 2 && w[0] == "listening") port = w[1].toUShort();
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "relay_bench: the server did not start\n");
        return false;
    }
    const QString url = QStringLiteral("ws://127.0.0.1:%1/ws").arg(port);
    const qint64 pid = server.processId();
    spinUntil([] { return false; }, 300);
    const long baseKb = residentKb(pid);

    std::vector<std::unique_ptr<Install>> installs;
    QElapsedTimer connecting;
    connecting.start();
    for (int batch = 0; batch < n; batch += 250) {
        const int end = std::min(n, batch + 250);
        for (int i = batch; i < end; ++i)
            installs.push_back(std::make_unique<Install>(url));
        if (!spinUntil(
                [&] {
                    return std::all_of(installs.begin() + batch, installs.end(),
                                       [](auto& i) { return !i->code.isEmpty(); });
                },
                60000)) {
            std::fprintf(stderr, "relay_bench: only part of %d installs connected\n", n);
            break;
        }
    }
    const double connectSeconds = connecting.elapsed() / 1000.0;
    spinUntil([] { return false; }, 1000); // hellos handled, buffers settled
    const long loadedKb = residentKb(pid);

    // Knock to ringing, one at a time, between distinct pairs; each visit ends with a bye.
    std::vector<double> latenciesMs;
    for (int k = 0; k < knocks && 2 * k + 1 < int(installs.size()); ++k) {
        Install& caller = *installs[2 * k];
        Install& host = *installs[2 * k + 1];
        const QString session = QStringLiteral("bench-%1").arg(k);
        caller.ringingAtNs = -1;
        const qint64 sent = nowNs();
        caller.socket.sendTextMessage(
            RelayWire::writeFrame({{"t", "knock"},
                                   {"to", host.code},
                                   {"session", session},
                                   {"msg", QJsonObject{{"kind", "knock"}, {"pet", "Pip"}}}}));
        if (!spinUntil([&] { return caller.ringingAtNs >= 0; }, 5000)) continue;
        latenciesMs.push_back((caller.ringingAtNs - sent) / 1e6);
        caller.socket.sendTextMessage(RelayWire::writeFrame({{"t", "bye"}, {"session", session}}));
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto percentile = [&](double p) {
        return latenciesMs.empty()
                   ? -1.0
                   : latenciesMs[std::min(latenciesMs.size() - 1, size_t(p * latenciesMs.size()))];
    };

    // Idle: every install pings once per 25 s, spread evenly over the window.
    spinUntil([] { return false; }, 500);
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer idle;
    idle.start();
    const double pingsPerSecond = installs.size() / pingEverySeconds;
    qint64 sentPings = 0;
    size_t next = 0;
    while (idle.elapsed() < idleSeconds * 1000) {
        const qint64 due = qint64(idle.elapsed() / 1000.0 * pingsPerSecond);
        for (; sentPings < due; ++sentPings)
            installs[next++ % installs.size()]->socket.sendTextMessage("ping");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double cpuPercent = (cpuSeconds(pid) - cpuBefore) / (idle.elapsed() / 1000.0) * 100;
    // Again after the visits and pings: what the busy connections held is given back.
    const long afterKb = residentKb(pid);

    std::printf(
        "installs %d: connected in %.1f s; server resident %ld kB empty, %ld kB loaded: %.1f kB per idle "
        "connection; knock to ringing p50 %.2f ms, p99 %.2f ms (%zu knocks); idle CPU with pings %.2f%% "
        "(%lld pings in %d s); after them %.1f kB per connection\n",
        n, connectSeconds, baseKb, loadedKb, double(loadedKb - baseKb) / n, percentile(0.5), percentile(0.99),
        latenciesMs.size(), cpuPercent, (long long)sentPings, idleSeconds, double(afterKb - baseKb) / n);
    std::fflush(stdout);

    installs.clear();
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Thousands of sockets here too: the server's epoll loop keeps this side from dominating the latency.
    EpollDispatcher::install();
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 5000};
    for (int n : counts) {
        if (n < 2 || n > 9000) {
            std::fprintf(stderr, "relay_bench: N from 2 to 9000 (each install is a socket on both ends)\n");
            return 2;
        }
        if (!runOnce(n)) return 1;
    }
    return 0;
}
