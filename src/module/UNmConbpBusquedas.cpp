// The window's lookup buttons: employees with their contracts, and the company's pension-bond
// certificate types.
#include "UNmConbpBusquedas.h"
#include "UNmConbp.h"

#include "DLLUFORM.h"
#include "DNmConbp.h"

#include "components/DCOMConnection.h"
#include "rtl/TextUtils.h"
#include "ui/Forms.h"

void ConfigurarBusquedas(TFrmNmConbp& frm) {
    // Tag 1: the lookup starts with the query-by-example instead of listing every row.
    TKPField* e = frm.KPFEmpleado;
    e->Tag = 1;
    e->Variables = TStringList({QStringLiteral("nro_cont"), QStringLiteral("cod_empl")});
    e->Destino = TStringList({QStringLiteral("NRO_CONT"), QStringLiteral("COD_EMPL")});
    e->SetDataSet(DtmNmConbp->QryNmConbp);
    e->Titulo = QStringLiteral(" Lista de Empleados");
    e->Titulos =
        TStringList({QStringLiteral("Identificación"), QStringLiteral("Nombres"), QStringLiteral("Apellidos"),
                     QStringLiteral("Nro. Contrato"), QStringLiteral("Cod. Interno")});
    e->DataBaseName = QStringLiteral("DBTarsol");
    e->Conexion = QVariant::fromValue<QObject*>(frm.DCOMCnction);

    TKPField* c = frm.KpfCertif;
    c->Tag = 1;
    c->Variables = TStringList({QStringLiteral("cod_tice"), QStringLiteral("opc_cert")});
    c->Titulo = QStringLiteral(" Lista de Certificados");
    c->Titulos = TStringList(
        {QStringLiteral("Codigo Certificado"), QStringLiteral("Descripción"), QStringLiteral("Opción")});
    c->DataBaseName = QStringLiteral("DBTarsol");
    c->Conexion = QVariant::fromValue<QObject*>(frm.DCOMCnction);
}

void TFrmNmConbp::KPFEmpleadoAssignSQL(QObject* /*Sender*/) {
    KPFEmpleado->SQL.Clear();
    KPFEmpleado->SQL.Add(QStringLiteral("select a.cod_empl, a.nom_empl, a.ape_empl, b.nro_cont, a.cod_inte"));
    KPFEmpleado->SQL.Add(QStringLiteral("from bi_emple a, nm_contr b"));
    KPFEmpleado->SQL.Add(QStringLiteral("where a.cod_empr = b.cod_empr and"));
    KPFEmpleado->SQL.Add(QStringLiteral("      a.cod_empl = b.cod_empl and"));
    KPFEmpleado->SQL.Add(QStringLiteral("      a.cod_empr =") + QString::number(Application()->Tag));
}

void TFrmNmConbp::KPFEmpleadoClick(QObject* /*Sender*/) {
    const TDataSetState estado = DtmNmConbp->QryNmConbp->State();
    if (estado != TDataSetState::dsEdit && estado != TDataSetState::dsInsert)
        return;
    KPFEmpleadoAssignSQL(KPFEmpleado);
    // On acceptance the dialog writes NRO_CONT and then COD_EMPL, whose validation checks the
    // employee under that contract.
    MostrarCapturaCampo(KPFEmpleado);
}

void TFrmNmConbp::KpfCertifAssignSQL(QObject* /*Sender*/) {
    KpfCertif->SQL.Clear();
    KpfCertif->SQL.Add(QStringLiteral(" Select a.cod_tice,a.des_tice,a.opc_cert "));
    KpfCertif->SQL.Add(QStringLiteral(" from NM_TIPCE a  "));
    KpfCertif->SQL.Add(QStringLiteral(" where a.BON_PENS = 'S'      "));
    KpfCertif->SQL.Add(QStringLiteral("   and a.cod_empr =") + QString::number(Application()->Tag));
}

void TFrmNmConbp::KpfCertifClick(QObject* /*Sender*/) {
    if (DtmNmConbp->QryNmConbp->State() != TDataSetState::dsInsert)
        return; // an existing row keeps its option
    KpfCertifAssignSQL(KpfCertif);
    if (!MostrarCapturaCampo(KpfCertif))
        return;
    // Both are stored before the option, whose validation numbers the row with them.
    const int codTice = StrToInt(KpfCertif->Valores[0]);
    const QString opcion = KpfCertif->Valores[1];
    gInCodTice = codTice;
    gStOpcCert = opcion;
    DtmNmConbp->QryNmConbpOPC_CERT->SetAsString(gStOpcCert);
}
