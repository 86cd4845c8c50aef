#pragma once

#include "gfx/Colours.h"
#include "kit/SpriteNode.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>

class SpriteBook;

// The small kit every hand-drawn surface is painted with: six colours, bevelled blocks, the banner, the
// body shades and a drawing of the pet. Coordinates are y-down, as QPainter's: "top" is the smaller y.
namespace PixelDraw {

const QColor& ink();
const QColor& backdrop();
const QColor& panel();
const QColor& cream();
const QColor& muted();
const QColor& gold();

// Where the user's pet colour comes from; unset, the "bodyColour" setting when it holds an integer.
// Without one the pet keeps the sheet's own colours.
inline std::function<std::optional<qint64>()> bodyColourSource;

// b = the colour itself, d a darker and l a lighter shade of it.
Colours shades(quint32 colour);
// shades() of the stored pet colour, or no overrides.
Colours bodyColours();

// Colour mixed `fraction` of the way toward `target`, every component; invalid in gives `colour`.
QColor blended(const QColor& colour, double fraction, const QColor& target);

// A bevelled block: ink outline, face, a light band on top and a dark band `depth` x 3 high at the
// bottom. A corner colour cuts the four corners off.
void block(QPainter& painter, const QRectF& rect, const QColor& face, std::optional<QColor> corner,
           int depth);

// The gold-or-accent pixel banner for the scene: the title at scale 3, further lines at scale 2.
kit::SpriteNode::Ptr banner(const QStringList& lines, const QColor& accent);
// The banner's picture, W x H pixels.
QImage bannerImage(const QStringList& lines, const QColor& accent);

// The pet assembled from sheet images with its top-left at `at`, `scale` points per sprite pixel.
void pemmet(QPainter& painter, QPointF at, double scale, bool happy,
            std::optional<Colours> colours = std::nullopt);
void pemmet(QPainter& painter, QPointF at, double scale, bool happy, std::optional<Colours> colours,
            SpriteBook& book);

} // namespace PixelDraw
