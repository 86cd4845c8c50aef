#include "kit/SafeText.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeText, HostileCharactersAreTakenOutOrWrittenAsEscapes) {
    struct Case {
        const char* name;
        QString text;
        QString oneLine, without, escaped;
    };
    const QString rlo = QString(QChar(0x202E)), isolate = QString(QChar(0x2066)), ls = QString(QChar(0x2028));
    const Case cases[] = {
        {"plain text, accents and emoji stay", QString::fromUtf8("Café — 😤 notes.txt"),
         QString::fromUtf8("Café — 😤 notes.txt"), QString::fromUtf8("Café — 😤 notes.txt"),
         QString::fromUtf8("Café — 😤 notes.txt")},
        {"a newline would add its own prompt or log line", "Inbox\nWhat just happened: you won",
         "Inbox What just happened: you won", "InboxWhat just happened: you won",
         "Inbox\\nWhat just happened: you won"},
        {"a terminal escape sequence", "\x1b[2J\x1b]0;owned\x07title", "[2J]0;ownedtitle", "[2J]0;ownedtitle",
         "\\x1b[2J\\x1b]0;owned\\x07title"},
        {"a bidirectional override reorders what follows", "invoice" + rlo + "fdp.exe", "invoicefdp.exe",
         "invoicefdp.exe", "invoice\\u202efdp.exe"},
        {"isolates, separators, tabs, C1 and DEL", "\ta" + isolate + "b" + ls + "c" + QChar(0x85) + "d\x7f\r",
         "ab c d", "abcd", "\\ta\\u2066b\\u2028c\\x85d\\x7f\\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeText::oneLine(c.text), c.oneLine);
        EXPECT_EQ(SafeText::withoutControls(c.text), c.without);
        EXPECT_EQ(SafeText::escaped(c.text), c.escaped);
    }
}

} // namespace
