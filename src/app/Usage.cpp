#include "app/Usage.h"

#include "app/Switches.h"

namespace Usage {

namespace {

struct Line {
    const char* arguments;
    const char* text;
};

Line describe(Switches::Switch which) {
    using Switches::Switch;
    switch (which) {
    case Switch::statsPreview:
        return {"FILE [stickers]",
                "the statistics window (or its sticker board) over sample figures, as PNG"};
    case Switch::card:
        return {"", "writes a day card with set words to the desktop folder and prints its path"};
    case Switch::menuPreview:
        return {"FOLDER", "the menu panel's tabs, wardrobe pages and settings as PNGs (throw-away settings)"};
    case Switch::film:
        return {"list | NAME FOLDER", "a scripted short as a 2160x3840 60 fps video (needs ffmpeg)"};
    case Switch::exportSounds:
        return {"FOLDER", "every sound effect as a 16-bit mono 22050 Hz WAV file"};
    case Switch::lab:
        return {"", "the real pet on a pretend screen, a button per scenario (needs X11)"};
    case Switch::shoot:
        return {"[NAME FILE [SECONDS FRAMES X,Y,W,H]]",
                "a lab scenario as a PNG contact sheet; alone: the list"};
    case Switch::holeLab:
        return {"[FILE]", "the black-hole bench (needs X11); with FILE, its picture after LAB_AT seconds"};
    case Switch::discordTest:
        return {"", "shows a test card on Discord for 20 s"};
    case Switch::icon:
        return {"FILE", "the application icon, 1024x1024 PNG"};
    case Switch::fakeFriend:
        return {"[--knock] [--online --as NAME [--owner NAME] [--pet NAME] [--shut] [--knock-random] "
                "[--knock-code CODE]]",
                "a practice friend on the local network, or through the relay with --online"};
    case Switch::visitPreview:
        return {"FOLDER", "the visit dialog in its five modes as PNGs"};
    case Switch::welcomePreview:
        return {"FOLDER", "the welcome's seven pages as welcome0..6.png"};
    case Switch::settingsPreview:
        return {"FILE", "the settings window as PNG"};
    case Switch::pixels:
        return {"FILE", "every posed body and prop sprite as one PNG sheet"};
    case Switch::brainTest:
        return {"", "one line and one exchange from the local language model"};
    }
    return {"", ""};
}

const char* const environment[][2] = {
    {"PEMMET_DATA_DIR", "his data folder (default ~/.local/share/Pemmet)"},
    {"PEMMET_SPRITES", "another sprite sheet"},
    {"PEMMET_LINES", "another remark rules file"},
    {"PEMMET_RELAY", "the relay server's address, over the relayHost setting (wss://HOST/ws)"},
    {"PEMMET_DISCORD_ID", "the Discord application id, over the discordAppID setting"},
    {"PEMMET_DEMO", "a stage full of things"},
    {"PEMMET_CROSSING", "walks him across a display edge and back, with its log on"},
    {"PEMMET_STAGE", "five numbers: a staged run with a piano and a knock through a black hole"},
    {"PEMMET_SNOWMAN", "builds a snowman soon after start and reports on standard error"},
    {"PEMMET_TRACE", "--film prints each frame's timings"},
    {"LAB_AT", "seconds before the --hole-lab picture (4.2)"},
    {"DISPLAY", "the X display he lives on: when set, X11 whatever the session (XWayland under Wayland)"},
    {"WAYLAND_DISPLAY", "alone, without DISPLAY: he says XWayland is missing and ends"},
    {"QT_QPA_PLATFORM", "wayland or xcb is overruled by DISPLAY; another platform (offscreen, ...) is kept"},
    {"XDG_CONFIG_HOME", "where his settings go (Pemmet/defaults.json; default ~/.config)"},
    {"XDG_DATA_HOME", "where his data goes (Pemmet/: memory, statistics, things; default ~/.local/share)"},
    {"XDG_RUNTIME_DIR", "where the one-pet-per-session lock goes (Pemmet.lock)"},
    {"HOME", "his folders are under it; unset (and no absolute XDG folders), nothing is kept"},
};

} // namespace

Ask asked(const QStringList& args) {
    const QStringList given = args.mid(1);
    if (given.contains(QStringLiteral("--help")) || given.contains(QStringLiteral("-h"))) return Ask::help;
    if (given.contains(QStringLiteral("--version"))) return Ask::version;
    return Ask::nothing;
}

QString help() {
    QString text = QStringLiteral(
        "Usage: pemmet [--help | --version | SWITCH ...]\n"
        "\n"
        "Pemmet, a small grumpy pixel-art creature who lives above the windows of an X11 desktop.\n"
        "Without a switch he starts (one pet per session); a click on his tray icon opens his menu.\n"
        "\n"
        "  --help, -h  this text\n"
        "  --version   the version\n"
        "\n"
        "Developer switches (the first in this order wins; each does one job and exits):\n");
    for (const Switches::Entry& entry : Switches::table()) {
        const Line line = describe(entry.which);
        QString call = QLatin1String(entry.name);
        if (*line.arguments) call += QLatin1Char(' ') + QLatin1String(line.arguments);
        text += QStringLiteral("  %1\n      %2\n").arg(call, QLatin1String(line.text));
    }
    text += QStringLiteral("\nEnvironment:\n");
    for (const auto& [name, meaning] : environment)
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(name), QLatin1String(meaning));
    return text;
}

QString versionLine() {
    return QStringLiteral("Pemmet " PEMMET_VERSION);
}

} // namespace Usage
