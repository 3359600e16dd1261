#pragma once
// The module's main window over the register: the frame of the base form, the record panel with
// its edits and buttons, the grid's columns, and the window's handlers.
#include "base/FormaMaestro.h"
#include "components/KInfoAyuda.h"
#include "components/KNotas.h"
#include "components/KPField.h"
#include "components/KsFecha.h"
#include "ui/Controls.h"
#include "ui/DBCtrls.h"

class TFrmNmConbp : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmNmConbp(QWidget* owner);
    ~TFrmNmConbp() override;

    // Components in declaration order.
    TPanel* Panel1;
    TLabel* LblNroCont;
    TLabel* LblCodEmpl;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TKNotas* KNtsCodEmpl;
    TKPField* KPFEmpleado;
    TDBEdit* DBENroCont;
    TDBEdit* DBECodEmpl;
    TDBEdit* DBEDtfNmbEmpleado;
    TDBEdit* DBEDtfNmbApeEmpleado;
    TDBEdit* DBEDtfCodInterno;
    TKInfoAyuda* KInfoAyuda1;
    TLabel* LblOpcCert;
    TDBEdit* DBEdtOpcCert;
    TLabel* Label1;
    TDBEdit* DBERmtBope;
    TLabel* Label2;
    TDBEdit* DBEFEcExpe;
    TKsFecha* KsFecExpe;
    TKPField* KpfCertif;

    void FormCreate(QObject* Sender) override;
    // Reloads the company record, arms the labels that open related programs and unlocks the
    // number edit.
    void cmbEmpresaChange(QObject* Sender) override;
    void DBGFrmEditButtonClick(QObject* Sender);
    void KPFEmpleadoAssignSQL(QObject* Sender);
    void KPFEmpleadoClick(QObject* Sender);
    void KpfCertifAssignSQL(QObject* Sender);
    void KpfCertifClick(QObject* Sender);
    // The current user code.
    QString CodiUsua() const;
    // The listing: spbPreview and Imprimir1 ("Vista preliminar") preview it, spbReporte and
    // Imprimir3 ("Imprimir") print it; any other sender does nothing.
    void BtnReporteClick(QObject* Sender);

private:
    void EnlazarListado();
};

extern TFrmNmConbp* FrmNmConbp;

// The certificate chosen last in the certificate lookup, and the consecutive entered last.
extern int gInCodTice;
extern QString gStOpcCert;
extern int gInRmtBope;
