// N installs on one relay server on loopback that send WebSocket pings and never read what comes back:
// the server's peak resident memory while they try, and how many of them it shut out. Two rounds: as
// fast as each socket takes them, and paced just under the server's frame limit (50 a second).
//   relay_flood [N] [SECONDS]        (default: 400 10)
// Build it without sanitizers for figures that mean something.
#include "RelayListening.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A status field of a process in kB ("VmRSS", "VmHWM").
long statusKb(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QByteArray pingFrame() {
    QByteArray frame;
    frame.append(char(0x89));       // fin, ping
    frame.append(char(0x80 | 125)); // masked, the largest control payload
    const char mask[4] = {1, 2, 3, 4};
    frame.append(mask, 4);
    for (int i = 0; i < 125; ++i)
        frame.append(char('p' ^ mask[i % 4]));
    return frame;
}

// A blocking connect and upgrade; then the socket is made non-blocking and never read again.
int connectInstall(quint16 port, int index) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int small = 4096; // what the kernel holds for this never-reading client
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Each from an address of its own (as a proxy in front would say), so that none is refused as one
    // of too many new installs from one place.
    const QByteArray head =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: AQIDBAUGBwgJCgsMDQ4PEA==\r\nSec-WebSocket-Version: 13\r\n"
        "X-Pemmet-Id: flood-" +
        QByteArray::number(index) + "\r\nX-Pemmet-Key: " + QByteArray(40, 'k') +
        "\r\nX-Forwarded-For: 10.1." + QByteArray::number(index / 250) + "." +
        QByteArray::number(index % 250 + 1) + "\r\n\r\n";
    if (::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size()) {
        ::close(fd);
        return -1;
    }
    char buffer[4096];
    QByteArray in;
    while (!in.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        in.append(buffer, n);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

struct Round {
    long peakKb = 0;
    int shutOut = 0; // installs whose socket the server closed or reset
};

// Every socket sends pings for `seconds`: as fast as it takes them (perSecond 0), or paced.
Round flood(qint64 pid, const std::vector<int>& fds, int seconds, int perSecond) {
    const QByteArray ping = pingFrame();
    std::vector<bool> gone(fds.size(), false);
    std::vector<qint64> sent(fds.size(), 0);
    Round round;
    QElapsedTimer clock;
    clock.start();
    qint64 lastSample = -1000;
    while (clock.elapsed() < seconds * 1000) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (gone[i]) continue;
            const qint64 due = perSecond > 0 ? clock.elapsed() * perSecond / 1000 : sent[i] + 64;
            while (sent[i] < due) {
                const ssize_t n = ::send(fds[i], ping.constData(), size_t(ping.size()), MSG_NOSIGNAL);
                if (n == ping.size()) {
                    ++sent[i];
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                gone[i] = true; // a partial frame ends this install too: the stream is broken
                ++round.shutOut;
                break;
            }
        }
        if (clock.elapsed() - lastSample >= 100) {
            lastSample = clock.elapsed();
            round.peakKb = std::max(round.peakKb, statusKb(pid, "VmRSS:"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(perSecond > 0 ? 10 : 1));
    }
    // Sockets the server has shut are readable with an end or an error, though never read before.
    for (size_t i = 0; i < fds.size(); ++i) {
        if (gone[i]) continue;
        pollfd p{fds[i], POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) ++round.shutOut;
    }
    return round;
}

bool runOnce(int n, int seconds) {
    QTemporaryDir dir(QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm/relay-flood-XXXXXX") : QString());
    const char* modes[] = {"as fast as taken", "50 a second"};
    for (int paced = 0; paced < 2; ++paced) {
        QProcess server;
        server.setProgram(PEMMET_RELAY_BINARY);
        server.setArguments(
            {"--listen", "127.0.0.1:0", "--db", dir.path() + QStringLiteral("/relay%1.sqlite").arg(paced)});
        server.start();
        const quint16 port = benchrelay::listeningPort(server);
        if (port == 0) {
            std::fprintf(stderr, "relay_flood: the server did not start\n");
            return false;
        }
        const qint64 pid = server.processId();
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            const int fd = connectInstall(port, i);
            if (fd < 0) {
                std::fprintf(stderr, "relay_flood: install %d could not connect\n", i);
                break;
            }
            fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long loadedKb = statusKb(pid, "VmRSS:");
        const Round round = flood(pid, fds, seconds, paced ? 50 : 0);
        std::printf("ping flood, %zu installs that never read, pings %s for %d s: server resident %.1f MB "
                    "connected, peak %.1f MB; %d of them shut out\n",
                    fds.size(), modes[paced], seconds, loadedKb / 1024.0, round.peakKb / 1024.0,
                    round.shutOut);
        std::fflush(stdout);
        for (int fd : fds)
            ::close(fd);
        server.terminate();
        if (!server.waitForFinished(10000)) server.kill();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 400;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (n < 1 || n > 5000 || seconds < 1 || seconds > 120) {
        std::fprintf(stderr, "relay_flood: N from 1 to 5000, SECONDS from 1 to 120\n");
        return 2;
    }
    return runOnce(n, seconds) ? 0 : 1;
}
