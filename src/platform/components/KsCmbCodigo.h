#pragma once
// A combo whose shown items have a parallel list of codes: item i shows Items[i] and stands for
// Codigos[i].
#include "ui/Controls.h"

#include <QStringList>

class TKsCmbCodigo : public TComboBox {
    Q_OBJECT
public:
    explicit TKsCmbCodigo(QWidget* parent = nullptr);
    QStringList Codigos;
    // Replaces the items and their codes (both lists the same length); no item is selected after.
    void Asignar(const QStringList& items, const QStringList& codigos);
    // The code of the selected item, empty when none is selected.
    QString Codigo() const;
    // Selects the item of code; false (selection unchanged) when no item has it.
    bool SeleccionarCodigo(const QString& codigo);
};
