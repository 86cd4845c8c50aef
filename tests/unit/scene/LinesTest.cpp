#include "scene/Lines.h"

#include <gtest/gtest.h>

TEST(Lines, TheyNameThisDesktopsPartsNotAnotherPlatforms) {
    EXPECT_TRUE(Lines::pint.contains("To the panel."));
    EXPECT_TRUE(Lines::tipsy.contains("I love this panel. I mean that."));
    for (const QStringList* table : {&Lines::landed, &Lines::grabbed, &Lines::idle, &Lines::fast,
                                     &Lines::woken, &Lines::pint, &Lines::tipsy})
        for (const QString& line : *table)
            for (const char* word : {"Mac", "Dock", "menu bar"})
                EXPECT_FALSE(line.contains(word)) << line.toStdString();
}

TEST(Lines, TheTablesLineByLine) {
    // The pint and tipsy lines name the panel where they would name another platform's dock.
    EXPECT_EQ(Lines::pint, (QStringList{"Cheersh. You're alright, you.",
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
                                        "Whose round is it? Yours."}));
    EXPECT_EQ(Lines::tipsy, (QStringList{"I love this panel. I mean that.",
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
                                         "Careful. The floor's wobbly today."}));
    struct Hobby {
        const char* emoji;
        const char* doing;
        QStringList sounds;
    };
    const Hobby hobbies[] = {{"gameboy", "playing on your Game Boy", {"bleep", "pew", "bloop", "ding"}},
                             {"book", "reading a tiny book", {"hm", "...", "huh"}},
                             {"phone", "scrolling on your tiny phone", {"heh", "tsk", "lol"}},
                             {"yarn", "knitting", {"click", "clack"}},
                             {"tea", "having a quiet cup of tea", {"slurp", "ahh"}}};
    ASSERT_EQ(Lines::hobbies.size(), std::size(hobbies));
    for (size_t i = 0; i < std::size(hobbies); ++i) {
        EXPECT_EQ(Lines::hobbies[i].emoji, hobbies[i].emoji);
        EXPECT_EQ(Lines::hobbies[i].doing, hobbies[i].doing);
        EXPECT_EQ(Lines::hobbies[i].sounds, hobbies[i].sounds);
    }
    EXPECT_EQ(Lines::telly.emoji, "");
    EXPECT_EQ(Lines::telly.doing, "watching your little telly");
    EXPECT_EQ(Lines::telly.sounds, (QStringList{"heh", "ooh", "tsk", "ha"}));
    EXPECT_EQ(Lines::plant.emoji, "can");
    EXPECT_EQ(Lines::plant.doing, "watering your plant");
    EXPECT_EQ(Lines::plant.sounds, (QStringList{"drip", "sploosh", "there you go"}));
    ASSERT_EQ(Lines::wishes.size(), 3u);
    const char* wishes[][2] = {{"dinner", "a proper dinner"}, {"pint", "a pint"}, {"biscuit", "a biscuit"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Lines::wishes[i].key, wishes[i][0]);
        EXPECT_EQ(Lines::wishes[i].label, wishes[i][1]);
    }
}
