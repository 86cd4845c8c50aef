// What the machine tells him: every sensor event becomes a remark he makes at once, and sound that
// keeps playing sets him dancing.
#include "scene/ZibScene.h"

void ZibScene::hookSensors() {
    if (!sensors) return;
    sensors->onEvent = [this](const QString& situation, const QString& fallback) {
        remark(situation, fallback, true);
    };
    sensors->onAudioStart = [this] { audioStarted(); };
}

// Every 10 s of scene time; sensorAccum starts at 5, so the first poll comes 5 s after start.
void ZibScene::tickSensors(double dt) {
    sensorAccum += dt;
    if (sensorAccum < 10) return;
    sensorAccum = 0;
    if (sensors) sensors->poll();
}
