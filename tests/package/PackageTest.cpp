#include "app/AppIcon.h"
#include "app/Usage.h"
#include "services/AudioModule.h"
#include "support/RunPemmet.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

// The Debian packages `cpack -G DEB` makes of this build, installed with dpkg into a throw-away root
// whose package database is a copy of the machine's (so their dependencies are checked against what is
// installed here, and nothing of the machine is touched), run from there, and removed.
namespace {

struct Ran {
    int code = -1;
    QString out, err;
};

Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
        int timeoutMs = 300000) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        r.err = program + " did not finish: " + p.errorString();
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(work->isValid());
        // Stripped and quickly compressed: what is tested is what goes where.
        made = run(PEMMET_CPACK, {"--config", PEMMET_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B",
                                  work->filePath("out"), "-D", "CPACK_STRIP_FILES=ON", "-D",
                                  "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"});
        for (const QString& name : QDir(work->filePath("out")).entryList({"*.deb"}, QDir::Files, QDir::Name))
            debs << work->filePath("out/" + name);

        // A root whose package database is the machine's.
        root = work->filePath("root");
        QDir().mkpath(root + "/var/lib/dpkg/info");
        QDir().mkpath(root + "/var/lib/dpkg/updates");
        QDir().mkpath(root + "/var/lib/dpkg/triggers");
        QFile::copy("/var/lib/dpkg/status", root + "/var/lib/dpkg/status");
        QFile available(root + "/var/lib/dpkg/available");
        available.open(QIODevice::WriteOnly);
    }
    static void TearDownTestSuite() { work.reset(); }

    static Ran dpkg(const QStringList& args) {
        QStringList all = {"--root=" + root, "--log=/dev/null", "--force-script-chrootless"};
        if (::geteuid() != 0) all << "--force-not-root";
        return run("dpkg", all + args);
    }
    static QString installed(const QString& path) { return root + "/usr/" + path; }

    static std::unique_ptr<QTemporaryDir> work;
    static Ran made;
    static QStringList debs;
    static QString root;
};

std::unique_ptr<QTemporaryDir> Package::work;
Ran Package::made;
QStringList Package::debs;
QString Package::root;

} // namespace

// Two packages, with what the programs link to and what they load at run time among their dependencies;
// the relay server's pulls in nothing of the desktop.
TEST_F(Package, TwoPackagesWithTheirDependenciesStated) {
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    ASSERT_EQ(debs.size(), 2) << debs.join(' ').toStdString();
    EXPECT_TRUE(debs[0].endsWith("/pemmet-relay_" PEMMET_VERSION "_amd64.deb")) << debs[0].toStdString();
    EXPECT_TRUE(debs[1].endsWith("/pemmet_" PEMMET_VERSION "_amd64.deb")) << debs[1].toStdString();
    const QString app = run("dpkg-deb", {"-f", debs[1], "Depends"}).out;
    const QString relay = run("dpkg-deb", {"-f", debs[0], "Depends"}).out;
    for (const char* needed :
         {"libqt6core6", "libqt6widgets6", "libqt6multimedia6", "libespeak-ng1", "libavahi-client3",
          "libxcb-xinput0", "libpulse0", "qt6-qpa-plugins", "fonts-comic-neue", "unifont"})
        EXPECT_TRUE(app.contains(QLatin1String(needed))) << needed << " not in " << app.toStdString();
    for (const char* needed : {"libqt6core6", "libqt6websockets6", "libqt6sql6", "libqt6sql6-sqlite"})
        EXPECT_TRUE(relay.contains(QLatin1String(needed))) << needed << " not in " << relay.toStdString();
    for (const char* desktop : {"libqt6gui6", "libxcb", "libavahi", "libespeak"})
        EXPECT_FALSE(relay.contains(QLatin1String(desktop))) << desktop << " in " << relay.toStdString();
}

// Installed, both programs run from the installed place: the pet's answers and pictures are those of
// the build, he finds his audio module in its private folder, and the relay server opens its database.
TEST_F(Package, InstalledProgramsRunFromTheirPlace) {
    ASSERT_EQ(debs.size(), 2);
    const Ran install = dpkg(QStringList{"-i"} + debs);
    ASSERT_EQ(install.code, 0) << install.out.toStdString() << install.err.toStdString();

    QTemporaryDir home;
    QProcessEnvironment env = testprogram::privateHome(home.path());
    const Ran version = run(installed("bin/pemmet"), {"--version"}, env);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "Pemmet " PEMMET_VERSION "\n");
    EXPECT_EQ(run(installed("bin/pemmet"), {"--help"}, env).out, Usage::help());
    const QString sheet = home.filePath("installed.png"), built = home.filePath("built.png");
    EXPECT_EQ(run(installed("bin/pemmet"), {"--pixels", sheet}, env).code, 0);
    EXPECT_EQ(run(PEMMET_BINARY, {"--pixels", built}, env).code, 0);
    const QImage picture(sheet);
    EXPECT_EQ(picture.size(), QSize(1000, 940));
    EXPECT_EQ(picture, QImage(built));

    const QStringList places = AudioModule::places(installed("bin"));
    ASSERT_EQ(places.size(), 2) << "an installed program looks in no build";
    QLibrary audio(places[1] + "/pemmet_audio");
    EXPECT_TRUE(audio.resolve("pemmet_audio_module")) << audio.errorString().toStdString();

    QProcess relay;
    relay.setProcessEnvironment(env);
    relay.start(installed("bin/pemmet-relay"),
                {"--listen", "127.0.0.1:0", "--db", home.filePath("relay.sqlite")});
    ASSERT_TRUE(relay.waitForReadyRead(30000)) << relay.readAllStandardError().toStdString();
    EXPECT_TRUE(relay.readLine().startsWith("listening "));
    EXPECT_TRUE(QFile::exists(home.filePath("relay.sqlite")));
    relay.kill();
    relay.waitForFinished(10000);
}

