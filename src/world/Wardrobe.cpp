#include "world/Wardrobe.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelRig.h"
#include "gfx/SpriteBook.h"
#include "services/Settings.h"

#include <QPainter>
#include <algorithm>

namespace Wardrobe {

namespace {

Item row(const char* id, Slot slot, const char* name, int cost, const char* sprite,
         const char* legacy = nullptr) {
    Item item{QString::fromLatin1(id),
              slot,
              QString::fromLatin1(name),
              cost,
              std::nullopt,
              std::nullopt,
              std::nullopt};
    if (sprite) item.sprite = QString::fromLatin1(sprite);
    if (legacy) item.legacy = QString::fromLatin1(legacy);
    return item;
}

Item shoes(const char* id, const char* name, int cost, quint32 colour, const char* legacy = nullptr) {
    Item item = row(id, Slot::shoes, name, cost, nullptr, legacy);
    item.colour = colour;
    return item;
}

// The wear flag of a sticker-earned item, or none.
const Setting<bool>* flagOf(const Item& item) {
    for (const auto* flag : {&Settings::wearCrown, &Settings::wearShades, &Settings::wearShoes})
        if (item.legacy == flag->name()) return flag;
    return nullptr;
}

void storeWorn(const QMap<QString, QString>& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    Settings::wardrobeWorn.set(object);
}

} // namespace

QString slotName(Slot slot) {
    switch (slot) {
    case Slot::hat:
        return QStringLiteral("hat");
    case Slot::eyes:
        return QStringLiteral("eyes");
    case Slot::neck:
        return QStringLiteral("neck");
    case Slot::back:
        return QStringLiteral("back");
    case Slot::outfit:
        return QStringLiteral("outfit");
    case Slot::shoes:
        return QStringLiteral("shoes");
    }
    return {};
}

std::optional<Slot> slotNamed(const QString& name) {
    for (Slot slot : {Slot::hat, Slot::eyes, Slot::neck, Slot::back, Slot::outfit, Slot::shoes})
        if (slotName(slot) == name) return slot;
    return std::nullopt;
}

const std::vector<Item>& items() {
    using S = Slot;
    static const std::vector<Item> table = {
        row("party", S::hat, "PARTY HAT", 800, "hat", "party"),
        row("crown", S::hat, "CROWN", 0, "crown", Settings::wearCrown.key),
        row("bow", S::hat, "BOW", 300, "w_bow"),
        row("flower", S::hat, "FLOWER", 300, "w_flower"),
        row("beanie", S::hat, "BEANIE", 400, "w_beanie"),
        row("cap", S::hat, "CAP", 400, "w_cap"),
        row("bucket", S::hat, "BUCKET", 500, "w_bucket"),
        row("duck", S::hat, "A DUCK", 600, "duck"),
        row("cone", S::hat, "CONE", 600, "w_cone"),
        row("fez", S::hat, "FEZ", 700, "w_fez"),
        row("chef", S::hat, "CHEF", 800, "w_chef"),
        row("propeller", S::hat, "PROPELLER", 900, "w_propeller"),
        row("mushroom", S::hat, "MUSHROOM", 900, "w_mushroom"),
        row("cowboy", S::hat, "COWBOY", 1000, "w_cowboy"),
        row("pirate", S::hat, "PIRATE", 1000, "w_pirate"),
        row("grad", S::hat, "GRADUATE", 1200, "w_grad"),
        row("headphones", S::hat, "HEADPHONES", 1200, "w_headphones"),
        row("sombrero", S::hat, "SOMBRERO", 1400, "w_sombrero"),
        row("tophat", S::hat, "TOP HAT", 1500, "w_tophat"),
        row("wizard", S::hat, "WIZARD", 2000, "w_wizard"),
        row("halo", S::hat, "HALO", 3000, "w_halo"),
        row("shades", S::eyes, "SHADES", 0, "shades", Settings::wearShades.key),
        row("specs", S::eyes, "SPECS", 400, "w_specs"),
        row("patch", S::eyes, "EYE PATCH", 500, "w_patch"),
        row("3d", S::eyes, "3D GLASSES", 600, "w_3d"),
        row("hearts", S::eyes, "HEARTS", 700, "w_hearts"),
        row("goggles", S::eyes, "GOGGLES", 800, "w_goggles"),
        row("monocle", S::eyes, "MONOCLE", 1500, "w_monocle"),
        row("bowtie", S::neck, "BOW TIE", 400, "w_bowtie"),
        row("tie", S::neck, "TIE", 400, "w_tie"),
        row("scarf", S::neck, "SCARF", 500, "w_scarf"),
        row("tash", S::neck, "MOUSTACHE", 700, "w_tash"),
        row("medal", S::neck, "MEDAL", 1000, "w_medal"),
        row("beard", S::neck, "BEARD", 1200, "w_beard"),
        row("cape", S::back, "CAPE", 1000, "w_cape"),
        row("fairy", S::back, "FAIRY WINGS", 1200, "w_fairy"),
        row("bat", S::back, "BAT WINGS", 1500, "w_bat"),
        row("jetpack", S::back, "JETPACK", 2000, "w_jetpack"),
        row("angel", S::back, "ANGEL WINGS", 2500, "w_angel"),
        row("bee", S::outfit, "BEE", 800, "w_bee"),
        row("hero", S::outfit, "HERO", 1000, "w_hero"),
        row("tux", S::outfit, "TUXEDO", 1500, "w_tux"),
        row("box", S::outfit, "A BOX", 1500, "w_box"),
        row("ghost", S::outfit, "GHOST", 2000, "w_ghost"),
        shoes("redshoes", "RED", 0, 0xE5484D, Settings::wearShoes.key),
        shoes("blueshoes", "BLUE", 300, 0x5AA9F5),
        shoes("greenshoes", "WELLIES", 300, 0x3B8F4C),
        shoes("pinkshoes", "PINK", 300, 0xFF8FA3),
        shoes("goldshoes", "GOLD", 1500, 0xFFD23F),
    };
    return table;
}

const Item* find(const QString& id) {
    for (const auto& item : items())
        if (item.id == id) return &item;
    return nullptr;
}

QSet<QString> owned() {
    QSet<QString> ids;
    for (const auto& value : Settings::wardrobeOwned.value())
        if (value.isString()) ids.insert(value.toString());
    return ids;
}

void setOwned(const QSet<QString>& ids) {
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    Settings::wardrobeOwned.set(QJsonArray::fromStringList(sorted));
}

QMap<QString, QString> worn() {
    QMap<QString, QString> map;
    const QJsonObject object = Settings::wardrobeWorn.value();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString()) map.insert(it.key(), it.value().toString());
    return map;
}

