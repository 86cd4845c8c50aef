// The lab's scenarios: one behaviour each, set off on demand.
#include "tools/Lab.h"

#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "tools/LabVisits.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace Lab {

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> list = {
        {"cat", "The cat wanders in"},
        {"magpie", "A magpie comes for something shiny"},
        {"pigeon", "The pigeon drops a parcel"},
        {"baz", "Baz turns up"},
        {"knock", "A friend's zib knocks, with a postcard and a pint"},
        {"stranger", "A stranger's zib knocks"},
        {"blackhole", "The developer's zib visits through a black hole"},
        {"dropin", "The developer drops in with presents"},
        {"leave", "He goes visiting and comes home"},
        {"leavehole", "He goes visiting through a black hole"},
        {"things", "One of everything"},
        {"food", "A biscuit, a dinner and a pint"},
        {"bomb", "A bomb"},
        {"piano", "A piano on his head"},
        {"shoot", "Shoot him"},
        {"wardrobe", "A wizard in a tuxedo: everything stacked"},
        {"wardrobe2", "Headphones, hearts, scarf, wings, bee"},
        {"snowman", "He builds a snowman"},
        {"snow", "Christmas, with snow"},
        {"night", "Night falls"},
        {"hobby", "He gets his console out"},
        {"sizes", "Everyone and everything side by side"},
    };
    return list;
}

QStringList scenarioNames() {
    QStringList names;
    for (const Scenario& s : scenarios())
        names << QString::fromLatin1(s.name);
    return names;
}

QString unknownScenarioLine(const QString& name) {
    return QStringLiteral("No scenario called %1. Try: %2\n")
        .arg(name, scenarioNames().join(QStringLiteral(", ")));
}

namespace {

using Wear = std::map<QString, QString>;

void raisePoints(ZibScene& scene, qint64 least) {
    if (scene.typing.points >= least) return;
    scene.typing.points = least;
    scene.typing.earned = std::max(scene.typing.earned, least);
    Settings::points.set(least);
    scene.updateScoreLabel();
}

void spawn(ZibScene& scene, const char* key, QPointF at) {
    scene.things->spawn(QString::fromLatin1(key), at);
}

// Dresses him in `wear` for the moment (not stored): repainted only when the worn set changes.
void dress(ZibScene& scene, const Wear& wear, std::optional<quint32> shoes, bool setShoes) {
    scene.settle();
    auto& rig = *scene.me->rig;
    if (rig.wear != wear) {
        rig.wear = wear;
        rig.repaint();
    }
    if (setShoes && rig.shoeColour != shoes) {
        rig.shoeColour = shoes;
        rig.repaint();
    }
    scene.updateHat();
}

void sizes(ZibScene& scene) {
    scene.settle();
    scene.me->pos = {150, floor};
    if (!scene.baz().rival()) scene.baz().summon();
    scene.extras.nextCat = 0;
    const char* kinds[] = {"snowman", "house", "tree", "tv", "bed", "plant", "piano", "duck", "ball"};
    for (int i = 0; i < 9; ++i)
        if (auto thing = scene.things->spawn(QString::fromLatin1(kinds[i]), {300.0 + 110 * i, floor + 4}))
            thing->resting = true;
}

using Action = std::function<void(ZibScene&)>;

const std::vector<Action>& actions() {
    static const std::vector<Action> list = {
        [](ZibScene& s) { s.extras.nextCat = 0; },
        [](ZibScene& s) {
            spawn(s, "coin", {0.6 * size.width(), floor + 200});
            s.extras.nextMagpie = 0;
        },
        [](ZibScene& s) {
            Defaults::shared().remove(Settings::lastParcel.name());
            s.extras.pigeonAt = 0;
        },
        [](ZibScene& s) {
            if (!s.baz().rival()) s.baz().summon();
        },
        [](ZibScene& s) { LabVisits::knock(LabVisits::Knock::friendly, s); },
        [](ZibScene& s) {
            spawn(s, "biscuit", {0.3 * size.width(), floor + 80});
            LabVisits::knock(LabVisits::Knock::stranger, s);
        },
        [](ZibScene& s) { LabVisits::knock(LabVisits::Knock::developer, s); },
        [](ZibScene& s) { LabVisits::knock(LabVisits::Knock::dropIn, s); },
        [](ZibScene& s) {
            asDeveloper = false;
            LabVisits::trip(s);
        },
        [](ZibScene& s) {
            asDeveloper = true;
            LabVisits::trip(s);
        },
        [](ZibScene& s) {
            const char* kinds[] = {"ball", "trampoline", "fan",   "plant", "tv",
                                   "bed",  "duck",       "house", "cannon"};
            for (int i = 0; i < 9; ++i)
                spawn(s, kinds[i], {90.0 + 135 * i, size.height() - 120});
        },
        [](ZibScene& s) {
            const double x = s.me->pos.x();
            const char* kinds[] = {"biscuit", "dinner", "pint"};
            for (int i = 0; i < 3; ++i)
                if (auto thing = s.things->spawn(QString::fromLatin1(kinds[i]),
                                                 {x + 120 + 60 * i, size.height() - 120}))
                    thing->gift = true;
        },
        [](ZibScene& s) {
            raisePoints(s, 400);
            s.bomb();
        },
        [](ZibScene& s) {
            raisePoints(s, 200);
            s.dropPiano();
        },
        [](ZibScene& s) {
            raisePoints(s, 100);
            pointer = s.me->pos + QPointF(300, 200);
            s.cursor = pointer; // the shot comes from where the pointer is now, not a frame ago
            s.shoot();
        },
        [](ZibScene& s) {
            dress(s,
                  {{"hat", "w_wizard"},
                   {"eyes", "w_monocle"},
                   {"neck", "w_tash"},
                   {"back", "w_cape"},
                   {"outfit", "w_tux"}},
                  0xFFD23F, true);
        },
        [](ZibScene& s) {
            dress(s,
                  {{"hat", "w_headphones"},
                   {"eyes", "w_hearts"},
                   {"neck", "w_scarf"},
                   {"back", "w_angel"},
                   {"outfit", "w_bee"}},
                  std::nullopt, false);
        },
        [](ZibScene& s) {
            Settings::christmas.set(true);
            s.applyWardrobe();
            s.settle();
            s.buildSnowman();
        },
        [](ZibScene& s) {
            Settings::christmas.set(true);
            Settings::snow.set(true);
            s.applyWardrobe();
            spawn(s, "tree", {0.7 * size.width(), size.height() - 120});
        },
        [](ZibScene& s) { s.nightFalls(); },
        [](ZibScene& s) {
            s.settle();
            s.startHobby();
        },
        sizes,
    };
    return list;
}

} // namespace

void run(const QString& name, ZibScene& scene) {
    const auto& list = scenarios();
    for (size_t i = 0; i < list.size(); ++i) {
        if (name != QLatin1String(list[i].name)) continue;
        if (!scene.me || !scene.things) return; // a scene that was never started has no one to show
        actions()[i](scene);
        return;
    }
    std::fputs(unknownScenarioLine(name).toUtf8().constData(), stderr);
}

} // namespace Lab
