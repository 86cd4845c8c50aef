#pragma once

#include "scene/Cooldown.h"
#include "services/Defaults.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

// Talking: remarks, lines, the conversation's pace and what the front application has earned
// (ZibSceneSpeech.cpp).
struct SpeechState {
    bool muted = false;
    bool aloud = false;
    double chatGap = 75; // seconds between lines he volunteers
    Cooldown lastSay;
    QString lastContextKey;
    Cooldown lastContextSay;
    QHash<QString, double> contextSeen; // seconds of scene time, by application or site
    Cooldown lastAudioRemark{-10000};
    // Hears every remark he makes, with its situation and fallback, before the model is asked: for
    // harnesses that keep what he was told.
    std::function<void(const QString& situation, const QString& fallback)> onRemark;
    // He follows the talking settings (muted, aloud, chatGap) while these are kept.
    std::vector<Defaults::Subscription> settingsHeard;
};
