/*
 * Keeps two row colours and a focus colour, repaints the viewport when one is set, and picks a
 * cell's colour from its position.
 */
#include "TarsolDBgrid.h"

// Going through the setter also puts the default focus colour into the palette.
TTarsolDBgrid::TTarsolDBgrid(QWidget* parent) : TDBGrid(parent) { SetColorFoco(FColorFoco); }

void TTarsolDBgrid::SetColorFilaA(const QColor& color) {
    FColorFilaA = color;
    viewport()->update();
}

void TTarsolDBgrid::SetColorFilaB(const QColor& color) {
    FColorFilaB = color;
    viewport()->update();
}

void TTarsolDBgrid::SetColorFoco(const QColor& color) {
    FColorFoco = color;
    // The focused cell is the grid's only selected cell: the selection colour is the focus colour.
    QPalette p = palette();
    p.setColor(QPalette::Highlight, color);
    p.setColor(QPalette::HighlightedText, QColor(Qt::black));
    setPalette(p);
    viewport()->update();
}

std::optional<QColor> TTarsolDBgrid::CellColor(int row, int column) const {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == row && cur.column() == column)
        return FColorFoco;
    // Rows count from 0: rows 0 and 2 get FColorFilaA, row 1 FColorFilaB.
    return row % 2 == 0 ? FColorFilaA : FColorFilaB;
}
