// The festive season (snow, the snowman, snowballs, the tree and its presents), the night sky while the
// user is away, and fireworks for a typing record.
#include "scene/ZibScene.h"

#include "gfx/SpriteBook.h"
#include "kit/Action.h"
#include "kit/FlakesNode.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <QLocale>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

namespace {

QString dateKey(const QDateTime& moment) {
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd"));
}

QString stageSprite(int stage) {
    return QStringLiteral("snowman_%1").arg(stage);
}

// Snow and stars change in steps of a tenth of a second of scene time, all on the same frames: while
// he stands still the overlay draws at ten frames a second anyway, and while it is awake the scenery
// costs one frame in three.
double stepped(const std::weak_ptr<ZibScene>& scene, double born) {
    const auto s = scene.lock();
    return s ? s->sceneryTime(born) : 0;
}

} // namespace

bool ZibScene::festive() const {
    if (const auto stored = seasonSwitches_.christmas()) return *stored;
    return localDate().month() == 12;
}

bool ZibScene::snowing() const {
    return seasonSwitches_.snow();
}

void ZibScene::snowfall(double dt) {
    extras.snowAccum += dt;
    if (extras.snowAccum <= 0.14) return;
    extras.snowAccum = 0;
    auto& random = Random::shared();
    const double x = random.uniform(0, size.width());
    const auto screen = world.screen({x, firstDisplayFrame().center().y()});
    if (!screen) return;
    const bool big = random.chance(0.25);
    const double top = screen->frame.bottom() + 6; // y up
    const auto node = snowOver({x, screen->frame.center().y()});
    const QPointF from = QPointF(x, top) - node->position;
    const double fall = top - screen->floor;
    const QPointF by(random.uniform(-60, 60), -fall);
    const double falling = fall / random.uniform(70, 120);
    const double side = big ? 6 : 3, shown = big ? 0.9 : 0.65;
    const quint64 id = node->newId();
    node->change().push_back({from, side, shown, id});
    extras.flakes.push_back({node, id, from, by, falling, side, shown, now});
}

// The snow node of the display that holds `p`: one node draws all flakes falling on a display, in
// the order they were made, at the depth each flake had as a node of its own.
kit::FlakesNode::Ptr ZibScene::snowOver(QPointF p) {
    const auto stageRoot = root(p);
    for (const auto& node : extras.snow)
        if (node->parent() == stageRoot.get()) return node;
    auto node = kit::FlakesNode::make(Qt::white);
    node->zPosition = 1;
    node->ambient = true; // drawn at the resting rate while he stands still
    // Placed at its display's corner so that it stays with that display's stage root.
    const auto stage = std::find_if(locomotion.stages.begin(), locomotion.stages.end(),
                                    [&](const auto& s) { return s.root == stageRoot; });
    if (stage != locomotion.stages.end()) node->position = stage->frame.topLeft();
    stageRoot->addChild(node);
    std::erase_if(extras.snow, [](const auto& n) { return !n->parent(); });
    extras.snow.push_back(node);
    return node;
}

// A flake falls by `by` over `falling` seconds, then fades out over 0.8 s and is gone. Its place and
// alpha follow from its age on the scenery clock alone, so all of them are worked out once a step, in
// one pass, and handed to their snow nodes as they now look.
void ZibScene::moveFlakes() {
    if (extras.flakes.empty()) return;
    const double step = sceneryTime(0);
    if (step == extras.flakesMovedAt) return;
    extras.flakesMovedAt = step;
    for (const auto& node : extras.snow)
        node->change().clear();
    std::erase_if(extras.flakes, [step](const Extras::Flake& f) {
        const double t = std::max(0.0, step - f.born);
        if (t >= f.falling + 0.8) return true;
        const QPointF at = f.from + f.by * std::min(1.0, t / f.falling);
        const double alpha = f.shown * std::clamp(1 - (t - f.falling) / 0.8, 0.0, 1.0);
        f.node->change().push_back({at, f.side, alpha, f.id});
        return false;
    });
}

