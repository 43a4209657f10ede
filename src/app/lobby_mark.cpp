/*
 * Paints the tab mark in memory, afresh on each call.
 */
#include "app/lobby_mark.h"

#include <QPainter>
#include <QPixmap>

namespace lobbymark {

QIcon icon()
{
    QPixmap dot(Size, Size);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    // Inset by half the pen's width, so the outline's outer edge runs from 0 to 10, unclipped.
    painter.drawEllipse(QRectF(0.5, 0.5, Size - 1, Size - 1));
    return QIcon(dot);
}

} // namespace lobbymark
