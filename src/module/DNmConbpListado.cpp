// The data module's listing components: the report FrxNmConbp (layout in FrxNmConbp.json, built
// into the library), its two dataset adapters and its PDF export.
#include "DNmConbp.h"
#include "UNmConbp.h"

#include <QFile>

// The layout is a resource of this library, which a static link (the tests) must register by
// hand. Outside any namespace, as the resource's initialiser is.
static void RegistrarPlantillas() {
    Q_INIT_RESOURCE(UNmConbp);
}

namespace {

template <class T> T* Componente(QObject* owner, const char* name) {
    T* c = new T(owner);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

void TDtmNmConbp::CrearListado() {
    RegistrarPlantillas();
    FrxNmConbp = Componente<TfrxReport>(this, "FrxNmConbp");
    QFile plantilla(QStringLiteral(":/KNmConbp/FrxNmConbp.json"));
    if (!plantilla.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Falta la plantilla del listado FrxNmConbp.json"));
    FrxNmConbp->LoadFromData(plantilla.readAll(), QStringLiteral("FrxNmConbp.json"));
    FrxNmConbp->PrinterName = QStringLiteral("Por defecto");
    FrxNmConbp->OnGetValue = [this](const QString& n, QVariant& v) { FrxNmConbpGetValue(n, v); };

    FrxDBNmConbp = Componente<TfrxDBDataset>(this, "FrxDBNmConbp");
    FrxDBNmConbp->UserName = QStringLiteral("FrxDBNmConbp");
    FrxDBNmConbp->SetDataSet(QryNmConbp);
    FrxDBNmConbp->CloseDataSource = false;
    FrxDBGnEmpre = Componente<TfrxDBDataset>(this, "FrxDBGnEmpre");
    FrxDBGnEmpre->UserName = QStringLiteral("FrxDBGnEmpre");
    FrxDBGnEmpre->SetDataSet(QryGnEmpre);
    FrxDBGnEmpre->CloseDataSource = false;
    FrxNmConbp->AddDataSet(FrxDBGnEmpre);
    FrxNmConbp->AddDataSet(FrxDBNmConbp);

    frxPDFExport = Componente<TfrxPDFExport>(this, "frxPDFExport");
    frxPDFExport->FileName = QStringLiteral("Validación Documentación Vencida");
    // The stored folder was a drive path of another system: the export folder setting stands in.
    frxPDFExport->DefaultPath.clear();
    frxPDFExport->Subject = QStringLiteral("Validación Documentación Vencida");
    frxPDFExport->Author = QStringLiteral("Velmarq");
    frxPDFExport->OpenAfterExport = true;
    frxPDFExport->OverwritePrompt = false;
    frxPDFExport->ShowProgress = true;
    frxPDFExport->Quality = 95;
}

void TDtmNmConbp::FrxNmConbpGetValue(const QString& VarName, QVariant& Value) {
    if (VarName == QLatin1String("gStCodUsua"))
        Value = FrmNmConbp->CodiUsua();
}
