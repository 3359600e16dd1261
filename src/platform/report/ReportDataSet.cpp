/*
 * Lends a dataset to a report run: BeginRun comes before rows are read, EndRun after. FDataSet is
 * a QPointer and turns null when the dataset is destroyed, hence the null tests.
 */
#include "ReportDataSet.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "rtl/SysUtils.h"

TfrxDBDataset::TfrxDBDataset(QObject* owner) : QObject(owner) {}

TfrxDBDataset::~TfrxDBDataset() = default;

void TfrxDBDataset::BeginRun() {
    if (!FDataSet)
        throw Exception(QStringLiteral("El origen de datos %1 del reporte no tiene dataset").arg(UserName));
    FOpenedByRun = !FDataSet->Active();
    if (FOpenedByRun)
        FDataSet->Open();
}

void TfrxDBDataset::EndRun() {
    if (FDataSet && CloseDataSource)
        FDataSet->Close();
    FOpenedByRun = false;
}

// An inactive dataset counts as 0 rows; it is not opened here.
int TfrxDBDataset::RowCount() const {
    return FDataSet && FDataSet->Active() ? FDataSet->RecordCount() : 0;
}

TField* TfrxDBDataset::FindField(const QString& name) const {
    return FDataSet ? FDataSet->FindField(name) : nullptr;
}
