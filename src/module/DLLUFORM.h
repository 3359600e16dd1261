#pragma once
// The generic lookup dialog: runs a query, lets the user narrow and pick a row, and returns the
// chosen values (and writes them into the fields of a target dataset that is being edited).
//
// The query runs on the server through the provider DtsPTemporal, which executes client command
// text read-only. Criteria the user types into the query-by-example reach it as bound parameters;
// the incremental search moves through the fetched rows locally and never reaches the statement.
#include "components/ClientDataSet.h"
#include "components/KNavegador.h"
#include "components/KPField.h"
#include "components/KSDBQbe.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/DataSource.h"
#include "rtl/StringList.h"
#include "ui/Controls.h"

#include <QDialog>
#include <QPointer>

class TCaptura : public QDialog {
    Q_OBJECT
public:
    explicit TCaptura(QWidget* owner);
    ~TCaptura() override;
    int Tag = 0;
    // Runs after construction, with the module's reference to the dialog already set.
    void DoCreate() {}

    // Components in their stored order.
    TLabel* Label3;
    TKsCmbCodigo* CmbCampos;
    TLabel* Label4;
    TEdit* edtBusqueda;
    TLabel* Label5;
    TEdit* edtValor;
    TSpeedButton* SpeedButton1;
    TTarsolDBgrid* DBGrid1;
    TKNavegador* KNavegador1;
    TPanel* Panel2;
    TButton* BitBtnAceptar;
    TButton* BitBtn2;
    TKSDBQbe* KSDBQbe1;
    TButton* BitBtn3;
    TPanel* sistemas;
    TLabel* ImgTarsol;
    TLabel* Label1;
    TLabel* LblVersion;
    TLabel* LblNmVersion;
    TDataSource* Datos1;
    SClientDataSet* CdsTmp;

    void FormShow(QObject* Sender);
    void CdsTmpAfterOpen(TDataSet* DataSet);
    void BitBtnAceptarClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void Datos1DataChange(QObject* Sender, TField* Field);
    void CmbCamposClick(QObject* Sender);
    void edtBusquedaKeyPress(QObject* Sender, QChar& Key);
    void edtBusquedaChange(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend bool MostrarCaptura(const QVariant& conexion, TDataSet* dataSet, const TStringList& sql,
                               const TStringList& variables, const TStringList& destino, TStringList& valores,
                               const TStringList& titulos, const QString& titulo);
    friend bool MostrarCapturaCampo(TKPField* campo);

    void CrearControles();
    // Re-opens CdsTmp on the lookup's own statement followed by condicion. Only the dialog's
    // constant conditions come here; user criteria go through KSDBQbe1 as bound parameters.
    void Kquery(const QString& condicion);
    // One line of the acceptance; false stops it.
    bool AceptarLinea(int i);
    // Focuses the first control of Panel2 in the tab order that can take it.
    void EnfocarInicio();
    // Shows whether the incremental search found a row for its text.
    void MarcarBusqueda(bool hallado);
    // Up or Down outside the grid: the previous or next row. False for any other key.
    bool MoverFila(const QKeyEvent& tecla);

    bool FBoAbrir = false;
    TStringList FVariables;
    TStringList FValores;
    TStringList FDestino;
    QPointer<TDataSet> FDataSet;
    QString FStSentencia; // the lookup's statement as the caller gave it
    bool FBoBuscando = false;
};

extern TCaptura* Captura;

// Unit state of the lookup that runs (or ran last).
extern bool gBoDobleClic;
extern const TStringList* gSlTitulos;
extern QPointer<TKPField> gKPFieldActual;
extern QString gStUltimaBusqueda;

// Configures the one dialog with a lookup, runs it modally and returns whether a row was
// accepted; valores then holds the accepted values (left as it was when none was collected).
bool MostrarCaptura(const QVariant& conexion, TDataSet* dataSet, const TStringList& sql,
                    const TStringList& variables, const TStringList& destino, TStringList& valores,
                    const TStringList& titulos, const QString& titulo);
// Runs the lookup a button describes: Tag 0 lists every row at once, any other Tag starts with
// the query-by-example.
bool MostrarCapturaCampo(TKPField* campo);
