#include "tools/PixelSheet.h"

#include "gfx/PixelRig.h"
#include "gfx/SpriteBook.h"
#include "kit/LabelNode.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"
#include "kit/SpriteNode.h"
#include "services/Settings.h"
#include "world/Wardrobe.h"

#include <QImage>
#include <algorithm>
#include <optional>

namespace PixelSheet {

namespace {

struct Row {
    bool rival;
    Face face;
    ArmPose arms;
    bool prop;
    bool hat;
    int skin;
    const char* caption;
};

const Row rows[] = {
    {false, Face::angry, ArmPose::rest, false, false, 0, "normal"},
    {false, Face::content, ArmPose::rest, false, true, 0, "happy + hat"},
    {false, Face::scared, ArmPose::flail, false, false, 0, "grabbed"},
    {false, Face::livid, ArmPose::up, false, false, 1, "raging"},
    {false, Face::drunk, ArmPose::rest, false, false, 0, "drunk"},
    {false, Face::out, ArmPose::rest, false, false, 2, "bombed"},
    {false, Face::asleep, ArmPose::rest, false, false, 0, "asleep"},
    {false, Face::focused, ArmPose::cradle, true, false, 0, "busy"},
    {true, Face::angry, ArmPose::rest, false, false, 0, "Baz"},
    {false, Face::angry, ArmPose::rest, false, false, 0, "actual size"},
};

const char* const props[] = {
    "gameboy",     "book",     "phone",    "yarn",     "tea",       "can",        "biscuit",   "dinner",
    "pint",        "ball",     "poo",      "bomb",     "boom",      "anger",      "puff",      "plant_1",
    "plant_2",     "plant_3",  "bed",      "tv",       "piano",     "trampoline", "fan",       "cannon",
    "portal_a",    "portal_b", "fruit",    "house",    "house_lit", "coin",       "parcel",    "duck",
    "goldbiscuit", "crown",    "magpie_a", "magpie_b", "cat_a",     "cat_b",      "cat_sleep", "moon",
    "star",        "tree_a",   "tree_b",   "santa",    "present",   "snowball",   "snowman_1", "snowman_2",
    "snowman_3",   "puddle",
};

// The props go between the bodies' captions and the canvas's bottom edge (points from the top).
constexpr double propsTop = 505, propsBottom = 930, margin = 30, gap = 26, rowGap = 16;

// The cells at `scale`, or nothing when they run past the bottom edge.
std::optional<std::vector<PropCell>> layout(int scale) {
    SpriteBook& book = SpriteBook::shared();
    std::vector<PropCell> cells;
    double x = margin, top = propsTop, rowHeight = 0;
    size_t rowStart = 0;
    for (const char* name : props) {
        const QString key = QString::fromLatin1(name);
        const QSizeF size = book.texture(key, {})->size() * scale;
        if (x + size.width() > width - margin && x > margin) {
            top += rowHeight + rowGap;
            x = margin;
            rowHeight = 0;
            rowStart = cells.size();
        }
        cells.push_back({key, QRectF(QPointF(x, 0), size), scale});
        rowHeight = std::max(rowHeight, size.height());
        // Every cell of the row stands on the row's bottom line.
        for (size_t i = rowStart; i < cells.size(); ++i)
            cells[i].frame.moveBottom(top + rowHeight);
        x += size.width() + gap;
    }
    if (top + rowHeight > propsBottom) return std::nullopt;
    return cells;
}

} // namespace

std::vector<PropCell> propCells() {
    for (int scale = 5; scale > 1; --scale)
        if (auto cells = layout(scale)) return *cells;
    return *layout(1);
}

void write(const QString& path) {
    const QSizeF size(width, height);
    const QColor background = QColor::fromRgbF(0.93f, 0.94f, 0.96f, 1.0f);
    auto scene = kit::Scene::make(size);
    scene->backgroundColour = background;
    SpriteBook& book = SpriteBook::shared();

    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row& row = rows[i];
        auto rig = PixelRig::make(row.rival ? PixelLook::rival() : PixelLook::main());
        rig->setScale(i == int(std::size(rows)) - 1 ? 1 : 2);
        const double x = 100 + 200 * (i % 5), y = i < 5 ? 720 : 470;
        rig->position = QPointF(x, y);
        rig->hatOn = row.hat;
        rig->refreshHat();
        if (rig->skin != row.skin) {
            rig->skin = row.skin;
            rig->repaint();
        }
        rig->prop->hidden = !row.prop;
        if (row.prop) rig->prop->setTexture(book.texture(QStringLiteral("gameboy"), {}));
        const QPointF gaze = row.face == Face::focused ? QPointF(0, -1) : QPointF(0, 0.1);
        rig->pose(1, gaze, row.face, row.arms);
        scene->addChild(rig);

        auto label =
            kit::LabelNode::make(QString::fromUtf8(row.caption), QStringLiteral("HelveticaNeue-Medium"), 14);
        label->fontColour = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
        label->position = QPointF(x, y - 28);
        scene->addChild(label);
    }

    for (const PropCell& cell : propCells()) {
        auto sprite = kit::SpriteNode::make(book.texture(cell.name, {}));
        sprite->anchorPoint = QPointF(0, 0);
        sprite->setScale(cell.scale);
        sprite->position = QPointF(cell.frame.left(), height - cell.frame.bottom()); // the scene is y up
        scene->addChild(sprite);
    }

    const QImage image = kit::Renderer::image(*scene, QRectF(QPointF(0, 0), size), background);
    if (image.isNull()) return;
    image.save(path, "PNG");
    QString wardrobe = path;
    wardrobe.insert(path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? path.size() - 4 : path.size(),
                    QStringLiteral("-wardrobe"));
    writeWardrobe(wardrobe);
}

void writeWardrobe(const QString& path) {
    const int columns = 7;
    const QSizeF size(columns * 150 + 20, 7 * 150 + 20);
    const QColor background = QColor::fromRgbF(0.93f, 0.94f, 0.96f, 1.0f);
    auto scene = kit::Scene::make(size);
    scene->backgroundColour = background;
    const auto& items = Wardrobe::items();
    for (int i = 0; i < int(items.size()); ++i) {
        const auto& item = items[size_t(i)];
        auto rig = PixelRig::make(PixelLook::main());
        rig->setScale(1.3);
        const double x = 85 + 150 * (i % columns), y = size.height() - 140 - 150 * (i / columns);
        rig->position = QPointF(x, y);
        if (item.legacy == QLatin1String("party")) rig->hatOn = true;
        if (item.legacy == Settings::wearCrown.name()) rig->crown = true;
        if (item.legacy == Settings::wearShades.name()) rig->shades = true;
        if (item.legacy == Settings::wearShoes.name()) rig->shoes = true;
        if (!item.legacy && item.sprite) rig->wear[Wardrobe::slotName(item.slot)] = *item.sprite;
        if (!item.legacy && item.colour) rig->shoeColour = item.colour;
        rig->repaint();
        rig->pose(1, QPointF(0, 0.1), Face::content, ArmPose::rest);
        scene->addChild(rig);

        auto label = kit::LabelNode::make(item.name, QStringLiteral("HelveticaNeue-Medium"), 12);
        label->fontColour = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
        label->position = QPointF(x, y - 22);
        scene->addChild(label);
    }
    const QImage image = kit::Renderer::image(*scene, QRectF(QPointF(0, 0), size), background);
    if (image.isNull()) return;
    image.save(path, "PNG");
}

} // namespace PixelSheet
