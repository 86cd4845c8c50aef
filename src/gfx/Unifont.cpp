#include "gfx/Unifont.h"

#include "kit/Logging.h"

#include <QFile>
#include <QHash>
#include <memory>

namespace Unifont {

namespace {

int hexDigit(uchar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line "CODE:HEX": the code point, and the glyph when its bitmap is well formed.
struct Line {
    qint64 code = -1;
    std::optional<Glyph> glyph;
};

Line parse(const uchar* at, qint64 length) {
    Line line;
    qint64 i = 0;
    qint64 code = 0;
    for (; i < length && at[i] != ':'; ++i) {
        const int d = hexDigit(at[i]);
        if (d < 0 || i >= 6) return line;
        code = code * 16 + d;
    }
    if (i == 0 || i >= length) return line;
    line.code = code;
    const qint64 digits = length - i - 1;
    if (digits != 32 && digits != 64) return line;
    Glyph g;
    g.width = digits == 32 ? 8 : 16;
    const int perRow = g.width / 4;
    for (int y = 0; y < 16; ++y) {
        quint16 bits = 0;
        for (int k = 0; k < perRow; ++k) {
            const int d = hexDigit(at[i + 1 + y * perRow + k]);
            if (d < 0) return line;
            bits = quint16(bits << 4 | d);
        }
        g.rows[size_t(y)] = quint16(bits << (16 - g.width));
    }
    line.glyph = g;
    return line;
}

// The hex file, mapped once and searched in place (it is sorted by code point).
class HexFile {
public:
    static HexFile& shared() {
        static HexFile file;
        return file;
    }

    std::optional<Glyph> find(char32_t code) const {
        if (!data_) return std::nullopt;
        qint64 lo = 0, hi = size_;
        while (lo < hi) {
            qint64 start = lo + (hi - lo) / 2;
            while (start > lo && data_[start - 1] != '\n')
                --start;
            qint64 end = start;
            while (end < size_ && data_[end] != '\n')
                ++end;
            const Line line = parse(data_ + start, end - start);
            if (line.code < 0) return std::nullopt; // not a hex font: no guessing
            if (line.code == qint64(code)) return line.glyph;
            if (line.code < qint64(code))
                lo = end + 1;
            else
                hi = start;
        }
        return std::nullopt;
    }

private:
    HexFile()
        : file_(path()) {
        if (!file_.open(QIODevice::ReadOnly) || file_.size() == 0 || !(data_ = file_.map(0, file_.size()))) {
            qCWarning(logFiles) << "no Unifont glyphs (" << file_.fileName()
                                << "): letters the pixel font lacks are left as gaps (install unifont)";
            data_ = nullptr;
            return;
        }
        size_ = file_.size();
    }

    QFile file_;
    const uchar* data_ = nullptr;
    qint64 size_ = 0;
};

} // namespace

QString path() {
    return QStringLiteral("/usr/share/unifont/unifont.hex");
}

std::optional<Glyph> glyph(char32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    static QHash<char32_t, std::optional<Glyph>> known; // main thread only, like all drawing
    if (const auto it = known.constFind(code); it != known.constEnd()) return *it;
    const auto found = HexFile::shared().find(code);
    known.insert(code, found);
    return found;
}

} // namespace Unifont
