// Toasts, sticker rewards, coins and the coin rain, the once-a-second checks, his house, stay-put, the
// greeting after the welcome and the summary cards.
#include "scene/ZibScene.h"

#include "desk/FileShell.h"
#include "gfx/DailyCard.h"
#include "gfx/PixelDraw.h"
#include "kit/Action.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"
#include "services/Stats.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace {
const QString coinKey = QStringLiteral("coin");
} // namespace

void ZibScene::setUpExtras() {
    // Rewards are paid from here on; the ones of stickers unlocked while nobody listened are paid now.
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    auto& stickers = Achievements::shared();
    stickers.onUnlock = [self](const Sticker& sticker) {
        if (const auto scene = self.lock()) scene->stickerEarned(sticker);
    };
    qint64 owed = 0;
    int count = 0;
    for (const Sticker& sticker : stickers.unrewarded()) {
        stickers.markRewarded(sticker.id);
        owed += sticker.reward;
        ++count;
    }
    if (count > 0) {
        gainPoints(owed);
        toast({QStringLiteral("STICKER REWARDS"),
               count == 1 ? QStringLiteral("1 STICKER") : QStringLiteral("%1 STICKERS").arg(count),
               "+" + QString::number(owed) + " PTS"});
        Sound::shared().play(QStringLiteral("fanfare"));
    }

    updateHat();
    auto& defaults = Defaults::shared();
    speech.muted = Settings::muted.value(defaults);
    speech.aloud = Settings::aloud.value(defaults);
    if (const auto gap = Settings::chatGap.stored(defaults)) speech.chatGap = *gap;
    // The settings window writes only the settings: he follows them from here on.
    speech.settingsHeard = {
        Settings::muted.onChange([this](bool on) { speech.muted = on; }, defaults),
        Settings::aloud.onChange([this](bool on) { speech.aloud = on; }, defaults),
        Settings::chatGap.onChange(
            [this, &defaults](double) {
                if (const auto gap = Settings::chatGap.stored(defaults)) speech.chatGap = *gap;
            },
            defaults),
    };
    if (extras.stay) {
        const auto x = Settings::stayX.stored(defaults), y = Settings::stayY.stored(defaults);
        // A spot on a display that has gone is no spot: he takes a new one where he next stands.
        if (x && y && std::isfinite(*x) && std::isfinite(*y)) {
            const QPointF spot(*x - world.origin.x(), *y - world.origin.y());
            const auto holds = [&spot](const World::Screen& s) {
                return s.frame.adjusted(-1, -1, 1, 1).contains(spot);
            };
            if (world.screens.empty() ? QRectF(QPointF(), world.size).contains(spot)
                                      : std::any_of(world.screens.begin(), world.screens.end(), holds))
                extras.staySpot = spot;
        }
    }
    if (qEnvironmentVariableIsSet("PEMMET_SNOWMAN")) {
        Settings::christmas.set(true, defaults);
        snowmanDemo();
    }
    if (qEnvironmentVariableIsSet("PEMMET_DEMO")) {
        Settings::christmas.set(true, defaults);
        const QRectF first = firstDisplayFrame();
        if (auto tree =
                things->spawn(QStringLiteral("tree"), {first.center().x() + 200, first.bottom() - 200}))
            tree->resting = true;
        extras.nextMagpie = 6;
        extras.nextCat = 3;
        extras.pigeonAt = 10;
        defaults.remove(Settings::lastParcel.name());
    }
}

void ZibScene::stickerEarned(const Sticker& sticker) {
    gainPoints(sticker.reward);
    toast({QStringLiteral("STICKER EARNED"), sticker.title, "+" + QString::number(sticker.reward) + " PTS"});
    Sound::shared().play(QStringLiteral("fanfare"));
    confetti();
    applyWardrobe(); // a sticker may have just earned him something to wear
}

void ZibScene::gainPoints(qint64 n) {
    typing.points += n;
    Settings::points.set(typing.points);
    updateScoreLabel();
    if (onPoints) onPoints(typing.points);
}

void ZibScene::toast(const QStringList& lines) {
    using kit::Action;
    auto banner = PixelDraw::banner(lines, PixelDraw::gold());
    const int n = extras.toasts++;
    const QRectF first = firstDisplayFrame();
    const double top = first.bottom(); // y up
    banner->zPosition = 80;
    banner->position = {first.center().x(), top + 60};
    addChild(banner);
    const double rest = top - 80 - n * (banner->size.height() + 8);
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    banner->run(Action::sequence({
        Action::moveToY(rest, 0.25),
        Action::wait(4),
        Action::group({Action::moveToY(top + 80, 0.3), Action::fadeOut(0.3)}),
        Action::run([self] {
            if (const auto scene = self.lock()) scene->extras.toasts -= 1;
        }),
        Action::removeFromParent(),
    }));
}

