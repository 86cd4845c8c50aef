// What he does next when he has stood about long enough: a weighted draw over what makes sense now.
#include "scene/ZibScene.h"

#include "kit/Action.h"
#include "services/Random.h"
#include "services/Sound.h"

#include <cmath>
#include <numbers>

std::vector<ZibScene::Behaviour> ZibScene::behaviours() {
    auto& random = Random::shared();
    const auto& d = memory->data;
    const double hunger = d.hunger, boredom = d.boredom, mood = d.mood;
    const double width = world.size.width();
    const auto range = walkRange();
    const double wanderX = random.uniform(range.first, range.second);
    const auto free = [](const Thing::Ptr& t) { return t && !t->held; };

    std::vector<Behaviour> list;
    const auto add = [&list](const char* name, double weight, std::function<void()> action) {
        if (weight > 0) list.push_back({name, weight, std::move(action)});
    };

    if (const auto bomb = things->first(QStringLiteral("bomb")))
        add("flee", 500, [this, bomb] { flee(bomb); });

    {
        std::vector<Thing::Ptr> food;
        for (const auto& t : things->all)
            if (t->kind.food > 0 && !t->held) food.push_back(t);
        if (const auto meal = nearest(food)) {
            const double weight =
                std::max(0.0, (hunger - 25) * 2.2) + (hunger > 70 ? 60 : 0) + (meal->gift ? 300 : 0);
            add("eat", weight, [this, meal] { pursue(meal, [this, meal] { eat(meal); }); });
        }
    }
    if (const auto parcel = things->first(QStringLiteral("parcel")); free(parcel))
        add("parcel", 220, [this, parcel] { pursue(parcel, [this, parcel] { openParcel(parcel, false); }); });
    {
        std::vector<Thing::Ptr> coins;
        for (const auto& t : things->all)
            if (t->kind.key == QLatin1String("coin") && !t->held) coins.push_back(t);
        if (const auto coin = nearest(coins)) add("coin", 140, [this, coin] { pursue(coin, nullptr); });
    }
    if (const auto gift = things->first(QStringLiteral("present")); free(gift))
        add("present", 220, [this, gift] { pursue(gift, [this, gift] { openParcel(gift, true); }); });
    if (festive()) add("snowball", baz_.rival() ? 22 : 7, [this] { throwSnowball(); });
    if (const auto ball = things->first(QStringLiteral("ball")); free(ball) && hunger <= 80)
        add("kick", boredom * 0.9 + 20, [this, ball] { pursue(ball, [this, ball] { kick(ball); }); });
    if (const auto tramp = things->first(QStringLiteral("trampoline"));
        tramp && tramp->resting && hunger <= 80)
        add("bounce", boredom * 0.7 + 8, [this, tramp] {
            reactions.bounces = 0;
            leap({tramp->node->position.x(), tramp->bottom()});
        });
    if (const auto cannon = things->first(QStringLiteral("cannon"));
        cannon && cannon->resting && !cannon->loaded && hunger <= 80 && reactions.lastCannon.over(now, 120))
        add("cannon", boredom * 0.5 + 4,
            [this, cannon] { pursue(cannon, [this, cannon] { climbIn(cannon); }); });
    if (const auto portal = things->first(QStringLiteral("portal_a"));
        portal && things->first(QStringLiteral("portal_b")) && now > reactions.portalQuiet)
        add("portal", boredom * 0.3 + 5, [this, portal] { pursue(portal, nullptr); });
    if (mood < -35 || rageUntil > now) {
        std::vector<Thing::Ptr> missiles;
        for (const auto& t : things->all)
            if (t->kind.mass > 0 && t->kind.mass <= 6 && !t->held && t->kind.food == 0) missiles.push_back(t);
        if (const auto missile = nearest(missiles))
            add("hurl", mood * -1.5 + 20,
                [this, missile] { pursue(missile, [this, missile] { hurl(missile); }); });
    }
    if (boredom > 30 && !locomotion.riding) {
        std::vector<Thing::Ptr> furniture;
        for (const auto& t : things->all)
            if (t->kind.keeps && t->kind.mass >= 2 && t->resting && !t->riding) furniture.push_back(t);
        if (!furniture.empty()) {
            const auto piece = furniture[size_t(random.index(int(furniture.size())))];
            add("shove", boredom * 0.25, [this, piece] { pursue(piece, [this, piece] { shove(piece); }); });
        }
    }
    if (needs.lastHobby.over(now, 90))
        add("hobby", typing.lastTyped.over(now, 40) ? 45 : 9, [this] { startHobby(); });
    if (festive() && !locomotion.riding && !extras.snowman && extras.lastSnowman.over(now, 600))
        add("snowman", 7, [this] { buildSnowman(); });

    add("wander", 30, [this, wanderX, &random] { walk(wanderX, random.uniform(60, 120)); });
    add("muse", 14, [this, &random] {
        static const QStringList lines = {"Hm.", "Right.", "It's quiet.", "Just having a walk.",
                                          "Don't mind me."};
        remark(QStringLiteral(
                   "You are wandering about with nothing to do. Pass comment on what they are up to."),
               lines.at(random.index(int(lines.size()))), false);
        timer = 1.5;
    });
    add("hop", 5, [this] {
        locomotion.thrown = false;
        Sound::shared().play(QStringLiteral("jump"));
        launch(0, 520, 0);
    });
    add("backflip", 4, [this] {
        locomotion.thrown = false;
        Sound::shared().play(QStringLiteral("jump"));
        launch(0, 700, -2 * std::numbers::pi * me->rig->facing / (7.0 / 9.0));
    });
    add("climb", 11, [this, wanderX] { climbOrDrop(wanderX); });
    add("dash", 4, [this, range, width, &random] {
        if (locomotion.riding) {
            walk(random.chance(0.5) ? range.first - 80 : range.second + 80, 480);
        } else {
            say(QStringLiteral("Coming through."), false);
            walk(me->pos.x() < width / 2 ? width - 40 : 40, 520);
        }
    });
    add("chase", boredom > 70 ? 31 : 6, [this] {
        say(QStringLiteral("Come here, you."), false);
        mode = Mode::chase;
        timer = 5;
    });
    add("squat", 3, [this] {
        mode = Mode::squat;
        timer = 1.3;
        me->rig->squash->run(kit::Action::scaleXY(1.12, 0.78, 0.15));
    });
    if (chooser.lastResize.over(now, 600)) {
        const auto resize = [this](const QString& line, double scale) {
            using kit::Action;
            chooser.lastResize = now;
            say(line, false);
            me->rig->run(
                Action::sequence({Action::scaleTo(scale, 0.3), Action::wait(4), Action::scaleTo(1, 0.3)}));
            timer = 2;
        };
        add("grow", 1, [resize] { resize(QStringLiteral("I AM ENORMOUS."), 2); });
        add("shrink", 1, [resize] { resize(QStringLiteral("oh no, I've shrunk"), 0.5); });
    }
    add("moonwalk", 5, [this, wanderX] {
        say(QStringLiteral("Smooth."), false);
        walk(wanderX, 90);
        locomotion.moonwalk = true;
    });
    if (!locomotion.riding)
        add("wall", 3, [this, width] {
            walk(me->pos.x() < width / 2 ? 30 : width - 30, 480);
            locomotion.bonk = true;
        });
    if (sensors && sensors->audioPlaying)
        add("dance", 6, [this] {
            mode = Mode::dance;
            timer = 6;
            adjust(memory->data.boredom, -10);
        });
    add("stand", 8, [this, &random] { timer = random.uniform(2, 4); });
    return list;
}

void ZibScene::pickBehaviour(const std::function<double(double total)>& draw) {
    if (baz_.talking()) {
        timer = 1;
        return;
    }
    if (extras.stay) {
        stayBehaviour();
        return;
    }
    const std::vector<Behaviour> list = behaviours();
    double total = 0;
    for (const auto& b : list)
        total += b.weight;
    double r = draw ? draw(total) : Random::shared().uniform(0, total);
    for (const auto& b : list) {
        r -= b.weight;
        if (r < 0) {
            b.action();
            return;
        }
    }
    timer = 1;
}
