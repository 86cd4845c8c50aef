#include "app/Switches.h"

#include <algorithm>

namespace Switches {

const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {Switch::statsPreview, "--stats-preview", Test::withValue},
        {Switch::card, "--card", Test::present},
        {Switch::menuPreview, "--menu-preview", Test::withValue},
        {Switch::film, "--film", Test::withValue},
        {Switch::exportSounds, "--export-sounds", Test::withValue},
        {Switch::lab, "--lab", Test::present},
        {Switch::shoot, "--shoot", Test::present},
        {Switch::holeLab, "--hole-lab", Test::present},
        {Switch::discordTest, "--discord-test", Test::present},
        {Switch::icon, "--icon", Test::withValue},
        {Switch::fakeFriend, "--fake-friend", Test::present},
        {Switch::visitPreview, "--visit-preview", Test::withValue},
        {Switch::welcomePreview, "--welcome-preview", Test::withValue},
        {Switch::settingsPreview, "--settings-preview", Test::withValue},
        {Switch::pixels, "--pixels", Test::withValue},
        {Switch::brainTest, "--brain-test", Test::present},
    };
    return entries;
}

const Entry& entry(Switch which) {
    return table()[static_cast<size_t>(which)];
}

std::optional<Pick> pick(const QStringList& args, const std::vector<Switch>& enabled) {
    for (const Entry& e : table()) {
        if (std::find(enabled.begin(), enabled.end(), e.which) == enabled.end()) continue;
        const QString name = QString::fromLatin1(e.name);
        qsizetype at = -1;
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i] == name) {
                at = i;
                break;
            }
        }
        if (at < 0) continue;
        const QStringList rest = args.mid(at + 1);
        if (e.test == Test::present) return Pick{e.which, QString(), rest};
        if (!rest.isEmpty()) return Pick{e.which, rest.first(), rest};
    }
    return std::nullopt;
}

} // namespace Switches
