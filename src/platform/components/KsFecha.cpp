#include "KsFecha.h"

#include "data/Field.h"
#include "ui/CalendarDialog.h"
#include "ui/Icons.h"

TKsFecha::TKsFecha(QWidget* parent) : TSpeedButton(parent) { SetGlyph(KDrawIcon(TKIcon::Calendar)); }

void TKsFecha::DoClick() {
    TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    TField* field = ds->FieldByName(DatField);
    const std::optional<QDate> chosen = KPickDate(field->AsDateTime().date(), field->DisplayLabel());
    if (!chosen)
        return;
    // Asked only once the user chose, so that cancelling the picker leaves the row untouched.
    if (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)
        ds->Edit();
    field->SetAsDateTime(QDateTime(*chosen, QTime(0, 0)));
}
