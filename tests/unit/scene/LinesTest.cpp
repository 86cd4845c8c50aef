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
