#pragma once

#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class PixelRig;
class QPainter;

// The clothes he can own and wear: a fixed catalogue in six slots, one item worn per slot. Nothing is
// held in memory: every call reads the settings store afresh, so a change made anywhere is seen by the
// next call. Four older items keep their older storage: the party hat (the scene's hat fields) and the
// three sticker rewards (their own wear flags). Main thread only.
namespace Wardrobe {

enum class Slot { hat, eyes, neck, back, outfit, shoes };

struct Item {
    QString id; // stored in the settings
    Slot slot;
    QString name;                  // in capitals
    int cost;                      // points
    std::optional<QString> sprite; // drawn on the rig's layer of the slot; none for shoes
    std::optional<quint32> colour; // the feet colour of shoes
    std::optional<QString> legacy; // the older items' wear flag key, or "party" for the party hat
};

// What the wardrobe needs of the scene: the party hat, the earned stickers and re-dressing him.
struct Host {
    std::function<bool()> ownsHat;
    std::function<bool()> hatOn;
    std::function<void()> toggleHat;
    std::function<void()> applyWardrobe;
    std::function<QMap<QString, QString>()> earnedStickers; // sticker id to the day it was earned
};

QString slotName(Slot slot);
std::optional<Slot> slotNamed(const QString& name);

// The 49 items in catalogue order.
const std::vector<Item>& items();
const Item* find(const QString& id);

// Bought items; stored sorted. Unreadable entries are skipped.
QSet<QString> owned();
void setOwned(const QSet<QString>& ids);
// The worn map as stored: slot name to item id, string entries only.
QMap<QString, QString> worn();

bool has(const Item& item, const Host& host);
bool isOn(const Item& item, const Host& host);
// Puts the item on (emptying its slot first) or takes it off, stores it and re-dresses him.
void toggle(const Item& item, const Host& host);
// How a sticker-earned item is earned, or nothing.
std::optional<QString> howToEarn(const Item& item);

// Sets the rig's worn sprites and shoe colour from what is worn and owned; repaints on a change.
void dress(PixelRig& rig);
// The item worn by a small happy pet whose top-left is `at`, `scale` points per sprite pixel, drawn into
// a painter in y-down coordinates.
void preview(QPainter& painter, const Item& item, QPointF at, double scale);

} // namespace Wardrobe
