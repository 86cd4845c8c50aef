#include "gfx/SpriteBook.h"

#include "kit/Logging.h"

#include "services/FileRead.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <limits>

namespace {

bool isBlankOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

// Blanks and tabs; a carriage return too, so sheets saved with CR LF line ends read like any other.
QString trimBlanks(const QString& line) {
    qsizetype start = 0, end = line.size();
    while (start < end && isBlankOrTab(line[start]))
        ++start;
    while (end > start && (isBlankOrTab(line[end - 1]) || line[end - 1] == u'\r'))
        --end;
    return line.mid(start, end - start);
}

// A hexadecimal integer: an optional sign and at least one digit, nothing else; too large reads as nothing.
std::optional<qint64> readHex(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        if (value > (limit - quint64(digit)) / 16) return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return qint64(value);
}

} // namespace

SpriteBook& SpriteBook::shared() {
    static SpriteBook book = load(QDir::currentPath());
    return book;
}

SpriteBook::SpriteBook(const QString& sheetText) {
    parse(sheetText);
}

std::optional<QString> SpriteBook::readText(const QString& path) {
    return FileRead::utf8(path, maxSheetBytes);
}

std::optional<QString> SpriteBook::locate(const QString& cwd, const QString& builtIn) {
    return locateSheet(cwd, builtIn).first;
}

std::pair<std::optional<QString>, bool> SpriteBook::locateSheet(const QString& cwd, const QString& builtIn) {
    if (qEnvironmentVariableIsSet("PEMMET_SPRITES")) {
        const QString named = qEnvironmentVariable("PEMMET_SPRITES");
        if (!named.isEmpty())
            if (auto text = readText(QDir(cwd).filePath(named))) return {text, false};
    }
    if (auto text = readText(QDir(cwd).filePath(QStringLiteral("Sprites/sprites.txt")))) return {text, false};
    return {readText(builtIn), true};
}

const QStringList& SpriteBook::needed() {
    static const QStringList names = {QStringLiteral("body"), QStringLiteral("foot"), QStringLiteral("arm"),
                                      QStringLiteral("eyes_open"), QStringLiteral("mouth_neutral")};
    return names;
}

SpriteBook SpriteBook::load(const QString& cwd, const QString& builtIn) {
    const auto [text, isBuiltIn] = locateSheet(cwd, builtIn);
    if (!text) {
        std::fputs("Pemmet: sprites.txt not found\n", stdout);
        std::fflush(stdout);
        return SpriteBook();
    }
    SpriteBook book(*text);
    if (isBuiltIn) return book;
    QStringList lacking;
    for (const QString& name : needed())
        if (!book.has(name) || book.grids_.at(name).isEmpty()) lacking << name;
    if (lacking.isEmpty()) return book;
    // An invisible pet is worse than the wrong drawings.
    const auto fallback = readText(builtIn);
    if (!fallback) return book;
    qCWarning(logSprites).noquote() << QStringLiteral("The sprite sheet lacks %1; using the built-in sheet")
                                           .arg(lacking.join(QStringLiteral(", ")));
    return SpriteBook(*fallback);
}

void SpriteBook::parse(const QString& text) {
    enum class State { outside, palette, sprite };
    State state = State::outside;
    QString name;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = trimBlanks(raw);
        switch (state) {
        case State::outside:
            if (line == u"palette") {
                state = State::palette;
            } else if (line.startsWith(u"sprite ")) {
                name = trimBlanks(line.mid(7));
                grids_[name]; // a block with no rows still names a sprite
                state = State::sprite;
            }
            break;
        case State::palette: {
            if (line == u"end") {
                state = State::outside;
                break;
            }
            const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
            if (pieces.size() < 2) break;
            if (auto value = readHex(pieces[1])) palette_[pieces[0].toUcs4().front()] = *value;
            break;
        }
        case State::sprite:
            if (line == u"end")
                state = State::outside;
            else if (!line.isEmpty())
                grids_[name].append(line);
            break;
        }
    }
    // A drawing far beyond any the program uses would only eat memory once painted.
    for (auto it = grids_.begin(); it != grids_.end();) {
        qsizetype width = 0;
        for (const QString& row : it->second)
            width = std::max(width, row.size());
        if (width <= maxSide && it->second.size() <= maxSide) {
            ++it;
            continue;
        }
        qCWarning(logSprites).noquote()
            << QStringLiteral("Sprite %1 is %2 x %3 pixels, more than %4 x %4; left out")
                   .arg(it->first)
                   .arg(width)
                   .arg(it->second.size())
                   .arg(maxSide);
        it = grids_.erase(it);
    }
}

QString SpriteBook::cacheKey(const QString& name, const Colours& colours) {
    QString key = name;
    for (const auto& [letter, colour] : colours) {
        key += QString::fromUcs4(&letter, 1);
        key += QString::number(colour);
    }
    return key;
}

QImage SpriteBook::paint(const QStringList& rows, const Colours& colours) const {
    // A pixel is a character, not a UTF-16 unit: an emoji letter is one pixel wide.
    QList<QList<uint>> cells;
    cells.reserve(rows.size());
    qsizetype width = 1;
    for (const QString& row : rows) {
        cells.append(row.toUcs4());
        width = std::max(width, cells.back().size());
    }
    const qsizetype height = rows.size();
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    for (int r = 0; r < height; ++r) {
        const QList<uint>& row = cells[r];
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (qsizetype c = 0; c < row.size(); ++c) {
            const char32_t letter = row[c];
            qint64 colour;
            if (auto over = colours.find(letter); over != colours.end())
                colour = over->second;
            else if (auto entry = palette_.find(letter); entry != palette_.end())
                colour = entry->second;
            else
                continue;
            line[c] = 0xFF000000u | (quint32(quint64(colour)) & 0xFFFFFFu);
        }
    }
    return image;
}

kit::TexturePtr SpriteBook::texture(const QString& name, const Colours& colours) {
    const QString key = cacheKey(name, colours);
    if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
    const auto grid = grids_.find(name);
    // An empty block gives a picture with no rows, which cannot be made.
    const QStringList rows = grid != grids_.end() ? grid->second : QStringList{QStringLiteral(".")};
    const QImage image = paint(rows, colours);
    kit::TexturePtr texture;
    if (image.isNull()) {
        texture = kit::Texture::fromImage(QImage());
    } else {
        texture = kit::Texture::fromImage(image);
        images_[key] = image;
    }
    cache_[key] = texture;
    return texture;
}

QImage SpriteBook::image(const QString& name, const Colours& colours) {
    const QString key = cacheKey(name, colours);
    texture(name, colours);
    if (auto hit = images_.find(key); hit != images_.end()) return hit->second;
    return {};
}