void ZibScene::tickExtras(double dt) {
    if (extras.indoors && mode != Mode::sleep) leaveHouse();
    snowmanBuildStep();
    tickVisitors(dt);
    collectCoins();
    coinRain(dt);
    snowmanWalkStep(dt);
    moveFlakes(); // those still falling fall on when the snow stops
    if (festive() && snowing()) snowfall(dt);
    extras.slowAccum += dt;
    if (extras.slowAccum <= 1) return;
    extras.slowAccum = 0;
    everySecond();
}

void ZibScene::collectCoins() {
    if (mode == Mode::inCannon || mode == Mode::away || extras.indoors) return;
    const auto isCoin = [](const Thing::Ptr& t) { return t->kind.key == coinKey; };
    // Picking one up changes the list, so the walk goes over a copy: made only when there is a coin.
    if (std::none_of(things->all.begin(), things->all.end(), isCoin)) return;
    const QPointF middle(me->pos.x(), me->pos.y() + 28);
    for (const auto& t : std::vector<Thing::Ptr>(things->all)) {
        if (t->gone || t->held || t->kind.key != coinKey) continue;
        const QPointF at = t->node->position;
        const QPointF centre = t->kind.round ? at : QPointF(at.x(), at.y() + t->height / 2);
        if (std::hypot(centre.x() - middle.x(), centre.y() - middle.y()) >= 34) continue;
        things->remove(t, true);
        gainPoints(10);
        Sound::shared().play(QStringLiteral("coin"));
        me->floatText(QStringLiteral("+10"), PixelDraw::gold());
        auto& stickers = Achievements::shared();
        if (stickers.bump(QStringLiteral("coins"), 1) >= 50) stickers.unlock(QStringLiteral("coins"));
    }
}

void ZibScene::coinRain(double dt) {
    if (!typing.wpmNow || *typing.wpmNow < 50) return;
    extras.coinAccum += dt;
    if (extras.coinAccum <= 1.3) return;
    const auto coins = std::count_if(things->all.begin(), things->all.end(),
                                     [](const Thing::Ptr& t) { return t->kind.key == coinKey; });
    if (coins >= 8) return; // the count keeps growing, so a coin follows as soon as one goes
    extras.coinAccum = 0;
    auto& random = Random::shared();
    const double width = world.size.width();
    const double x = std::clamp(me->pos.x() + random.uniform(-320, 320), 30.0, std::max(30.0, width - 30));
    if (auto coin = things->spawn(coinKey, {x, world.size.height() - 60}, {random.uniform(-60, 60), 0}))
        coin->expires = now + 18;
}

void ZibScene::everySecond() {
    const double idle = std::min(now - typing.lastTyped, now - extras.lastMouseMove);
    if (idle > 240 && !extras.night) nightFalls();
    hourlyStretch(idle);
    if (idle < 5 && extras.night) dayBreaks();
    if (const auto house = things->first(QStringLiteral("house")))
        house->setSprite(extras.night || extras.indoors ? QStringLiteral("house_lit")
                                                        : QStringLiteral("house"));
    // A key pressed in the last 30 s: the first poll of a run sets lastTyped without any key.
    if (localNow().time().hour() == 3 && typing.lastKeyAt.within(now, 30))
        Achievements::shared().unlock(QStringLiteral("night"));
    snowmanLife();
    if (festive()) christmasTree();
    deleteHammering();
}

void ZibScene::hourlyStretch(double idle) {
    if (idle > 300) {
        extras.workedSince = now; // a break was taken
        return;
    }
    if (now - extras.workedSince <= 3600 || !SettingsView::allowed(Settings::breaks.name()) ||
        (mode != Mode::idle && mode != Mode::walk))
        return;
    extras.workedSince = now;
    locomotion.onArrive = nullptr;
    mode = Mode::dance;
    timer = 5;
    remark(QStringLiteral("They have been working for a solid hour without a break. You are having a stretch "
                          "and think they should too."),
           QStringLiteral("That's an hour. Stretch your legs."), true);
}

void ZibScene::deleteHammering() {
    if (Stats::shared().recentDeletes(8) < 14 || !extras.lastWince.over(now, 150) || mode != Mode::idle)
        return;
    extras.lastWince = now;
    me->floatText(QStringLiteral("oof"), Qt::white);
    remark(QStringLiteral("They have just hammered the delete key over and over, undoing a lot of what they "
                          "typed."),
           QStringLiteral("That's a lot of deleting."), false);
}

