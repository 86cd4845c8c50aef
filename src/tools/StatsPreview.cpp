#include "tools/StatsPreview.h"

#include "services/Achievements.h"
#include "services/Defaults.h"
#include "tools/Lab.h"
#include "ui/StatsKeyboard.h"
#include "ui/StatsView.h"

#include <QTabBar>

namespace StatsPreview {

DayStats sampleData(desk::KeyboardKind keyboard) {
    DayStats d;
    const std::pair<int, qint64> favourites[] = {{49, 2900}, {14, 1800}, {17, 1500}, {0, 1400},  {31, 1300},
                                                 {34, 1200}, {45, 1150}, {1, 1100},  {15, 1050}, {4, 900},
                                                 {37, 700},  {2, 650},   {8, 500},   {32, 480},  {46, 450},
                                                 {51, 1600}, {36, 800},  {56, 600},  {55, 520},  {48, 300}};
    for (const auto& [code, count] : favourites)
        d.keys.insert(QString::number(code), count);
    // Every other key gets 0 to 260 presses from a fixed sequence, so every run draws the same.
    quint32 seed = 20241210;
    for (const auto& row : StatsKeyboard::rows(keyboard))
        for (const auto& key : row) {
            const QString code = QString::number(key.code);
            if (key.code < 0 || d.keys.contains(code)) continue;
            seed = seed * 1664525u + 1013904223u;
            d.keys.insert(code, qint64((seed >> 8) % 261));
        }
    d.keys.insert(QStringLiteral("126"), 140);
    d.keys.insert(QStringLiteral("125"), 190);
    d.apps = {{QStringLiteral("Terminal"), 8200},
              {QStringLiteral("Firefox"), 3100},
              {QStringLiteral("GNOME Builder"), 2400},
              {QStringLiteral("Slack"), 900}};
    d.total = 18432;
    d.mouse = 312.4;
    d.clicks = 2210;
    d.bestWPM = 96;
    return d;
}

const QStringList& sampleStickers() {
    static const QStringList ids{
        QStringLiteral("firstBite"), QStringLiteral("drunk"),   QStringLiteral("cannonball"),
        QStringLiteral("portal"),    QStringLiteral("bomb1"),   QStringLiteral("piano"),
        QStringLiteral("shot"),      QStringLiteral("thief"),   QStringLiteral("wpm60"),
        QStringLiteral("wpm80"),     QStringLiteral("keys10k"), QStringLiteral("cat")};
    return ids;
}

bool write(const QString& path, bool stickers) {
    const desk::KeyboardLayout& layout = desk::KeyboardLayout::shared();
    return write(path, stickers, layout.kind(), layout.keycaps());
}

bool write(const QString& path, bool stickers, desk::KeyboardKind keyboard, const desk::Keycaps& caps) {
    Lab::begin(true);
    bool written = false;
    {
        Stats stats(Stats::dataDirectory(), [] { return QDateTime(QDate(2024, 12, 10), QTime(12, 0)); });
        Achievements achievements(Defaults::shared());
        achievements.clock = [] { return QDateTime(QDate(2024, 12, 10), QTime(12, 0)); };
        for (const QString& id : sampleStickers())
            achievements.unlock(id);
        ui::StatsView view(stats, achievements, keyboard, caps);
        view.previewData = sampleData(keyboard);
        if (stickers) view.picker()->setCurrentIndex(ui::StatsView::stickers);
        view.updateButton();
        written = view.savePng(path);
    }
    Lab::end();
    return written;
}

} // namespace StatsPreview
