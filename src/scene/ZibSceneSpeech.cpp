// Talking: remarks the language model may rephrase, fixed lines, and the front application he notices.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "desk/Desktop.h"
#include "services/AppLines.h"
#include "services/Random.h"
#include "services/Sound.h"
#include "services/Stats.h"
#include "services/Voice.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace {

// The front application, unless it is this program or has no name.
std::optional<desk::FrontApp> otherFrontApp() {
    auto app = desk::Desktop::shared().frontApplication();
    if (!app || app->name.isEmpty() || app->pid == QCoreApplication::applicationPid()) return std::nullopt;
    return app;
}

} // namespace

void ZibScene::remark(const QString& event, const QString& fallback, bool force) {
    if (speech.muted || !me) return;
    if (desk::Desktop::shared().screenLocked()) return;
    if (!force && (me->bubble || speech.lastSay.within(now, speech.chatGap))) return;
    speech.lastSay = now;
    if (speech.onRemark) speech.onRemark(event, fallback);
    if (!brain->enabled) {
        speak(*me, fallback);
        return;
    }
    const QString told = situation(event);
    std::weak_ptr<ZibScene> self = std::static_pointer_cast<ZibScene>(shared_from_this());
    brain->ask(told, [self, told, fallback](std::optional<QString> reply) {
        Brain::log(told, reply ? "AI: " + *reply : "CANNED (no answer from model): " + fallback);
        const auto scene = self.lock();
        if (!scene || !scene->me) return;
        scene->speech.lastSay = scene->now;
        scene->speak(*scene->me, reply ? *reply : fallback);
    });
}

void ZibScene::say(const QString& text, bool force) {
    if (!me) return;
    if (!force && (me->bubble || speech.lastSay.within(now, speech.chatGap))) return;
    speech.lastSay = now;
    speak(*me, text);
}

void ZibScene::speak(Critter& critter, const QString& text) {
    if (speech.muted) return;
    const bool isPet = me && &critter == me.get();
    if (isPet && mode == Mode::away) return;
    critter.say(text, now);
    if (isPet) extras.lastLine = text;
    if (onSpeak) onSpeak(isPet, text);
    Sound::shared().play(isPet ? QStringLiteral("blip") : QStringLiteral("bazblip"));
    if (speech.aloud) Voice::shared().speak(text);
}

QString ZibScene::situation(const QString& event) const {
    QStringList lines;
    lines << "Time: " + QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("HH:mm 'on' dddd"));
    if (const auto app = otherFrontApp()) {
        lines << "App in front: " + app->name;
        if (!app->title.isEmpty()) lines << "Window title: " + app->title.left(80);
        if (const auto rule = AppLines::shared().match(app->name, app->title);
            rule && rule->hint && !rule->hint->isEmpty())
            lines << "What they are doing: " + *rule->hint;
    }
    if (typing.kps > 6)
        lines << QStringLiteral("Typing: furiously");
    else if (typing.kps > 1.5)
        lines << QStringLiteral("Typing: steadily");
    else
        lines << QStringLiteral("Typing: nothing for %1 seconds")
                     .arg(qint64(std::trunc(now - typing.lastTyped)));
    if (typing.wpmNow)
        lines << QStringLiteral("Their typing speed right now: %1 words per minute").arg(*typing.wpmNow);
    lines << QStringLiteral("Your score: %1 points, level %2").arg(typing.points).arg(level(typing.earned));
    const bool season = festive();
    if (season)
        lines << "Season: it is the run-up to Christmas" +
                     (snowing() ? QStringLiteral(" and it is snowing on the screen.") : QStringLiteral("."));

    QStringList wearing;
    if (me->rig->crown)
        wearing << QStringLiteral("a gold crown");
    else if (season)
        wearing << QStringLiteral("a Santa hat");
    else if (ownsHat && hatOn)
        wearing << QStringLiteral("a party hat");
    if (me->rig->shades) wearing << QStringLiteral("sunglasses");
    if (me->rig->shoes) wearing << QStringLiteral("red shoes");
    if (!wearing.isEmpty()) lines << "You are wearing: " + wearing.join(", ") + ".";

    const auto& data = memory->data;
    QStringList feelings;
    if (data.mood < -40)
        feelings << QStringLiteral("livid");
    else if (data.mood < -10)
        feelings << QStringLiteral("pissed off");
    else if (data.mood < 20)
        feelings << QStringLiteral("grumpy as usual");
    else
        feelings << QStringLiteral("suspiciously content");
    if (data.hunger > 85)
        feelings << QStringLiteral("starving");
    else if (data.hunger > 60)
        feelings << QStringLiteral("hungry");
    if (data.boredom > 70) feelings << QStringLiteral("bored out of your mind");
    if (drunkUntil > now) feelings << QStringLiteral("drunk, so slur your words a bit");
    lines << "You feel: " + feelings.join(", ");

    if (locomotion.riding)
        lines << "Where you are: standing on top of their " + locomotion.riding->owner + " window";
    lines << "What you remember: " + memory->recall();
    lines << "What just happened: " + event;
    return lines.join('\n');
}

void ZibScene::checkContext(double elapsed) {
    const auto app = otherFrontApp();
    if (!app || desk::Desktop::shared().screenLocked()) return;
    memory->data.appSeconds[app->name] += elapsed;
    Stats::shared().addApp(app->name, elapsed);
    if (!(now > 45) || mode == Mode::grabbed || mode == Mode::sleep) return;

    const QString name = app->name;
    QString key = name;
    QStringList candidates = {name + ". Okay.", "Oh, " + name + ".", name + " again."};
    if (const auto rule = AppLines::shared().match(name, app->title)) {
        key = rule->keys.value(0, name);
        candidates = rule->lines;
    }
    if (key == speech.lastContextKey) return;
    speech.lastContextKey = key;
    if (!(speech.lastContextSay.over(now, 90))) return;
    const double since = speech.contextSeen.contains(key) ? now - speech.contextSeen.value(key) : now + 1000;
    if (!(since > 600)) return;
    speech.lastContextSay = now;
    speech.contextSeen.insert(key, now);
    const QString fallback =
        candidates.isEmpty() ? QString() : candidates.at(Random::shared().index(int(candidates.size())));
    remark(QStringLiteral("They just switched to this app or page. Say something about it."), fallback, true);
}

void ZibScene::audioStarted() {
    if (mode == Mode::idle || mode == Mode::walk) {
        mode = Mode::dance;
        timer = 7;
        auto& data = memory->data;
        data.boredom = std::clamp(data.boredom - 10, 0.0, 100.0);
    }
    if (speech.lastAudioRemark.over(now, 1200)) {
        speech.lastAudioRemark = now;
        remark(QStringLiteral("Music or some other sound just started playing on the computer."),
               QStringLiteral("Oh, I like this one."), true);
    }
}