void ZibScene::buildSnowman() {
    if (locomotion.riding || extras.snowman) {
        timer = 1;
        return;
    }
    extras.lastSnowman = now;
    const auto [lo, hi] = walkRange();
    const double x =
        std::clamp(Random::shared().uniform(lo, hi), 30.0, std::max(30.0, world.size.width() - 30));
    walk(x, 100);
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    locomotion.onArrive = [self] {
        const auto scene = self.lock();
        if (!scene || scene->locomotion.riding) return;
        auto& me = *scene->me;
        auto snowman =
            scene->things->spawn(QStringLiteral("snowman"), {me.pos.x() + me.rig->facing * 54, me.pos.y()});
        if (!snowman) return;
        snowman->resting = true;
        snowman->setSprite(stageSprite(1));
        auto& extras = scene->extras;
        extras.snowman = snowman;
        extras.snowmanStage = 1;
        extras.snowmanAt = scene->now;
        extras.building = true;
        scene->needs.lastHobby = scene->now;
        scene->beginHobby({QString(), QStringLiteral("building a snowman"), {"pat", "pat pat", "hm"}});
        scene->timer = 10;
    };
}

// Step 2 of the extras step: the snowman grows while he pats it, and is done after 8 s.
void ZibScene::snowmanBuildStep() {
    if (!extras.building) return;
    const auto& snowman = extras.snowman;
    if (!snowman || snowman->gone || mode != Mode::hobby) {
        extras.building = false;
        extras.snowmanAt = now;
        return;
    }
    const double t = now - extras.snowmanAt;
    const int stage = t > 6 ? 3 : t > 3 ? 2 : 1;
    if (stage != extras.snowmanStage) {
        extras.snowmanStage = stage;
        snowman->setSprite(stageSprite(stage));
        Sound::shared().play(QStringLiteral("pop"));
    }
    if (t <= 8) return;
    extras.building = false;
    extras.snowmanAt = now;
    timer = 0;
    auto& data = memory->data;
    data.boredom = std::clamp(data.boredom - 25, 0.0, 100.0);
    Achievements::shared().unlock(QStringLiteral("snowman"));
    remark(QStringLiteral(
               "You have just finished building a snowman, with a hat and a carrot nose. You are proud "
               "of it."),
           QStringLiteral("There. Snowman."), true);
}

// Once a second: the standing snowman throws snowballs, may walk off, and melts with age.
void ZibScene::snowmanLife() {
    using kit::Action;
    auto& snowman = extras.snowman;
    if (!snowman || extras.building) return;
    if (snowman->gone) {
        snowman = nullptr;
        return;
    }
    if (extras.snowmanWalking != 0) return;
    auto& random = Random::shared();
    const double age = now - extras.snowmanAt;
    const double sx = snowman->node->position.x();
    if (extras.snowmanStage == 3 && age < 230) {
        const bool petAbout = mode != Mode::air && mode != Mode::grabbed && mode != Mode::inCannon &&
                              mode != Mode::away && !extras.indoors;
        if (random.chance(1.0 / 45) && petAbout) {
            const double s = me->pos.x() >= sx ? 1 : -1;
            const double speed = std::clamp(1.6 * std::abs(me->pos.x() - sx), 500.0, 1100.0);
            if (auto ball = things->spawn(QStringLiteral("snowball"),
                                          {sx + 30 * s, snowman->bottom() + 0.7 * snowman->height},
                                          {speed * s, 340})) {
                ball->expires = now + 5;
                ball->gift = true;
                ball->quietUntil = now + 0.1;
            }
            Sound::shared().play(QStringLiteral("kick"));
            snowman->node->run(
                Action::sequence({Action::moveBy(6 * s, 0, 0.06), Action::moveBy(-6 * s, 0, 0.1)}));
            return;
        }
        if (random.chance(1.0 / 350)) {
            extras.snowmanWalking = sx < world.size.width() / 2 ? -1 : 1;
            extras.snowmanWalked = 0;
            snowman->held = true; // physics leaves it alone
            Achievements::shared().unlock(QStringLiteral("alive"));
            remark(QStringLiteral("The snowman you built has just got up and is walking away on its own."),
                   QStringLiteral("Where are YOU going?"), true);
        }
        return;
    }
    if (age > 340) {
        const QPointF spot(sx, snowman->bottom());
        things->remove(snowman, true);
        snowman = nullptr;
        if (auto puddle = things->spawn(QStringLiteral("puddle"), spot)) {
            puddle->resting = true;
            puddle->expires = now + 45;
        }
        remark(QStringLiteral("The snowman you built has melted into a puddle."),
               QStringLiteral("He's melted."), false);
        return;
    }
    const int most = age > 300 ? 1 : age > 240 ? 2 : 3;
    if (extras.snowmanStage > most) {
        extras.snowmanStage = most;
        snowman->setSprite(stageSprite(most));
    }
}

