#include "ui/StatsView.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "services/Achievements.h"
#include "services/Settings.h"
#include "ui/StatsNumbers.h"

#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>

namespace ui {

namespace {

const QColor& keyboardFace() {
    static const QColor c = QColor::fromRgbF(0.2f, 0.16f, 0.23f);
    return c;
}

const QColor& unearnedFace() {
    static const QColor c = QColor::fromRgbF(0.2f, 0.17f, 0.24f);
    return c;
}

// The `count` largest entries, most first (ties in key order), each written by `item`, on one line;
// "NOTHING YET" when there are none.
template <typename Value, typename Item>
QString topLine(const QMap<QString, Value>& map, size_t count, const Item& item) {
    std::vector<std::pair<QString, Value>> entries(map.constKeyValueBegin(), map.constKeyValueEnd());
    if (entries.empty()) return QStringLiteral("NOTHING YET");
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (size_t i = 0; i < std::min(count, entries.size()); ++i)
        parts << item(entries[i].first, entries[i].second);
    return parts.join(QStringLiteral("  |  "));
}

} // namespace

StatsView::StatsView(Stats& stats, Achievements& achievements, desk::KeyboardKind keyboard,
                     const desk::Keycaps& caps, QWidget* parent)
    : PixelView(viewSize, parent)
    , stats_(stats)
    , achievements_(achievements)
    , rows_(StatsKeyboard::rows(keyboard, caps))
    , names_(StatsKeyboard::names(rows_))
    , picker_(new QTabBar(this))
    , allow_(new QPushButton(QStringLiteral("Allow key counting"), this)) {
    needsScene = false;
    for (const char* title : {"Today", "Last 7 days", "All time", "Stickers"})
        picker_->addTab(QString::fromLatin1(title));
    picker_->setExpanding(true);
    picker_->setDrawBase(false);
    picker_->setGeometry(24, 22, 400, 26);
    picker_->setCurrentIndex(0);
    connect(picker_, &QTabBar::currentChanged, this, [this] {
        updateButton();
        update();
    });
    allow_->setGeometry(440, 20, 190, 30);
    connect(allow_, &QPushButton::clicked, this, [this] { allowCounting(); });
    updateButton();
}

StatsView::~StatsView() = default;

StatsView::Tab StatsView::tab() const {
    return Tab(std::clamp(picker_->currentIndex(), 0, 3));
}

DayStats StatsView::totals() const {
    if (previewData) return *previewData;
    switch (tab()) {
    case week:
        return stats_.totals(Stats::Span::week);
    case ever:
        return stats_.totals(Stats::Span::ever);
    default:
        return stats_.totals(Stats::Span::today);
    }
}

bool StatsView::countingOffShown() const {
    return !previewData && !stats_.listening() && tab() != stickers;
}

void StatsView::tick() {
    stats_.startListening();
    updateButton();
    update();
}

void StatsView::updateButton() {
    allow_->setVisible(!previewData && !stats_.listening() && tab() != stickers);
}

void StatsView::allowCounting() {
    // The user's click is the consent; the tap starts at once when the listener runs.
    Settings::keyCounting.set(true);
    stats_.startListening();
    updateButton();
    update();
}

QString StatsView::appsLine(const DayStats& totals) {
    return topLine(totals.apps, 4, [](const QString& name, double seconds) {
        return StatsNumbers::firstCharacters(name, 15) + QLatin1Char(' ') + StatsNumbers::duration(seconds);
    });
}

QString StatsView::keysLine(const DayStats& totals) const {
    return topLine(totals.keys, 7, [this](const QString& key, qint64 count) {
        bool isNumber = false;
        const int code = key.toInt(&isNumber);
        const QString name = isNumber ? names_.value(code, QStringLiteral("?")) : QStringLiteral("?");
        return name + QLatin1Char(' ') + StatsNumbers::compact(count);
    });
}

qint64 StatsView::most(const DayStats& totals) {
    qint64 m = 0;
    for (const qint64 n : totals.keys)
        m = std::max(m, n);
    return m < 2 ? 1 : m;
}

QRectF StatsView::tileRect(int i) {
    return QRectF(24 + 156 * i, 72, 147, 66);
}

QRectF StatsView::stickerRect(int i) {
    return QRectF(24 + 262 * (i % 3), 66 + 51 * (i / 3), 256, 46);
}

std::vector<StatsView::KeyCap> StatsView::keyCaps() const {
    std::vector<KeyCap> out;
    for (size_t r = 0; r < rows_.size(); ++r) {
        double x = 24;
        const double y = 256 + 54 * double(r);
        for (const auto& key : rows_[r]) {
            const int w = StatsKeyboard::keyWidth(key.units);
            if (key.code == StatsKeyboard::arrowPairCode) {
                out.push_back({126, QStringLiteral("^"), QRectF(x, y, w, 24)});
                out.push_back({125, QStringLiteral("V"), QRectF(x, y + 27, w, 24)});
            } else {
                out.push_back({key.code, key.label, QRectF(x, y, w, 51)});
            }
            x += w + 3;
        }
    }
    return out;
}

std::vector<std::pair<int, QRectF>> StatsView::keyRects() const {
    std::vector<std::pair<int, QRectF>> out;
    for (const KeyCap& cap : keyCaps())
        out.emplace_back(cap.code, cap.rect);
    return out;
}

const QStringList& StatsView::countingOffLines() {
    static const QStringList lines{
        QStringLiteral("PER-KEY COUNTING IS OFF"),
        QStringLiteral("CLICK ALLOW KEY COUNTING, OR SWITCH KEY COUNTING ON"),
        QStringLiteral("IN THE SETTINGS WINDOW OR THE WELCOME WINDOW."),
        QStringLiteral("HE KEEPS A TOTAL PER KEY AND NOTHING ELSE:"),
        QStringLiteral("NO ORDER, NO TIMES, NO TEXT."),
    };
    return lines;
}

void StatsView::draw(QPainter& painter) {
    painter.fillRect(rect(), PixelDraw::backdrop());
    if (tab() == stickers) {
        drawStickers(painter);
        return;
    }
    drawStatistics(painter);
}

void StatsView::drawStatistics(QPainter& painter) {
    const DayStats t = totals();
    // Always the sheet's own colours here, whatever colour the user gave him.
    PixelDraw::pemmet(painter, QPointF(width() - 96, -4), 3, true, Colours{});

    const std::pair<QString, QString> tiles[] = {
        {QStringLiteral("KEYS"), StatsNumbers::compact(t.total)},
        {QStringLiteral("WORDS"), StatsNumbers::compact(t.total / 5)},
        {QStringLiteral("BEST WPM"), StatsNumbers::speed(t.bestWPM)},
        {QStringLiteral("MOUSE"), StatsNumbers::distance(t.mouse)},
        {QStringLiteral("CLICKS"), StatsNumbers::compact(t.clicks)},
    };
    for (int i = 0; i < 5; ++i) {
        const QRectF tile = tileRect(i);
        block(painter, tile, PixelDraw::panel());
        PixelFont::draw(painter, tiles[i].first, tile.x() + 12, 84, 2, PixelDraw::muted());
        PixelFont::draw(painter, tiles[i].second, tile.x() + 12, 104, 4, PixelDraw::cream());
    }

    PixelFont::draw(painter, QStringLiteral("MOST USED APPS"), 24, 156, 2, PixelDraw::muted());
    PixelFont::draw(painter, appsLine(t), 24, 174, 2, PixelDraw::cream());
    PixelFont::draw(painter, QStringLiteral("MOST PRESSED KEYS"), 24, 200, 2, PixelDraw::muted());
    PixelFont::draw(painter, keysLine(t), 24, 218, 2, PixelDraw::cream());

    const qint64 m = most(t);
    block(painter, QRectF(15, 247, 798, 339), keyboardFace());
    for (const KeyCap& cap : keyCaps())
        drawKey(painter, t, m, cap.code, cap.label, cap.rect);

    if (countingOffShown()) drawCountingOff(painter);
}

void StatsView::drawKey(QPainter& painter, const DayStats& totals, qint64 most, int code,
                        const QString& label, const QRectF& rect) {
    const qint64 n = totals.keys.value(QString::number(code), 0);
    const double v = StatsKeyboard::level(n, most);
    const bool tall = rect.height() > 30;
    PixelDraw::block(painter, rect, StatsKeyboard::heat(v), PixelDraw::backdrop(), tall ? 2 : 1);
    const QColor text = v > 0.55 ? PixelDraw::ink() : PixelDraw::cream();
    if (!tall) {
        PixelFont::centred(painter, label, rect, rect.top() + 7, 2, text);
        return;
    }
    const double scale = label.size() >= 2 ? 2 : 3;
    if (n <= 0) {
        PixelFont::centred(painter, label, rect, rect.top() + 14, scale, text);
        return;
    }
    PixelFont::centred(painter, label, rect, rect.top() + 9, scale, text);
    painter.save();
    painter.setOpacity(0.8);
    PixelFont::centred(painter, StatsNumbers::compact(n), rect, rect.top() + 29, 2, text);
    painter.restore();
}

void StatsView::drawCountingOff(QPainter& painter) {
    QColor veil = PixelDraw::backdrop();
    veil.setAlphaF(0.86f);
    painter.fillRect(QRectF(0, 244, width(), height() - 244), veil);
    const QStringList& lines = countingOffLines();
    const QRectF across(0, 0, width(), height());
    PixelFont::centred(painter, lines[0], across, 366, 4, PixelDraw::cream());
    const double ys[] = {412, 432, 468, 488};
    for (int i = 1; i < 5; ++i)
        PixelFont::centred(painter, lines[i], across, ys[i - 1], 2, PixelDraw::muted());
}

void StatsView::drawStickers(QPainter& painter) {
    const auto& earned = achievements_.earned();
    PixelFont::draw(painter,
                    QStringLiteral("%1 OF %2 EARNED").arg(earned.size()).arg(Achievements::all.size()), 450,
                    28, 3, PixelDraw::cream());
    for (int i = 0; i < int(Achievements::all.size()); ++i) {
        const Sticker& sticker = Achievements::all[size_t(i)];
        const QRectF tile = stickerRect(i);
        const bool has = earned.contains(sticker.id);
        block(painter, tile, has ? PixelDraw::panel() : unearnedFace());
        if (has) {
            PixelFont::draw(painter, sticker.title, tile.x() + 10, tile.y() + 9, 2, PixelDraw::gold());
            const QString reward = QLatin1Char('+') + QString::number(sticker.reward);
            PixelFont::draw(painter, reward, tile.right() - 12 - PixelFont::width(reward, 2), tile.y() + 9, 2,
                            PixelDraw::muted());
        } else {
            painter.save();
            painter.setOpacity(0.6);
            PixelFont::draw(painter, QStringLiteral("???"), tile.x() + 10, tile.y() + 9, 2,
                            PixelDraw::muted());
            painter.restore();
        }
        PixelFont::draw(painter, sticker.hint, tile.x() + 10, tile.y() + 26, 2,
                        has ? PixelDraw::cream() : PixelDraw::muted());
    }
}

} // namespace ui
