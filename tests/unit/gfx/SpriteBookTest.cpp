#include "gfx/SpriteBook.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr QRgb clear = 0x00000000;
QRgb opaque(quint32 rgb) {
    return 0xFF000000u | rgb;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Restores PEMMET_SPRITES whatever a test did to it.
struct SpritesVariable {
    QByteArray saved = qgetenv("PEMMET_SPRITES");
    bool wasSet = qEnvironmentVariableIsSet("PEMMET_SPRITES");
    ~SpritesVariable() {
        if (wasSet)
            qputenv("PEMMET_SPRITES", saved);
        else
            qunsetenv("PEMMET_SPRITES");
    }
};

} // namespace

TEST(SpriteBook, RowsOfDifferentLengthsPadTransparentOnTheRight) {
    SpriteBook book(QStringLiteral("palette\nr ff0000\ng 00ff00\nend\nsprite s\nrrr\nggggg\nr.rg\nend\n"));
    const QImage image = book.image(QStringLiteral("s"));
    ASSERT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(0, 0), opaque(0xFF0000));
    EXPECT_EQ(image.pixel(3, 0), clear);
    EXPECT_EQ(image.pixel(4, 0), clear);
    EXPECT_EQ(image.pixel(4, 1), opaque(0x00FF00));
    EXPECT_EQ(image.pixel(1, 2), clear); // "." has no colour
    EXPECT_EQ(image.pixel(3, 2), opaque(0x00FF00));
    EXPECT_EQ(image.pixel(4, 2), clear);
    EXPECT_EQ(book.texture(QStringLiteral("s"))->size(), QSizeF(5, 3));
}

TEST(SpriteBook, AnEmojiLetterIsOnePixel) {
    SpriteBook book(
        QStringLiteral("palette\n\U0001F525 ff8800\nr ff0000\nend\nsprite s\nr\U0001F525r\nend\n"));
    const QImage image = book.image(QStringLiteral("s"));
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.pixel(0, 0), opaque(0xFF0000));
    EXPECT_EQ(image.pixel(1, 0), opaque(0xFF8800));
    EXPECT_EQ(image.pixel(2, 0), opaque(0xFF0000));
    // An override by the same letter recolours it, and only it.
    const QImage blue = book.image(QStringLiteral("s"), {{U'\U0001F525', 0x0000FF}});
    EXPECT_EQ(blue.pixel(1, 0), opaque(0x0000FF));
    EXPECT_EQ(blue.pixel(2, 0), opaque(0xFF0000));
}

TEST(SpriteBook, CacheKeyRunsOverridesTogetherInLetterOrder) {
    EXPECT_EQ(SpriteBook::cacheKey(QStringLiteral("body"), {}), QStringLiteral("body"));
    Colours colours;
    colours[u'd'] = 0x4A8FD8;
    colours[u'b'] = 0x6FB3F2;
    EXPECT_EQ(SpriteBook::cacheKey(QStringLiteral("body"), colours), QStringLiteral("bodyb7320562d4886488"));
}

TEST(SpriteBook, SameRequestGivesTheSameTextureObject) {
    SpriteBook book(QStringLiteral("palette\nb 112233\nend\nsprite s\nbd\nend\n"));
    Colours first, second;
    first[u'b'] = 1;
    first[u'd'] = 2;
    second[u'd'] = 2;
    second[u'b'] = 1;
    const auto a = book.texture(QStringLiteral("s"), first);
    EXPECT_EQ(a, book.texture(QStringLiteral("s"), second));
    EXPECT_NE(a, book.texture(QStringLiteral("s")));
    EXPECT_EQ(book.texture(QStringLiteral("s")), book.texture(QStringLiteral("s")));
    EXPECT_EQ(book.image(QStringLiteral("s"), first), a->image());
}

