#include "visits/VisitText.h"

#include "kit/SafeText.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace VisitText {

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
    return SafeText::nextCodePoint(character, i);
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

QString forTerminal(const QString& text) {
    return SafeText::withoutControls(text);
}

} // namespace VisitText
