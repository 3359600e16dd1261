// The base form's data: login, the company box, opening the register and applying its changes.
#include "FormaMaestro.h"

#include "NotasServidor.h"
#include "SharedVars.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "components/KNavegador.h"
#include "components/KNotas.h"
#include "components/KSDBQbe.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "rtl/PlatformTexts.h"

TDataSet* TfrmFormaMaestro::Registro() const { return dtsFrm->DataSet(); }

void TfrmFormaMaestro::FormCreate(QObject*) {
    // The window's own identity settings win; the load's values fill what it left empty.
    if (DCOMCnction->ServerName().isEmpty())
        DCOMCnction->SetServerName(gStServerName);
    if (DCOMCnction->ServerGUID().isEmpty())
        DCOMCnction->SetServerGUID(gStServerGUID);
    DCOMCnction->SetProtocol(gStProtocolo);
    DCOMCnction->SetAddress(gStParSrv);
    DCOMCnction->SetAlias(gStAliasCnx);
    Login();
    OnCloseQuery = [this](QObject*, bool& canClose) {
        try {
            canClose = ResolverPendientes(QStringLiteral("cerrar"));
        } catch (const std::exception& e) {
            Application()->HandleException(e);
            canClose = false;
        }
    };
    // A query by example while changes wait asks first, as a refresh does.
    DBQbe1->BeforeQuery = [this] { return ResolverPendientes(QStringLiteral("consultar")); };
    // Refreshing while changes wait asks first; the navigator then fetches the rows again.
    KNvgdrFrm->BeforeAction = [this](QObject*, TNavigateBtn button, bool& handled) {
        if (button == TNavigateBtn::nbRefresh && !ResolverPendientes(QStringLiteral("refrescar")))
            handled = true;
    };
    // The notes buttons keep their notes on this window's server.
    SetNotesStore(std::make_unique<TNotasServidor>(DCOMCnction));
    FillCompanies();
    BindRegister();
    // The window's company handler runs once now, so the window is ready before the user's first
    // change; it opens the register for the company.
    cmbEmpresaChange(cmbEmpresa);
    OpenRegister();
    MostrarUsuario();
}

void TfrmFormaMaestro::Login() {
    const TLoginResult r = DCOMCnction->Login(gStParUsu, gStParPas);
    gStCodiUsua = r.CodiUsua;
    gStTipoUsuario = r.TipoUsuario;
    gStCodiEmpr = r.CodiEmpr;
    // Kept in memory only, for the server calls that must present the credentials again.
    gStPassUsua = gStParPas;
}

void TfrmFormaMaestro::FillCompanies() {
    const std::vector<TCompanyItem> companies = DCOMCnction->AppServer().UserCompanies();
    if (companies.empty())
        throw Exception(QStringLiteral("El usuario %1 no tiene empresas asignadas").arg(gStCodiUsua));
    QStringList names, codes;
    for (const TCompanyItem& c : companies) {
        names << QStringLiteral("%1 - %2").arg(c.Code).arg(c.Name.trimmed());
        codes << QString::number(c.Code);
    }
    cmbEmpresa->Asignar(names, codes);
    bool numeric = false;
    const int wanted = gStParEmp.trimmed().toInt(&numeric);
    const bool found = numeric && cmbEmpresa->SeleccionarCodigo(QString::number(wanted));
    if (!found)
        cmbEmpresa->SetItemIndex(0);
    Application()->Tag = cmbEmpresa->Codigo().toInt();
    // A user sent to a company he may not use must not take another company's rows for it.
    if (numeric && !found)
        Application()->MessageDlg(
            QStringLiteral("El usuario %1 no tiene acceso a la empresa %2 que se pidió.\nSe abre "
                           "la empresa %3 en su lugar.")
                .arg(gStCodiUsua)
                .arg(wanted)
                .arg(cmbEmpresa->Text()),
            TMsgDlgType::mtWarning, mbOK);
}

void TfrmFormaMaestro::cmbEmpresaChange(QObject*) {
    const int company = cmbEmpresa->Codigo().toInt();
    TDataSet* ds = Registro();
    if (ds && ds->Active() && company != Application()->Tag) {
        // Changes of the company being left go to the server first; when they cannot, the box
        // goes back to that company and the rows stay for correction.
        try {
            if (!ResolverPendientes(QStringLiteral("cambiar de empresa")))
                Abort();
        } catch (...) {
            cmbEmpresa->SeleccionarCodigo(QString::number(Application()->Tag));
            throw;
        }
    }
    Application()->Tag = company;
    if (ds) {
        ds->Close();
        OpenRegister();
    }
}

void TfrmFormaMaestro::OpenRegister() {
    TDataSet* ds = Registro();
    if (!ds)
        return;
    BindRegister();
    if (!ds->Active())
        ds->Open(); // a client dataset's request names the current company (the Tag)
}

