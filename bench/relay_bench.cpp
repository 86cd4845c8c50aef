// N simulated installs on one relay server on loopback: the server's resident memory per idle
// connection, the knock-to-ringing latency (p50, p99) and the server's CPU while the installs only
// keep their connections alive with pings. Bounded in count and time; stops by itself.
//   relay_bench [--beast | --processes K] [N ...]        (default: 1000 5000)
// --beast measures a stand-in relay on Boost.Beast (bench/beast_relay) instead of ours.
// --processes K runs K relay processes behind HAProxy sharing Redis and PostgreSQL, inside
// scripts/cluster-session (for 15,000 installs: --relays 3 --proxies 2 --maxconn 9000); memory and CPU
// are then the sum over the K processes, with Redis's own growth given beside them.
// Build it without sanitizers for figures that mean something.
#include "RelayListening.h"
#include "relay/EpollDispatcher.h"
#include "visits/RelayWire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int knocks = 300;
constexpr int idleSeconds = 10;
constexpr double pingEverySeconds = 25;

// The server program to measure, and how many processes of it (more than one: behind HAProxy).
QString serverBinary = QStringLiteral(PEMMET_RELAY_BINARY);
// 0: one process on SQLite, reached directly; K: K processes behind HAProxy.
int processCount = 0;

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

// One command to the cluster session's Redis, inline; the whole answer.
QByteArray redis(const QByteArray& command) {
    const QString address = qEnvironmentVariable("PEMMET_TEST_REDIS");
    QTcpSocket socket;
    socket.connectToHost(address.section(':', 0, 0), address.section(':', 1).toUShort());
    if (!socket.waitForConnected(3000)) return {};
    socket.write(command + "\r\n");
    socket.waitForReadyRead(3000);
    QByteArray all;
    while (socket.waitForReadyRead(200))
        all += socket.readAll();
    return all + socket.readAll();
}

// Redis's own memory in kB.
long redisKb() {
    for (const QByteArray& line : redis("INFO memory").split('\n')) {
        if (line.startsWith("used_memory:")) return line.mid(12).trimmed().toLong() / 1024;
    }
    return -1;
}

// A new, empty database on the cluster session's PostgreSQL; its name.
QString makePgDatabase() {
    const QString name = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-make");
        db.setDatabaseName("postgres");
        db.setConnectOptions(qEnvironmentVariable("PEMMET_TEST_PG"));
        if (!db.open() || !QSqlQuery(db).exec("CREATE DATABASE " + name)) {
            std::fprintf(stderr, "relay_bench: cannot make a database: %s\n",
                         qPrintable(db.lastError().text()));
            return {};
        }
    }
    QSqlDatabase::removeDatabase("bench-make");
    return name;
}

// The relay processes under measure.
class Servers {
public:
    ~Servers() {
        for (auto& p : processes_) {
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
        }
    }

    bool start(const QString& dir) {
        if (processCount == 0) {
            const quint16 port = startOne({"--listen", "127.0.0.1:0", "--db", dir + "/relay.sqlite"});
            url_ = QStringLiteral("ws://127.0.0.1:%1/ws").arg(port);
            return port != 0;
        }
        const QStringList ports =
            qEnvironmentVariable("PEMMET_TEST_RELAY_PORTS").split(',', Qt::SkipEmptyParts);
        if (qEnvironmentVariableIsEmpty("PEMMET_TEST_REDIS") || ports.size() < processCount) {
            std::fprintf(stderr,
                         "relay_bench: --processes %d runs inside scripts/cluster-session --relays %d\n",
                         processCount, processCount);
            return false;
        }
        redis("FLUSHALL");
        const QString db = makePgDatabase();
        if (db.isEmpty()) return false;
        for (int i = 0; i < processCount; ++i) {
            if (!startOne({"--listen", "127.0.0.1:" + ports[i], "--db-driver", "QPSQL", "--db", db,
                           "--db-options", qEnvironmentVariable("PEMMET_TEST_PG"), "--redis",
                           qEnvironmentVariable("PEMMET_TEST_REDIS"), "--proxy-protocol"})) {
                return false;
            }
        }
        url_ = QStringLiteral("ws://127.0.0.1:%1/ws").arg(qEnvironmentVariable("PEMMET_TEST_PROXY"));
        // HAProxy checks its servers twice a second and takes one in at its first good check.
        spinUntil([] { return false; }, 1500);
        return true;
    }

