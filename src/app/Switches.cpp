#include "app/Switches.h"

#include <algorithm>

namespace Switches {

const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {Switch::statsPreview, "--stats-preview", Test::withValue, "the statistics window preview"},
        {Switch::card, "--card", Test::present, "the day summary card"},
        {Switch::menuPreview, "--menu-preview", Test::withValue, "the menu panel previews"},
        {Switch::film, "--film", Test::withValue, "filming the shorts"},
        {Switch::exportSounds, "--export-sounds", Test::withValue, "the sound export"},
        {Switch::lab, "--lab", Test::present, "the lab window"},
        {Switch::shoot, "--shoot", Test::present, "the lab contact sheets"},
        {Switch::holeLab, "--hole-lab", Test::present, "the black-hole bench"},
        {Switch::discordTest, "--discord-test", Test::present, "the Discord presence test"},
        {Switch::icon, "--icon", Test::withValue, "the application icon"},
        {Switch::fakeFriend, "--fake-friend", Test::present, "the practice friend"},
        {Switch::visitPreview, "--visit-preview", Test::withValue, "the visit dialog previews"},
        {Switch::welcomePreview, "--welcome-preview", Test::withValue, "the welcome previews"},
        {Switch::settingsPreview, "--settings-preview", Test::withValue, "the settings window preview"},
        {Switch::pixels, "--pixels", Test::withValue, "the pixel sheet"},
        {Switch::brainTest, "--brain-test", Test::present, "the language-model test"},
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

std::optional<Pick> pick(const QStringList& args) {
    std::vector<Switch> all;
    for (const Entry& e : table())
        all.push_back(e.which);
    return pick(args, all);
}

} // namespace Switches
