#pragma once

#include "gfx/Colours.h"
#include "kit/Texture.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

// Reads the text sprite sheet once and hands out its pictures: textures for the scene and images for
// the hand-drawn views. The same name with the same colours always gives the same texture object.
class SpriteBook {
public:
    // The process-wide book, reading the sheet on first use.
    static SpriteBook& shared();

    // A sheet file beyond this is passed over; the built-in one is some 30 KB.
    static constexpr qint64 maxSheetBytes = 4 * 1024 * 1024;
    // A sprite wider or taller than this many pixels is left out of the book with a warning.
    static constexpr int maxSide = 256;
    // The sprites without which the pet would not show: a found sheet lacking any of them is replaced
    // by the built-in one, with a warning.
    static const QStringList& needed();

    // An empty book (every sprite one transparent pixel) and a book parsed from sheet text.
    SpriteBook() = default;
    explicit SpriteBook(const QString& sheetText);

    // The text of the first readable sheet: the file named by PEMMET_SPRITES (relative to `cwd`),
    // then Sprites/sprites.txt under `cwd`, then the built-in copy at `builtIn`. Nothing when none reads.
    static std::optional<QString> locate(const QString& cwd,
                                         const QString& builtIn = QStringLiteral(":/Sprites/sprites.txt"));
    // A book from locate(); prints the not-found line and stays empty when no sheet reads.
    static SpriteBook load(const QString& cwd,
                           const QString& builtIn = QStringLiteral(":/Sprites/sprites.txt"));
    // The whole file as UTF-8 text, or nothing when it is missing, unreadable, not UTF-8, not a regular
    // file or beyond maxSheetBytes (the last four with a warning).
    static std::optional<QString> readText(const QString& path);

    static QString cacheKey(const QString& name, const Colours& colours);

    // Never null: a sprite the sheet lacks is one pixel of ".", and a picture that cannot be made is
    // an empty texture.
    kit::TexturePtr texture(const QString& name, const Colours& colours = {});
    // The image behind texture(name, colours), or a null image when none could be made.
    QImage image(const QString& name, const Colours& colours = {});

    const std::map<char32_t, qint64>& palette() const { return palette_; }
    const std::map<QString, QStringList>& grids() const { return grids_; }
    bool has(const QString& name) const { return grids_.count(name) > 0; }

private:
    // locate()'s text, and whether it is the built-in copy.
    static std::pair<std::optional<QString>, bool> locateSheet(const QString& cwd, const QString& builtIn);
    void parse(const QString& text);
    QImage paint(const QStringList& rows, const Colours& colours) const;

    std::map<char32_t, qint64> palette_;
    std::map<QString, QStringList> grids_;
    std::map<QString, kit::TexturePtr> cache_;
    std::map<QString, QImage> images_;
};
