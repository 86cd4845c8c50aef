#pragma once

#include "desk/KeyboardLayout.h"
#include "services/Stats.h"
#include "ui/PixelView.h"
#include "ui/StatsKeyboard.h"

#include <QMap>
#include <optional>

class Achievements;
class QPushButton;
class QTabBar;

namespace ui {

// The statistics window's content: five number tiles, the most used applications, the most pressed
// keys and a keyboard coloured by how often each key was pressed, for today, the last seven days or all
// time; a fourth tab shows the sticker board. Painted by hand except for the tab bar and the button
// that allows key counting, which are real widgets. Reads its stores at every paint.
class StatsView : public PixelView {
    Q_OBJECT
public:
    static constexpr QSize viewSize{828, 692};
    enum Tab { today = 0, week = 1, ever = 2, stickers = 3 };

    StatsView(Stats& stats, Achievements& achievements, desk::KeyboardKind keyboard,
              const desk::Keycaps& caps = {}, QWidget* parent = nullptr);
    ~StatsView() override;

    // Shown in place of the real totals, without the counting notice or button (previews).
    std::optional<DayStats> previewData;

    QTabBar* picker() const { return picker_; }
    QPushButton* allowButton() const { return allow_; }
    Tab tab() const;
    // The totals the chosen tab shows.
    DayStats totals() const;
    // Whether the notice that per-key counting is off covers the keyboard.
    bool countingOffShown() const;

    // One beat of the window's timer: tries to start the key tap, then sets the button and redraws.
    void tick();
    // The button shows only on a statistics tab while per-key counting is off, and never in a preview.
    void updateButton();

    const StatsKeyboard::Rows& rows() const { return rows_; }
    const QMap<int, QString>& names() const { return names_; }

    // The line of most used applications and of most pressed keys, as drawn.
    static QString appsLine(const DayStats& totals);
    QString keysLine(const DayStats& totals) const;
    // The largest per-key count, or 1 below two presses.
    static qint64 most(const DayStats& totals);

    // Where things are drawn.
    static QRectF tileRect(int i);
    static QRectF stickerRect(int i);
    // Key rectangles by code in the order drawn (the arrow pair as its two halves).
    std::vector<std::pair<int, QRectF>> keyRects() const;
    // Each cap of the keyboard (the arrow pair as two halves) with its label, at its place.
    struct KeyCap {
        int code;
        QString label;
        QRectF rect;
    };
    std::vector<KeyCap> keyCaps() const;

    // Texts of the counting-off notice, top to bottom.
    static const QStringList& countingOffLines();

protected:
    void draw(QPainter& painter) override;

private:
    void drawStatistics(QPainter& painter);
    void drawKey(QPainter& painter, const DayStats& totals, qint64 most, int code, const QString& label,
                 const QRectF& rect);
    void drawCountingOff(QPainter& painter);
    void drawStickers(QPainter& painter);
    void allowCounting();

    Stats& stats_;
    Achievements& achievements_;
    StatsKeyboard::Rows rows_;
    QMap<int, QString> names_;
    QTabBar* picker_;
    QPushButton* allow_;
};

} // namespace ui
