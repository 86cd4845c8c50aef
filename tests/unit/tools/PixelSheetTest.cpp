#include "tools/PixelSheet.h"
#include "gfx/SpriteBook.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QRgb background = QColor::fromRgbF(0.93f, 0.94f, 0.96f).rgba();

// The sheet as written to a temporary file.
QImage writtenSheet() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pixels.png"));
    PixelSheet::write(path);
    return QImage(path, "PNG").convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(PixelSheet, EveryPropShowsWholeInItsCell) {
    const QImage sheet = writtenSheet();
    ASSERT_EQ(sheet.size(), QSize(1000, 940));
    EXPECT_EQ(sheet.pixel(999, 0), background);

    const auto cells = PixelSheet::propCells();
    ASSERT_EQ(cells.size(), 50u);
    const QRectF canvas(0, 0, PixelSheet::width, PixelSheet::height);
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& cell = cells[i];
        EXPECT_TRUE(canvas.contains(cell.frame)) << cell.name.toStdString();
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(cell.frame.intersects(cells[j].frame)) << cell.name.toStdString();

        // Every pixel of the drawing is there, at its scale, and nothing else inside the cell.
        const QImage drawing = SpriteBook::shared().image(cell.name).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawing.isNull()) << cell.name.toStdString();
        EXPECT_EQ(cell.frame.size(), QSizeF(drawing.size()) * cell.scale) << cell.name.toStdString();
        int wrong = 0;
        for (int y = 0; y < drawing.height(); ++y)
            for (int x = 0; x < drawing.width(); ++x) {
                const QRgb want = qAlpha(drawing.pixel(x, y)) ? drawing.pixel(x, y) : background;
                const QPoint middle =
                    (cell.frame.topLeft() + QPointF(x + 0.5, y + 0.5) * cell.scale).toPoint();
                if (sheet.pixel(middle) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << cell.name.toStdString();
    }
    EXPECT_EQ(cells.front().name, "gameboy");
    EXPECT_EQ(cells.back().name, "puddle");
}

TEST(PixelSheet, EveryBodyIsDrawnAboveItsCaption) {
    const QImage sheet = writtenSheet();
    // The ten bodies stand at x 100 + 200 k, their feet 220 and 470 points from the top.
    for (int i = 0; i < 10; ++i) {
        const int x = 100 + 200 * (i % 5), feet = i < 5 ? 220 : 470;
        int drawn = 0;
        for (int y = feet - 60; y < feet; ++y)
            for (int dx = -20; dx <= 20; ++dx)
                if (sheet.pixel(x + dx, y) != background) ++drawn;
        EXPECT_GT(drawn, 80) << "body " << i;
    }
}

TEST(PixelSheet, UnwritablePathIsIgnored) {
    PixelSheet::write(QStringLiteral("/nonexistent-dir/pixels.png"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent-dir/pixels.png")));
}

TEST(PixelSheet, WritesTheClothesBesideTheSheet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PixelSheet::write(dir.filePath(QStringLiteral("pixels.png")));
    QImage image(dir.filePath(QStringLiteral("pixels-wardrobe.png")), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(7 * 150 + 20, 7 * 150 + 20));
}