TEST(SpriteBook, OverridesBeatThePaletteAndColourLettersItLacks) {
    SpriteBook book(QStringLiteral("palette\nb 112233\nend\nsprite s\nbz.\nend\n"));
    const QImage plain = book.image(QStringLiteral("s"));
    EXPECT_EQ(plain.pixel(0, 0), opaque(0x112233));
    EXPECT_EQ(plain.pixel(1, 0), clear);
    const QImage recoloured = book.image(QStringLiteral("s"), {{u'b', 0xABCDEF}, {u'z', 0x010203}});
    EXPECT_EQ(recoloured.pixel(0, 0), opaque(0xABCDEF));
    EXPECT_EQ(recoloured.pixel(1, 0), opaque(0x010203));
    EXPECT_EQ(recoloured.pixel(2, 0), clear);
    // Bits above the low 24 of an override are dropped; the pixel stays opaque.
    EXPECT_EQ(book.image(QStringLiteral("s"), {{u'b', 0x7F00FF00}}).pixel(0, 0), opaque(0x00FF00));
}

TEST(SpriteBook, PaletteLines) {
    struct Case {
        const char* line;
        std::optional<qint64> b;
    };
    const Case cases[] = {
        {"b 6fb3f2 the body", 0x6FB3F2},
        {"body 6FB3F2", 0x6FB3F2},
        {"b     6fb3f2", 0x6FB3F2},
        {"b #6fb3f2", std::nullopt},
        {"b 0x6fb3f2", std::nullopt},
        {"b", std::nullopt},
        {"b\t6fb3f2", std::nullopt}, // a tab does not separate
        {"b 6fb3g2", std::nullopt},
        {"b +ff", 0xFF},
        {"b -1", -1},
        {"b -", std::nullopt},
        {"b 1ff8a3d", 0x1FF8A3D},
        {"b 10000000000000000", std::nullopt}, // too large to read
    };
    for (const Case& c : cases) {
        SpriteBook book(QStringLiteral("palette\n%1\nend\n").arg(QString::fromLatin1(c.line)));
        auto it = book.palette().find(u'b');
        if (c.b) {
            ASSERT_NE(it, book.palette().end()) << c.line;
            EXPECT_EQ(it->second, *c.b) << c.line;
        } else {
            EXPECT_EQ(it, book.palette().end()) << c.line;
        }
    }
}

TEST(SpriteBook, PaletteColoursKeepTheirLow24BitsAndLaterLinesWin) {
    SpriteBook book(QStringLiteral("palette\nb 111111\nb 1ff8a3d\nn -1\nend\nsprite s\nbn\nend\n"));
    const QImage image = book.image(QStringLiteral("s"));
    EXPECT_EQ(image.pixel(0, 0), opaque(0xFF8A3D));
    EXPECT_EQ(image.pixel(1, 0), opaque(0xFFFFFF));
}

TEST(SpriteBook, KeywordsAreExactAndCaseSensitive) {
    SpriteBook book(
        QStringLiteral("Palette\nb 111111\nend\nsprite\nSprite x\n  palette  \nr ff0000\n End\nend\n"
                       "sprite    spaced name  \t\nrr\nEnd\nend\n"));
    EXPECT_EQ(book.palette().size(), 1u);
    EXPECT_EQ(book.palette().at(u'r'), 0xFF0000);
    EXPECT_FALSE(book.has(QStringLiteral("x")));
    EXPECT_FALSE(book.has(QString()));
    ASSERT_TRUE(book.has(QStringLiteral("spaced name")));
    EXPECT_EQ(book.grids().at(QStringLiteral("spaced name")), QStringList({"rr", "End"}));
}

TEST(SpriteBook, BlocksOfTheSameNameAppendAndAnOpenBlockSwallowsTheRest) {
    SpriteBook book(QStringLiteral("sprite s\naa\n\nend\nnotes between\nsprite s\nbb\nend\n"
                                   "sprite open\ncc\nsprite other\npalette\nb 123456\n"));
    EXPECT_EQ(book.grids().at(QStringLiteral("s")), QStringList({"aa", "bb"}));
    EXPECT_EQ(book.grids().at(QStringLiteral("open")),
              QStringList({"cc", "sprite other", "palette", "b 123456"}));
    EXPECT_FALSE(book.has(QStringLiteral("other")));
    EXPECT_TRUE(book.palette().empty());
}

TEST(SpriteBook, RowsLoseBlanksButKeepDots) {
    SpriteBook book(QStringLiteral("palette\nb 0000ff\nend\nsprite s\n\t  .b.  \n   bb\nend\n"));
    EXPECT_EQ(book.grids().at(QStringLiteral("s")), QStringList({".b.", "bb"}));
    const QImage image = book.image(QStringLiteral("s"));
    EXPECT_EQ(image.pixel(0, 0), clear);
    EXPECT_EQ(image.pixel(1, 0), opaque(0x0000FF));
    EXPECT_EQ(image.pixel(0, 1), opaque(0x0000FF)); // shifted left by the trimmed blanks
}

