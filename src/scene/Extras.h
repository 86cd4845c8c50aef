#pragma once

#include "kit/FlakesNode.h"
#include "kit/Node.h"
#include "scene/Cooldown.h"
#include "scene/Visitor.h"
#include "services/Random.h"
#include "world/Thing.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

// State of the scene's later features (ZibSceneExtras.cpp, ZibSceneVisitors.cpp, ZibSceneSeasons.cpp):
// animal visitors, toasts, his last line, the cannon and trampoline stamps, the house, the night, coins,
// the snowman and staying put. Times are seconds of scene time, positions scene points.
struct Extras {
    std::vector<Visitor::Ptr> visitors;
    Visitor::Ptr heldVisitor;
    double nextMagpie = Random::shared().uniform(700, 1500);
    double nextCat = Random::shared().uniform(400, 1000);
    double pigeonAt = Random::shared().uniform(300, 900);
    int toasts = 0;                         // toast banners now on screen
    std::optional<QString> lastLine;        // the last line he said; the quote of the cards
    Cooldown firedAt{-100};                 // when the cannon last fired him
    int bounceStreak = 0;                   // trampoline bounces since he last landed
    bool indoors = false;                   // he is inside his house
    bool night = false;                     // the night sky is showing
    std::vector<kit::Node::Ptr> nightNodes; // the moon and the stars
    double lastMouseMove = 0;               // when the pointer last moved
    double coinAccum = 0;                   // seconds towards the next coin of the coin rain
    Cooldown lastWince{-1000};              // his last remark on delete hammering
    double slowAccum = 0;                   // seconds towards the once-a-second checks
    double snowAccum = 0;                   // seconds towards the next snowflake
    // A falling flake: the snow node that draws it and its id there, where it starts (the snow node's
    // coordinates), how far it falls and drifts, in how long, its side and alpha, its birth.
    struct Flake {
        kit::FlakesNode::Ptr node;
        quint64 id;
        QPointF from, by;
        double falling, side, shown, born;
    };
    std::vector<Flake> flakes;              // moved by the scene in the scenery's steps, oldest first
    double flakesMovedAt = -1;              // the scenery step they were last moved in
    std::vector<kit::FlakesNode::Ptr> snow; // a snow node for each display's stage root that has had flakes
    Thing::Ptr snowman;
    int snowmanStage = 0;        // 1 .. 3
    double snowmanAt = 0;        // when it was begun, later when it was finished
    Cooldown lastSnowman{-1000}; // when he last set off to build one
    bool building = false;
    double snowmanWalking = 0;       // +1 or -1 while it walks away, else 0
    double snowmanWalked = 0;        // seconds it has walked
    bool stay = false;               // stay-put mode is on
    std::optional<QPointF> staySpot; // the spot he keeps to while staying put
    bool restick = false;            // take the stay spot again where he next lands
    double workedSince = 0;          // start of the current stretch of work
};
