#pragma once
// Query-by-example button: Click asks a criterion per field in a modal form and re-opens the
// dataset with the rows that match.
//
// Criteria never become statement text. On a client dataset that runs its own statement
// (CommandText), the statement is wrapped and each criterion becomes a bound parameter; the
// column names come from the dataset's own fields. A dataset whose provider holds the statement
// cannot be narrowed on the server: the button re-opens it and keeps only the matching rows
// (LastWasLocal() tells which way the last query went).
//
// A text criterion matches values that begin with it (in any letter case when SQLUpperCase is
// set); numbers and dates match by value; a date is typed in FormatoFecha (the process's short
// date format when empty).
#include "data/DataSet.h"
#include "ui/Controls.h"

#include <QPointer>
#include <map>

class TKSDBQbe : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKSDBQbe(QWidget* parent = nullptr);
    void SetDataset(TDataSet* dataSet);
    TDataSet* Dataset() const { return FDataSet; }
    bool SQLUpperCase = false;
    int Tag = 0;              // 1 when the base statement already holds WHERE
    QString FormatoFecha;     // Qt date format of typed dates; empty: the process's short date
    bool ModoCaptura = false; // kept for the lookup dialog; the criteria form is always modal
    // Takes the dataset's current statement as the base of later queries.
    void Inicializar(bool abrir);

    // Field name -> typed text; what the last accepted criteria form held.
    using TCriteria = std::map<QString, QString>;
    const TCriteria& Criterios() const { return FCriterios; }
    // Re-opens the dataset narrowed to criteria (empty: every row of the base statement).
    void Consultar(const TCriteria& criteria);
    bool LastWasLocal() const { return FLastLocal; }

protected:
    void DoClick() override;

private:
    bool RunsOwnStatement() const;
    void ConsultarServidor(const TCriteria& criteria);
    void ConsultarLocal(const TCriteria& criteria);
    QVariant CriterionValue(const TField* field, const QString& text) const;
    bool Matches(const TField* field, const QVariant& wanted, const QString& text) const;

    QPointer<TDataSet> FDataSet;
    QString FBaseStatement;
    bool FHasBase = false;
    TCriteria FCriterios;
    bool FLastLocal = false;
};