TEST(SpriteBook, CarriageReturnLineEndsReadLikeLineFeeds) {
    SpriteBook book(QStringLiteral("palette\r\nb 123456\r\nend\r\nsprite s\r\nbb.\r\nend\r\n"));
    EXPECT_EQ(book.palette().at(u'b'), 0x123456);
    EXPECT_EQ(book.grids().at(QStringLiteral("s")), QStringList{QStringLiteral("bb.")});
    const QImage image = book.image(QStringLiteral("s"));
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.pixel(1, 0), opaque(0x123456));
    EXPECT_EQ(image.pixel(2, 0), clear);
}

TEST(SpriteBook, ASpriteBeyondTheLargestSideIsLeftOutWithAWarning) {
    const int side = SpriteBook::maxSide;
    const QString wide = QString(side + 1, u'b');
    const QString fits = QString(side, u'b');
    QString tall;
    for (int i = 0; i <= side; ++i)
        tall += QStringLiteral("b\n");
    testlog::LogCapture log;
    SpriteBook book(QStringLiteral("palette\nb 123456\nend\nsprite wide\n") + wide +
                    QStringLiteral("\nend\nsprite tall\n") + tall + QStringLiteral("end\nsprite fits\n") +
                    fits + QStringLiteral("\nend\n"));
    EXPECT_FALSE(book.has(QStringLiteral("wide")));
    EXPECT_FALSE(book.has(QStringLiteral("tall")));
    EXPECT_EQ(book.image(QStringLiteral("fits")).size(), QSize(side, 1));
    EXPECT_EQ(book.image(QStringLiteral("wide")).size(), QSize(1, 1));
    EXPECT_EQ(log.count({"Sprite wide is 257 x 1 pixels, more than 256 x 256; left out"}), 1);
    EXPECT_EQ(log.count({"Sprite tall is 1 x 257 pixels"}), 1);
}

TEST(SpriteBook, ASheetWithoutThePetsSpritesGivesWayToTheBuiltInOne) {
    SpritesVariable restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString builtIn = dir.filePath(QStringLiteral("builtin.txt"));
    writeFile(builtIn,
              "palette\nb 0000ff\nend\nsprite body\nb\nend\nsprite foot\nb\nend\nsprite arm\nb\nend\n"
              "sprite eyes_open\nb\nend\nsprite mouth_neutral\nb\nend\n");
    const std::pair<const char*, QByteArray> cases[] = {
        {"plain text", "Dear diary, today I drew nothing.\n"},
        {"only a palette", "palette\nb ff0000\nend\n"},
        {"no feet", "palette\nb ff0000\nend\nsprite body\nb\nend\nsprite arm\nb\nend\n"
                    "sprite eyes_open\nb\nend\nsprite mouth_neutral\nb\nend\n"},
    };
    for (const auto& [name, sheet] : cases) {
        SCOPED_TRACE(name);
        writeFile(dir.filePath(QStringLiteral("mine.txt")), sheet);
        qputenv("PEMMET_SPRITES", dir.filePath(QStringLiteral("mine.txt")).toUtf8());
        testlog::LogCapture log;
        SpriteBook book = SpriteBook::load(dir.path(), builtIn);
        EXPECT_EQ(book.image(QStringLiteral("body")).pixel(0, 0), opaque(0x0000FF));
        EXPECT_EQ(log.count({"pemmet.sprites: The sprite sheet lacks", "using the built-in sheet"}), 1);
    }
}

TEST(SpriteBook, AVariableNamingAFifoOrADeviceFallsBackWithAWarning) {
    SpritesVariable restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath(QStringLiteral("large.txt"));
    writeFile(large, QByteArray(SpriteBook::maxSheetBytes + 1, '.'));
    const QString builtIn = dir.filePath(QStringLiteral("builtin.txt"));
    writeFile(builtIn, "built in");
    for (const QString& named : {fifo, QStringLiteral("/dev/zero"), large}) {
        SCOPED_TRACE(named.toStdString());
        qputenv("PEMMET_SPRITES", named.toUtf8());
        testlog::LogCapture log;
        EXPECT_EQ(SpriteBook::locate(dir.path(), builtIn), QStringLiteral("built in"));
        EXPECT_EQ(log.count({"Not reading " + named}), 1);
    }
}

