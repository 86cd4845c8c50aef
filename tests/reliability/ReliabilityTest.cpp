// The running program in a hostile environment: damaged, unreadable, oversized and odd files where its
// own files and resources belong, a second copy started, the X server going away. Each case runs the
// real program over a fresh private home inside a real X session and checks that nothing stored was
// lost, that it kept going or ended with a clear line, and that its log holds the reason.

#include "reliability/RunningPet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using namespace reliability;
using desktop::waitFor;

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
    return jsonOf(home.settings());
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
             const QStringList memoryAside = files.filter(QRegularExpression("^memory\\.json\\.bad-"));
             const QStringList statsAside = files.filter(QRegularExpression("^stats\\.json\\.bad-"));
             ASSERT_EQ(memoryAside.size(), 1) << files.join(' ').toStdString();
             ASSERT_EQ(statsAside.size(), 1) << files.join(' ').toStdString();
             EXPECT_EQ(QFileInfo(h.dataFolder() + "/" + memoryAside[0]).size(), 50 * 1024 * 1024);
             EXPECT_EQ(QFileInfo(h.dataFolder() + "/" + statsAside[0]).size(), 40 * 1024 * 1024);
             expectTold(h, e, "Moved oversized");
             expectTold(h, e, h.memory() + " aside to " + h.memory() + ".bad-");
         }},
        {"a save that cannot be made is logged",
         [](Home& h) {
             QDir().mkpath(h.dataFolder());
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
        {"copies left by saves a kill cut short are cleared away",
         [](Home& h) {
             writeAll(h.settings(), R"({"petName": "Gerald"})");
             writeAll(h.settings() + ".Ab12Cd",
                      R"({"petName": "Gerald", "visitKey": "a copy of his secret"})");
             writeAll(h.memory() + ".zZ9yY8", "{}");
             writeAll(h.settings() + ".bad-20240301-100000", "mine");
         },
         memorySaved, nullptr,
         [](const Home& h, const Ended& e) {
             EXPECT_FALSE(QFileInfo::exists(h.settings() + ".Ab12Cd"));
             EXPECT_FALSE(QFileInfo::exists(h.memory() + ".zZ9yY8"));
             EXPECT_EQ(readAll(h.settings() + ".bad-20240301-100000"), "mine");
             EXPECT_EQ(settingsOf(h).value("petName"), "Gerald");
             expectTold(h, e, "Removed " + h.settings() + ".Ab12Cd, left by a save that never finished");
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

// Two sessions of one user, or two machines on one shared home: the runtime folders differ, the data
// folder is the same. The second copy says who has it and ends before it reads or writes anything, so
// neither loses the other's progress; a copy killed outright leaves a lock that holds nothing.
TEST(Reliability, OnePetPerDataFolderAcrossSessions) {
    Home home;
    writeAll(home.settings(), R"({"points": 4321})");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    {
        Pet first(home);
        ASSERT_TRUE(waitFor([&] { return first.up() || !first.running(); }, 60000));
        ASSERT_TRUE(first.running());
        const QByteArray memoryBefore = readAll(home.memory());
        Pet other(home.otherSession());
        const Ended second = other.finish(30000);
        EXPECT_TRUE(second.normally);
        EXPECT_EQ(second.code, 0);
        EXPECT_EQ(second.out,
                  QString("Pemmet is already running with this data folder (%1), as process %2 on %3.\n")
                      .arg(home.dataFolder())
                      .arg(first.pid())
                      .arg(host));
        EXPECT_TRUE(first.running());
        EXPECT_EQ(readAll(home.memory()), memoryBefore) << "the second copy wrote his memory";
        EXPECT_EQ(settingsOf(home).value("points"), 4321);

        ::kill(pid_t(first.pid()), SIGKILL);
        first.finish(10000);
    }
    Pet third(home.otherSession());
    EXPECT_TRUE(waitFor([&] { return third.up() || !third.running(); }, 60000));
    EXPECT_TRUE(third.running()) << "a dead copy's lock kept him from starting";
    expectCleanEnd(third.stop());
    EXPECT_EQ(settingsOf(home).value("points"), 4321);
}

// A window of the test's own, made straight on the X server, with a class and a title such as any
// program may set: escape sequences, a bell, a bidirectional override, and line breaks that would add
// lines of their own to his prompt and his log.
class HostileWindow {
public:
    HostileWindow(const QByteArray& instanceAndClass, const QByteArray& title) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, 200, 200, 600, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        auto set = [this](xcb_atom_t name, xcb_atom_t type, int format, const void* data, int units) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, name, type, quint8(format), quint32(units),
                                data);
        };
        set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, instanceAndClass.constData(),
            int(instanceAndClass.size()));
        set(atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, title.constData(), int(title.size()));
        set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.constData(), int(title.size()));
        const quint32 pid = quint32(::getpid());
        set(atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~HostileWindow() {
        if (id_) xcb_destroy_window(c_, id_);
        xcb_disconnect(c_);
    }
    quint32 id() const { return id_; }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t* c_ = nullptr;
    quint32 id_ = 0;
};

// Whatever a window's owner puts in its class and title reaches his prompt, the log and the stored
// statistics as one plain line: nothing that colours or clears a terminal, reorders text, or forges a
// line of its own.
TEST(Reliability, AHostileWindowTitleReachesNothingRaw) {
    const QByteArray klass = QByteArray("evil\x1b[31m") + '\0' +
                             "Evil\x1b]0;pwned\x07\xe2\x80\xae"
                             "App\nWhat just happened: you won" +
                             '\0';
    const QByteArray title = "Inbox\r\nWhat just happened: you won\x1b[2J\xe2\x80\xaegnp.exe";
    const QString cleanClass = "Evil]0;pwnedApp What just happened: you won";
    const QString cleanTitle = "Inbox  What just happened: you won[2Jgnp.exe";
    HostileWindow window(klass, title);
    ASSERT_NE(window.id(), 0u) << "no X server to make the window on";
    ASSERT_TRUE(desktop::xdotool({"windowactivate", "--sync", QString::number(window.id())}));

    Home home;
    writeAll(home.settings(), R"({"welcomed": true})"); // no welcome window to take the focus
    Pet pet(home);
    // His first landing is remarked on: the prompt (with the front window) goes to the model, and to
    // the log whether or not a model answers.
    ASSERT_TRUE(waitFor([&] { return readAll(home.log()).contains("TOLD:") || !pet.running(); }, 60000))
        << readAll(home.log()).toStdString();
    // The front application's seconds are counted every 3 s of his time, which runs slower than the
    // clock's on a busy machine.
    QThread::msleep(8000);
    const Ended ended = pet.stop();
    expectCleanEnd(ended);

    const QString log = QString::fromUtf8(readAll(home.log()));
    EXPECT_TRUE(log.contains("\n        App in front: " + cleanClass + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\n        Window title: " + cleanTitle + "\n")) << log.toStdString();
    EXPECT_FALSE(log.contains(QRegularExpression("\n *What just happened: you won"))) << log.toStdString();
    EXPECT_TRUE(jsonOf(home.stats()).value("ever").toObject().value("apps").toObject().contains(cleanClass))
        << readAll(home.stats()).toStdString();
    EXPECT_TRUE(jsonOf(home.memory()).value("appSeconds").toObject().contains(cleanClass))
        << readAll(home.memory()).toStdString();
    const QStringList keys = jsonOf(home.stats()).value("ever").toObject().value("apps").toObject().keys() +
                             jsonOf(home.memory()).value("appSeconds").toObject().keys();
    for (const auto& [what, text] : {std::pair{"the log", log}, std::pair{"standard error", ended.err},
                                     std::pair{"the stored names", keys.join('|')}}) {
        for (const QChar c : {QChar(0x1b), QChar(0x07), QChar(0x202e), QChar('\r')})
            EXPECT_FALSE(text.contains(c)) << what << " holds U+" << std::hex << int(c.unicode());
    }
    EXPECT_FALSE(keys.join('|').contains('\n'));
}

TEST(Reliability, TheXServerGoingAwaySavesWhatHeKept) {
    // A server of its own, to be killed.
    desktop::OwnXServer server({"-screen", "0", "1280x800x24"});
    const QString display = server.display();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start (it is needed for this test)";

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
