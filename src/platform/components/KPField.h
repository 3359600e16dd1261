#pragma once
// Lookup button: the description of one lookup (query lines, the variables it returns and the
// destination fields they go to, column titles, caption, target dataset) and what the lookup
// returned. The window's click handler runs the lookup with it.
#include "data/DataSet.h"
#include "rtl/StringList.h"
#include "ui/Controls.h"

#include <QPointer>
#include <QVariant>

class TKPField : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKPField(QWidget* parent = nullptr);
    int Tag = 0;

    // What the lookup runs against and shows.
    QVariant Conexion; // passed on to the lookup dialog as it is
    QString DataBaseName;
    TStringList SQL;       // the query's lines
    TStringList Variables; // result columns to return, in order
    TStringList Destino;   // fields of DataSet that receive them, in the same order
    TStringList Titulos;   // column titles
    QString Titulo;        // the dialog's caption
    QString LookUpField;   // the column the lookup searches
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }

    // What the last lookup returned.
    TStringList Valores;
    QVariant LookUpResult;

    // Runs before a lookup so that the window can fill the query lines.
    std::function<void(QObject* sender)> AssignSQL;

private:
    QPointer<TDataSet> FDataSet;
};
