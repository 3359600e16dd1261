#pragma once
// Date-picker button: Click opens the modal calendar on the date of DatField of the data source's
// current row and writes the chosen date back, putting the dataset into edit state when needed.
#include "data/DataSet.h" // before DataSource.h, whose QPointer needs the complete class
#include "data/DataSource.h"
#include "ui/Controls.h"

#include <QPointer>

class TKsFecha : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKsFecha(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* dataSource) { FDataSource = dataSource; }
    QString DatField;

protected:
    void DoClick() override;

private:
    QPointer<TDataSource> FDataSource;
};
