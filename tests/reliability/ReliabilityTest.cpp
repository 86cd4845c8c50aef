// The running program in a hostile environment: damaged, unreadable, oversized and odd files where its
// own files and resources belong, a second copy started, the X server going away. Each case runs the
// real program over a fresh private home inside a real X session and checks that nothing stored was
// lost, that it kept going or ended with a clear line, and that its log holds the reason.

#include "desktop/DesktopTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using desktop::waitFor;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

void makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// A fresh home for one run: settings, data, log and the session's runtime folder are all inside it.
class Home {
public:
    Home() {
        QDir().mkdir(dir_.path() + "/runtime",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith("PEMMET_")) env.remove(name);
        env.insert("HOME", dir_.path());
        env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        env.insert("XDG_STATE_HOME", dir_.path() + "/state");
        env.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Qt's D-Bus use leaks a buffer at exit whenever a window was shown; not what is tested here.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
    }
    QString path(const QString& relative) const { return dir_.path() + "/" + relative; }
    QString settings() const { return path("config/Pemmet/defaults.json"); }
    QString memory() const { return path("data/Pemmet/memory.json"); }
    QString stats() const { return path("data/Pemmet/stats.json"); }
    QString log() const { return path("state/Pemmet/Pemmet.log"); }
    QStringList dataFiles() const {
        return QDir(path("data/Pemmet"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QProcessEnvironment env;

private:
    QTemporaryDir dir_;
};

struct Ended {
    bool normally = false; // ended by itself or on SIGTERM, not by a crash or a hang
    int code = -1;
    QString out, err;
};

// The program, started in `home`.
class Pet {
public:
    explicit Pet(const Home& home) {
        process_.setProcessEnvironment(home.env);
        process_.start(QStringLiteral(PEMMET_BINARY), {});
        process_.waitForStarted(10000);
    }
    ~Pet() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // True once his overlay is on the screen of `display` (the session's when empty): he is past the start.
    bool up(const QString& display = {}) {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--pid", QString::number(pid())});
        return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }
    // Looks at the process now: nothing here runs an event loop to tell it has ended.
    bool running() {
        process_.waitForFinished(0);
        return process_.state() == QProcess::Running;
    }
    qint64 pid() const { return process_.processId(); }
    // SIGTERM, then waits for the end.
    Ended stop() {
        if (process_.state() == QProcess::Running) process_.terminate();
        return finish(20000);
    }
    Ended finish(int ms) {
        Ended e;
        e.normally = process_.waitForFinished(ms) && process_.exitStatus() == QProcess::NormalExit;
        e.code = process_.exitCode();
        e.out = QString::fromLocal8Bit(process_.readAllStandardOutput());
        e.err = QString::fromLocal8Bit(process_.readAllStandardError());
        if (!e.normally)
            e.err += QStringLiteral("\n[ended: status %1, code %2, %3]")
                         .arg(int(process_.exitStatus()))
                         .arg(process_.exitCode())
                         .arg(process_.errorString());
        return e;
    }

private:
    QProcess process_;
};

// What every case asks of the way it ended: on SIGTERM, at once and cleanly, with no sanitizer report.
void expectCleanEnd(const Ended& e) {
    EXPECT_TRUE(e.normally) << e.err.toStdString();
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_FALSE(e.err.contains("runtime error")) << e.err.toStdString();
    EXPECT_FALSE(e.err.contains("AddressSanitizer")) << e.err.toStdString();
}

// The reason is in the log and on standard error.
void expectTold(const Home& home, const Ended& e, const QString& reason) {
    EXPECT_TRUE(QString::fromUtf8(readAll(home.log())).contains(reason)) << reason.toStdString() << "\nlog:\n"
                                                                         << readAll(home.log()).toStdString();
    EXPECT_TRUE(e.err.contains(reason)) << reason.toStdString() << "\nstderr:\n" << e.err.toStdString();
}

struct Case {
    const char* name;
    std::function<void(Home&)> prepare;
    // True once the program is far enough in for the case to be looked at.
    std::function<bool(const Home&)> ready;
    std::function<void(Home&)> during; // while it runs
    std::function<void(const Home&, const Ended&)> check;
};

bool memorySaved(const Home& home) {
    return QFileInfo(home.memory()).isFile();
}

QJsonObject settingsOf(const Home& home) {
    return QJsonDocument::fromJson(readAll(home.settings())).object();
}

TEST(Reliability, HostileFilesLoseNothingAndSayWhy) {
    const std::vector<Case> cases = {
        {"memory and statistics that cannot be read are left where they are",
         [](Home& h) {
             makeFifo(h.memory());
             makeFifo(h.stats());
         },
         [](const Home& h) { return readAll(h.log()).contains("stats.json"); }, nullptr,
         [](const Home& h, const Ended& e) {
             EXPECT_EQ(h.dataFiles(), (QStringList{"memory.json", "stats.json"}));
             EXPECT_FALSE(QFileInfo(h.memory()).isFile());
             EXPECT_FALSE(QFileInfo(h.stats()).isFile());
             expectTold(h, e, "Could not read " + h.memory() + " (not a regular file)");
             expectTold(h, e, "Could not read " + h.stats() + " (not a regular file)");
         }},
        {"settings that cannot be read are left where they are", [](Home& h) { makeFifo(h.settings()); },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             EXPECT_FALSE(QFileInfo(h.settings()).isFile());
             EXPECT_TRUE(QFileInfo::exists(h.settings()));
             expectTold(h, e, "Could not read " + h.settings());
         }},
        {"oversized memory and statistics are set aside whole",
         [](Home& h) {
             writeAll(h.memory(), QByteArray(50 * 1024 * 1024, ' '));
             writeAll(h.stats(), QByteArray(40 * 1024 * 1024, ' '));
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             const QStringList files = h.dataFiles();
             ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
             EXPECT_EQ(QFileInfo(h.path("data/Pemmet/" + files[1])).size(), 50 * 1024 * 1024);
             EXPECT_TRUE(files[1].startsWith("memory.json.bad-"));
             EXPECT_EQ(QFileInfo(h.path("data/Pemmet/" + files[3])).size(), 40 * 1024 * 1024);
             EXPECT_TRUE(files[3].startsWith("stats.json.bad-"));
             expectTold(h, e, "Moved oversized");
             expectTold(h, e, h.memory() + " aside to " + h.memory() + ".bad-");
         }},
        {"a save that cannot be made is logged",
         [](Home& h) {
             QDir().mkpath(h.path("data/Pemmet"));
             QFile::link(h.path("gone/memory.json"), h.memory());
         },
         [](const Home& h) { return readAll(h.log()).contains("Could not save"); }, nullptr,
         [](const Home& h, const Ended& e) {
             expectTold(h, e, "Could not save " + h.memory());
             EXPECT_EQ(e.err.count("Could not save " + h.memory()), 1) << e.err.toStdString();
         }},
        {"hand edits made while he runs are kept",
         [](Home& h) { writeAll(h.settings(), R"({"petName": "Gerald"})"); }, memorySaved,
         [](Home& h) { writeAll(h.settings(), R"({"petName": "Nigel", "addedByHand": true})"); },
         [](const Home& h, const Ended&) {
             const QJsonObject saved = settingsOf(h);
             EXPECT_EQ(saved.value("addedByHand"), true) << readAll(h.settings()).toStdString();
             EXPECT_EQ(saved.value("petName"), "Nigel");
             EXPECT_TRUE(saved.value("things").isArray()) << "the things are saved at quit";
         }},
        {"remark rules and sprites naming a FIFO or a device",
         [](Home& h) {
             makeFifo(h.path("lines.fifo"));
             h.env.insert("PEMMET_LINES", h.path("lines.fifo"));
             h.env.insert("PEMMET_SPRITES", "/dev/zero");
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             expectTold(h, e, "Not reading " + h.path("lines.fifo") + " (not a regular file)");
             expectTold(h, e, "Not reading /dev/zero (not a regular file)");
         }},
        {"a sprite sheet without his sprites",
         [](Home& h) {
             writeAll(h.path("sheet.txt"), "palette\r\nb ff0000\r\nend\r\n");
             h.env.insert("PEMMET_SPRITES", h.path("sheet.txt"));
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             expectTold(h, e,
                        "The sprite sheet lacks body, foot, arm, eyes_open, mouth_neutral; using the "
                        "built-in sheet");
         }},
        {"thirty thousand saved things",
         [](Home& h) {
             QJsonArray things;
             for (int i = 0; i < 30000; ++i)
                 things.append(QJsonObject{{"key", "duck"}, {"x", 100 + i % 1500}, {"y", 0}, {"facing", 1}});
             writeAll(h.settings(), QJsonDocument(QJsonObject{{"things", things}}).toJson());
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             expectTold(h, e, "Putting back the newest 150 saved things; 29850 older ones dropped");
             EXPECT_EQ(settingsOf(h).value("things").toArray().size(), 150);
         }},
        {"a log linked to another file",
         [](Home& h) {
             writeAll(h.path(".bashrc"), "echo hello\n");
             QFile::setPermissions(h.path(".bashrc"),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
             QDir().mkpath(h.path("state/Pemmet"));
             QFile::link(h.path(".bashrc"), h.log());
             h.env.insert("PEMMET_SPRITES", "/dev/zero"); // something to log
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             EXPECT_EQ(readAll(h.path(".bashrc")), "echo hello\n");
             EXPECT_EQ(modeOf(h.path(".bashrc")), 0604);
             EXPECT_TRUE(QFileInfo(h.log()).isSymLink());
             EXPECT_TRUE(e.err.contains("Not reading /dev/zero")) << e.err.toStdString();
         }},
        {"negative points and earned points",
         [](Home& h) { writeAll(h.settings(), R"({"points": -100, "earned": -5})"); }, memorySaved, nullptr,
         // Read as zero: the level shown at start is never worked out from NaN, which the sanitizer
         // build stops on.
         [](const Home&, const Ended&) {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        c.prepare(home);
        Pet pet(home);
        const bool ready = waitFor([&] { return (c.ready(home) && pet.up()) || !pet.running(); }, 60000);
        EXPECT_TRUE(ready && pet.running()) << "he did not get going";
        if (c.during) {
            c.during(home);
            QThread::msleep(300);
        }
        QThread::msleep(1000); // a few dozen frames with the case in place
        EXPECT_TRUE(pet.running()) << "he did not keep going";
        const Ended ended = pet.stop();
        expectCleanEnd(ended);
        c.check(home, ended);
    }
}

TEST(Reliability, OnePetPerSessionAndALeftoverLockIsTakenOver) {
    Home home;
    Ended second;
    {
        Pet first(home);
        ASSERT_TRUE(waitFor([&] { return first.up() || !first.running(); }, 60000));
        Pet again(home);
        second = again.finish(30000);
        EXPECT_TRUE(second.normally);
        EXPECT_EQ(second.code, 0);
        EXPECT_EQ(second.out, "Pemmet is already running.\n");
        EXPECT_TRUE(first.running());

        // Killed outright, the first leaves its lock behind.
        ::kill(pid_t(first.pid()), SIGKILL);
        first.finish(10000);
    }
    Pet third(home);
    EXPECT_TRUE(waitFor([&] { return third.up() || !third.running(); }, 60000));
    EXPECT_TRUE(third.running()) << "a dead copy's lock kept him from starting";
    expectCleanEnd(third.stop());
}

TEST(Reliability, TheXServerGoingAwaySavesWhatHeKept) {
    // A server of its own, to be killed.
    const QString display = desktop::freeDisplay(400);
    QProcess server;
    server.start("Xvfb", {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted()) << "Xvfb is needed for this test";
    ASSERT_TRUE(waitFor([&] { return QFile::exists("/tmp/.X11-unix/X" + display.mid(1)); }, 20000))
        << "Xvfb did not start";

    Home home;
    home.env.insert("DISPLAY", display);
    Pet pet(home);
    ASSERT_TRUE(waitFor([&] { return pet.up(display) || !pet.running(); }, 60000));
    ASSERT_TRUE(pet.running());
    QThread::msleep(1000);
    // Whatever is on disk now was written at start; only a save at the end brings the file back.
    QFile::remove(home.memory());
    QFile::remove(home.stats());
    server.kill();
    server.waitForFinished(5000);

    const Ended ended = pet.finish(20000);
    EXPECT_TRUE(ended.normally) << ended.err.toStdString();
    EXPECT_FALSE(ended.err.contains("runtime error")) << ended.err.toStdString();
    EXPECT_FALSE(ended.err.contains("AddressSanitizer")) << ended.err.toStdString();
    EXPECT_TRUE(QFileInfo(home.memory()).isFile()) << "memory.json was not saved when the X server went";
    EXPECT_TRUE(QFileInfo(home.stats()).isFile()) << "stats.json was not saved when the X server went";
    EXPECT_TRUE(QJsonDocument::fromJson(readAll(home.memory())).isObject());
    expectTold(home, ended, "Ending without a normal quit (the display went away?); saving now");
}

} // namespace