void ZibScene::checkCollections() {
    const auto has = [this](const char* key) { return things->first(QString::fromLatin1(key)) != nullptr; };
    auto& stickers = Achievements::shared();
    if (has("house")) stickers.unlock(QStringLiteral("home"));
    if (has("plant") && has("bed") && has("tv")) stickers.unlock(QStringLiteral("collector"));
    if (has("trampoline") && has("fan") && has("cannon") && has("portal_a"))
        stickers.unlock(QStringLiteral("engineer"));
}

void ZibScene::napSomewhere() {
    const auto usable = [](const Thing::Ptr& t) { return t && t->resting && !t->riding; };
    if (extras.stay || locomotion.riding) {
        fallAsleep();
        return;
    }
    if (const auto house = things->first(QStringLiteral("house")); usable(house)) {
        walk(house->node->position.x(), 90);
        locomotion.onArrive = [this] { goIndoors(); };
        return;
    }
    const auto bed = things->first(QStringLiteral("bed"));
    const bool catOnBed =
        bed && std::any_of(extras.visitors.begin(), extras.visitors.end(), [&](const auto& v) {
            return v->kind == Visitor::Kind::cat && v->state == Visitor::State::busy &&
                   std::abs(v->pos.x() - bed->node->position.x()) < 40;
        });
    if (usable(bed) && !catOnBed) {
        walk(bed->node->position.x(), 90);
        locomotion.onArrive = [this] {
            auto& data = memory->data;
            data.mood = std::clamp(data.mood + 5, -100.0, 100.0);
            fallAsleep();
        };
        return;
    }
    fallAsleep();
}

void ZibScene::fallAsleep() {
    mode = Mode::sleep;
    zAccum = 0;
}

void ZibScene::goIndoors() {
    if (!things->first(QStringLiteral("house")) || (mode != Mode::idle && mode != Mode::walk)) return;
    fallAsleep();
    auto& data = memory->data;
    data.mood = std::clamp(data.mood + 8, -100.0, 100.0);
    extras.indoors = true;
    me->rig->hidden = true;
    me->shadow->hidden = true;
}

void ZibScene::leaveHouse() {
    if (!extras.indoors) return;
    extras.indoors = false;
    me->rig->hidden = false;
    me->shadow->hidden = false;
    floatPixel(QStringLiteral("puff"));
}

void ZibScene::toggleStay() {
    extras.stay = !extras.stay;
    Settings::stayPut.set(extras.stay);
    if (extras.stay) {
        if (mode == Mode::air || mode == Mode::grabbed || mode == Mode::inCannon || mode == Mode::away)
            extras.restick = true;
        else
            setStaySpot();
        if (mode == Mode::walk || mode == Mode::chase) {
            locomotion.onArrive = nullptr;
            mode = Mode::idle;
            timer = 1;
        }
        speak(*me, QStringLiteral("Fine. I'll stay here."));
    } else {
        extras.staySpot.reset();
        speak(*me, QStringLiteral("Right. I'm off."));
    }
}

void ZibScene::welcomed() {
    applyWardrobe();
    if (visitHooks.welcomed) visitHooks.welcomed();
    const QString name = Settings::userName.value().trimmed();
    QString prompt = QStringLiteral("They have just finished setting you up for the first time.");
    if (!name.isEmpty()) prompt += " Their name is " + name + ".";
    prompt += QStringLiteral(" Say hello.");
    remark(prompt, name.isEmpty() ? QStringLiteral("Right then. Hello.") : "Right then. Hello, " + name + ".",
           true);
}

void ZibScene::makeCard() {
    const QString deeds = memory->deedList(memory->data.doneToday, false);
    QString failure;
    const auto path = DailyCard::write(deeds, extras.lastLine, false, localNow(), &failure);
    finishCard(path, failure);
}

void ZibScene::makeWeekCard() {
    QString failure;
    const auto path = DailyCard::write(QString(), extras.lastLine, true, localNow(), &failure);
    finishCard(path, failure);
}

void ZibScene::finishCard(const std::optional<QString>& path, const QString& failure) {
    if (!path) {
        // Asked for by a click: a card that did not come is said at once, with why.
        toast(
            {QStringLiteral("CARD NOT SAVED"), failure.isEmpty() ? QStringLiteral("SEE THE LOG") : failure});
        return;
    }
    auto& shell = desk::FileShell::shared();
    shell.reveal(*path);
    const QImage image(*path);
    if (!image.isNull()) shell.copyImage(image);
    toast({QStringLiteral("CARD SAVED"), QStringLiteral("ON YOUR DESKTOP"), QStringLiteral("AND COPIED")});
}
