#pragma once

#include <QFont>
#include <QString>

namespace kit {

// The scene names fonts by their macOS names; this table maps each to an installed Debian family:
// "ChalkboardSE-Bold" -> Comic Neue Bold, "Menlo-Bold" -> DejaVu Sans Mono Bold,
// "HelveticaNeue-Medium" -> Liberation Sans (or DejaVu Sans), "AppleColorEmoji" -> Noto Color Emoji.
// Unknown names fall back to DejaVu Sans. Sizes are in points (= pixels at scale 1).
namespace Fonts {
QFont font(const QString& name, double size);
QString family(const QString& name);
} // namespace Fonts

} // namespace kit
