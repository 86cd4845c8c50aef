// Dressing him: the bought clothes and sticker rewards on his rig, the party hat's height, Baz's colour.
#include "scene/ZibScene.h"

#include "gfx/PixelDraw.h"
#include "services/Achievements.h"
#include "services/Settings.h"

#include <QAction>
#include <QColor>

const QMap<QString, QString>& ZibScene::earnedStickers() const {
    return (dressing.stickers ? *dressing.stickers : Achievements::shared()).earned();
}

Wardrobe::Host ZibScene::wardrobeHost() {
    return {[this] { return ownsHat; }, [this] { return hatOn; }, [this] { toggleHat(); },
            [this] { applyWardrobe(); }, [this] { return earnedStickers(); }};
}

void ZibScene::applyWardrobe() {
    if (!me) return;
    auto& rig = *me->rig;
    const auto& earned = earnedStickers();
    rig.crown = earned.contains(QStringLiteral("wpm80")) && Settings::wearCrown.value();
    rig.refreshHat();
    rig.shades = earned.size() >= 10 && Settings::wearShades.value();
    rig.refreshWear();
    const bool shoes = earned.contains(QStringLiteral("mouse1k")) && Settings::wearShoes.value();
    if (shoes != rig.shoes) {
        rig.shoes = shoes;
        rig.repaint();
    }
    rig.festive = festiveForShop();
    rig.refreshHat();
    const Colours tint = PixelDraw::bodyColours();
    if (tint != rig.tint) {
        rig.tint = tint;
        rig.repaint();
    }
    Wardrobe::dress(rig);
    dressRival();
    updateHat();
}

void ZibScene::dressRival() {
    Rival* rival = baz_.rival();
    if (!rival) return;
    auto& rig = *rival->actor.rig;
    rig.festive = festiveForShop();
    rig.refreshHat();
    Colours tint;
    if (const auto colour = Settings::bodyColour.stored()) {
        const QColor c = QColor::fromRgb(QRgb(quint32(*colour) & 0xFFFFFF));
        const double hue = c.hsvHueF(), saturation = c.hsvSaturationF();
        if (saturation > 0.2 && hue > 0.5 && hue < 0.72)
            tint = {{u'b', 0xFFAB57}, {u'd', 0xE8883A}, {u'l', 0xFFD08F}, {u'c', 0xFFE9C4}, {u'f', 0x8A5A44}};
    }
    if (tint != rig.tint) {
        rig.tint = tint;
        rig.repaint();
    }
}

std::vector<QAction*> ZibScene::wardrobeItems(QObject* parent) {
    const auto& earned = earnedStickers();
    const struct {
        const char* title;
        const Setting<bool>* key;
        bool present;
    } rows[] = {{"👑 Wear the crown", &Settings::wearCrown, earned.contains(QStringLiteral("wpm80"))},
                {"🕶 Wear the shades", &Settings::wearShades, earned.size() >= 10},
                {"👟 Wear the red shoes", &Settings::wearShoes, earned.contains(QStringLiteral("mouse1k"))}};
    std::vector<QAction*> out;
    for (const auto& row : rows) {
        if (!row.present) continue;
        auto* action = new QAction(QString::fromUtf8(row.title), parent);
        const QString key = row.key->name();
        action->setData(key);
        action->setCheckable(true);
        action->setChecked(row.key->value());
        QObject::connect(action, &QAction::triggered, [this, key] { toggleWear(key); });
        out.push_back(action);
    }
    return out;
}

void ZibScene::toggleWear(const QString& key) {
    for (const auto* setting : {&Settings::wearCrown, &Settings::wearShades, &Settings::wearShoes}) {
        if (setting->name() != key) continue;
        setting->set(!setting->value());
        applyWardrobe();
    }
}
