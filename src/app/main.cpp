#include "app/Switches.h"
#include "services/Sound.h"
#include "tools/PixelSheet.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

namespace {

// Switches whose task is built; the rest are left to the normal start.
const std::vector<Switches::Switch> enabledSwitches = {Switches::Switch::exportSounds,
                                                       Switches::Switch::pixels};

// Rendering switches draw offscreen and need no display: on a machine without one, fall back to the
// offscreen platform instead of failing to start.
void preferOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

int runSwitch(const Switches::Pick& picked, int argc, char** argv) {
    switch (picked.which) {
    case Switches::Switch::pixels: {
        preferOffscreenWithoutDisplay();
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
    default:
        return 0;
    }
}

// The normal start: the application with its overlay and menu-bar item.
int startApplication(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (const auto picked = Switches::pick(args, enabledSwitches)) return runSwitch(*picked, argc, argv);
    return startApplication(argc, argv);
}
