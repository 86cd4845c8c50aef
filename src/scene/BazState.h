#pragma once

#include "scene/Cooldown.h"
#include "world/Rival.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What Baz (Baz.cpp) keeps between frames: his visit, the chat and the scuffle after it.
struct BazState {
    std::unique_ptr<Rival> rival;               // Baz while he is on screen
    double nextRivalVisit = 0;                  // seconds of scene time after which he may drop by
    double rivalLeavesAt = 0;                   // seconds of scene time
    double nextBanter = 0;                      // seconds of scene time
    bool waitingExchange = false;               // a chat is being written by the language model
    std::optional<int> lastBazChat;             // the canned chat they had last
    std::vector<std::pair<int, QString>> convo; // lines still to say; speaker 0 is the pet, else Baz
    double convoTimer = 0;                      // seconds until the next line
    bool scuffleAfter = false;
    std::optional<double> scuffleAt; // seconds of scene time
    Cooldown lastRivalKick{0};
};