void TfrmFormaMaestro::BindRegister() {
    TDataSet* ds = Registro();
    if (!ds || ds == FBoundRegister)
        return;
    FBoundRegister = ds;
    // The tool bar's notes button keeps the notes of the current row, by the program's key field.
    NotasTarsol->SetDataSet(ds);
    if (NotasTarsol->Campo.isEmpty())
        NotasTarsol->Campo = gStCampoLlave;
    NotasTarsol->Usuario = gStCodiUsua;
    // The data module may have its own handlers: they run first.
    auto afterPost = ds->AfterPost;
    ds->AfterPost = [this, afterPost](TDataSet* d) {
        if (afterPost)
            afterPost(d);
        AplicarCambios();
    };
    // A delete goes to the server on its own: other rows still waiting for correction are
    // applied or discarded first (the user says which), so that undoing a refused delete can
    // never take their changes with it. The row being deleted may itself be a refused one: its
    // change goes with it.
    auto beforeDelete = ds->BeforeDelete;
    ds->BeforeDelete = [this, beforeDelete](TDataSet* d) {
        if (beforeDelete)
            beforeDelete(d);
        if (d->ChangeCount() <= (d->RecordChanged() ? 1 : 0))
            return;
        if (!ResolverPendientes(QStringLiteral("borrar")))
            Abort();
        if (FDescartado) {
            // The rows are those stored again and the current one may be another: the user
            // chooses anew what to delete.
            d->Refresh();
            Abort();
        }
    };
    auto afterDelete = ds->AfterDelete;
    ds->AfterDelete = [this, afterDelete](TDataSet* d) {
        if (afterDelete)
            afterDelete(d);
        try {
            AplicarCambios();
        } catch (...) {
            // A refused delete brings the row back, so the window shows what the server holds.
            d->CancelUpdates();
            throw;
        }
    };
}

void TfrmFormaMaestro::AplicarCambios() {
    auto* cds = qobject_cast<SClientDataSet*>(Registro());
    if (!cds || cds->ChangeCount() == 0)
        return;
    int refused = 0;
    try {
        // Each row on its own: the rows the server accepts are written even when another is refused.
        refused = cds->ApplyUpdates(-1);
    } catch (const EAbort&) {
        throw;
    } catch (const EConnectionLost& e) {
        ShowRowInfo();
        throw EServerError(
            KTr("The connection to the application server was lost: %1").arg(e.Message()) +
            QStringLiteral(
                "\nLos cambios siguen en la ventana: grábelos de nuevo cuando vuelva la conexión."));
    } catch (const Exception& e) {
        ShowRowInfo();
        throw EServerError(QStringLiteral("No se grabaron los cambios: %1\nLos cambios siguen en la ventana.")
                               .arg(e.Message()));
    }
    // The status line and the navigator tell what is left at once, not at the next row change.
    ShowRowInfo();
    KNvgdrFrm->UpdateButtons();
    if (refused > 0) {
        QStringList why;
        for (const TUpdateError& error : cds->LastApplyErrors())
            why << error.Message;
        throw EServerError(
            QStringLiteral("No se grabaron los cambios: %1\nEl registro sigue en la ventana para "
                           "corregirlo y grabarlo de nuevo, o Cancelar para descartarlo.")
                .arg(why.join(QLatin1Char('\n'))));
    }
}

bool TfrmFormaMaestro::ResolverPendientes(const QString& accion) {
    TDataSet* ds = Registro();
    if (!ds || !ds->Active())
        return true;
    const bool editing = ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
    if (editing && !ds->Modified())
        ds->Cancel();
    const bool editado = ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
    if (!editado && ds->ChangeCount() == 0)
        return true;
    const int respuesta = Application()->MessageDlg(
        QStringLiteral(
            "Hay cambios sin grabar. ¿Grabarlos antes de %1?\n\nSí: grabarlos ahora.\nNo: descartarlos y "
            "volver a lo guardado.\nCancelar: seguir en la ventana.")
            .arg(accion),
        TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    FDescartado = false;
    if (respuesta == mrYes) {
        ds->CheckBrowseMode(); // a post applies the log by itself
        AplicarCambios();
        return ds->ChangeCount() == 0;
    }
    if (respuesta == mrNo) {
        ds->Cancel();
        ds->CancelUpdates();
        FDescartado = true;
        ShowRowInfo();
        KNvgdrFrm->UpdateButtons();
        return true;
    }
    return false;
}

void TfrmFormaMaestro::ShowRowInfo() {
    const TDataSet* ds = Registro();
    QString status, audit;
    bool filtrado = false;
    if (ds && ds->Active()) {
        switch (ds->State()) {
        case TDataSetState::dsEdit: status = QStringLiteral("Modificando"); break;
        case TDataSetState::dsInsert: status = QStringLiteral("Insertando"); break;
        default: status = QStringLiteral("Consultando"); break;
        }
        status += QStringLiteral("   Registro %1 de %2").arg(ds->RecNo()).arg(ds->RecordCount());
        if (ds->ChangeCount() > 0)
            status += QStringLiteral("   (%1 cambios sin grabar)").arg(ds->ChangeCount());
        // The rows shown are those of a query by example: the user must not take them for all.
        if (const auto* cds = qobject_cast<const SClientDataSet*>(ds); cds && !cds->Criteria().empty()) {
            status += QStringLiteral("   (filtrado)");
            filtrado = true;
        }
        const TField* user = ds->FindField(QStringLiteral("ACT_USUA"));
        const TField* when = ds->FindField(QStringLiteral("ACT_HORA"));
        if (user && when && !ds->IsEmpty())
            audit = QStringLiteral("Actualizado por %1 el %2")
                        .arg(user->AsString().trimmed(), FormatDateTimeShort(when->AsDateTime()));
    }
    PnlStatus->SetCaption(status);
    pnlAuditor->SetCaption(audit);
    // The filter button is pressed while the rows are filtered, whichever way the criteria came
    // (the tool bar's query by example too), so that pressing it removes them.
    TBtnFiltro->setChecked(filtrado);
}