    const QString& url() const { return url_; }
    long residentKb() const {
        long sum = 0;
        for (const auto& p : processes_)
            sum += ::residentKb(p->processId());
        return sum;
    }
    double cpuSeconds() const {
        double sum = 0;
        for (const auto& p : processes_)
            sum += ::cpuSeconds(p->processId());
        return sum;
    }

private:
    // Starts one process; answers the port it listens on, 0 when it did not start.
    quint16 startOne(const QStringList& arguments) {
        auto server = std::make_unique<QProcess>();
        server->setProgram(serverBinary);
        server->setArguments(arguments);
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start();
        const quint16 port = benchrelay::listeningPort(*server);
        if (port == 0) std::fprintf(stderr, "relay_bench: the server did not start\n");
        processes_.push_back(std::move(server));
        return port;
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    QString url_;
};

bool runOnce(int n) {
    // The database on a memory file system when there is one: this measures the relay, not the disk.
    QTemporaryDir dir(QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm/relay-bench-XXXXXX") : QString());
    Servers servers;
    if (!servers.start(dir.path())) return false;
    const QString url = servers.url();
    spinUntil([] { return false; }, 300);
    const long baseKb = servers.residentKb();
    const long redisBaseKb = processCount > 0 ? redisKb() : 0;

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
    const long loadedKb = servers.residentKb();
    const long redisLoadedKb = processCount > 0 ? redisKb() : 0;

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
    const double cpuBefore = servers.cpuSeconds();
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
    const double cpuPercent = (servers.cpuSeconds() - cpuBefore) / (idle.elapsed() / 1000.0) * 100;
    // Again after the visits and pings: what the busy connections held is given back.
    const long afterKb = servers.residentKb();

    if (processCount > 0) std::printf("%d processes behind HAProxy: ", processCount);
    std::printf(
        "installs %d: connected in %.1f s; server resident %ld kB empty, %ld kB loaded: %.1f kB per idle "
        "connection; knock to ringing p50 %.2f ms, p99 %.2f ms (%zu knocks); idle CPU with pings %.2f%% "
        "(%lld pings in %d s); after them %.1f kB per connection\n",
        n, connectSeconds, baseKb, loadedKb, double(loadedKb - baseKb) / n, percentile(0.5), percentile(0.99),
        latenciesMs.size(), cpuPercent, (long long)sentPings, idleSeconds, double(afterKb - baseKb) / n);
    if (processCount > 0) {
        std::printf("  Redis: %ld kB empty, %ld kB loaded: %.2f kB per idle connection\n", redisBaseKb,
                    redisLoadedKb, double(redisLoadedKb - redisBaseKb) / n);
    }
    std::fflush(stdout);
    installs.clear();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Thousands of sockets here too: the server's epoll loop keeps this side from dominating the latency.
    EpollDispatcher::install();
    QCoreApplication app(argc, argv);
    // Each install is a socket here and one in the server, which inherits the raised limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    constexpr int spareFiles = 200;
    const int maxInstalls = int(std::min<rlim_t>(files.rlim_cur, 1'000'000)) - spareFiles;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--beast") == 0) {
#ifdef PEMMET_BEAST_RELAY_BINARY
            serverBinary = QStringLiteral(PEMMET_BEAST_RELAY_BINARY);
#else
            std::fprintf(stderr, "relay_bench: built without Boost.Beast (install libboost-dev)\n");
            return 2;
#endif
            continue;
        }
        if (std::strcmp(argv[i], "--processes") == 0 && i + 1 < argc) {
            processCount = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) counts = {1000, 5000};
    for (int n : counts) {
        if (n < 2 || n > maxInstalls) {
            std::fprintf(stderr,
                         "relay_bench: N from 2 to %d (each install is a socket here, open files are limited "
                         "to %d)\n",
                         maxInstalls, maxInstalls + spareFiles);
            return 2;
        }
        if (!runOnce(n)) return 1;
    }
    return 0;
}
