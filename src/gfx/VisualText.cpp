#include "gfx/VisualText.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace VisualText {

namespace {

enum class Kind { ltr, rtl, number, neutral };

char32_t first(const QString& character) {
    return character.isEmpty() ? 0 : character.toUcs4().value(0);
}

Kind kindOf(const QString& character) {
    switch (QChar::direction(first(character))) {
    case QChar::DirL:
        return Kind::ltr;
    case QChar::DirR:
    case QChar::DirAL:
        return Kind::rtl;
    case QChar::DirEN:
    case QChar::DirAN:
        return Kind::number;
    default:
        return Kind::neutral;
    }
}

std::vector<QString> graphemes(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// The presentation form of an Arabic letter in a given place, from the decompositions of the
// presentation-form blocks: (letter << 2 | place) to the form.
enum Place { isolated = 0, final = 1, initial = 2, medial = 3 };

const QHash<char32_t, char32_t>& presentationForms() {
    static const QHash<char32_t, char32_t> forms = [] {
        QHash<char32_t, char32_t> map;
        const auto add = [&](char32_t from, char32_t to) {
            for (char32_t c = from; c <= to; ++c) {
                const QString d = QChar::decomposition(c);
                if (d.size() != 1) continue; // ligatures are left to their letters
                int place = -1;
                switch (QChar::decompositionTag(c)) {
                case QChar::Isolated:
                    place = isolated;
                    break;
                case QChar::Final:
                    place = final;
                    break;
                case QChar::Initial:
                    place = initial;
                    break;
                case QChar::Medial:
                    place = medial;
                    break;
                default:
                    break;
                }
                const char32_t key = char32_t(d.at(0).unicode()) << 2 | char32_t(place);
                if (place >= 0 && !map.contains(key)) map.insert(key, c);
            }
        };
        add(0xFB50, 0xFDFF);
        add(0xFE70, 0xFEFF);
        return map;
    }();
    return forms;
}

bool joinsForward(char32_t c) {
    const auto t = QChar::joiningType(c);
    return t == QChar::Joining_Dual || t == QChar::Joining_Left || t == QChar::Joining_Causing;
}
bool joinsBackward(char32_t c) {
    const auto t = QChar::joiningType(c);
    return t == QChar::Joining_Dual || t == QChar::Joining_Right || t == QChar::Joining_Causing;
}

// Each Arabic letter in its joined form, in reading order.
void join(std::vector<QString>& text) {
    std::vector<char32_t> letters; // as written: the joined forms join nothing themselves
    letters.reserve(text.size());
    for (const QString& c : text)
        letters.push_back(first(c));
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = letters[i];
        if (QChar::joiningType(c) == QChar::Joining_None ||
            QChar::joiningType(c) == QChar::Joining_Transparent)
            continue;
        const bool fromBefore = i > 0 && joinsForward(letters[i - 1]) && joinsBackward(c);
        const bool toAfter = i + 1 < text.size() && joinsForward(c) && joinsBackward(letters[i + 1]);
        const int place = fromBefore && toAfter ? medial : fromBefore ? final : toAfter ? initial : isolated;
        const auto form = presentationForms().constFind(c << 2 | char32_t(place));
        const auto fallback = presentationForms().constFind(c << 2 | char32_t(isolated));
        const auto use = form != presentationForms().constEnd() ? form : fallback;
        if (use == presentationForms().constEnd()) continue;
        text[i] = QString::fromUcs4(&use.value(), 1) + text[i].mid(QChar::requiresSurrogates(c) ? 2 : 1);
    }
}

// Turns round [from, to) and then the runs of left-to-right letters and numbers inside it again, so
// they still read forwards.
void turnRound(std::vector<QString>& text, const std::vector<Kind>& kinds, size_t from, size_t to) {
    std::reverse(text.begin() + long(from), text.begin() + long(to));
    std::vector<Kind> turned(kinds.begin() + long(from), kinds.begin() + long(to));
    std::reverse(turned.begin(), turned.end());
    size_t i = 0;
    while (i < turned.size()) {
        if (turned[i] != Kind::ltr && turned[i] != Kind::number) {
            ++i;
            continue;
        }
        size_t j = i, last = i;
        // A run of letters or numbers, with the blanks and marks between them (not after the last).
        while (j < turned.size() && turned[j] != Kind::rtl) {
            if (turned[j] != Kind::neutral) last = j;
            ++j;
        }
        std::reverse(text.begin() + long(from + i), text.begin() + long(from + last + 1));
        i = j;
    }
}

} // namespace

std::vector<QString> characters(const QString& text) {
    std::vector<QString> out = graphemes(text);
    std::vector<Kind> kinds;
    kinds.reserve(out.size());
    bool anyRtl = false;
    for (const QString& c : out) {
        kinds.push_back(kindOf(c));
        anyRtl = anyRtl || kinds.back() == Kind::rtl;
    }
    if (!anyRtl) return out;
    join(out);
    const auto strong =
        std::find_if(kinds.begin(), kinds.end(), [](Kind k) { return k == Kind::rtl || k == Kind::ltr; });
    if (strong != kinds.end() && *strong == Kind::rtl) {
        turnRound(out, kinds, 0, out.size()); // a right-to-left line
        return out;
    }
    // A left-to-right line: each right-to-left run (from its first such letter to its last) turns round.
    size_t i = 0;
    while (i < kinds.size()) {
        if (kinds[i] != Kind::rtl) {
            ++i;
            continue;
        }
        size_t j = i, last = i;
        while (j < kinds.size() && kinds[j] != Kind::ltr) {
            if (kinds[j] == Kind::rtl) last = j;
            ++j;
        }
        turnRound(out, kinds, i, last + 1);
        i = last + 1;
    }
    return out;
}

} // namespace VisualText
