#include "tools/PixelSheet.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PixelSheet, WritesTheWholeSheetAsPng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixels.png"));
    PixelSheet::write(path);
    QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1000, 940));
    EXPECT_EQ(image.pixel(999, 0), QColor::fromRgbF(0.93f, 0.94f, 0.96f).rgba());
}

TEST(PixelSheet, UnwritablePathIsIgnored) {
    PixelSheet::write(QStringLiteral("/nonexistent-dir/pixels.png"));
    SUCCEED();
}
