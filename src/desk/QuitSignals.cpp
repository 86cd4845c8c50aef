#include "desk/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace desk {

namespace {

constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to a descriptor; the main loop reads the other end.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[quitSignals.size()];
bool taken = false;

void handle(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent) {
    onQuit = [](int) { QCoreApplication::quit(); };
    if (taken) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) return;

    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction(quitSignals[i], &action, &previous[i]);
    taken = installed_ = true;
}

QuitSignals::~QuitSignals() {
    if (!installed_) return;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction(quitSignals[i], &previous[i], nullptr);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
    taken = false;
}

void QuitSignals::drain() {
    char bytes[16];
    ssize_t n;
    int last = 0;
    while ((n = ::read(pipeEnds[1], bytes, sizeof bytes)) > 0)
        last = static_cast<unsigned char>(bytes[n - 1]);
    if (last && onQuit) onQuit(last);
}

} // namespace desk
