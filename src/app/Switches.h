#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The developer switches of the command line, each of which replaces the application with a one-off
// task. They are tested in a fixed order and the first that passes wins, wherever it stands.
namespace Switches {

// In test order.
enum class Switch {
    statsPreview,
    card,
    menuPreview,
    film,
    exportSounds,
    lab,
    shoot,
    holeLab,
    discordTest,
    icon,
    fakeFriend,
    visitPreview,
    welcomePreview,
    settingsPreview,
    pixels,
    brainTest,
};

// present: some argument equals the switch. withValue: the first argument equal to the switch has
// another after it, which is its value; standing last, the switch counts as absent.
enum class Test { present, withValue };

struct Entry {
    Switch which;
    const char* name;
    Test test;
    const char* task; // what it does, in a few words
};

// All sixteen switches in test order.
const std::vector<Entry>& table();
const Entry& entry(Switch which);

struct Pick {
    Switch which;
    // The argument after the switch for a with-value test; empty for a present test.
    QString value;
    // Every argument after the first occurrence of the switch (the value first, when there is one).
    QStringList rest;
};

// The first switch of the table, among `enabled`, whose test passes on `args`. args[0] is the program's
// path and never a switch. Switches not enabled are tested as if absent.
std::optional<Pick> pick(const QStringList& args, const std::vector<Switch>& enabled);
// The same over every switch of the table.
std::optional<Pick> pick(const QStringList& args);

} // namespace Switches
