#include "gfx/SpriteBook.h"

#include <QFile>
#include <gtest/gtest.h>

// The sheet that ships with the app: it must parse as it stands and hold every sprite the code asks for.
namespace {

QByteArray shippedBytes() {
    QFile file(QStringLiteral(PEMMET_SOURCE_DIR "/resources/Sprites/sprites.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList requiredNames = {
    // creature rig and faces
    "body", "body_baz", "foot", "arm", "hat", "crown", "santa", "shades", "eyes_open", "eyes_closed",
    "eyes_half", "eyes_out", "mouth_neutral", "mouth_open", "mouth_o", "mouth_wobble", "eyes_angry",
    "eyes_livid", "eyes_content", "eyes_scared", "mouth_livid", "mouth_content",
    // pixel kit
    "eyes_happy", "mouth_smile",
    // props, things, visitors, seasons
    "gameboy", "book", "phone", "yarn", "tea", "can", "biscuit", "dinner", "pint", "ball", "poo", "bomb",
    "boom", "anger", "puff", "plant_1", "plant_2", "plant_3", "bed", "tv", "piano", "trampoline", "fan",
    "cannon", "portal_a", "portal_b", "fruit", "house", "house_lit", "coin", "parcel", "duck", "goldbiscuit",
    "magpie_a", "magpie_b", "cat_a", "cat_b", "cat_sleep", "moon", "star", "tree_a", "tree_b", "present",
    "snowball", "snowman_1", "snowman_2", "snowman_3", "puddle", "door", "wind", "blackhole"};

} // namespace

TEST(ShippedSheet, ParsesWithLineFeedsAndHoldsEveryName) {
    const QByteArray bytes = shippedBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains('\r'));
    const SpriteBook book(QString::fromUtf8(bytes));
    for (const QString& name : requiredNames)
        EXPECT_TRUE(book.has(name)) << name.toStdString();
    // The built-in copy is the same sheet.
    const auto builtIn = SpriteBook::readText(QStringLiteral(":/Sprites/sprites.txt"));
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(*builtIn, QString::fromUtf8(bytes));
}

TEST(ShippedSheet, FaceFramesShareTheBodyFrame) {
    SpriteBook book(QString::fromUtf8(shippedBytes()));
    const QSize body = book.image("body").size();
    EXPECT_EQ(body, QSize(24, 24));
    for (const QString& name : requiredNames) {
        if (name.startsWith("eyes_") || name.startsWith("mouth_") || name == "shades") {
            EXPECT_EQ(book.image(name).size(), body) << name.toStdString();
        }
    }
}
