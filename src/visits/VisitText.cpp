#include "visits/VisitText.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace VisitText {

namespace {

// The code point starting at `i`, moving `i` past it; a lone surrogate reads as U+FFFD.
char32_t nextCodePoint(const QString& text, qsizetype& i) {
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    if (c.isSurrogate()) return 0xFFFD;
    return c.unicode();
}

} // namespace

QStringList characters(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out << text.mid(start, end - start);
        start = end;
    }
    if (start < text.size()) out << text.mid(start);
    return out;
}

char32_t firstCodePoint(const QString& character) {
    if (character.isEmpty()) return 0;
    qsizetype i = 0;
    return nextCodePoint(character, i);
}

bool isLetterOrNumber(const QString& character) {
    const char32_t c = firstCodePoint(character);
    return c != 0 && (QChar::isLetter(c) || QChar::isNumber(c));
}

QString leftCharacters(const QString& text, int count) {
    if (count <= 0) return QString();
    // Cheap case: no text can have more characters than UTF-16 units.
    if (text.size() <= count) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() == 0) continue;
        if (++seen == count) return text.left(finder.position());
    }
    return text;
}

QString leftUtf8(const QString& text, int bytes) {
    if (text.toUtf8().size() <= bytes) return text;
    QString out;
    int used = 0;
    for (const QString& c : characters(text)) {
        const int size = int(c.toUtf8().size());
        if (used + size > bytes) break;
        out += c;
        used += size;
    }
    return out;
}

namespace {

bool unsafeOnTerminal(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString forTerminal(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (!unsafeOnTerminal(c)) out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace VisitText
