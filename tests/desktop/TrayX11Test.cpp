// His tray icon when the panel comes up after him, and a second start while he runs: the real program
// over a fresh home on an X server of the test's own, since the session's panel cannot be taken away.

#include "DesktopTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using desktop::waitFor;

// An X server with no window manager and no panel yet.
class BareDisplay {
public:
    BareDisplay()
        : server_({"-screen", "0", "1280x800x24"})
        , name(server_.display())
        , started(!name.isEmpty()) {}
    // What a program prints when run on this display.
    QString output(const QString& program, const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QStringList windowsOf(qint64 pid, bool visibleOnly = false) const {
        QStringList args = {"search"};
        if (visibleOnly) args << "--onlyvisible";
        args << "--pid" << QString::number(pid);
        return output("xdotool", args).split('\n', Qt::SkipEmptyParts);
    }
    QString info(const QString& window, const QString& field, const QStringList& extra = {}) const {
        const QString text = output("xwininfo", extra + QStringList{"-display", name, "-id", window});
        for (const QString& line : text.split('\n'))
            if (line.trimmed().startsWith(field + ":")) return line.section(':', 1).trimmed();
        return {};
    }

private:
    desktop::OwnXServer server_; // first: the name below is its display

public:
    const QString name;
    const bool started;
};

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(TrayX11, TheIconComesWithALatePanelAndASecondStartOpensHisMenu) {
    BareDisplay display;
    ASSERT_TRUE(display.started) << "Xvfb is needed for this test";
    QTemporaryDir home;
    QDir().mkdir(home.path() + "/runtime",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith("PEMMET_")) env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_STATE_HOME", home.path() + "/state");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    env.insert("DISPLAY", display.name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // No session bus here: only the X tray can come.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");
    {
        QDir().mkpath(home.path() + "/config/Pemmet");
        QFile settings(home.path() + "/config/Pemmet/defaults.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"welcomed": true})"); // no welcome in the way
    }

    QProcess pet;
    pet.setProcessEnvironment(env);
    pet.start(QStringLiteral(PEMMET_BINARY), {});
    ASSERT_TRUE(pet.waitForStarted());
    const qint64 pid = pet.processId();
    ASSERT_TRUE(waitFor([&] { return !display.windowsOf(pid, true).isEmpty(); }, 60000))
        << "he never came up";
    const QString log = home.path() + "/state/Pemmet/Pemmet.log";
    EXPECT_TRUE(waitFor([&] { return readAll(log).contains("No system tray yet"); }))
        << readAll(log).toStdString();

    // No tray: a second start opens his menu panel on the screen.
    const auto isPanel = [&](const QString& w) {
        return display.info(w, "Width") == "392" && display.info(w, "Height") == "600";
    };
    const auto panelShown = [&] {
        for (const QString& w : display.windowsOf(pid, true))
            if (isPanel(w)) return true;
        return false;
    };
    EXPECT_FALSE(panelShown());
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(QStringLiteral(PEMMET_BINARY), {});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(again.readAllStandardOutput(), "Pemmet is already running.\n");
    EXPECT_TRUE(waitFor(panelShown, 10000)) << "the second start did not open his menu";

    // The panel with its tray comes up: his icon goes into it.
    QFile rc(home.path() + "/tint2rc");
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("panel_items = S\npanel_size = 100% 30\npanel_position = bottom center horizontal\n"
             "systray_padding = 2 2 2\nsystray_icon_size = 22\n");
    rc.close();
    QProcess tint2;
    tint2.setProcessEnvironment(env);
    tint2.start("tint2", {"-c", home.path() + "/tint2rc"});
    ASSERT_TRUE(tint2.waitForStarted()) << "tint2 is needed for this test";
    const auto embedded = [&] {
        for (const QString& w : display.windowsOf(pid)) {
            const QString parent = display.info(w, "Parent window id", {"-children"}).section(' ', 0, 0);
            const QString root = display.info(w, "Root window id", {"-children"}).section(' ', 0, 0);
            if (!parent.isEmpty() && parent != root) return true; // taken in by the tray (no window manager)
        }
        return false;
    };
    EXPECT_TRUE(waitFor(embedded, 20000)) << "his icon never went into the tray";

    pet.terminate();
    EXPECT_TRUE(pet.waitForFinished(20000));
    tint2.kill();
    tint2.waitForFinished(5000);
}
