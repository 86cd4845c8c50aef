#include "relay/RelayOptions.h"

namespace {

// "HOST:PORT", with IPv6 hosts in brackets ("[::1]:8080").
bool hostPort(const QString& text, QHostAddress* host, quint16* port) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    QString h = text.left(colon);
    if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
    if (h == QLatin1String("localhost")) h = QStringLiteral("127.0.0.1");
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535 || !host->setAddress(h)) return false;
    *port = quint16(p);
    return true;
}

} // namespace

QString RelayOptions::usage() {
    return QStringLiteral(
        "usage: pemmet-relay --listen HOST:PORT --db FILE [OPTION...]\n"
        "The relay server of Pemmet: pets on different networks visit each other through it.\n"
        "\n"
        "  --listen HOST:PORT   where installs connect (a numeric address; plain ws on loopback only)\n"
        "  --db NAME            the SQLite file, or with --db-driver the database's name\n"
        "  --db-driver NAME     the Qt SQL driver of the database: QSQLITE (the default) or QPSQL\n"
        "  --db-options TEXT    the driver's connect options, such as \"host=...;port=5432;user=...\"\n"
        "  --cert FILE          the certificate chain (PEM): with --key the relay speaks wss\n"
        "  --key FILE           the certificate's private key (PEM)\n"
        "  --control HOST:PORT  a loopback port for operators and tests: one JSON command a line\n"
        "  --redis HOST:PORT    the Redis server several relay processes share (with --db-driver QPSQL)\n"
        "  --proxy-protocol     behind a load balancer that sends a PROXY line (HAProxy's send-proxy)\n"
        "  --help               this text\n"
        "  --version            the relay's version\n");
}

std::optional<RelayOptions> RelayOptions::parse(const QStringList& arguments, QString* error) {
    RelayOptions o;
    bool listen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Either one answers at once, whatever else the line holds.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.ask = Ask::help;
            return o;
        }
        if (a == QLatin1String("--version")) {
            o.ask = Ask::version;
            return o;
        }
        if (a == QLatin1String("--proxy-protocol")) {
            o.proxyProtocol = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return std::nullopt;
        }
        const QString& value = arguments[++i];
        if (a == QLatin1String("--listen")) {
            listen = hostPort(value, &o.host, &o.port);
            if (!listen) {
                *error = QStringLiteral("--listen takes HOST:PORT with a numeric address");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--control")) {
            QHostAddress host;
            if (!hostPort(value, &host, &o.controlPort)) {
                *error = QStringLiteral("--control takes HOST:PORT");
                return std::nullopt;
            }
            o.controlHost = host;
        } else if (a == QLatin1String("--db"))
            o.db = value;
        else if (a == QLatin1String("--db-driver"))
            o.dbDriver = value;
        else if (a == QLatin1String("--db-options"))
            o.dbOptions = value;
        else if (a == QLatin1String("--redis")) {
            const qsizetype colon = value.lastIndexOf(u':');
            bool ok = false;
            const uint p = value.mid(colon + 1).toUInt(&ok);
            if (colon <= 0 || !ok || p == 0 || p > 65535) {
                *error = QStringLiteral("--redis takes HOST:PORT");
                return std::nullopt;
            }
            o.redisHost = value.left(colon);
            o.redisPort = quint16(p);
        } else if (a == QLatin1String("--cert"))
            o.cert = value;
        else if (a == QLatin1String("--key"))
            o.key = value;
        else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        }
    }
    if (!listen || o.db.isEmpty()) {
        *error = QStringLiteral("--listen and --db are needed (pemmet-relay --help lists every option)");
        return std::nullopt;
    }
    // Each process would have a database of its own.
    if (!o.redisHost.isEmpty() && o.dbDriver == QLatin1String("QSQLITE")) {
        *error = QStringLiteral("--redis is for several processes, which share a database server: give "
                                "--db-driver QPSQL");
        return std::nullopt;
    }
    if (o.proxyProtocol && !o.cert.isEmpty()) {
        *error = QStringLiteral("--proxy-protocol is for plain ws behind a load balancer that ends TLS");
        return std::nullopt;
    }
    if (o.cert.isEmpty() != o.key.isEmpty()) {
        *error = QStringLiteral("--cert and --key go together");
        return std::nullopt;
    }
    // Keys travel in a header: in the clear only to this machine (a reverse proxy in front).
    if (o.cert.isEmpty() && !o.host.isLoopback()) {
        *error = QStringLiteral("plain ws listens on loopback only; give --cert and --key for wss");
        return std::nullopt;
    }
    return o;
}
