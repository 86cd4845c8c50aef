#include "kit/LabelNode.h"

#include "kit/Fonts.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <algorithm>

namespace kit {

LabelNode::Ptr LabelNode::make(const QString& text, const QString& fontName, double fontSize) {
    auto node = std::make_shared<LabelNode>();
    node->text = text;
    node->fontName = fontName;
    node->fontSize = fontSize;
    return node;
}

QFont LabelNode::font() const {
    return Fonts::font(fontName, fontSize);
}

namespace {
// Greedy word wrap; a word wider than the width keeps a line of its own.
void wrap(const QString& paragraph, double width, const QFontMetricsF& metrics, QStringList& out) {
    const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        out << QString();
        return;
    }
    QString line;
    for (const QString& word : words) {
        if (line.isEmpty()) {
            line = word;
            continue;
        }
        QString candidate = line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            out << line;
            line = word;
        }
    }
    out << line;
}
} // namespace

const LabelNode::Layout& LabelNode::layout() const {
    // Asked for every label on every frame: the usual answer, the same text laid out the same way,
    // costs no copy of the key's strings.
    const LayoutKey& kept = layoutKey_;
    if (text == kept.text && fontName == kept.fontName && fontSize == kept.fontSize &&
        preferredMaxLayoutWidth == kept.width && numberOfLines == kept.numberOfLines &&
        horizontalAlignment == kept.h && verticalAlignment == kept.v)
        return layout_;
    LayoutKey key{text,
                  fontName,
                  fontSize,
                  preferredMaxLayoutWidth,
                  numberOfLines,
                  horizontalAlignment,
                  verticalAlignment};
    layoutKey_ = key;
    // New labels often say what an earlier one said (a "z" every 1.2 s while he sleeps, the same
    // remark's words): a few recent layouts are kept for them, so the font is not measured again.
    // Labels are laid out on the GUI thread only; the fonts kept go with the application (a font must
    // not outlive it).
    struct Recent {
        LayoutKey key;
        Layout layout;
    };
    constexpr std::size_t keptLayouts = 8;
    static std::vector<Recent> recent;
    static std::size_t nextSlot = 0;
    if (recent.empty()) qAddPostRoutine([] { std::vector<Recent>().swap(recent); });
    for (const Recent& r : recent)
        if (r.key == key) {
            layout_ = r.layout;
            return layout_;
        }

    Layout l;
    l.font = font();
    QFontMetricsF metrics(l.font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (preferredMaxLayoutWidth > 0)
            wrap(paragraph, preferredMaxLayoutWidth, metrics, l.lines);
        else
            l.lines << paragraph;
    }
    if (numberOfLines > 0 && l.lines.size() > numberOfLines) l.lines = l.lines.mid(0, numberOfLines);

    const double ascent = metrics.ascent();
    const double descent = metrics.descent();
    const double spacing = metrics.lineSpacing();
    const int n = int(l.lines.size());
    const double height = ascent + descent + (n - 1) * spacing;
    double width = 0;
    std::vector<double> widths;
    widths.reserve(n);
    for (const QString& line : l.lines) {
        widths.push_back(metrics.horizontalAdvance(line));
        width = std::max(width, widths.back());
    }

    double top = 0; // y up
    switch (verticalAlignment) {
    case VAlign::baseline:
        top = ascent;
        break;
    case VAlign::bottom:
        top = height;
        break;
    case VAlign::centre:
        top = height / 2;
        break;
    case VAlign::top:
        top = 0;
        break;
    }
    double left = 0;
    switch (horizontalAlignment) {
    case HAlign::left:
        left = 0;
        break;
    case HAlign::centre:
        left = -width / 2;
        break;
    case HAlign::right:
        left = -width;
        break;
    }
    l.box = QRectF(left, top - height, width, height);
    for (int i = 0; i < n; ++i) {
        double x = 0;
        switch (horizontalAlignment) {
        case HAlign::left:
            x = 0;
            break;
        case HAlign::centre:
            x = -widths[i] / 2;
            break;
        case HAlign::right:
            x = -widths[i];
            break;
        }
        l.origins.emplace_back(x, top - ascent - i * spacing);
    }
    layout_ = std::move(l);
    if (recent.size() < keptLayouts)
        recent.push_back({key, layout_});
    else
        recent[nextSlot++ % keptLayouts] = {key, layout_};
    return layout_;
}

QStringList LabelNode::lines() const {
    return layout().lines;
}

QRectF LabelNode::localRect() const {
    return layout().box;
}

QRectF LabelNode::frame() const {
    if (text.isEmpty()) return {};
    return localTransform().mapRect(localRect());
}

} // namespace kit
