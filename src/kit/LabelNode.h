#pragma once

#include "kit/Node.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <vector>

namespace kit {

enum class HAlign { left, centre, right };
enum class VAlign { baseline, bottom, centre, top };

// A line (or, with a wrapping width, a block) of text. fontName is a name from the font table
// (Fonts::font), so the macOS names the scene uses resolve to installed families.
class LabelNode : public Node {
public:
    using Ptr = std::shared_ptr<LabelNode>;

    LabelNode() { kind_ = Kind::label; }

    static Ptr make(const QString& text = {}, const QString& fontName = {}, double fontSize = 32);

    QString text;
    QString fontName;
    double fontSize = 32;
    QColor fontColour = Qt::white;
    HAlign horizontalAlignment = HAlign::centre;
    VAlign verticalAlignment = VAlign::baseline;
    double preferredMaxLayoutWidth = 0; // 0: one line, no wrapping
    int numberOfLines = 1;              // 0: as many as the wrapping needs

    QFont font() const;
    // The laid-out lines, top first, after wrapping and the line limit.
    QStringList lines() const;
    QRectF frame() const override;
    QRectF localRect() const; // the text's box in the node's own coordinates (y up)

    // The laid-out text: each line's start x and baseline y in the node's own coordinates (y up).
    struct Layout {
        QFont font;
        QStringList lines;
        std::vector<QPointF> origins;
        QRectF box;
    };
    const Layout& layout() const;

private:
    struct LayoutKey {
        QString text, fontName;
        double fontSize = -1, width = 0;
        int numberOfLines = 0;
        HAlign h = HAlign::centre;
        VAlign v = VAlign::baseline;
        bool operator==(const LayoutKey&) const = default;
    };
    mutable LayoutKey layoutKey_;
    mutable Layout layout_;
};

} // namespace kit
