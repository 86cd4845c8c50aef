// Points from typing: the key and click counters, typing speed, levels, the score pill and mouse travel.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "desk/Desktop.h"
#include "desk/InputCounters.h"
#include "kit/Action.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Sound.h"
#include "services/Stats.h"

#include <cmath>
#include <numbers>

int ZibScene::level(qint64 earnedPoints) {
    // Below zero the root would be NaN, and turning NaN into an int is undefined.
    const double earned = double(std::max<qint64>(0, earnedPoints));
    return int(std::floor((std::sqrt(earned / 50 + 1) - 1) / 2)) + 1;
}

QString ZibScene::distance(std::optional<double> metres) {
    if (!metres) return QStringLiteral("0 m");
    if (*metres < 1000) return QString::asprintf("%.1f m", *metres);
    return QString::asprintf("%.2f km", *metres / 1000);
}

void ZibScene::trackMouse() {
    auto& data = memory->data;
    if (typing.metresPerPoint == 0) {
        // A display that reports no physical size counts as about 44 cm across 1920 points.
        if (const auto main = desk::Desktop::shared().mainWidth())
            typing.metresPerPoint =
                main->millimetres > 0 && main->points > 0 ? main->millimetres / 1000 / main->points : 0.00023;
    }
    if (typing.lastPointer && *typing.lastPointer != cursor && mode != Mode::steal) {
        const double d =
            std::hypot(cursor.x() - typing.lastPointer->x(), cursor.y() - typing.lastPointer->y());
        if (d > 0 && d < 2500) {
            const double m = d * typing.metresPerPoint;
            data.mouseMetresToday = data.mouseMetresToday.value_or(0) + m;
            data.mouseMetresEver = data.mouseMetresEver.value_or(0) + m;
            Stats::shared().addMouse(m);
            extras.lastMouseMove = now;
            if (*data.mouseMetresEver >= 1000) Achievements::shared().unlock(QStringLiteral("mouse1k"));
        }
    }
    const qint64 hundreds = qint64(std::floor(data.mouseMetresToday.value_or(0) / 100));
    if (hundreds > typing.lastMouseMilestone) {
        if (typing.lastMouseMilestone > 0 || hundreds == 1)
            remark(QStringLiteral("Their mouse pointer has now travelled %1 metres across the screen today.")
                       .arg(hundreds * 100),
                   QStringLiteral("%1 metres on that mouse today.").arg(hundreds * 100), false);
        typing.lastMouseMilestone = hundreds;
    }
    typing.lastPointer = cursor;
}

void ZibScene::tickTyping(double dt) {
    if (desk::Desktop::shared().isHeadless()) return;
    typing.pollAccum += dt;
    if (typing.pollAccum < 0.25) return;
    const double w = typing.pollAccum;
    typing.pollAccum = 0;
    typing.contextAccum += w;
    if (typing.contextAccum >= 3) {
        checkContext(typing.contextAccum);
        typing.contextAccum = 0;
    }

    auto& counters = desk::InputCounters::shared();
    const quint32 k = counters.keyCount();
    auto& data = memory->data;
    bool woke = false;
    if (!typing.lastCount) {
        typing.lastTyped = now;
    } else {
        const quint32 delta = k - *typing.lastCount; // the counters wrap at 32 bits
        const bool counts = delta < 500;
        trackSpeed(counts ? delta : 0, w);

        const quint32 c = counters.clickCount(desk::InputCounters::Button::left) +
                          counters.clickCount(desk::InputCounters::Button::right);
        if (typing.lastClickCount && quint32(c - *typing.lastClickCount) <= 199) {
            const quint32 clicks = c - *typing.lastClickCount;
            data.clicksToday = data.clicksToday.value_or(0) + clicks;
            Stats::shared().addClicks(clicks);
        }
        typing.lastClickCount = c;

        typing.kps *= 0.7;
        if (counts && delta != 0) {
            typing.kps += 0.3 * delta / w;
            typing.lastTyped = now;
            typing.napAnnounced = false;
            addPoints(delta);
            if (mode != Mode::away)
                me->floatText("+" + QString::number(delta), QColor::fromRgbF(1, 0.9, 0.3));
            if (mode == Mode::sleep) {
                mode = Mode::idle;
                timer = 1.5;
                speech.lastSay = now;
                speak(*me, Lines::pick(Lines::woken, QStringLiteral("woken")));
                woke = true;
            }
            if (!woke && typing.kps > 7 && typing.lastHype.over(now, 60)) {
                typing.lastHype = now;
                remark(QStringLiteral("They are typing really fast and your points are going up."),
                       Lines::pick(Lines::fast, QStringLiteral("fast")), false);
                if (mode == Mode::idle || mode == Mode::walk) {
                    locomotion.thrown = false;
                    launch(0, 420, 0);
                }
            }
        }
    }
    if (typing.lastCount) {
        const double silence = now - typing.lastTyped;
        if (silence > 180 && !typing.napAnnounced && (mode == Mode::idle || mode == Mode::walk) &&
            !baz_.chatting()) {
            typing.napAnnounced = true;
            speech.lastSay = now;
            say(QStringLiteral("I'm going to have a nap."), true);
            napSomewhere();
        } else if (silence > 60 && typing.lastNag.over(now, 120) && mode != Mode::sleep &&
                   mode != Mode::hobby) {
            typing.lastNag = now;
            remark(QStringLiteral("They have stopped typing for a while. You have noticed."),
                   Lines::pick(Lines::idle, QStringLiteral("idle")), false);
        }
    }
    typing.lastCount = k;
    if (typing.pointsUnsaved && typing.lastPointsSave.over(now, 1)) writePoints();
}

