#pragma once
// The host's grid: rows drawn alternately in ColorFilaA and ColorFilaB, the focused cell in
// ColorFoco.
#include "ui/DBGrids.h"

class TTarsolDBgrid : public TDBGrid {
    Q_OBJECT
public:
    explicit TTarsolDBgrid(QWidget* parent = nullptr);
    QColor ColorFilaA() const { return FColorFilaA; }
    QColor ColorFilaB() const { return FColorFilaB; }
    QColor ColorFoco() const { return FColorFoco; }
    void SetColorFilaA(const QColor& color);
    void SetColorFilaB(const QColor& color);
    void SetColorFoco(const QColor& color);

protected:
    std::optional<QColor> CellColor(int row, int column) const override;

private:
    QColor FColorFilaA = QColor(255, 255, 255);
    QColor FColorFilaB = QColor(234, 242, 250);
    QColor FColorFoco = QColor(255, 236, 170);
};
