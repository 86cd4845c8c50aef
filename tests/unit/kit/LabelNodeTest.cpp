#include "kit/LabelNode.h"
#include "kit/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace kit;

TEST(KitFonts, TableMapsNamesToInstalledFamilies) {
    const bool liberation = QFontDatabase::families().contains("Liberation Sans");
    const QString sans = liberation ? "Liberation Sans" : "DejaVu Sans";
    struct Case {
        const char* name;
        QString family;
        int weight;
    } cases[] = {
        {"ChalkboardSE-Bold", "Comic Neue", QFont::Bold}, {"Menlo-Bold", "DejaVu Sans Mono", QFont::Bold},
        {"Menlo", "DejaVu Sans Mono", QFont::Normal},     {"HelveticaNeue-Medium", sans, QFont::Medium},
        {"HelveticaNeue", sans, QFont::Normal},           {"Helvetica", sans, QFont::Normal},
        {"AppleColorEmoji", "Noto Color Emoji", -1},      {"Apple Color Emoji", "Noto Color Emoji", -1},
        {"Papyrus", "DejaVu Sans", QFont::Normal},        {"", "DejaVu Sans", QFont::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fonts::family(c.name), c.family);
        QFont f = Fonts::font(c.name, 17.6);
        EXPECT_EQ(f.family(), c.family);
        EXPECT_EQ(f.pixelSize(), 18);
        if (c.weight >= 0) {
            EXPECT_EQ(f.weight(), c.weight);
        }
    }
}

TEST(KitLabel, AlignmentPlacesTheBoxAroundThePosition) {
    auto label = LabelNode::make("Hello", "Menlo", 20);
    label->position = {100, 50};
    const QRectF box = label->localRect();
    ASSERT_GT(box.width(), 20);
    ASSERT_GT(box.height(), 15);

    // Baseline: the text sits on y = 0 with its descent below.
    EXPECT_GT(box.top() + box.height(), 10);
    EXPECT_LT(box.top(), 0);
    EXPECT_NEAR(box.center().x(), 0, 1e-9);
    EXPECT_EQ(label->frame(), box.translated(100, 50));

    struct Case {
        HAlign h;
        VAlign v;
        double left, bottom; // of the box, relative to its size
    } cases[] = {
        {HAlign::left, VAlign::bottom, 0, 0},
        {HAlign::right, VAlign::top, -1, -1},
        {HAlign::centre, VAlign::centre, -0.5, -0.5},
    };
    for (const auto& c : cases) {
        label->horizontalAlignment = c.h;
        label->verticalAlignment = c.v;
        QRectF r = label->localRect();
        EXPECT_NEAR(r.left(), c.left * r.width(), 1e-9);
        EXPECT_NEAR(r.top(), c.bottom * r.height(), 1e-9); // QRectF's top is the smallest y
        EXPECT_DOUBLE_EQ(r.width(), box.width());
    }
    label->text.clear();
    EXPECT_TRUE(label->frame().isNull());
}

TEST(KitLabel, WrapsAtWordsUpToTheLineLimit) {
    auto label = LabelNode::make("one two three four five", "Menlo", 10);
    const double word = label->localRect().width() / 23; // a monospaced cell
    label->preferredMaxLayoutWidth = word * 9.5;         // "one two" fits, "one two three" does not
    EXPECT_EQ(label->lines(), QStringList{"one two"});   // one line unless told otherwise
    label->numberOfLines = 0;
    EXPECT_EQ(label->lines(), (QStringList{"one two", "three", "four five"}));
    const double oneLine = LabelNode::make("x", "Menlo", 10)->localRect().height();
    EXPECT_GT(label->localRect().height(), 2.5 * oneLine);
    EXPECT_LE(label->localRect().width(), word * 9.5);
    label->numberOfLines = 2;
    EXPECT_EQ(label->lines().size(), 2);

    label->preferredMaxLayoutWidth = 0; // no wrapping at all
    label->numberOfLines = 0;
    EXPECT_EQ(label->lines(), QStringList{"one two three four five"});
}