void ZibScene::writePoints() {
    typing.pointsUnsaved = false;
    typing.lastPointsSave = now;
    Defaults::shared().set({Settings::points(typing.points), Settings::earned(typing.earned)});
}

void ZibScene::savePoints() {
    auto& counters = desk::InputCounters::shared();
    if (typing.lastCount && !desk::Desktop::shared().isHeadless()) {
        const quint32 k = counters.keyCount();
        const quint32 delta = k - *typing.lastCount;
        typing.lastCount = k;
        if (delta != 0 && delta < 500) {
            typing.points += delta;
            typing.earned += delta;
            memory->data.keysToday += delta;
            Stats::shared().addKeys(delta);
            typing.pointsUnsaved = true;
        }
    }
    if (typing.pointsUnsaved) writePoints();
}

void ZibScene::trackSpeed(qint64 keys, double window) {
    auto& data = memory->data;
    if (keys > 0) {
        if (typing.lastKeyAt.over(now, 2)) {
            endBurst();
            typing.burstStart = now - window;
            typing.burstKeys = 0;
            typing.burstBest = 0;
            typing.recentKeys.clear();
        }
        typing.lastKeyAt = now;
        typing.burstKeys += keys;
        typing.recentKeys.push_back({now, keys});
        data.wordKeys = data.wordKeys.value_or(0) + keys;
    }
    std::erase_if(typing.recentKeys, [this](const KeyTick& tick) { return now - tick.t > 10; });
    if (!typing.burstStart) return;
    if (typing.lastKeyAt.over(now, 2)) {
        endBurst();
        return;
    }
    const double elapsed = now - *typing.burstStart;
    data.typingSeconds = data.typingSeconds.value_or(0) + window;
    const auto before = typing.wpmNow;
    if (elapsed >= 10) {
        qint64 total = 0;
        for (const auto& tick : typing.recentKeys)
            total += tick.n;
        const double v = double(total) / 5 * 6;
        if (total >= 40 && v <= 220) {
            typing.burstBest = std::max(typing.burstBest, v);
            typing.wpmNow = std::llround(v);
        }
    } else if (elapsed >= 4) {
        const double v = double(typing.burstKeys) / 5 / (elapsed / 60);
        typing.wpmNow = std::min<qint64>(std::llround(v), 220);
    }
    if (typing.wpmNow != before || !before) updateScoreLabel();
}

void ZibScene::endBurst() {
    auto& data = memory->data;
    if (typing.burstBest > 0) {
        data.bestWPMToday = std::max(data.bestWPMToday.value_or(0), typing.burstBest);
        Stats::shared().speed(typing.burstBest);
        auto& stickers = Achievements::shared();
        if (typing.burstBest >= 60) stickers.unlock(QStringLiteral("wpm60"));
        if (typing.burstBest >= 80) stickers.unlock(QStringLiteral("wpm80"));
        if (typing.burstBest >= 100) stickers.unlock(QStringLiteral("wpm100"));
    }
    const double oldBest = data.bestWPM.value_or(0);
    if (typing.burstBest > oldBest + 0.5) {
        data.bestWPM = typing.burstBest;
        memory->save();
        if (oldBest > 0) {
            fireworks();
            Sound::shared().play(QStringLiteral("record"));
            if (typing.lastRecordRemark.over(now, 300)) {
                typing.lastRecordRemark = now;
                const qint64 best = std::llround(typing.burstBest), old = std::llround(oldBest);
                remark(QStringLiteral(
                           "They just set a new personal typing record: %1 words per minute. Their old "
                           "best was %2.")
                           .arg(best)
                           .arg(old),
                       QStringLiteral("%1 words a minute. That's a new record.").arg(best), true);
                confetti();
            }
        }
    }
    const bool shown = typing.wpmNow.has_value();
    typing.burstStart.reset();
    typing.burstBest = 0;
    typing.wpmNow.reset();
    if (shown) updateScoreLabel();
}