TEST(SpriteBook, MissingSpriteIsOneDotPixelAndAnEmptyBlockIsAnEmptyTexture) {
    SpriteBook book(QStringLiteral("sprite blank\nend\n"));
    const auto missing = book.texture(QStringLiteral("nope"));
    EXPECT_EQ(missing->size(), QSizeF(1, 1));
    EXPECT_EQ(missing, book.texture(QStringLiteral("nope")));
    EXPECT_EQ(book.image(QStringLiteral("nope"), {{u'.', 0x00FF00}}).pixel(0, 0), opaque(0x00FF00));

    ASSERT_TRUE(book.has(QStringLiteral("blank")));
    const auto blank = book.texture(QStringLiteral("blank"));
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->isEmpty());
    EXPECT_EQ(blank, book.texture(QStringLiteral("blank")));
    EXPECT_TRUE(book.image(QStringLiteral("blank")).isNull());
}

TEST(SpriteBook, EmptyBookDrawsEveryNameAsOneClearPixel) {
    SpriteBook book;
    const QImage image = book.image(QStringLiteral("body"));
    ASSERT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.pixel(0, 0), clear);
}

TEST(SpriteBook, LocateTriesTheVariableThenTheWorkingDirectoryThenTheBuiltInCopy) {
    SpritesVariable restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cwd = dir.path();
    const QString builtIn = dir.filePath(QStringLiteral("builtin.txt"));
    writeFile(builtIn, "built in");

    qunsetenv("PEMMET_SPRITES");
    EXPECT_EQ(SpriteBook::locate(cwd, builtIn), QStringLiteral("built in"));

    writeFile(dir.filePath(QStringLiteral("Sprites/sprites.txt")), "working copy");
    EXPECT_EQ(SpriteBook::locate(cwd, builtIn), QStringLiteral("working copy"));

    qputenv("PEMMET_SPRITES", "missing/sheet.txt");
    EXPECT_EQ(SpriteBook::locate(cwd, builtIn), QStringLiteral("working copy"));

    writeFile(dir.filePath(QStringLiteral("mine/sheet.txt")), "from the variable");
    qputenv("PEMMET_SPRITES", "mine/sheet.txt"); // relative to the working directory
    EXPECT_EQ(SpriteBook::locate(cwd, builtIn), QStringLiteral("from the variable"));

    // A file that is not UTF-8 is passed over.
    writeFile(dir.filePath(QStringLiteral("mine/sheet.txt")), QByteArray("\xff\xfe\x80 bad", 7));
    EXPECT_EQ(SpriteBook::locate(cwd, builtIn), QStringLiteral("working copy"));
}

TEST(SpriteBook, NoReadableSheetPrintsOnceAndLeavesTheBookEmpty) {
    SpritesVariable restore;
    qunsetenv("PEMMET_SPRITES");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::internal::CaptureStdout();
    SpriteBook book = SpriteBook::load(dir.path(), dir.filePath(QStringLiteral("absent.txt")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pemmet: sprites.txt not found\n");
    EXPECT_TRUE(book.palette().empty());
    EXPECT_TRUE(book.grids().empty());
    EXPECT_EQ(book.image(QStringLiteral("body")).pixel(0, 0), clear);
}

TEST(SpriteBook, LoadParsesTheFoundSheet) {
    SpritesVariable restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("sheet.txt")), "palette\nb 0a0b0c\nend\nsprite body\nb\nend\n");
    qputenv("PEMMET_SPRITES", dir.filePath(QStringLiteral("sheet.txt")).toUtf8());
    testing::internal::CaptureStdout();
    SpriteBook book = SpriteBook::load(QStringLiteral("/nonexistent"), QStringLiteral(":/none"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(book.image(QStringLiteral("body")).pixel(0, 0), opaque(0x0A0B0C));
}

TEST(SpriteBook, BuiltInSheetIsCompiledIn) {
    EXPECT_TRUE(SpriteBook::readText(QStringLiteral(":/Sprites/sprites.txt")).has_value());
}