// The desktop entry, the metainfo, the icons and the manuals pass their checkers; the relay's unit runs
// the installed program as a user of its own with the usual protections.
TEST_F(Package, DesktopFilesManualsAndUnitPassTheirCheckers) {
    ASSERT_TRUE(QFile::exists(installed("bin/pemmet"))) << "not installed";
    const QString entry = installed("share/applications/" PEMMET_APP_ID ".desktop");
    const Ran desktopFile = run("desktop-file-validate", {entry});
    EXPECT_EQ(desktopFile.code, 0) << desktopFile.out.toStdString() << desktopFile.err.toStdString();
    EXPECT_EQ(desktopFile.out + desktopFile.err, QString());
    const Ran metainfo = run(
        "appstreamcli", {"validate", "--no-net", installed("share/metainfo/" PEMMET_APP_ID ".metainfo.xml")});
    EXPECT_EQ(metainfo.code, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();

    for (int pixels : AppIcon::themeSizes()) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/pemmet.png").arg(pixels)));
        EXPECT_EQ(icon.size(), QSize(pixels, pixels));
        EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
                  AppIcon::scaled(pixels).convertToFormat(QImage::Format_ARGB32))
            << pixels;
    }

    for (const QString& page : {QStringLiteral("pemmet"), QStringLiteral("pemmet-relay")}) {
        const Ran manual =
            run("groff", {"-man", "-Tutf8", "-ww", "-z", installed("share/man/man1/" + page + ".1")});
        EXPECT_EQ(manual.code, 0) << page.toStdString();
        EXPECT_EQ(manual.err, QString()) << page.toStdString();
    }

    // The unit names the program where the package put it; checked against the throw-away root's copy.
    QFile unit(installed("lib/systemd/system/pemmet-relay.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(unit.readAll());
    EXPECT_TRUE(text.contains("\nExecStart=/usr/bin/pemmet-relay --listen 127.0.0.1:8080 "
                              "--db /var/lib/pemmet-relay/relay.sqlite\n"));
    EXPECT_TRUE(text.contains("\nDynamicUser=yes\n"));
    EXPECT_TRUE(text.contains("\nStateDirectory=pemmet-relay\n"));
    text.replace("ExecStart=/usr/bin/", "ExecStart=" + installed("bin/"));
    QFile copy(work->filePath("pemmet-relay.service"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(text.toUtf8()) > 0);
    copy.close();
    const Ran verify = run("systemd-analyze", {"verify", "--man=no", copy.fileName()});
    EXPECT_EQ(verify.code, 0) << verify.out.toStdString() << verify.err.toStdString();
    const Ran security = run("systemd-analyze", {"security", "--offline=yes", copy.fileName()});
    const QRegularExpression level("Overall exposure level for pemmet-relay.service: ([0-9.]+) ");
    const auto exposure = level.match(security.out + security.err);
    ASSERT_TRUE(exposure.hasMatch()) << security.out.toStdString() << security.err.toStdString();
    EXPECT_LE(exposure.captured(1).toDouble(), 2.0)
        << "systemd rates the unit's exposure (0 to 10, OK below 2)";
}

// Removing the packages takes every file they installed.
TEST_F(Package, RemovedWithoutATrace) {
    ASSERT_TRUE(QFile::exists(installed("bin/pemmet"))) << "not installed";
    const Ran removed = dpkg({"--purge", "pemmet", "pemmet-relay"});
    ASSERT_EQ(removed.code, 0) << removed.out.toStdString() << removed.err.toStdString();
    QProcess find;
    find.start("find", {root + "/usr", "-type", "f"});
    find.waitForFinished();
    EXPECT_EQ(QString::fromLocal8Bit(find.readAllStandardOutput()), QString()) << "files left behind";
    EXPECT_FALSE(dpkg({"--status", "pemmet"}).out.contains("Status: install ok installed"));
}