// Step 6 of the extras step: a snowman that got up hops off the screen.
void ZibScene::snowmanWalkStep(double dt) {
    auto& snowman = extras.snowman;
    if (extras.snowmanWalking == 0 || !snowman || snowman->gone) return;
    extras.snowmanWalked += dt;
    const double x = snowman->node->position.x() + extras.snowmanWalking * 100 * dt;
    const double hop = std::abs(std::sin(now * 9)) * 9;
    const double bottom = floorAt({x, snowman->bottom()}) + hop;
    snowman->node->position = {x, bottom + (snowman->kind.round ? snowman->height / 2 : 0)};
    if (extras.snowmanWalked > 12 || x < 20 || x > world.size.width() - 20) {
        things->remove(snowman, true);
        snowman = nullptr;
        extras.snowmanWalking = 0;
    }
}

void ZibScene::throwSnowball() {
    auto& random = Random::shared();
    const Rival* rival = baz_.rival();
    const double target = rival ? rival->actor.pos.x() : cursor.x();
    const double s = target >= me->pos.x() ? 1 : -1;
    me->rig->facing = s;
    me->rig->talkUntil = now + 0.2;
    if (auto ball = things->spawn(QStringLiteral("snowball"), {me->pos.x() + 20 * s, me->pos.y() + 50},
                                  {s * random.uniform(650, 950), random.uniform(320, 520)})) {
        ball->expires = now + 5;
        ball->quietUntil = now + 0.25;
    }
    Sound::shared().play(QStringLiteral("kick"));
    auto& data = memory->data;
    data.boredom = std::clamp(data.boredom - 4, 0.0, 100.0);
    timer = 1;
}

// Once a second while festive: the tree's lights blink and it leaves a present once a day.
void ZibScene::christmasTree() {
    const auto tree = things->first(QStringLiteral("tree"));
    if (!tree) return;
    tree->setSprite(qint64(std::floor(now)) % 2 == 0 ? QStringLiteral("tree_a") : QStringLiteral("tree_b"));
    if (!tree->resting) return;
    const QDateTime clock = localNow();
    const QString today = dateKey(clock);
    if (Settings::lastPresent.stored() == today) return;
    Settings::lastPresent.set(today);
    const bool christmasDay = clock.date().month() == 12 && clock.date().day() == 25;
    const double x = tree->node->position.x(), y = tree->bottom() + 60;
    for (double dx : christmasDay ? std::vector<double>{-30, -4, 22} : std::vector<double>{-30})
        if (auto gift = things->spawn(QStringLiteral("present"), {x + dx, y})) gift->resting = true;
}

void ZibScene::nightFalls() {
    using kit::Action;
    auto& random = Random::shared();
    extras.night = true;
    const double w = world.size.width(), h = world.size.height();
    auto& book = SpriteBook::shared();
    auto moon = kit::SpriteNode::make(book.texture(QStringLiteral("moon")));
    moon->setScale(6);
    moon->position = {w - 140, h - 150};
    std::vector<kit::Node::Ptr> nodes = {moon};
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    for (int i = 0; i < 26; ++i) {
        auto star = kit::SpriteNode::make(book.texture(QStringLiteral("star")));
        star->setScale(3);
        star->position = {random.uniform(20, w - 20), random.uniform(0.45 * h, h - 40)};
        // Fades in over 2 s while it twinkles: down to 0.25 over d, back up over d, for ever. Worked out
        // once a scenery step; a step that leaves its alpha at the same 8-bit level redraws nothing.
        const double d = random.uniform(0.6, 2.4), born = now;
        star->run(Action::custom(std::numeric_limits<double>::max(),
                                 [d, born, self, last = -1.0](kit::Node& node, double) mutable {
                                     const double t = stepped(self, born);
                                     if (t == last) return;
                                     last = t;
                                     const double phase = std::fmod(t, 2 * d);
                                     const double twinkle =
                                         phase < d ? 1 - 0.75 * phase / d : 0.25 + 0.75 * (phase - d) / d;
                                     node.alpha = std::min(1.0, t / 2) * twinkle;
                                 }),
                  QStringLiteral("twinkle"));
        nodes.push_back(star);
    }
    moon->run(Action::fadeIn(2), QStringLiteral("fade"));
    for (const auto& node : nodes) {
        node->zPosition = 2;
        node->ambient = true; // drawn at the resting rate while he stands still
        node->alpha = 0;
        addChild(node);
    }
    extras.nightNodes = std::move(nodes);
}

