#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/DataFolder.h"
#include "app/DisplayChoice.h"
#include "app/SecondStart.h"
#include "app/SingleInstance.h"
#include "app/Switches.h"
#include "app/Updates.h"
#include "app/Usage.h"
#include "gfx/DailyCard.h"
#include "services/Brain.h"
#include "services/DataLock.h"
#include "services/DataPaths.h"
#include "services/Defaults.h"
#include "services/Discord.h"
#include "services/LogFile.h"
#include "services/Settings.h"
#include "services/Sound.h"
#include "tools/ContactSheet.h"
#include "tools/HoleLab.h"
#include "tools/LabWindow.h"
#include "tools/MenuPreview.h"
#include "tools/PixelSheet.h"
#include "tools/SettingsPreview.h"
#include "tools/StatsPreview.h"
#include "tools/Studio.h"
#include "tools/VisitPreview.h"
#include "tools/WelcomePreview.h"
#include "visits/FakeFriend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

namespace {

void printLine(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Switches that draw pictures need no display: where no X server answers they draw offscreen instead of
// failing to start. Held while their application object lives.
struct ForPictures : DisplayChoice::PlatformOverride {
    ForPictures()
        : PlatformOverride(DisplayChoice::forPictures(DisplayChoice::Session::current())) {}
};

// The platform for `who`, which shows windows: X11 (XWayland in a Wayland session). Nothing, after one
// line on stderr, when it cannot have it.
std::optional<QByteArray> screenFor(const QString& who) {
    const auto screen = DisplayChoice::forScreen(DisplayChoice::Session::current(), who);
    if (screen.refusal.isEmpty()) return screen.platform;
    std::fputs((screen.refusal + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return std::nullopt;
}

// His windows carry his icon, and the desktop finds his entry by this name.
void presentAsPemmet() {
    QGuiApplication::setWindowIcon(AppIcon::icon());
    QGuiApplication::setDesktopFileName(QStringLiteral(PEMMET_APP_ID));
}

// One remark and one exchange from the language model on a fixed moment, printed as they arrive.
int runBrainTest(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList moment = {
        QStringLiteral("Time: 01:20 on Wednesday"),
        QStringLiteral("App in front: Firefox"),
        QStringLiteral("Typing: furiously"),
        QStringLiteral("Your score: 812 points, level 2"),
        QStringLiteral("You feel: pissed off, hungry"),
        QStringLiteral("Where you are: standing on top of their Firefox window"),
        QStringLiteral("What you remember: Today they have typed 4210 keys and spent longest in Terminal "
                       "(2h 10m). Today they have shot you 3 times (7 ever), fed you a biscuit once."),
        QStringLiteral("What just happened: They just switched to this app or page. Heckle them about it."),
    };
    const QString situation = moment.join(QLatin1Char('\n'));
    const auto print = printLine;
    Brain brain;
    // Started from the running loop, so an answer that comes at once can still end it.
    QMetaObject::invokeMethod(
        &app,
        [&] {
            brain.ask(situation, [&](const std::optional<QString>& line) {
                print(QStringLiteral("LINE: ") + line.value_or(QStringLiteral("(no answer)")));
                brain.exchange(situation, [&](const std::optional<Brain::Exchange>& pairs) {
                    if (!pairs) print(QStringLiteral("(no exchange)"));
                    for (const auto& [speaker, said] : pairs.value_or(Brain::Exchange()))
                        print((speaker == 0 ? QStringLiteral("PEMMET: ") : QStringLiteral("BAZ: ")) + said);
                    QCoreApplication::exit(0);
                });
            });
        },
        Qt::QueuedConnection);
    app.exec();
    return 0;
}

// Shows a test card on the user's Discord profile for 20 s, says after 3 s whether Discord took it,
// then clears it. The "discord" setting is switched on for this run only: the user's own settings keep
// whatever they chose.
int runDiscordTest(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Discord& discord = Discord::shared(); // reads the application id from the real settings first
    Defaults::redirect(QString());
    Settings::discord.set(true);
    discord.update(QStringLiteral("Pemmet, level 12"), QStringLiteral("Testing his Discord card"));
    QTimer::singleShot(3000, &app, [&discord] {
        printLine(discord.isShowing()
                      ? QStringLiteral("showing on Discord")
                      : QStringLiteral("Discord didn't accept it (is the Discord app open?)"));
    });
    QTimer::singleShot(20000, &app, [&discord] {
        discord.stop();
        printLine(QStringLiteral("cleared"));
        QCoreApplication::exit(0);
    });
    app.exec();
    return 0;
}

int runSwitch(const Switches::Pick& picked, int argc, char** argv) {
    switch (picked.which) {
    case Switches::Switch::card: {
        // A day card with set words and today's real figures; the path it went to, or "failed" (and a
        // failing status, so a script never takes a card that is not there).
        const ForPictures pictures;
        QGuiApplication app(argc, argv);
        const auto path = DailyCard::write(QStringLiteral("bombed you twice, fed you a biscuit once"),
                                           QStringLiteral("That's the third piano today."), false);
        printLine(path.value_or(QStringLiteral("failed")));
        return path ? 0 : 1;
    }
    case Switches::Switch::menuPreview: {
        const ForPictures pictures;
        QApplication app(argc, argv);
        MenuPreview::write(picked.value, Updates::version());
        return 0;
    }
    case Switches::Switch::visitPreview: {
        const ForPictures pictures;
        QApplication app(argc, argv);
        VisitPreview::write(picked.value);
        return 0;
    }
    case Switches::Switch::statsPreview: {
        const ForPictures pictures;
        QApplication app(argc, argv);
        StatsPreview::write(picked.value,
                            QCoreApplication::arguments().mid(1).contains(QStringLiteral("stickers")));
        return 0;
    }
    case Switches::Switch::settingsPreview: {
        const ForPictures pictures;
        QApplication app(argc, argv);
        return SettingsPreview::write(picked.value, Updates::version()) ? 0 : 1;
    }
    case Switches::Switch::welcomePreview: {
        const ForPictures pictures;
        QApplication app(argc, argv);
        WelcomePreview::write(picked.value);
        return 0;
    }
    case Switches::Switch::icon: {
        const ForPictures pictures;
        QGuiApplication app(argc, argv);
        AppIcon::write(picked.value);
        return 0;
    }
    case Switches::Switch::discordTest:
        return runDiscordTest(argc, argv);
    case Switches::Switch::pixels: {
        const ForPictures pictures;
        QGuiApplication app(argc, argv);
        PixelSheet::write(picked.value);
        return 0;
    }
    case Switches::Switch::exportSounds: {
        // Plain rendering: no application object, no display, no audio device.
        for (const QString& name : Sound::names()) {
            QFile file(picked.value + QLatin1Char('/') + name + QStringLiteral(".wav"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(Sound::render(name));
        }
        return 0;
    }
    case Switches::Switch::brainTest:
        return runBrainTest(argc, argv);
    case Switches::Switch::holeLab: {
        // A file name after the switch (not another switch) asks for the snapshot.
        const QString file = picked.rest.isEmpty() || picked.rest.first().startsWith(QLatin1Char('-'))
                                 ? QString()
                                 : picked.rest.first();
        if (!file.isEmpty()) {
            const ForPictures pictures;
            QApplication app(argc, argv);
            return HoleLab::run(file);
        }
        const auto platform = screenFor(QStringLiteral("The black-hole bench"));
        if (!platform) return 1;
        DisplayChoice::PlatformOverride chosen(*platform);
        QApplication app(argc, argv);
        chosen.restore();
        presentAsPemmet();
        return HoleLab::run(file);
    }
    case Switches::Switch::shoot: {
        const auto request = ContactSheet::parse(picked.rest);
        if (!request) {
            std::fputs(ContactSheet::listing().toUtf8().constData(), stdout);
            return 0;
        }
        const ForPictures pictures;
        QGuiApplication app(argc, argv);
        ContactSheet::shoot(*request);
        return 0;
    }
    case Switches::Switch::film: {
        if (picked.value == QLatin1String("list")) {
            std::fputs(Studio::listing().toUtf8().constData(), stdout);
            return 0;
        }
        if (picked.rest.size() < 2) return 1; // a short's name without a folder: nothing to say
        const ForPictures pictures;
        QGuiApplication app(argc, argv);
        QDir().mkpath(picked.rest[1]);
        return Studio::film(picked.value, picked.rest[1]) == Studio::Outcome::filmed ? 0 : 1;
    }
    case Switches::Switch::lab: {
        const auto platform = screenFor(QStringLiteral("The lab"));
        if (!platform) return 1;
        DisplayChoice::PlatformOverride chosen(*platform);
        QApplication app(argc, argv);
        chosen.restore();
        app.setApplicationName(QStringLiteral("Pemmet lab"));
        presentAsPemmet();
        LabWindow window(Updates::version());
        window.present();
        return app.exec();
    }
    case Switches::Switch::fakeFriend: {
        QCoreApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        return FakeFriend::run(args.contains(QStringLiteral("--knock")), args);
    }
    }
    return 0; // every switch has its case above: the compiler says when one is missing
}

// The normal start: the application with its overlay and tray item.
int startApplication(int argc, char** argv) {
    const auto platform = screenFor(QStringLiteral("Pemmet"));
    if (!platform) return 1;
    SingleInstance instance;
    // A copy started by a relaunch waits for the one that started it to end.
    const bool relaunched = qEnvironmentVariableIsSet(AppDelegate::relaunchWaitVariable);
    qunsetenv(AppDelegate::relaunchWaitVariable);
    if (!instance.acquire(relaunched ? 15000 : 0)) {
        // The running copy opens his menu beside the pointer: the way to it where no tray shows him.
        QCoreApplication app(argc, argv);
        SecondStart::askForMenu();
        std::fputs("Pemmet is already running.\n", stdout);
        return 0;
    }
    LogFile::captureWarnings();
    DataLock dataLock(DataPaths::dataDirectory());
    if (!DataFolder::claim(dataLock)) return 0;
    DisplayChoice::PlatformOverride chosen(*platform);
    QApplication app(argc, argv);
    chosen.restore();
    app.setApplicationName(QStringLiteral("Pemmet"));
    presentAsPemmet();
    app.setQuitOnLastWindowClosed(false);
    AppDelegate delegate;
    if (!delegate.launch()) return 0;
    app.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    switch (Usage::asked(args)) {
    case Usage::Ask::help:
        std::fputs(Usage::help().toUtf8().constData(), stdout);
        return 0;
    case Usage::Ask::version:
        printLine(Usage::versionLine());
        return 0;
    case Usage::Ask::nothing:
        break;
    }
    if (const auto picked = Switches::pick(args)) return runSwitch(*picked, argc, argv);
    return startApplication(argc, argv);
}
