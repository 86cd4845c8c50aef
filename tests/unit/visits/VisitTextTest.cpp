#include "visits/VisitText.h"

#include <gtest/gtest.h>

namespace {

TEST(VisitText, TerminalTextLosesControlsAndBidiOverrides) {
    EXPECT_EQ(VisitText::forTerminal("Sam\x1b]0;x\x07's \u202Egnp.exe\u2028ok"), "Sam]0;x's gnp.exeok");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469");
    EXPECT_EQ(VisitText::forTerminal(family), family);
}

TEST(VisitText, CharactersAreWhatAPersonCounts) {
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(VisitText::characters(QString::fromUtf8("e\u0301x\r\n") + family),
              QStringList({QString::fromUtf8("e\u0301"), "x", "\r\n", family}));
    EXPECT_EQ(VisitText::leftCharacters(family.repeated(3), 2), family.repeated(2));
    EXPECT_EQ(VisitText::leftUtf8(QString::fromUtf8("ab\u00e9c"), 3), "ab");   // never half a character
    EXPECT_TRUE(VisitText::isLetterOrNumber(QString::fromUtf8("\U0001D7D9"))); // an astral digit
    EXPECT_FALSE(VisitText::isLetterOrNumber(QString(QChar(0xD835))));         // a lone surrogate
}

} // namespace
