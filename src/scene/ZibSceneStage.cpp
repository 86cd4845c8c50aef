// The scene's part in the stage sequence: a repeatable scene for screen recordings.

#include "scene/ZibScene.h"
#include "services/Settings.h"

double ZibScene::stageLeft() const {
    return firstDisplayFrame().left();
}

void ZibScene::stagePlace(double x) {
    if (sensors) {
        sensors->onEvent = nullptr;
        sensors->onAudioStart = nullptr;
    }
    constexpr double never = 100000; // seconds of scene time
    speech.chatGap = never;
    needs.nextWish = never;
    extras.nextMagpie = never;
    extras.nextCat = never;
    extras.pigeonAt = never;

    settle();
    locomotion.riding.reset();
    me->ignoring.reset();
    me->vel = {};
    me->pos = {x, floorAt({x, me->pos.y()})};
    mode = Mode::idle;
    timer = 1;
    me->sync(me->pos.y(), false);

    extras.stay = true;
    Settings::stayPut.set(true);
    setStaySpot();
}

void ZibScene::stagePiano() {
    if (typing.points < 5000) {
        typing.points = 5000; // a gift for the recording, not typing: no keys or level counted
        typing.pointsUnsaved = true;
        updateScoreLabel();
    }
    dropPiano();
}

void ZibScene::stageLine() {
    speech.lastSay = now;
    say(QStringLiteral("Oh? What's this?"), true);
}
