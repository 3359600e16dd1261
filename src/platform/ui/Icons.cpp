/*
 * Paints the button icons with QPainter on a transparent square pixmap and returns them as a
 * QIcon. KDrawIcon prepares the pixmap and painter, DrawShape picks the drawing for the TKIcon
 * value, and the helpers paint the shapes that need more steps or are used again. Coordinates are
 * literal pixels of the 24 by 24 square, so changing kSize alone does not scale the drawings.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 24;

// x is the left edge whichever way the triangle points. It spans x to x + 7 and is centred on y =
// 12, the middle of the square; the caller's pen and brush colour it.
void Triangle(QPainter& p, bool pointsLeft, int x) {
    QPolygon poly;
    if (pointsLeft)
        poly << QPoint(x + 7, 6) << QPoint(x, 12) << QPoint(x + 7, 18);
    else
        poly << QPoint(x, 6) << QPoint(x + 7, 12) << QPoint(x, 18);
    p.drawPolygon(poly);
}

void DrawMagnifier(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPoint(10, 10), 6, 6);
    p.setPen(QPen(QColor(90, 60, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(15, 15, 21, 21);
}

void DrawNote(QPainter& p) {
    p.setPen(QColor(120, 100, 20));
    p.setBrush(QColor(255, 240, 120));
    QPolygon sheet;
    // The step from (16, 3) to (20, 7) cuts off the sheet's top right corner.
    sheet << QPoint(4, 3) << QPoint(16, 3) << QPoint(20, 7) << QPoint(20, 21) << QPoint(4, 21);
    p.drawPolygon(sheet);
    p.setPen(QColor(90, 90, 90));
    for (int y = 9; y <= 17; y += 4)
        p.drawLine(7, y, 17, y);
}

void DrawCalendar(QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(3, 5, 18, 16);
    // Starts one pixel inside the frame drawn above, so the red band does not paint over its
    // outline.
    p.fillRect(4, 6, 17, 4, QColor(200, 40, 40));
    p.drawLine(7, 3, 7, 7);
    p.drawLine(17, 3, 17, 7);
    // Rows at y = 12, 15 and 18 and columns at x = 6, 10, 14 and 18 give twelve day marks.
    for (int y = 12; y <= 18; y += 3)
        for (int x = 6; x <= 18; x += 4)
            p.fillRect(x, y, 2, 2, QColor(60, 60, 60));
}

void DrawShape(QPainter& p, TKIcon icon) {
    const QColor ink(30, 60, 140);
    // Default colours for the plain shapes; cases that need others set their own pen or brush.
    p.setPen(ink);
    p.setBrush(ink);
    switch (icon) {
    case TKIcon::Magnifier: DrawMagnifier(p); break;
    case TKIcon::Note: DrawNote(p); break;
    case TKIcon::Calendar: DrawCalendar(p); break;
    case TKIcon::First: p.drawRect(6, 6, 2, 12); Triangle(p, true, 10); break;
    case TKIcon::Prior: Triangle(p, true, 8); break;
    case TKIcon::Next: Triangle(p, false, 9); break;
    case TKIcon::Last: Triangle(p, false, 7); p.drawRect(16, 6, 2, 12); break;
    case TKIcon::Insert: p.drawRect(11, 5, 2, 14); p.drawRect(5, 11, 14, 2); break;
    case TKIcon::Delete: p.drawRect(5, 11, 14, 2); break;
    case TKIcon::Edit:
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(6, 18, 18, 6);
        break;
    case TKIcon::Post:
        p.setPen(QPen(QColor(20, 130, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 12, 10, 17);
        p.drawLine(10, 17, 19, 7);
        break;
    case TKIcon::Cancel:
        p.setPen(QPen(QColor(180, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
        break;
    case TKIcon::Refresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at 30 degrees and sweeps 300, which leaves a 60-degree gap on the right; the
        // triangle near its start is the arrowhead.
        p.drawArc(5, 5, 14, 14, 30 * 16, 300 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygon() << QPoint(15, 3) << QPoint(20, 7) << QPoint(14, 9));
        break;
    }
    case TKIcon::Report:
    case TKIcon::Preview:
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(5, 3, 14, 18);
        for (int y = 7; y <= 15; y += 4)
            p.drawLine(8, y, 16, y);
        if (icon == TKIcon::Preview) {
            // Shrinks the magnifier into the lower right of the page: its centre (10, 10) lands at
            // 6 + 0.7 * 10 = 13 on both axes. The transform stays on the painter, so anything
            // drawn afterwards would be shifted too.
            p.translate(6, 6);
            p.scale(0.7, 0.7);
            DrawMagnifier(p);
        }
        break;
    case TKIcon::Filter:
        p.drawPolygon(QPolygon() << QPoint(4, 5) << QPoint(20, 5) << QPoint(13, 13) << QPoint(13, 20)
                                 << QPoint(11, 20) << QPoint(11, 13));
        break;
    case TKIcon::SwitchView:
        p.setBrush(Qt::NoBrush);
        p.drawRect(3, 4, 18, 16);
        p.drawLine(3, 9, 21, 9);
        p.drawLine(3, 14, 21, 14);
        p.drawLine(10, 4, 10, 20);
        break;
    }
}

} // namespace

QIcon KDrawIcon(TKIcon icon) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends the painting, before the pixmap is
        // handed to QIcon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        DrawShape(p, icon);
    }
    return QIcon(pixmap); // QIcon derives the greyed disabled image itself
}
