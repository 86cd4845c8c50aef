#include "services/FileTrouble.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTrouble, AFailedSaveIsShownAtMostOnceAnHourAndWhatCameEarlyWaits) {
    FileTrouble trouble;
    qint64 ms = 5000;
    trouble.clockMs = [&ms] { return ms; };
    QStringList toasts;
    trouble.saveFailed("DISK FULL");
    trouble.nothingKept("HOME IS NOT SET");
    trouble.saveFailed("DISK FULL");
    trouble.setToast([&toasts](const QStringList& lines) { toasts << lines.join('|'); });
    EXPECT_EQ(toasts, (QStringList{"COULD NOT SAVE: DISK FULL", "NOTHING WILL BE KEPT|HOME IS NOT SET"}));

    ms += FileTrouble::saveToastGapMs - 1;
    trouble.saveFailed("DISK FULL");
    trouble.nothingKept("HOME IS NOT SET");
    EXPECT_EQ(toasts.size(), 2);
    ms += 1;
    trouble.saveFailed("DISK ERROR");
    EXPECT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts.last(), "COULD NOT SAVE: DISK ERROR");
}

} // namespace
