#pragma once

#include "kit/LabelNode.h"
#include "kit/ShapeNode.h"
#include "scene/Cooldown.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

// Points from typing, typing speed and records, the score, and the pointer's travel (ZibSceneTyping.cpp).
struct TypingState {
    // Keys counted at one poll.
    struct KeyTick {
        double t; // seconds of scene time
        qint64 n; // keys
    };

    kit::LabelNode::Ptr scoreLabel = kit::LabelNode::make(QString(), QStringLiteral("Menlo-Bold"), 10);
    kit::ShapeNode::Ptr scorePill;
    qint64 points = 0;
    qint64 earned = 0;                // every point ever earned; spending does not lower it
    bool pointsUnsaved = false;       // the settings file holds older points
    Cooldown lastPointsSave;          // the settings file is written at most once a second
    std::optional<quint32> lastCount; // the key counter at the last poll
    double pollAccum = 0;             // seconds since the last poll
    double contextAccum = 0;          // seconds since the front application was last checked
    double kps = 0;                   // keys per second, smoothed
    Cooldown lastTyped{0};
    Cooldown lastNag{0};
    Cooldown lastHype{-100};
    std::vector<KeyTick> recentKeys;
    std::optional<double> burstStart; // seconds of scene time
    qint64 burstKeys = 0;
    double burstBest = 0; // words per minute
    Cooldown lastKeyAt{-100};
    std::optional<qint64> wpmNow; // words per minute
    Cooldown lastRecordRemark;
    bool napAnnounced = false;
    std::optional<QPointF> lastPointer; // scene points
    double metresPerPoint = 0;
    std::optional<quint32> lastClickCount;
    qint64 lastMouseMilestone = 0; // hundreds of metres
};
