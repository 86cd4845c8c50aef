#pragma once

#include "scene/BazState.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class ZibScene;

// Baz, the pet's taller blue friend: his visits from a screen edge, his dealings with the things, the chats
// with the pet and the scuffle after one. Made and owned by the scene, which runs tick() and
// tickConversation() once a frame; he reaches the pet and the world through the scene he is given.
class Baz {
public:
    using Chat = std::vector<std::pair<int, QString>>; // speaker 0 is the pet, else Baz

    explicit Baz(ZibScene& scene);

    // Baz while he is on screen, else null.
    Rival* rival() const { return state_.rival.get(); }
    // A chat is under way or being written by the language model.
    bool talking() const { return chatting() || state_.waitingExchange; }
    // Lines of a chat are still to be said.
    bool chatting() const { return !state_.convo.empty(); }

    // He may drop by once the scene clock passes `seconds`.
    void visitAfter(double seconds) { state_.nextRivalVisit = seconds; }
    // He walks on from an edge of the screen.
    void summon();
    // Invites him when he is away; sends him home when he stands or walks about.
    void toggle();
    // He comes over for a chat, written by the language model when it is on, else a canned one.
    void startBanter();
    // Loads a chat; without lines a canned one, never the last one.
    void beginConvo(std::optional<Chat> lines);

    void tick(double dt);
    void tickConversation(double dt);

private:
    friend struct BazPeer; // tests only

    void rivalAndThings(Rival& rival, bool talks);
    void result(const QString& told, std::optional<Chat> lines);
    void scuffle();

    ZibScene& scene_;
    BazState state_;
};
