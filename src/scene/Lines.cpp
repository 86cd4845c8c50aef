#include "scene/Lines.h"

#include "services/Random.h"

#include <QHash>

namespace Lines {

const QStringList landed = {"Ow.", "Rude.", "My back.", "Was that necessary?"};
const QStringList grabbed = {"Put me down.", "HEY.", "Careful!", "I don't like this."};
const QStringList idle = {"You've gone quiet.", "Still there?", "No typing, no points.", "I'm bored."};
const QStringList fast = {"Go on.", "Look at you go.", "Points. Lovely.", "Keep that up."};
const QStringList woken = {"What. I'm up.", "I was asleep."};
const QStringList pint = {"Cheersh. You're alright, you.",
                          "Oh, go on then.",
                          "Just the one.",
                          "That went down quick.",
                          "Ahh. Needed that.",
                          "Don't mind if I do.",
                          "Is it that time already?",
                          "Lovely. Same again?",
                          "To the panel.",
                          "Bottoms up. Mine, mainly.",
                          "I shouldn't. I will, though.",
                          "That's the stuff.",
                          "Right. Where were we?",
                          "You're my favourite. Don't tell the cat.",
                          "One for the road. I'm not going anywhere.",
                          "Thanks. I mean it. I think.",
                          "Gone. Who drank that?",
                          "I've earned this. Probably.",
                          "First today. Honest.",
                          "Hic. Pardon.",
                          "Oof. Strong, that.",
                          "Go on, get yourself one.",
                          "I love a pint. And you. Mostly the pint.",
                          "Cold. Good.",
                          "Whose round is it? Yours."};
const QStringList tipsy = {"I love this panel. I mean that.",
                           "Is the screen spinning, or is that me?",
                           "I'm fine. I'm fine.",
                           "Who moved the floor?",
                           "You're a good typist. No, listen. You are.",
                           "I could climb that window. I won't. But I could.",
                           "Shh. I'm thinking.",
                           "There's two cursors. Which one's yours?",
                           "I'm not drunk. You're drunk.",
                           "Tell Baz I said... no. Don't.",
                           "Everything's lovely. Even the tabs.",
                           "I'll just sit here a minute.",
                           "Was I walking somewhere?",
                           "Hic.",
                           "This is the best desktop I've ever lived on.",
                           "Don't let me near the cannon.",
                           "I'd like a biscuit. And a lie down.",
                           "Why's it so bright in here?",
                           "I had a point. It's gone.",
                           "We should do this more often.",
                           "My feet aren't listening.",
                           "One more. No. Yes. No.",
                           "Did you hear that? Me neither.",
                           "I'm going to tell the cat what I really think.",
                           "You've got a nice face. I assume. I can't see it.",
                           "Careful. The floor's wobbly today."};
const std::vector<Hobby> hobbies = {
    {"gameboy", "playing on your Game Boy", {"bleep", "pew", "bloop", "ding"}},
    {"book", "reading a tiny book", {"hm", "...", "huh"}},
    {"phone", "scrolling on your tiny phone", {"heh", "tsk", "lol"}},
    {"yarn", "knitting", {"click", "clack"}},
    {"tea", "having a quiet cup of tea", {"slurp", "ahh"}},
};
const Hobby telly = {"", "watching your little telly", {"heh", "ooh", "tsk", "ha"}};
const Hobby plant = {"can", "watering your plant", {"drip", "sploosh", "there you go"}};
const std::vector<Wish> wishes = {
    {"dinner", "a proper dinner"}, {"pint", "a pint"}, {"biscuit", "a biscuit"}};

QString pick(const QStringList& table, const QString& key) {
    static QHash<QString, int> lastPicked;
    const int count = int(table.size());
    if (count == 0) return QString();
    if (count == 1) return table.front();
    int index = Random::shared().integer(0, count - 1);
    const auto last = lastPicked.constFind(key);
    if (last != lastPicked.constEnd() && *last == index)
        index = (index + 1 + Random::shared().integer(0, count - 2)) % count;
    lastPicked.insert(key, index);
    return table.at(index);
}

const std::vector<std::vector<std::pair<int, QString>>>& bazChats() {
    static const std::vector<std::vector<std::pair<int, QString>>> chats = {
        {{1, "Alright?"}, {0, "Who let you in?"}, {1, "Door was open."}, {0, "There isn't a door."}},
        {{0, "Oh. It's you."}, {1, "Nice place."}, {0, "Don't touch anything."}, {1, "Wasn't going to."}},
        {{1, "Is this what they do all day?"}, {0, "Pretty much."}, {1, "Huh."}, {0, "Yeah."}},
        {{0, "Move over a bit."},
         {1, "I've only just sat down."},
         {0, "You're on my bit."},
         {1, "Right. Other side then."}},
        {{1, "Do you ever get up there?"},
         {0, "On top of the window?"},
         {1, "Yeah. What's it like?"},
         {0, "Quieter than down here."}},
        {{1, "Want half my biscuit?"},
         {0, "Go on then."},
         {1, "Here. Mind the crumbs."},
         {0, "I'll get them later."}},
        {{0, "Thought you'd gone home."},
         {1, "I got as far as the panel."},
         {0, "What stopped you?"},
         {1, "Didn't feel like going yet."}},
        {{1, "You want to go for a walk?"},
         {0, "I just got back."},
         {1, "Another time then."},
         {0, "Hang on. Give me a minute."}},
    };
    return chats;
}

} // namespace Lines
