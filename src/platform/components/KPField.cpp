/*
 * Sets up the lookup button, giving it its magnifier glyph.
 */
#include "KPField.h"

#include "ui/Icons.h"

TKPField::TKPField(QWidget* parent) : TSpeedButton(parent) {
    SetGlyph(KDrawIcon(TKIcon::Magnifier));
}
