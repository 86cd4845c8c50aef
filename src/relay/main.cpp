#include "relay/EpollDispatcher.h"
#include "relay/FriendCodes.h"
#include "relay/RelayCluster.h"
#include "relay/RelayControl.h"
#include "relay/RelayOptions.h"
#include "relay/RelayServer.h"
#include "relay/RelayStore.h"
#include "relay/TermSignal.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace {

std::optional<QSslConfiguration> tlsFrom(const RelayOptions& o, QString* error) {
    QFile certFile(o.cert), keyFile(o.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or the key");
        return std::nullopt;
    }
    const auto chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("the certificate or the key is not PEM");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// Every install holds a socket: the soft limit on open files (often 1024) would turn installs away long
// before the machine runs out of anything. Raised to the hard limit, which only the operator sets.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::fprintf(stderr, "pemmet-relay: cannot raise the open-file limit: %s\n", std::strerror(errno));
}

int fail(const QString& why) {
    std::fprintf(stderr, "pemmet-relay: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Thousands of sockets: a loop on epoll wakes for the ready ones only.
    EpollDispatcher::install();
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = RelayOptions::parse(app.arguments(), &error);
    if (!options) return fail(error);
    if (options->ask == RelayOptions::Ask::help) {
        std::fputs(qPrintable(RelayOptions::usage()), stdout);
        return 0;
    }
    if (options->ask == RelayOptions::Ask::version) {
        std::printf("pemmet-relay %s\n", PEMMET_VERSION);
        return 0;
    }
    raiseOpenFileLimit();

    std::optional<QSslConfiguration> tls;
    if (!options->cert.isEmpty()) {
        tls = tlsFrom(*options, &error);
        if (!tls) return fail(error);
    }

    RelayStore store;
    store.makeCode = FriendCodes::make;
    if (!store.open(options->dbDriver, options->db, options->dbOptions, &error)) return fail(error);

    std::unique_ptr<RelayCluster> cluster;
    if (!options->redisHost.isEmpty()) {
        cluster = std::make_unique<RelayCluster>();
        if (!cluster->join(options->redisHost, options->redisPort, &error)) return fail(error);
    }

    RelayServer server(store, cluster.get());
    if (!server.listen(options->host, options->port, tls, &error, options->proxyProtocol)) return fail(error);
    if (cluster) {
        // Without Redis this process can no longer tell who is where: its installs go to the others.
        cluster->onLost = [&](const QString& why) {
            std::fprintf(stderr, "pemmet-relay: lost the Redis server (%s); stopping\n", qPrintable(why));
            server.shutdown();
            QTimer::singleShot(200, &app, [] { QCoreApplication::exit(3); });
        };
    }
    RelayControl control(server);
    if (options->controlHost && !control.listen(*options->controlHost, options->controlPort, &error)) {
        return fail(error);
    }

    // Ready for SIGTERM before anyone learns the ports and could send it.
    TermSignal term;
    QObject::connect(&term, &TermSignal::arrived, &app, [&] {
        // Every change was committed when it was answered; say goodbye and let the sockets flush.
        server.shutdown();
        if (cluster) cluster->leave();
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    // The ports on one line each, so that whoever started us with port 0 learns the real ones.
    std::printf("listening %u\n", unsigned(server.port()));
    if (options->controlHost) std::printf("control %u\n", unsigned(control.port()));
    std::fflush(stdout);

    const int status = app.exec();
    store.close();
    std::printf("stopped\n");
    return status;
}
