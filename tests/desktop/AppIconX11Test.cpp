#include "DesktopTools.h"
#include "app/AppIcon.h"
#include "support/RunPemmet.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

// His windows carry his icon (_NET_WM_ICON), so the taskbar and the window switcher show him rather
// than the window manager's generic picture.
namespace {

// The pictures of a window's _NET_WM_ICON by their width; empty when it has none.
std::map<int, QImage> iconsOf(const QString& window) {
    const QString text = desktop::output("xprop", {"-id", window, "-notype", "32c", "_NET_WM_ICON"});
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    std::map<int, QImage> icons;
    if (equals < 0) return icons;
    std::vector<quint32> words;
    for (const QString& word : text.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        words.push_back(word.trimmed().toUInt());
    for (size_t at = 0; at + 2 <= words.size();) {
        const int width = int(words[at]), height = int(words[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 || at + size_t(width) * size_t(height) > words.size()) break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, words[at++]);
        icons[width] = image;
    }
    return icons;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace

TEST(AppIconX11, TheOverlayAndTheWelcomeCarryHisIcon) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A new user: the welcome, a window of the taskbar, opens 2.5 s after the start.
    QProcessEnvironment env = testprogram::privateHomeOnThisDisplay(home.path());
    QProcess pet;
    pet.setProcessEnvironment(env);
    pet.start(PEMMET_BINARY, {});
    ASSERT_TRUE(pet.waitForStarted());
    const QString pid = QString::number(pet.processId());
    auto windows = [&](const QString& name) {
        return desktop::output("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QDeadlineTimer up(60000);
    while (!up.hasExpired() && windows("^Welcome$").isEmpty())
        QThread::msleep(200);
    ASSERT_FALSE(up.hasExpired()) << "the welcome never showed";
    const QStringList overlays = windows("^Pemmet$");
    ASSERT_FALSE(overlays.isEmpty());

    QImage expected = AppIcon::scaled(32).convertToFormat(QImage::Format_ARGB32);
    for (const QString& window : windows("^Welcome$") + overlays) {
        SCOPED_TRACE(window.toStdString());
        const auto icons = iconsOf(window);
        std::vector<int> sizes;
        for (const auto& [width, image] : icons) {
            sizes.push_back(width);
            EXPECT_EQ(image.height(), width);
        }
        EXPECT_EQ(sizes, AppIcon::windowSizes());
        ASSERT_EQ(icons.count(32), 1u);
        EXPECT_LE(largestDifference(icons.at(32), expected), 2) << "not his icon";
    }
    // The tile's colour (0.23, 0.19, 0.27) where the picture has neither him nor the floor.
    EXPECT_EQ(expected.pixel(6, 6), qRgb(59, 48, 69));
    pet.terminate();
    EXPECT_TRUE(pet.waitForFinished(10000));
}
