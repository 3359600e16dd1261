// The base form's data: login, the company box, opening the register and applying its changes.
#include "FormaMaestro.h"

#include "NotasServidor.h"
#include "SharedVars.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/FormatSettings.h"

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
    // The notes buttons keep their notes on this window's server.
    SetNotesStore(std::make_unique<TNotasServidor>(DCOMCnction));
    FillCompanies();
    BindRegister();
    // The window's company handler runs once now, so the window is ready before the user's first
    // change; it opens the register for the company.
    cmbEmpresaChange(cmbEmpresa);
    OpenRegister();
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
    if (!numeric || !cmbEmpresa->SeleccionarCodigo(QString::number(wanted)))
        cmbEmpresa->SetItemIndex(0);
    Application()->Tag = cmbEmpresa->Codigo().toInt();
}

void TfrmFormaMaestro::cmbEmpresaChange(QObject*) {
    const int company = cmbEmpresa->Codigo().toInt();
    TDataSet* ds = Registro();
    if (ds && ds->Active() && company != Application()->Tag) {
        // Changes of the company being left go to the server first; when they cannot, the box
        // goes back to that company and the rows stay for correction.
        try {
            ds->CheckBrowseMode();
            AplicarCambios();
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
    // The data module may have its own handlers: they run first.
    auto afterPost = ds->AfterPost;
    ds->AfterPost = [this, afterPost](TDataSet* d) {
        if (afterPost)
            afterPost(d);
        AplicarCambios();
    };
    // A delete goes to the server on its own: rows still waiting for correction are sent first,
    // so that undoing a refused delete can never take their changes with it.
    auto beforeDelete = ds->BeforeDelete;
    ds->BeforeDelete = [this, beforeDelete](TDataSet* d) {
        if (beforeDelete)
            beforeDelete(d);
        AplicarCambios();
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
    try {
        cds->ApplyUpdates(0); // all or nothing; a refusal keeps the change log
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EServerError(QStringLiteral("No se grabaron los cambios: %1\nEl registro sigue en la ventana para "
                                          "corregirlo y grabarlo de nuevo.")
                               .arg(e.Message()));
    }
}

void TfrmFormaMaestro::ShowRowInfo() {
    const TDataSet* ds = Registro();
    QString status, audit;
    if (ds && ds->Active()) {
        switch (ds->State()) {
        case TDataSetState::dsEdit: status = QStringLiteral("Modificando"); break;
        case TDataSetState::dsInsert: status = QStringLiteral("Insertando"); break;
        default: status = QStringLiteral("Consultando"); break;
        }
        status += QStringLiteral("   Registro %1 de %2").arg(ds->RecNo()).arg(ds->RecordCount());
        if (ds->ChangeCount() > 0)
            status += QStringLiteral("   (%1 cambios sin grabar)").arg(ds->ChangeCount());
        const TField* user = ds->FindField(QStringLiteral("ACT_USUA"));
        const TField* when = ds->FindField(QStringLiteral("ACT_HORA"));
        if (user && when && !ds->IsEmpty())
            audit = QStringLiteral("Actualizado por %1 el %2")
                        .arg(user->AsString().trimmed(), FormatDateTimeShort(when->AsDateTime()));
    }
    PnlStatus->SetCaption(status);
    pnlAuditor->SetCaption(audit);
}
