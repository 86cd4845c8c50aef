// The shorts: one script each, with its cues, pointer path, clothes and the values for the cut.
#include "tools/Studio.h"

#include "scene/ZibScene.h"
#include "services/Sound.h"
#include "tools/Lab.h"
#include "tools/LabVisits.h"

#include <algorithm>

namespace Studio {

namespace {

// The film's floor: the top of the backdrop's panel (100) and 2 more.
constexpr double F = 102;

using Act = std::function<void(ZibScene&)>;

Cue line(double at, const QString& text) {
    return {at, "line " + text, [text](ZibScene& s) {
                s.speech.lastSay = s.now;
                if (s.me) s.speak(*s.me, text);
            }};
}
Cue bazLine(double at, const QString& text) {
    return {at, "Baz line " + text, [text](ZibScene& s) {
                if (Rival* baz = s.baz().rival()) s.speak(baz->actor, text);
            }};
}
Cue press(double at) {
    return {at, QStringLiteral("press"), [](ZibScene& s) {
                dragging = true;
                s.mouseDown(clock);
            }};
}
Cue release(double at) {
    return {at, QStringLiteral("release"), [](ZibScene& s) {
                dragging = false;
                s.mouseUp(clock);
            }};
}
Cue scenario(double at, const QString& name) {
    return {at, "scenario " + name, [name](ZibScene& s) { Lab::run(name, s); }};
}
// A thing dropped in beside him: `dx` from his x when the cue runs.
Cue dropBeside(double at, const QString& kind, double dx, double y, bool gift) {
    return {at, "drop " + kind, [=](ZibScene& s) {
                if (auto thing = s.things->spawn(kind, {s.me->pos.x() + dx, y})) thing->gift = gift;
            }};
}
Cue dropAt(double at, const QString& kind, QPointF p) {
    return {at, "drop " + kind, [=](ZibScene& s) { s.things->spawn(kind, p); }};
}
enum class Then { eat, climbIn };
Cue fetch(double at, const QString& kind, Then then) {
    return {at, "fetch " + kind, [=](ZibScene& s) {
                const Thing::Ptr thing = s.things->first(kind);
                if (!thing) return;
                ZibScene* scene = &s;
                s.pursue(thing, [scene, thing, then] {
                    if (then == Then::eat)
                        scene->eat(thing);
                    else
                        scene->climbIn(thing);
                });
            }};
}
Cue dueCat(double at) {
    return {at, QStringLiteral("due cat"), [](ZibScene& s) { s.extras.nextCat = 0; }};
}
Cue dueMagpie(double at) {
    return {at, QStringLiteral("due magpie"), [](ZibScene& s) { s.extras.nextMagpie = 0; }};
}
Cue chase(double at) {
    return {at, QStringLiteral("chase"), [](ZibScene& s) {
                s.extras.stay = false;
                s.beginChase();
            }};
}
Cue banter(double at) {
    return {at, QStringLiteral("banter"), [](ZibScene& s) { s.baz().startBanter(); }};
}
Cue summon(double at) {
    return {at, QStringLiteral("summon"), [](ZibScene& s) { s.baz().summon(); }};
}
Cue piano(double at) {
    return {at, QStringLiteral("piano"), [](ZibScene& s) { s.dropPiano(); }};
}
Cue bomb(double at) {
    return {at, QStringLiteral("bomb"), [](ZibScene& s) { s.bomb(); }};
}
// The next black-hole door opens at x, h points above the bottom edge; then the scenario.
Cue hole(double at, double x, double h, const QString& name) {
    return {at, "hole " + name, [=](ZibScene& s) {
                LabVisits::holeAt(x, h - Lab::floor);
                Lab::run(name, s);
            }};
}
Cue developerKnock(double at) {
    return {at, QStringLiteral("developer knock"), [](ZibScene& s) {
                LabVisits::holeAt(318, 668 - Lab::floor);
                LabVisits::developerKnock(s);
            }};
}

using Wear = std::map<QString, QString>;

const std::vector<Wear>& outfits() {
    static const std::vector<Wear> list = {
        {{"hat", "w_beanie"}},
        {{"hat", "w_cowboy"}, {"neck", "w_tash"}},
        {{"hat", "w_chef"}},
        {{"hat", "w_cap"}, {"eyes", "w_3d"}},
        {{"outfit", "w_bee"}, {"back", "w_fairy"}},
        {{"hat", "w_pirate"}, {"eyes", "w_patch"}},
        {{"outfit", "w_ghost"}},
        {{"hat", "w_headphones"}, {"eyes", "w_hearts"}},
        {{"outfit", "w_box"}},
        {{"hat", "w_tophat"}, {"eyes", "w_monocle"}, {"outfit", "w_tux"}, {"neck", "w_bowtie"}},
        {{"hat", "w_wizard"}, {"neck", "w_beard"}, {"back", "w_cape"}, {"eyes", "w_specs"}},
    };
    return list;
}

Cue outfit(int k) {
    return {1.5 + 0.58 * k, QStringLiteral("outfit %1").arg(k), [k](ZibScene& s) {
                dress(s, outfits()[size_t(k)], k % 2 == 1 ? std::optional<quint32>(0xFFD23F) : std::nullopt);
                Sound::shared().play(QStringLiteral("pop"));
            }};
}

std::vector<std::pair<double, QPointF>> yeetKeys(double later) {
    const std::vector<std::pair<double, QPointF>> keys = {
        {0.2, {500, 700}}, {1.5, {272, F + 28}}, {1.7, {272, F + 28}}, {2.5, {200, 430}},
        {3.0, {150, 400}}, {3.45, {120, 380}},   {3.7, {470, 640}},    {5.0, {500, 700}},
    };
    auto out = keys;
    for (auto& [t, p] : out)
        t += later;
    return out;
}

// Down to the left of him, then whatever his chase makes of the pointer.
PointerPath stealPointer() {
    const PointerPath approach = path({{0.2, {520, 760}}, {1.2, {330, 420}}, {2.2, {150, F + 60}}});
    return [approach](double t) -> std::optional<QPointF> {
        if (t > 2.3 && t < 9 && Lab::pointer.x() > -1000) {
            if (t < 2.5) return Lab::pointer;
            return std::nullopt;
        }
        return approach(t);
    };
}

Short make(QString name, QString title, Layout layout, double length, CloseUp closeUp, int tune,
           std::vector<Music> music, std::optional<double> drone, std::vector<Cue> cues) {
    Short s;
    s.name = std::move(name);
    s.title = std::move(title);
    s.layout = layout;
    s.length = length;
    s.closeUps = {closeUp};
    s.tune = tune;
    s.music = std::move(music);
    s.drone = drone;
    s.cues = std::move(cues);
    return s;
}

std::vector<Short> build() {
    using L = Layout;
    std::vector<Short> list;
    list.push_back(
        make("piano", "A Quiet Afternoon", L::onWindow, 11.8, {2.9, 8.0, {270, 620}, 2.0}, 0,
             {{0, 3.3, 1.0}, {7.0, 8.7, 0.55}}, 8.7,
             {line(1.0, "Working."), piano(2.7), developerKnock(8.7), line(9.8, "Oh? What's this?")}));
    list.push_back(make("pint", "One Pint", L::onGround, 12.0, {2.4, 12, {270, 300}, 1.5}, 1, {{0, 12, 0.8}},
                        std::nullopt,
                        {dropBeside(0.6, "pint", 46, F + 240, true), line(1.5, "Just the one."),
                         fetch(2.3, "pint", Then::eat), line(6.4, "I love this panel. I mean that."),
                         line(9.2, "Is the screen spinning, or is that me?")}));
    {
        Short s = make("bomb", "New Hat", L::onGround, 12.5, {1.6, 12.5, {270, 369}, 1.3}, 2, {{0, 5.4, 1.0}},
                       std::nullopt, {line(0.9, "New hat. Good day so far."), bomb(2.6)});
        s.setup = [](ZibScene& scene) {
            scene.ownsHat = true;
            scene.hatOn = true;
            scene.updateHat();
        };
        list.push_back(std::move(s));
    }
    list.push_back(make("cat", "The Cat", L::onGround, 12.0, {1.6, 12, {240, 330}, 1.5}, 1, {{0, 12, 0.8}},
                        std::nullopt,
                        {dueCat(0.3), line(1.2, "Nobody invited a cat."), line(8.6, "Fine. It can stay.")}));
    list.push_back(make("knock", "Someone's at the Door", L::onGround, 13.5, {1.4, 13.5, {220, 330}, 1.5}, 3,
                        {{0, 13.5, 0.8}}, std::nullopt, {scenario(0.5, "knock")}));
    list.push_back(make("dropin", "A Hole in Space", L::bare, 13.0, {1.0, 13, {270, 369}, 1.3}, 0,
                        {{0, 1.0, 0.9}}, 1.0, {hole(1.0, 330, 540, "dropin")}));
    list.push_back(make("cannon", "Not Getting in That", L::onGround, 10.5, {1.2, 10.5, {270, 369}, 1.3}, 2,
                        {{0, 4.5, 0.9}}, std::nullopt,
                        {dropAt(0.4, "cannon", {150, F + 160}), line(1.6, "I'm not getting in that."),
                         fetch(3.2, "cannon", Then::climbIn)}));
    list.push_back(make("baz", "Baz", L::onGround, 13.0, {1.6, 13, {250, 330}, 1.5}, 3, {{0, 13, 0.75}},
                        std::nullopt, {summon(0.4), banter(3.6)}));
    list.push_back(make("magpie", "That's Mine", L::onGround, 9.0, {1.6, 9, {300, 330}, 1.5}, 1,
                        {{0, 4.4, 0.8}}, std::nullopt,
                        {dropBeside(0.3, "coin", 90, F + 120, false),
                         line(1.3, "Found a coin. Things are looking up."), dueMagpie(2.2)}));
    {
        Short s = make("steal", "Mine", L::onGround, 8.5, {1.3, 8.5, {270, 369}, 1.3}, 2, {{0, 8.5, 0.9}},
                       std::nullopt, {chase(2.4)});
        s.pointer = stealPointer();
        list.push_back(std::move(s));
    }
    {
        Short s = make("yeet", "Put Me Down", L::onGround, 8.5, {0.8, 8.5, {270, 369}, 1.3}, 0,
                       {{0, 1.6, 1.0}, {6.2, 8.5, 0.6}}, std::nullopt, {press(1.6), release(3.72)});
        s.pointer = path(yeetKeys(0));
        list.push_back(std::move(s));
    }
    list.push_back(make("shoot", "Lovely Afternoon", L::onGround, 9.5, {1.6, 9.5, {270, 369}, 1.3}, 3,
                        {{0, 2.9, 1.0}}, std::nullopt,
                        {line(0.9, "Lovely afternoon."), scenario(2.6, "shoot")}));
    {
        std::vector<Cue> cues = {line(0.4, "What are you doing?")};
        for (int k = 0; k <= 10; ++k)
            cues.push_back(outfit(k));
        cues.push_back(line(4.6, "Stop that."));
        cues.push_back(line(8.0, "This one. Leave it."));
        list.push_back(make("outfits", "Outfit Check", L::onWindow, 10.2, {0.9, 10.2, {270, 640}, 2.0}, 2,
                            {{0, 7.4, 1.0}}, std::nullopt, std::move(cues)));
    }
    {
        Short s = make("ghost", "Boo", L::onGround, 12.0, {1.6, 12, {250, 330}, 1.5}, 1, {{0, 12, 0.7}},
                       std::nullopt,
                       {summon(0.4), line(4.0, "Boo."), bazLine(5.8, "That's a sheet."),
                        line(7.6, "It's a ghost."), bazLine(9.4, "It's my sheet.")});
        s.wear = {{"outfit", "w_ghost"}};
        list.push_back(std::move(s));
    }
    {
        Short s = make(
            "wizard", "Abracadabra", L::onWindow, 10.5, {0.8, 10.5, {270, 640}, 2.0}, 3, {{0, 3.9, 1.0}},
            std::nullopt,
            {line(0.8, "Watch this."), line(2.4, "Abracadabra."), piano(3.3), line(9.0, "Wrong spell.")});
        s.wear = {{"hat", "w_wizard"}, {"neck", "w_beard"}, {"back", "w_cape"}};
        list.push_back(std::move(s));
    }
    {
        Short s = make("fancy", "One Is Not Drunk", L::onGround, 12.0, {1.8, 12, {270, 300}, 1.5}, 1,
                       {{0, 12, 0.8}}, std::nullopt,
                       {dropBeside(0.5, "pint", 46, F + 240, true), line(1.4, "A small refreshment."),
                        fetch(2.3, "pint", Then::eat), line(6.4, "One is not drunk."),
                        line(9.0, "One is having a sit down.")});
        s.wear = {{"hat", "w_tophat"}, {"eyes", "w_monocle"}, {"neck", "w_bowtie"}, {"outfit", "w_tux"}};
        list.push_back(std::move(s));
    }
    {
        Short s = make("bee", "I'm a Bee Now", L::onGround, 9.5, {0.5, 9.5, {270, 369}, 1.3}, 0,
                       {{0, 2.0, 1.0}, {7.0, 9.5, 0.6}}, std::nullopt,
                       {line(0.5, "I'm a bee now. Bees fly."), press(2.6), release(4.72)});
        s.wear = {{"outfit", "w_bee"}, {"back", "w_fairy"}, {"eyes", "w_goggles"}};
        s.pointer = path(yeetKeys(1.0));
        list.push_back(std::move(s));
    }
    {
        Short s =
            make("hero", "I'll Handle This", L::onGround, 12.5, {1.6, 12.5, {270, 369}, 1.3}, 2,
                 {{0, 5.4, 1.0}}, std::nullopt, {line(0.8, "Stand back. I'll handle this."), bomb(2.6)});
        s.wear = {{"outfit", "w_hero"}, {"back", "w_cape"}, {"eyes", "w_goggles"}};
        s.shoes = 0xE5484D;
        list.push_back(std::move(s));
    }
    return list;
}

} // namespace

const std::vector<Short>& shorts() {
    static const std::vector<Short> list = build();
    return list;
}

const Short* find(const QString& name) {
    for (const Short& s : shorts())
        if (s.name == name) return &s;
    return nullptr;
}

PointerPath path(std::vector<std::pair<double, QPointF>> keys) {
    return [keys = std::move(keys)](double t) -> std::optional<QPointF> {
        if (keys.empty() || t < keys.front().first) return std::nullopt;
        if (keys.size() == 1) return keys.front().second;
        for (size_t i = 1; i < keys.size(); ++i) {
            if (keys[i].first <= t) continue;
            const auto& [t0, p0] = keys[i - 1];
            const auto& [t1, p1] = keys[i];
            const double u = (t - t0) / (t1 - t0);
            const double s = u * u * (3 - 2 * u);
            return p0 + (p1 - p0) * s;
        }
        return keys.back().second;
    };
}

std::vector<Cue> sortedCues(const Short& s) {
    std::vector<Cue> cues = s.cues;
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.at < b.at; });
    return cues;
}

QString listing() {
    QString out;
    for (const Short& s : shorts())
        out += s.name + QLatin1Char('\t') + s.title + QLatin1Char('\n');
    return out;
}

} // namespace Studio