void ZibScene::addPoints(qint64 n) {
    const int oldLevel = level(typing.earned);
    const qint64 oldEarned = typing.earned;
    typing.points += n;
    typing.earned += n;
    auto& data = memory->data;
    data.keysToday += n;
    Stats::shared().addKeys(n);
    if (data.keysToday > 9999) Achievements::shared().unlock(QStringLiteral("keys10k"));
    typing.pointsUnsaved = true; // written by the next poll a second on, or at quit
    updateScoreLabel();
    if (onPoints) onPoints(typing.points);

    const int newLevel = level(typing.earned);
    bool spoke = false;
    if (newLevel > oldLevel) {
        speech.lastSay = now;
        say(QStringLiteral("Level %1. Not bad.").arg(newLevel), true);
        confetti();
        spoke = true;
    } else if (oldEarned / 500 < typing.earned / 500) {
        speech.lastSay = now;
        say(QStringLiteral("%1 points earned. Nice.").arg(typing.earned / 500 * 500), true);
        spoke = true;
    }
    if (spoke && (mode == Mode::idle || mode == Mode::walk)) {
        locomotion.thrown = false;
        Sound::shared().play(QStringLiteral("jump"));
        launch(0, 700, -2 * std::numbers::pi * me->rig->facing / (7.0 / 9.0));
    }
}

void ZibScene::updateScoreLabel() {
    QString text = QStringLiteral("%1 pts  |  Lv %2").arg(typing.points).arg(level(typing.earned));
    if (typing.wpmNow) text += QStringLiteral("  |  %1 wpm").arg(*typing.wpmNow);
    typing.scoreLabel->text = text;
    if (typing.scorePill) typing.scorePill->removeFromParent();
    if (!me) return;
    const double width = typing.scoreLabel->frame().width() + 14;
    typing.scorePill = kit::ShapeNode::rect(QRectF(-width / 2, -8, width, 16), 8);
    typing.scorePill->fillColour = QColor::fromRgbF(0, 0, 0, 0.6);
    typing.scorePill->strokeColour = Qt::transparent;
    typing.scorePill->position = typing.scoreLabel->position;
    typing.scorePill->zPosition = 5;
    me->rig->addChild(typing.scorePill);
}

void ZibScene::resetPoints() {
    typing.points = 0;
    typing.earned = 0;
    writePoints();
    updateScoreLabel();
    if (onPoints) onPoints(0);
    me->rig->setScale(1);
    speech.lastSay = now;
    say(QStringLiteral("Zero? Really?"), true);
}

void ZibScene::confetti() {
    using kit::Action;
    auto& random = Random::shared();
    const QPointF start(me->pos.x(), me->pos.y() + 40);
    for (int i = 0; i < 30; ++i) {
        auto square = kit::SpriteNode::make(QColor::fromHsvF(random.uniform(0, 1), 0.8, 1), QSizeF(6, 6));
        square->position = start;
        square->zPosition = 30;
        addChild(square);
        const double dx = random.uniform(-80, 80), dy = random.uniform(80, 200);
        square->run(Action::group({
            Action::sequence({
                Action::moveBy(dx, dy, 0.35).easeOut(),
                Action::group({Action::moveBy(dx, -260, 0.7).easeIn(), Action::fadeOut(0.7)}),
                Action::removeFromParent(),
            }),
            Action::rotateBy(random.uniform(-8, 8), 1.05),
        }));
    }
}

QStringList ZibScene::typingStats() const {
    const MemoryData data = memory->data;
    auto speed = [](std::optional<double> v) {
        return v ? QStringLiteral("%1 wpm").arg(std::llround(*v)) : QStringLiteral("not set yet");
    };
    const qint64 words = data.wordKeys.value_or(0) / 5;
    QString today = QStringLiteral("Today: %1 keys, about %2 words").arg(data.keysToday).arg(words);
    const double seconds = data.typingSeconds.value_or(0);
    if (seconds > 30)
        today += QStringLiteral(", average %1 wpm").arg(std::llround(double(words) / (seconds / 60)));
    return {
        "Typing now: " + (typing.wpmNow ? QStringLiteral("%1 wpm").arg(*typing.wpmNow) : QStringLiteral("-")),
        "Best today: " + speed(data.bestWPMToday),
        "Best ever: " + speed(data.bestWPM),
        today,
        "Mouse today: " + distance(data.mouseMetresToday) + ", " +
            QString::number(data.clicksToday.value_or(0)) + " clicks",
        "Mouse all time: " + distance(data.mouseMetresEver),
    };
}
