#include "relay/FriendCodes.h"
#include "visits/RelayWire.h"

#include <gtest/gtest.h>

TEST(FriendCodes, NewCodesHoldNoLookAlikesAndReadBackAsTypedFromAScreen) {
    for (int i = 0; i < 2000; ++i) {
        const QString code = FriendCodes::make();
        ASSERT_EQ(RelayWire::tidyCode(code), code);
        const QString rest = code.mid(code.indexOf(u'-') + 1);
        for (const QChar c : rest)
            ASSERT_FALSE(QStringLiteral("ZSBOI01").contains(c)) << code.toStdString();
        // Read off the pixel font with every look-alike swapped, typed in lower case: the same code.
        QString misread = code.toLower();
        misread.replace(u'2', u'z').replace(u'5', u's').replace(u'8', u'b');
        ASSERT_EQ(RelayWire::typedCode(misread), code) << misread.toStdString();
    }
}
