// Talking: the lines he says and the bubbles they show in.
#include "scene/ZibScene.h"

namespace {
constexpr double chatGap = 75; // least time between two unforced lines
}

void ZibScene::remark(const QString& situation, const QString& fallback, bool force) {
    (void)situation;
    say(fallback, force);
}

void ZibScene::say(const QString& text, bool force) {
    if (!me || (!force && now - lastSay < chatGap)) return;
    speak(*me, text);
    lastSay = now;
}

void ZibScene::speak(Critter& critter, const QString& text) { critter.say(text, now); }
