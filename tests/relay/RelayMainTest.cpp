// The relay program as an operator meets it: its command line, its limits at start, and what it says
// when its database cannot be used.
#include "support/RelayProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

using relaytest::RelayProcess;
using relaytest::WireClient;

namespace {

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran runRelay(const QStringList& arguments, int ms = 10000) {
    QProcess p;
    p.start(PEMMET_RELAY_BINARY, arguments);
    Ran r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        ADD_FAILURE() << "pemmet-relay did not end by itself: " << arguments.join(' ').toStdString();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The soft and hard limits on open files of a running process, from /proc.
std::pair<QString, QString> openFileLimits(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Max open files")) continue;
        const QList<QByteArray> words = line.mid(14).simplified().split(' ');
        return {QString::fromLatin1(words.value(0)), QString::fromLatin1(words.value(1))};
    }
    return {};
}

} // namespace

TEST(RelayMain, AnswersHelpAndVersionWithoutServing) {
    for (const QString& ask : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Ran help = runRelay({ask});
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        for (const char* option : {"--listen HOST:PORT", "--db NAME", "--db-driver NAME", "--db-options TEXT",
                                   "--cert FILE", "--key FILE", "--control HOST:PORT", "--help", "--version"})
            EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    // Asked after other options too, and before their values are checked.
    EXPECT_EQ(runRelay({"--listen", "127.0.0.1:0", "--help"}).status, 0);
    const Ran version = runRelay({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("pemmet-relay %1\n").arg(PEMMET_TEST_VERSION));

    const Ran nothing = runRelay({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_TRUE(nothing.err.contains("--help")) << nothing.err.toStdString();
}

TEST(RelayMain, RaisesItsOpenFileLimitToTheHardLimit) {
    rlimit mine{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
    ASSERT_GT(mine.rlim_max, rlim_t(256)) << "the test needs a hard limit above 256";
    QTemporaryDir dir;
    QProcess relay;
    // Started as a service manager often starts it: a low soft limit under a higher hard one.
    relay.setChildProcessModifier([] {
        rlimit low{};
        getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &low);
    });
    relay.start(PEMMET_RELAY_BINARY, {"--listen", "127.0.0.1:0", "--db", dir.path() + "/relay.sqlite"});
    ASSERT_TRUE(relay.waitForStarted(5000));
    ASSERT_TRUE(relaytest::spinUntil([&] { return relay.canReadLine() || relay.waitForReadyRead(50); }));
    const auto [soft, hard] = openFileLimits(relay.processId());
    const QString expected = mine.rlim_max == RLIM_INFINITY ? QStringLiteral("unlimited")
                                                            : QString::number(qulonglong(mine.rlim_max));
    EXPECT_EQ(hard, expected);
    EXPECT_EQ(soft, expected);
    relay.terminate();
    relay.waitForFinished(5000);
}

TEST(RelayMain, RefusesToStartOnADamagedDatabaseWithTheRealReason) {
    RelayProcess relay;
    const QString db = relay.dbFile();
    EXPECT_EQ(relay.stop(), 0);
    // The meta table and its index are the first pages after the schema: overwrite them.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 3 * 4096);
    file.seek(4096);
    file.write(QByteArray(2 * 4096, '\x5a'));
    file.close();

    const Ran damaged = runRelay({"--listen", "127.0.0.1:0", "--db", db});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_TRUE(damaged.err.contains("cannot read the schema version")) << damaged.err.toStdString();
    EXPECT_FALSE(damaged.err.contains("already exists")) << "a failed read is no empty database";
    EXPECT_FALSE(damaged.out.contains("listening"));

    // Someone else's database is not built over either.
    QTemporaryDir dir;
    const QString other = dir.path() + "/other.sqlite";
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "other");
        d.setDatabaseName(other);
        ASSERT_TRUE(d.open());
        QSqlQuery(d).exec("CREATE TABLE notes (text VARCHAR(10))");
        d.close();
    }
    QSqlDatabase::removeDatabase("other");
    const Ran foreign = runRelay({"--listen", "127.0.0.1:0", "--db", other});
    EXPECT_EQ(foreign.status, 2);
    EXPECT_TRUE(foreign.err.contains("no table meta")) << foreign.err.toStdString();
}

// A real full disk: the database on a small tmpfs of a private mount namespace, filled up once the
// relay is serving. A new install cannot be stored; the log says why.
TEST(RelayMain, SaysWhyItCannotAdmitAnInstallOnAFullDisk) {
    QTemporaryDir dir;
    const QString mount = dir.path() + "/disk";
    ASSERT_TRUE(QDir().mkpath(mount));
    QProcess relay;
    relay.setProgram("unshare");
    relay.setArguments({"--mount", "--propagation", "private", "--", "sh", "-c",
                        "mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 3\n"
                        "\"$2\" --listen 127.0.0.1:0 --db \"$1/relay.sqlite\" & relay=$!\n"
                        "trap 'kill $relay; wait $relay; exit 0' TERM\n"
                        "while [ ! -s \"$1/relay.sqlite\" ]; do sleep 0.05; done\n"
                        "sleep 0.3\n"
                        "cat /dev/zero > \"$1/fill\" 2>/dev/null\n"
                        "echo filled\n"
                        "wait $relay",
                        "sh", mount, PEMMET_RELAY_BINARY});
    relay.start();
    ASSERT_TRUE(relay.waitForStarted(5000));
    quint16 port = 0;
    bool filled = false;
    QString out;
    relaytest::spinUntil(
        [&] {
            relay.waitForReadyRead(20);
            out += QString::fromUtf8(relay.readAllStandardOutput());
            for (const QString& line : out.split('\n')) {
                if (line.startsWith("listening ")) port = line.mid(10).toUShort();
                if (line == "filled") filled = true;
            }
            return (port != 0 && filled) || relay.state() == QProcess::NotRunning;
        },
        10000);
    ASSERT_TRUE(port != 0 && filled) << "no relay on a full tmpfs (needs root for a mount namespace): "
                                     << relay.readAllStandardError().toStdString() << out.toStdString();

    WireClient newcomer(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port), "newcomer");
    EXPECT_TRUE(newcomer.welcome().isEmpty());
    EXPECT_TRUE(newcomer.waitClosed());
    EXPECT_EQ(int(newcomer.closeCode()), 1011);
    QString err;
    relaytest::spinUntil([&] {
        relay.waitForReadyRead(20);
        err += QString::fromUtf8(relay.readAllStandardError());
        return err.contains("newcomer");
    });
    EXPECT_TRUE(err.contains("could not admit newcomer because the store failed: database or disk is full"))
        << err.toStdString();
    relay.terminate();
    relay.waitForFinished(5000);
}
