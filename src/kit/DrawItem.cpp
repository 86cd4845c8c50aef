#include "kit/DrawItem.h"

#include <QPen>

namespace kit {

void paintShape(QPainter& painter, const DrawItem& item) {
    painter.setRenderHint(QPainter::Antialiasing, item.antialiased);
    if (item.lineWidth > 0)
        painter.setPen(QPen(item.stroke, item.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(item.colour.alpha() > 0 ? QBrush(item.colour) : QBrush(Qt::NoBrush));
    painter.drawPath(item.path);
}

void paintLabel(QPainter& painter, const DrawItem& item) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (item.font) painter.setFont(*item.font);
    painter.setPen(item.colour);
    for (qsizetype k = 0; k < item.lines.size(); ++k) {
        const QPointF& o = item.origins[size_t(k)];
        painter.drawText(QPointF(o.x(), -o.y()), item.lines[k]);
    }
}

} // namespace kit
