#pragma once
// Query-by-example button: Click asks a criterion per field in a modal form and re-opens the
// dataset with the rows that match.
//
// Criteria never become statement text. A client dataset sends them to its provider as data
// (column and value, see TCriterion) with its own statement and parameters, and the provider
// answers the matching rows among those the session may see; a calculated field takes part by
// its Origin. A refused or failed query leaves the open rows as they were. A dataset without a
// provider is narrowed in memory (LastWasLocal() tells which way the last query went).
//
// A text criterion matches values that begin with it (on the server letter case and accents are
// ignored; in memory letter case when SQLUpperCase is set); numbers and dates match by value; a
// date is typed in FormatoFecha (the process's short date format when empty).
#include "data/DataSet.h"
#include "ui/Controls.h"

#include <QPointer>
#include <functional>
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
    // Asked before a query while changes wait (a modified row being edited, a change log): true
    // when they were dealt with and the query may go on; false stays (the query is dropped).
    // Without it, waiting changes refuse the query.
    std::function<bool()> BeforeQuery;

protected:
    void DoClick() override;

private:
    bool OnServer() const;
    void CheckPending();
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