bool has(const Item& item, const Host& host) {
    if (item.legacy == QLatin1String("party")) return host.ownsHat();
    const auto* flag = flagOf(item);
    if (flag == &Settings::wearCrown) return host.earnedStickers().contains(QStringLiteral("wpm80"));
    if (flag == &Settings::wearShades) return host.earnedStickers().size() > 9;
    if (flag == &Settings::wearShoes) return host.earnedStickers().contains(QStringLiteral("mouse1k"));
    return owned().contains(item.id);
}

bool isOn(const Item& item, const Host& host) {
    const auto map = worn();
    const QString slot = slotName(item.slot);
    if (item.legacy == QLatin1String("party"))
        return host.hatOn() && !map.contains(QStringLiteral("hat")) && !Settings::wearCrown.value();
    if (const auto* flag = flagOf(item)) return flag->value() && !map.contains(slot);
    return map.value(slot) == item.id;
}

void toggle(const Item& item, const Host& host) {
    const bool wasOn = isOn(item, host);
    auto map = worn();
    map.remove(slotName(item.slot));
    switch (item.slot) {
    case Slot::hat:
        Settings::wearCrown.set(false);
        if (host.hatOn()) host.toggleHat();
        break;
    case Slot::eyes:
        Settings::wearShades.set(false);
        break;
    case Slot::shoes:
        Settings::wearShoes.set(false);
        break;
    default:
        break;
    }
    if (!wasOn) {
        if (item.legacy == QLatin1String("party")) {
            if (!host.hatOn()) host.toggleHat();
        } else if (const auto* flag = flagOf(item)) {
            flag->set(true);
        } else {
            map.insert(slotName(item.slot), item.id);
        }
    }
    storeWorn(map);
    if (host.applyWardrobe) host.applyWardrobe();
}

std::optional<QString> howToEarn(const Item& item) {
    const auto* flag = flagOf(item);
    if (flag == &Settings::wearCrown) return QStringLiteral("TYPE 80 WPM");
    if (flag == &Settings::wearShades) return QStringLiteral("10 STICKERS");
    if (flag == &Settings::wearShoes) return QStringLiteral("MOUSE 1 KM");
    return std::nullopt;
}

void dress(PixelRig& rig) {
    std::map<QString, QString> wear;
    std::optional<quint32> shoeColour;
    const auto bought = owned();
    const auto map = worn();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const Item* item = find(it.value());
        if (!item || !bought.contains(item->id) || slotName(item->slot) != it.key()) continue;
        if (item->sprite) wear[it.key()] = *item->sprite;
        if (item->colour) shoeColour = item->colour;
    }
    if (shoeColour != rig.shoeColour) {
        rig.shoeColour = shoeColour;
        rig.repaint();
    }
    if (wear != rig.wear) {
        rig.wear = wear;
        rig.repaint();
    }
}

void preview(QPainter& painter, const Item& item, QPointF at, double scale) {
    auto& book = SpriteBook::shared();
    auto layer = [&](const QString& name) {
        if (!book.has(name)) return;
        const QImage image = book.image(name);
        if (image.isNull()) return;
        const int w = image.width(), h = image.height();
        const QRectF rect(at.x() + (12 - w / 2.0) * scale, at.y() + (h == 24 ? 3 : 8 - h) * scale, w * scale,
                          h * scale);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setOpacity(1);
        painter.drawImage(rect, image);
        painter.restore();
    };
    if (item.slot == Slot::back && item.sprite) layer(*item.sprite);
    Colours colours = PixelDraw::bodyColours();
    if (item.colour) colours[u'f'] = *item.colour;
    PixelDraw::pemmet(painter, at, scale, true, colours);
    if (item.slot != Slot::back && item.sprite) layer(*item.sprite);
    if (item.slot == Slot::outfit) {
        layer(QStringLiteral("eyes_happy"));
        layer(QStringLiteral("mouth_smile"));
    }
}

} // namespace Wardrobe