void ZibScene::dayBreaks() {
    using kit::Action;
    extras.night = false;
    for (const auto& node : extras.nightNodes) {
        node->removeAllActions();
        node->run(Action::sequence({Action::fadeOut(0.6), Action::removeFromParent()}));
    }
    extras.nightNodes.clear();
}

void ZibScene::fireworks() {
    using kit::Action;
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    const auto burst = [self] {
        const auto scene = self.lock();
        if (!scene) return;
        auto& random = Random::shared();
        const double w = scene->world.size.width(), h = scene->world.size.height();
        const QPointF centre(random.uniform(0.2, 0.8) * w, random.uniform(0.5, 0.85) * h);
        const QColor colour = QColor::fromHsvF(random.uniform(0, 1), 0.75, 1, 1);
        Sound::shared().play(QStringLiteral("firework"));
        for (int i = 0; i < 18; ++i) {
            auto spark = kit::SpriteNode::make(colour, QSizeF(6, 6));
            spark->position = centre;
            spark->zPosition = 70;
            scene->addChild(spark);
            const double angle = double(i) / 18 * 2 * std::numbers::pi;
            const double reach = random.uniform(70, 130);
            spark->run(Action::sequence({
                Action::moveBy(std::cos(angle) * reach, std::sin(angle) * reach, 0.5).easeOut(),
                Action::group({Action::moveBy(0, -50, 0.5), Action::fadeOut(0.5)}),
                Action::removeFromParent(),
            }));
        }
    };
    // Scene actions on a plain node, so the bursts follow scene time.
    auto timerNode = kit::Node::make();
    timerNode->position = me->pos;
    addChild(timerNode);
    std::vector<Action> steps;
    for (int i = 0; i < 5; ++i) {
        steps.push_back(Action::run(burst));
        if (i < 4) steps.push_back(Action::wait(0.35));
    }
    steps.push_back(Action::removeFromParent());
    timerNode->run(Action::sequence(steps));
}

// PEMMET_SNOWMAN: builds a snowman a few seconds after start and reports how it went on standard error.
void ZibScene::snowmanDemo() {
    using kit::Action;
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    const auto report = [self](const char* label, bool withSticker) {
        return [self, label, withSticker] {
            const auto scene = self.lock();
            if (!scene) return;
            const auto& e = scene->extras;
            std::cerr << label << ": stage " << e.snowmanStage << ", building "
                      << (e.building ? "true" : "false") << ", exists "
                      << (e.snowman && !e.snowman->gone ? "true" : "false");
            if (withSticker)
                std::cerr << ", earned "
                          << (Achievements::shared().earned().contains(QStringLiteral("snowman")) ? "true"
                                                                                                  : "false");
            std::cerr << "\n";
        };
    };
    auto timerNode = kit::Node::make();
    kit::Scene::addChild(timerNode);
    timerNode->run(Action::sequence({
        Action::wait(3),
        Action::run([self] {
            const auto scene = self.lock();
            if (!scene) return;
            scene->settle();
            scene->locomotion.riding.reset();
            scene->me->pos.setY(scene->floorAt(scene->me->pos));
            scene->buildSnowman();
        }),
        Action::wait(9),
        Action::run(report("mid-build", false)),
        Action::wait(9),
        Action::run(report("after", true)),
        Action::removeFromParent(),
    }));
}
