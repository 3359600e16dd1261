/*
 * Builds the datasets behind a register of certificates tied to employees' contracts, and runs the
 * rules that fire while its rows are edited. The constructor lays out fields, parameters and
 * handlers; after that, control enters mainly through dataset and field events. Entering the
 * identification resolves a contract, checks employee and contract together and then numbers the
 * row, while validating the option numbers it if the identification is already there. A proposed
 * number is not reserved, so a refused new row can be given a later one. The handlers share lookup
 * datasets that are reopened on each use, and globals holding the last chosen type, option and
 * number. They also act on FrmNmConbp, which must exist before rows are inserted, edited or
 * scrolled.
 */
#include "DNmConbp.h"

#include "UNmConbp.h"

#include "base/DGnLibre.h"
#include "data/FormatSettings.h"
#include "rtl/TextUtils.h"

#include <QDateTime>
#include <limits>

// The constructor does not set this pointer, but the destructor clears it.
TDtmNmConbp* DtmNmConbp = nullptr;

QString UnByte(const QString& s) {
    // The round trip goes through Latin-1 whatever the system's locale: "ó" survives it, while the
    // euro sign, which Latin-1 lacks, does not.
    return QString::fromLatin1(s.toLatin1());
}

namespace NmConbpSql {
const char* const QryNmConbp = "SELECT * FROM NM_CONBP\r\n";
const char* const QryNmContr = "select distinct cod_empl, nro_cont\r\n"
                               "from nm_contr\r\n"
                               "where cod_empr = :pcodempr and\r\n"
                               "           cod_empl = :pcodempl\r\n";
// The join with nm_contr makes this a check of the pair: an existing employee yields no row when
// the contract number is not one of theirs in that company.
const char* const QryEmpleado = "select a.nom_empl, a.ape_empl, a.cod_inte\r\n"
                                "from bi_emple a, nm_contr b\r\n"
                                "where a.cod_empr = b.cod_empr and\r\n"
                                "           a.cod_empl = b.cod_empl and\r\n"
                                "           a.cod_empr = :pcodempr and\r\n"
                                "           a.cod_empl = :pcodempl and\r\n"
                                "           b.nro_cont = :pnrocont\r\n";
const char* const QryConsecutivo = "SELECT RMT_BOPE\r\n"
                                   "FROM NM_CONBP\r\n"
                                   "WHERE COD_EMPR = :PCODEMPR AND\r\n"
                                   "               RMT_BOPE = :PRMTBOPE\r\n"
                                   " \r\n";
// Narrows to one type within an option, whereas QryTipce below brings the types of the whole
// option.
const char* const QryNmTipce = "SELECT *\r\n"
                               "FROM NM_TIPCE\r\n"
                               "WHERE COD_EMPR =:PCODEMPR\r\n"
                               "      AND COD_TICE    =:PCODTICE\r\n"
                               "      AND OPC_CERT  =:POPCCERT\r\n";
const char* const QryTipce = "SELECT *\r\n"
                             "FROM NM_TIPCE\r\n"
                             "WHERE COD_EMPR =:PCODEMPR\r\n"
                             "         AND OPC_CERT  =:POPCCERT\r\n";
// MAX without GROUP BY returns one row even when nothing matches, with a null in it. The reader
// must therefore test the field for null, not the dataset for emptiness.
const char* const Maximo = "SELECT MAX(RMT_BOPE) AS RMT_BOPE FROM NM_CONBP \r\n"
                           " WHERE COD_EMPR = :P_COD_EMPR \r\n"
                           "   AND OPC_CERT = :P_OPC_CERT \r\n";
} // namespace NmConbpSql

namespace {

// Marks a column as part of the row's identity when updates are sent. In the register these are
// company, identification, contract and option. The consecutive is not among them, so renumbering
// a row does not change which row is updated.
constexpr TProviderFlags cLlave = pfInUpdate | pfInWhere | pfInKey;

// What the data module's description holds for each component, built in one place.
SClientDataSet* Dataset(QObject* owner, const char* name, const char* provider, const char* sql) {
    auto* ds = new SClientDataSet(owner);
    ds->setObjectName(QLatin1String(name));
    ds->SetRemoteServerPath(QStringLiteral("FrmNmConbp.DCOMCnction"));
    ds->SetProviderName(QLatin1String(provider));
    ds->SetCompany(0);
    ds->SetSAuditFields(false);
    // A null statement leaves the SQL unset, as for QryGnEmpre and QryTemporal; the latter gets
    // its text just before each use.
    if (sql) {
        TStringList lines;
        lines.SetText(QString::fromUtf8(sql));
        ds->SetSQL(lines);
    }
    return ds;
}

void Param(SClientDataSet* ds, TFieldType type, const char* name) {
    // A parameter that is already there only has its type set, so the same name is not declared
    // twice.
    if (TParam* p = ds->Params().FindParam(QLatin1String(name)))
        p->SetDataType(type);
    else
        ds->Params().CreateParam(type, QLatin1String(name));
}

// Creates a field as a child of its dataset. An empty label or a size of 0 leaves the field's own
// defaults, so numeric and date columns pass 0 or omit the size; a positive size also sets the
// display width.
template <class F>
F* Campo(SClientDataSet* ds, const QString& objectName, const char* fieldName,
         const QString& label = QString(), int size = 0, TProviderFlags flags = pfDefault) {
    auto* f = new F(ds);
    f->setObjectName(objectName);
    f->SetFieldName(QLatin1String(fieldName));
    if (!label.isEmpty())
        f->SetDisplayLabel(label);
    if (size > 0) {
        f->SetSize(size);
        f->SetDisplayWidth(size);
    }
    f->SetProviderFlags(flags);
    return f;
}

TStringField* Texto(SClientDataSet* ds, const QString& objectName, const char* fieldName, int size,
                    const QString& label = QString(), bool fijo = false, TProviderFlags flags = pfDefault) {
    auto* f = Campo<TStringField>(ds, objectName, fieldName, label, size, flags);
    f->SetFixedChar(fijo);
    return f;
}

// A calculated field has no column in NM_CONBP; its value is filled in by QryNmConbpCalcFields.
TStringField* Calculado(SClientDataSet* ds, const QString& objectName, const char* fieldName, int size,
                        const QString& label) {
    auto* f = Texto(ds, objectName, fieldName, size, label);
    f->SetFieldKind(TFieldKind::fkCalculated);
    return f;
}

// The dataset's object name prefixes each field's, giving for example QryNmTipceSEC_CERT and
// QryTipceSEC_CERT, so the dataset must be named before this runs. The column names themselves are
// the same for both datasets.
TDtmNmConbp::TTipceFields CamposTipce(SClientDataSet* ds) {
    const QString p = ds->objectName();
    TDtmNmConbp::TTipceFields f{};
    f.ACT_USUA = Texto(ds, p + "ACT_USUA", "ACT_USUA", 8, {}, true);
    f.ACT_HORA = Campo<TDateTimeField>(ds, p + "ACT_HORA", "ACT_HORA");
    f.ACT_ESTA = Texto(ds, p + "ACT_ESTA", "ACT_ESTA", 1, {}, true);
    f.COD_EMPR = Campo<TSmallintField>(ds, p + "COD_EMPR", "COD_EMPR");
    f.COD_TICE = Campo<TIntegerField>(ds, p + "COD_TICE", "COD_TICE");
    f.DES_TICE = Texto(ds, p + "DES_TICE", "DES_TICE", 80, {}, true);
    f.BON_PENS = Texto(ds, p + "BON_PENS", "BON_PENS", 1, {}, true);
    f.SEC_CERT = Texto(ds, p + "SEC_CERT", "SEC_CERT", 1, {}, true);
    f.NUM_SECU = Campo<TIntegerField>(ds, p + "NUM_SECU", "NUM_SECU");
    f.OPC_CERT = Texto(ds, p + "OPC_CERT", "OPC_CERT", 2, {}, true);
    return f;
}

int EmpresaActual() {
    // The company is read from the application on each call, so a change of Tag reaches the next
    // query or new row without rebuilding the module.
    return Application()->Tag;
}

} // namespace

TDtmNmConbp::TDtmNmConbp(QObject* owner) : TDataModule(owner) {
    setObjectName(QStringLiteral("DtmNmConbp"));
    const QString r = QStringLiteral("QryNmConbp");

    QryNmConbp = Dataset(this, "QryNmConbp", "DtsPNmConbp", NmConbpSql::QryNmConbp);
    QryNmConbp->SetSMainTable(QStringLiteral("NM_CONBP"));
    QryNmConbpACT_USUA = Texto(QryNmConbp, r + "ACT_USUA", "ACT_USUA", 8, QStringLiteral("Usuario"));
    QryNmConbpACT_HORA =
        Campo<TDateTimeField>(QryNmConbp, r + "ACT_HORA", "ACT_HORA", QStringLiteral("Fecha"));
    QryNmConbpACT_ESTA = Texto(QryNmConbp, r + "ACT_ESTA", "ACT_ESTA", 1, QStringLiteral("Operación"), true);
    QryNmConbpCOD_EMPR = Campo<TSmallintField>(QryNmConbp, r + "COD_EMPR", "COD_EMPR",
                                               QStringLiteral("Código Empresa"), 0, cLlave);
    QryNmConbpRMT_BOPE =
        Campo<TIntegerField>(QryNmConbp, r + "RMT_BOPE", "RMT_BOPE", QStringLiteral("Consecutivo"));
    QryNmConbpCOD_EMPL = Campo<TFloatField>(QryNmConbp, r + "COD_EMPL", "COD_EMPL",
                                            QStringLiteral("Identificación"), 0, cLlave);
    QryNmConbpNRO_CONT =
        Texto(QryNmConbp, r + "NRO_CONT", "NRO_CONT", 12, QStringLiteral("Nro. Contrato"), false, cLlave);
    QryNmConbpFEC_EXPE =
        Campo<TDateTimeField>(QryNmConbp, r + "FEC_EXPE", "FEC_EXPE", QStringLiteral("Fecha Expedición"));
    QryNmConbpDtfNmbEmpresa =
        Calculado(QryNmConbp, r + "DtfNmbEmpresa", "DtfNmbEmpresa", 90, "Nombre Empresa");
    QryNmConbpDtfNmbEmpleado = Calculado(QryNmConbp, r + "DtfNmbEmpleado", "DtfNmbEmpleado", 25, "Nombres");
    QryNmConbpDtfApeEmpleado = Calculado(QryNmConbp, r + "DtfApeEmpleado", "DtfApeEmpleado", 25, "Apellidos");
    QryNmConbpDtfCodInte = Calculado(QryNmConbp, r + "DtfCodInte", "DtfCodInte", 6, "Cod. Interno");
    // The employee's columns the register's provider relates to each row: a user may ask for
    // rows by the names and internal code the window shows.
    QryNmConbpDtfNmbEmpleado->SetOrigin(QStringLiteral("NOM_EMPL"));
    QryNmConbpDtfApeEmpleado->SetOrigin(QStringLiteral("APE_EMPL"));
    QryNmConbpDtfCodInte->SetOrigin(QStringLiteral("COD_INTE"));
    QryNmConbpOPC_CERT =
        Texto(QryNmConbp, r + "OPC_CERT", "OPC_CERT", 2, QStringLiteral("Opción Certificado"), true, cLlave);
    // Covers the same four columns that carry cLlave; a change to the row's key has to be made in
    // both places.
    QryNmConbp->IndexDefs().Add(QStringLiteral("QryNmConbpPKey"),
                                QStringLiteral("COD_EMPR;COD_EMPL;NRO_CONT;OPC_CERT"));
    QryNmConbp->SetFilter(QStringLiteral("COD_EMPR>0"));
    // The filter text is kept ready but is not applied until something turns filtering on.
    QryNmConbp->SetFiltered(false);

    QryNmContr = Dataset(this, "QryNmContr", "DtsPNmContr", NmConbpSql::QryNmContr);
    Param(QryNmContr, TFieldType::ftSmallint, "pcodempr");
    Param(QryNmContr, TFieldType::ftFloat, "pcodempl");
    QryNmContrcod_empl = Campo<TFloatField>(QryNmContr, "QryNmContrcod_empl", "cod_empl");
    QryNmContrnro_cont = Texto(QryNmContr, "QryNmContrnro_cont", "nro_cont", 12, {}, true);

    QryEmpleado = Dataset(this, "QryEmpleado", "DtsPEmpleado", NmConbpSql::QryEmpleado);
    // The declaration order matters: ReConsultar is given a bare list of values without names,
    // here company, identification and contract. QryNmContr follows the same rule with the first
    // two.
    Param(QryEmpleado, TFieldType::ftSmallint, "pcodempr");
    Param(QryEmpleado, TFieldType::ftFloat, "pcodempl");
    Param(QryEmpleado, TFieldType::ftString, "pnrocont");
    QryEmpleadoNOM_EMPL = Texto(QryEmpleado, "QryEmpleadoNOM_EMPL", "NOM_EMPL", 25);
    QryEmpleadoAPE_EMPL = Texto(QryEmpleado, "QryEmpleadoAPE_EMPL", "APE_EMPL", 40);
    QryEmpleadoCOD_INTE = Texto(QryEmpleado, "QryEmpleadoCOD_INTE", "COD_INTE", 6);

    QryConsecutivo = Dataset(this, "QryConsecutivo", "DtsPConsecutivo", NmConbpSql::QryConsecutivo);
    Param(QryConsecutivo, TFieldType::ftSmallint, "PCODEMPR");
    Param(QryConsecutivo, TFieldType::ftInteger, "PRMTBOPE");

    QryNmTipce = Dataset(this, "QryNmTipce", "DtsPNmTipce", NmConbpSql::QryNmTipce);
    Param(QryNmTipce, TFieldType::ftSmallint, "PCODEMPR");
    Param(QryNmTipce, TFieldType::ftInteger, "PCODTICE");
    Param(QryNmTipce, TFieldType::ftString, "POPCCERT");
    QryNmTipceFields = CamposTipce(QryNmTipce);

    QryTipce = Dataset(this, "QryTipce", "DtsPTipce", NmConbpSql::QryTipce);
    Param(QryTipce, TFieldType::ftSmallint, "PCODEMPR");
    Param(QryTipce, TFieldType::ftString, "POPCCERT");
    QryTipceFields = CamposTipce(QryTipce);

    QryGnEmpre = Dataset(this, "QryGnEmpre", "DtsGnEmpre", nullptr);
    Param(QryGnEmpre, TFieldType::ftSmallint, "PSM_COD_EMPR");
    QryGnEmpreCOD_EMPR = Campo<TSmallintField>(QryGnEmpre, "QryGnEmpreCOD_EMPR", "COD_EMPR", {}, 0, cLlave);
    QryGnEmpreCOD_EMPR->SetRequired(true);
    QryGnEmpreINI_EMPR = Texto(QryGnEmpre, "QryGnEmpreINI_EMPR", "INI_EMPR", 10, {}, true);
    QryGnEmpreINI_EMPR->SetRequired(true);
    QryGnEmpreNOM_EMPR = Texto(QryGnEmpre, "QryGnEmpreNOM_EMPR", "NOM_EMPR", 80, {}, true);
    QryGnEmpreNOM_EMPR->SetRequired(true);
    QryGnEmpreBMP_REPO = Campo<TBlobField>(QryGnEmpre, "QryGnEmpreBMP_REPO", "BMP_REPO");
    QryGnEmpreNIT_EMPR = Campo<TFloatField>(QryGnEmpre, "QryGnEmpreNIT_EMPR", "NIT_EMPR");
    QryGnEmpreNIT_EMPR->SetRequired(true);
    QryGnEmprePAI_EMPR = Campo<TSmallintField>(QryGnEmpre, "QryGnEmprePAI_EMPR", "PAI_EMPR");

    // Must come after QryNmConbp and QryGnEmpre are created, because the listing's adapters are
    // given those pointers. It throws when the report layout cannot be opened, and construction
    // then stops here.
    CrearListado();

    // Has neither statement nor parameters yet; ConsecutivoPropuesto sets the statement each time.
    QryTemporal = Dataset(this, "QryTemporal", "DtsPTemporal", nullptr);

    // Event bindings of the description.
    OnCreate = [this](QObject* s) { DataModuleCreate(s); };
    QryNmConbp->OnNewRecord = [this](TDataSet* d) { QryNmConbpNewRecord(d); };
    QryNmConbp->AfterInsert = [this](TDataSet* d) { QryNmConbpAfterInsert(d); };
    QryNmConbp->AfterEdit = [this](TDataSet* d) { QryNmConbpAfterEdit(d); };
    QryNmConbp->AfterScroll = [this](TDataSet* d) { QryNmConbpAfterScroll(d); };
    QryNmConbp->OnCalcFields = [this](TDataSet* d) { QryNmConbpCalcFields(d); };
    QryNmConbpCOD_EMPL->OnValidate = [this](TField* f) { QryNmConbpCOD_EMPLValidate(f); };
    QryNmConbpRMT_BOPE->OnValidate = [this](TField* f) { QryNmConbpRMT_BOPEValidate(f); };
    QryNmConbpOPC_CERT->OnGetText = [this](TField* f, QString& t, bool d) {
        QryNmConbpOPC_CERTGetText(f, t, d);
    };
    QryNmConbpOPC_CERT->OnValidate = [this](TField* f) { QryNmConbpOPC_CERTValidate(f); };
    QryNmConbp->OnReconcileError = [this](SClientDataSet* d, const TUpdateError& e,
                                          const SClientDataSet::TRowValue& v,
                                          QString& m) { QryNmConbpReconcileError(d, e, v, m); };
}

TDtmNmConbp::~TDtmNmConbp() {
    // Clears the global only if it still points to this instance, so destroying one module does
    // not drop a pointer to another.
    if (DtmNmConbp == this)
        DtmNmConbp = nullptr;
}

// ---- creation and record events -------------------------------------------------------------

void TDtmNmConbp::DataModuleCreate(QObject* /*Sender*/) {
    QryNmConbp->AfterScroll = [this](TDataSet* d) { QryNmConbpAfterScroll(d); };
}

void TDtmNmConbp::QryNmConbpNewRecord(TDataSet* /*DataSet*/) {
    QryNmConbpCOD_EMPR->SetAsInteger(EmpresaActual());
    QryNmConbpACT_USUA->SetAsString(UnByte(FrmNmConbp->CodiUsua()));
    QryNmConbpACT_HORA->SetAsDateTime(QDateTime::currentDateTime());
    QryNmConbpACT_ESTA->SetAsString(QStringLiteral("A"));
    // The row visited before may have left the edit locked through ValidarConsecutivo; a new row
    // starts with it open until its option says otherwise.
    FrmNmConbp->DBERmtBope->setEnabled(true);
}

void TDtmNmConbp::QryNmConbpAfterInsert(TDataSet* /*DataSet*/) {
    // Focus moves to the number only when the form's panel is showing; a row inserted while it is
    // hidden leaves focus alone.
    if (FrmNmConbp->ScBFrm->isVisible())
        FrmNmConbp->DBERmtBope->setFocus();
}

void TDtmNmConbp::QryNmConbpAfterEdit(TDataSet* /*DataSet*/) {
    // The stamp is taken when editing begins, not when the row is posted. It also runs for the
    // Edit call in ProponerTrasRechazo.
    QryNmConbpACT_USUA->SetAsString(UnByte(FrmNmConbp->CodiUsua()));
    QryNmConbpACT_HORA->SetAsDateTime(QDateTime::currentDateTime());
    // A new row the server has not stored yet (refused, being corrected) is still an addition.
    QryNmConbpACT_ESTA->SetAsString(QryNmConbp->RecordInserted() ? QStringLiteral("A") : QStringLiteral("M"));
}

void TDtmNmConbp::QryNmConbpAfterScroll(TDataSet* /*DataSet*/) {
    // Each move to another row queries NM_TIPCE again, since the lock depends on that row's
    // option.
    ValidarConsecutivo();
}

// ---- certificate numbering ------------------------------------------------------------------

int TDtmNmConbp::ConsecutivoPropuesto(int pcodtice, const QString& popccert) {
    int resultado = 0;

    // Leaves QryNmTipce open on the type asked for, with its parameters set. A missing type, or
    // one whose SEC_CERT is not "S", falls through to 0, meaning that the number is typed by hand.
    QryNmTipce->Close();
    QryNmTipce->Params().ParamByName(QStringLiteral("PCODEMPR"))->SetAsInteger(EmpresaActual());
    QryNmTipce->Params().ParamByName(QStringLiteral("PCODTICE"))->SetAsInteger(pcodtice);
    QryNmTipce->Params().ParamByName(QStringLiteral("POPCCERT"))->SetAsString(popccert);
    QryNmTipce->Open();

    if (!QryNmTipce->IsEmpty() && QryNmTipceFields.SEC_CERT->AsString() == QLatin1String("S")) {
        QryTemporal->Close();
        TStringList lineas;
        lineas.SetText(QString::fromUtf8(NmConbpSql::Maximo));
        // The statement has to be set before the parameters are looked up, because the constructor
        // declares none on this dataset.
        QryTemporal->SetSQL(lineas);
        QryTemporal->Params().ParamByName(QStringLiteral("P_COD_EMPR"))->SetAsSmallInt(EmpresaActual());
        // The maximum is taken over the option, not the type, so types that share an option also
        // share one run of numbers.
        QryTemporal->Params().ParamByName(QStringLiteral("P_OPC_CERT"))->SetAsString(popccert);
        QryTemporal->Open();

        const TField* maximo = QryTemporal->FieldByName(QStringLiteral("RMT_BOPE"));
        // Null means that the company has no numbered certificate of this option yet, and counts
        // as 0.
        const int m = maximo->IsNull() ? 0 : maximo->AsInteger();
        const int s = QryNmTipceFields.NUM_SECU->IsNull() ? 0 : QryNmTipceFields.NUM_SECU->AsInteger();
        // The series has no number after the largest one a consecutive can hold.
        if (m == std::numeric_limits<int>::max())
            throw Exception(QStringLiteral("El consecutivo de la opción ") + Trim(popccert) +
                            QStringLiteral(" llegó a ") + QString::number(m) +
                            QStringLiteral(", el mayor posible: no hay un número siguiente"));
        // With a first number of 100, an empty series gives 100, a stored maximum of 100 gives 101
        // and one of 250 gives 251. With neither a first number nor a maximum, 0 < 0 fails and the
        // result is 1, so a generated series does not yield the 0 that stands for a typed one,
        // given non-negative values.
        resultado = m < s ? s : m + 1;
    }

    return resultado;
}

void TDtmNmConbp::CalcularConsecutivo(int pcodtice, const QString& popccert) {
    // Overwrites whatever number the row holds, even with 0, and without asking; NumerarFila is
    // the variant that protects an existing number. The assignment also runs the field's
    // validation, which refreshes gInRmtBope.
    QryNmConbpRMT_BOPE->SetAsInteger(ConsecutivoPropuesto(pcodtice, popccert));
}

void TDtmNmConbp::ConsultarTiposOpcion(const QString& opcion) {
    // Both ValidarConsecutivo and SerieDeLaFila go through here, so QryTipceFields describes the
    // option of the latest call; read it right after calling.
    QryTipce->Close();
    QryTipce->Params().ParamByName(QStringLiteral("PCODEMPR"))->SetAsSmallInt(EmpresaActual());
    QryTipce->Params().ParamByName(QStringLiteral("POPCCERT"))->SetAsString(opcion);
    QryTipce->Open();
}

void TDtmNmConbp::ValidarConsecutivo() {
    // When the option has no types, the edit keeps the state it already had. Otherwise the first
    // type returned decides for the option.
    ConsultarTiposOpcion(QryNmConbpOPC_CERT->AsString());
    if (!QryTipce->IsEmpty()) {
        FrmNmConbp->DBERmtBope->setEnabled(QryTipceFields.SEC_CERT->AsString() != QLatin1String("S"));
    }
}

std::pair<int, QString> TDtmNmConbp::SerieDeLaFila() {
    // Both sides are trimmed, so padding in the fixed two-character column does not make equal
    // options look different.
    const QString opcionFila = Trim(QryNmConbpOPC_CERT->AsString());
    if (opcionFila == Trim(gStOpcCert))
        return {gInCodTice, gStOpcCert};
    // The certificate chosen last belongs to another row: number this one in its own series.
    ConsultarTiposOpcion(opcionFila);
    // For example, if "BP" was chosen last and the current row is "SB", the row is numbered with
    // the first type returned for "SB". Type 0 stands for an option without types.
    return {QryTipce->IsEmpty() ? 0 : QryTipceFields.COD_TICE->AsInteger(), opcionFila};
}

// Runs at the end of the identification's validation. A row with no number, or with 0, takes the
// proposal directly. A new row holding 57 with a proposal of 60 is renumbered without asking,
// while a stored row in the same case needs the user's consent.
void TDtmNmConbp::NumerarFila() {
    if (Trim(QryNmConbpOPC_CERT->AsString()).isEmpty()) {
        // Without its own certificate a row has no series; the one chosen last may be another row's.
        Application()->MessageDlg(QStringLiteral("Escoja primero el certificado: el consecutivo se propone "
                                                 "según el certificado de la fila."),
                                  TMsgDlgType::mtInformation, mbOK);
        // Returning without an exception lets the identification stand. The number comes later,
        // when the option is chosen and QryNmConbpOPC_CERTValidate finds the identification
        // present.
        return;
    }
    const auto [tipo, opcion] = SerieDeLaFila();
    const int propuesta = ConsecutivoPropuesto(tipo, opcion);
    const int actual = QryNmConbpRMT_BOPE->IsNull() ? 0 : QryNmConbpRMT_BOPE->AsInteger();
    if (actual != 0) {
        if (propuesta == 0 || propuesta == actual)
            return; // a typed series: 0 asks the user to type the number, it does not erase one
        // A stored row counts towards its own maximum: if it holds 57 and that is the highest, the
        // proposal is 58. Without the question, merely re-entering the identification would
        // renumber it.
        if (!QryNmConbp->RecordInserted()) {
            const int respuesta = Application()->MessageDlg(
                QStringLiteral("La fila guardada tiene el consecutivo %1. ¿Reemplazarlo por %2?")
                    .arg(actual)
                    .arg(propuesta),
                TMsgDlgType::mtConfirmation, mbYes | mbNo);
            // Any answer other than Yes, not just No, keeps the number; the new identification is
            // accepted either way.
            if (respuesta != mrYes)
                return;
        }
    }
    QryNmConbpRMT_BOPE->SetAsInteger(propuesta);
}

void TDtmNmConbp::ProponerTrasRechazo() {
    // Edit is only started from browse state on a new row that has both a number and an option.
    // Stored rows are left out, because their number may already be in use.
    if (QryNmConbp->State() != TDataSetState::dsBrowse || QryNmConbp->IsEmpty() ||
        !QryNmConbp->RecordInserted() || QryNmConbpRMT_BOPE->IsNull() ||
        Trim(QryNmConbpOPC_CERT->AsString()).isEmpty())
        return;
    const auto [tipo, opcion] = SerieDeLaFila();
    // The maximum is read again, so it includes numbers stored since the first proposal. If the
    // row was refused with 101 and someone else has stored 101, this gives 102 and the row moves
    // on; if the maximum is still 100, it gives 101 again and the row is left alone.
    const int propuesta = ConsecutivoPropuesto(tipo, opcion);
    // Above the stored maximum the row's number is still free: it was refused for something else.
    if (propuesta == 0 || propuesta <= QryNmConbpRMT_BOPE->AsInteger())
        return;
    // The row must be in edit state before the number is assigned. It is not posted here, so the
    // user still decides when to send it again.
    QryNmConbp->Edit();
    QryNmConbpRMT_BOPE->SetAsInteger(propuesta);
    // Starting an edit does not scroll, so the lock is worked out again explicitly.
    ValidarConsecutivo();
}

void TDtmNmConbp::QryNmConbpOPC_CERTValidate(TField* /*Sender*/) {
    // gInCodTice and gStOpcCert must already hold the chosen certificate when this runs: the lock
    // is worked out from the field, but the numbering below uses the globals.
    ValidarConsecutivo();
    FrmNmConbp->DBECodEmpl->setFocus();
    // Without an identification the numbering waits for QryNmConbpCOD_EMPLValidate, so whichever
    // of the two values is entered second produces the number.
    if (!QryNmConbpCOD_EMPL->IsNull())
        CalcularConsecutivo(gInCodTice, gStOpcCert);
}

void TDtmNmConbp::QryNmConbpOPC_CERTGetText(TField* Sender, QString& Text, bool /*DisplayText*/) {
    // Only the text shown changes; the field still holds the two-letter code. A code other than
    // these three leaves Text as it arrived.
    const QString codigo = Sender->AsString();
    if (codigo == QLatin1String("BP"))
        Text = QStringLiteral("BP - Bono Pensional");
    if (codigo == QLatin1String("SB"))
        Text = QStringLiteral("SB - Salario Base");
    if (codigo == QLatin1String("MM"))
        Text = QStringLiteral("MM - Salario Mes a Mes");
}

void TDtmNmConbp::QryNmConbpRMT_BOPEValidate(TField* Sender) {
    // Keeps the last consecutive, typed or proposed, outside the row, with null stored as 0.
    gInRmtBope = Sender->IsNull() ? 0 : Sender->AsInteger();
}

void TDtmNmConbp::QryNmConbpReconcileError(SClientDataSet* /*DataSet*/, const TUpdateError& Error,
                                           const SClientDataSet::TRowValue& Value, QString& Message) {
    const auto texto = [&Value](const char* column) {
        // Takes the value from the refused row through the callback, not from the dataset's
        // current row, and trims the padding so it reads well in a sentence.
        return Value(QLatin1String(column)).toString().trimmed();
    };
    // Other kinds of error, and required columns not listed below, keep the message they came
    // with.
    if (Error.Kind == TUpdateErrorKind::KeyViolation) {
        Message =
            QStringLiteral("Ya existe un certificado %1 para la identificación %2, contrato %3")
                .arg(texto("OPC_CERT"), FormatFloatGeneral(Value(QStringLiteral("COD_EMPL")).toDouble()),
                     texto("NRO_CONT"));
    } else if (Error.Kind == TUpdateErrorKind::Required) {
        static const std::pair<const char*, const char*> faltantes[] = {
            {"COD_EMPL", "Falta la Identificación"},
            {"NRO_CONT", "Falta el Nro. Contrato"},
            {"OPC_CERT", "Falta el Certificado"},
            {"COD_EMPR", "Falta la Empresa"},
        };
        for (const auto& [columna, mensaje] : faltantes)
            if (Error.Column.compare(QLatin1String(columna), Qt::CaseInsensitive) == 0)
                Message = QString::fromUtf8(mensaje);
    }
}

void TDtmNmConbp::QryNmConbpAfterPost(TDataSet* /*DataSet*/) {
    QryNmTipce->Close();
    QryNmTipce->Open(); // with the parameters the last numbering set
    if (QryNmTipce->IsEmpty())
        return; // no type to update
    QryNmTipce->Edit();
    QryNmTipceFields.NUM_SECU->SetAsInteger(gInRmtBope);
    QryNmTipce->Post();
}

// ---- employee and contract resolution --------------------------------------------------------

void TDtmNmConbp::QryNmConbpCOD_EMPLValidate(TField* Sender) {
    // Clearing the identification is allowed and triggers neither lookup nor numbering.
    if (Sender->IsNull())
        return;

    // Only an empty contract is filled in. One already on the row is kept, and must belong to the
    // new identification or the check below refuses it.
    if (QryNmConbpNRO_CONT->IsNull() || QryNmConbpNRO_CONT->AsString().isEmpty()) {
        DtmGnLibre->ReConsultar(QryNmContr, {QVariant(EmpresaActual()), QVariant(Sender->AsFloat())});
        if (!QryNmContr->IsEmpty()) {
            QryNmContr->Locate(QStringLiteral("cod_empl"), Sender->AsFloat());
            QryNmConbpNRO_CONT->SetAsString(UnByte(QryNmContrnro_cont->AsString()));
        }
    }

    // The contract has to be settled first, because this query matches employee and contract
    // together. An empty result therefore also covers a contract that belongs to someone else, and
    // the exception rejects the value entered.
    DtmGnLibre->ReConsultar(QryEmpleado, {QVariant(EmpresaActual()), QVariant(Sender->AsFloat()),
                                          QVariant(UnByte(QryNmConbpNRO_CONT->AsString()))});

    if (QryEmpleado->IsEmpty())
        throw Exception(QStringLiteral("La Identificación [") + Sender->Text() +
                        QStringLiteral("] ... No Existe"));

    // Comes last, so a rejected identification neither consults the series nor prompts the user
    // about the number.
    NumerarFila();
}

void TDtmNmConbp::QryNmConbpCalcFields(TDataSet* /*DataSet*/) {
    // The company dataset is not opened here; until it is open and has a row, the name shows
    // blank.
    const auto nombreEmpresa = [this] {
        return QryGnEmpre->Active() && !QryGnEmpre->IsEmpty() ? QryGnEmpreNOM_EMPR->AsString() : QString();
    };
    QryNmConbpDtfNmbEmpresa->SetAsString(nombreEmpresa());

    if (!QryNmConbpCOD_EMPL->IsNull()) {
        // Runs a query for each calculation of a row with an identification, and reopens the same
        // QryEmpleado that the validation uses. Its contents should not be relied on after the
        // register recalculates.
        DtmGnLibre->ReConsultar(QryEmpleado,
                                {QVariant(EmpresaActual()), QVariant(QryNmConbpCOD_EMPL->AsFloat()),
                                 QVariant(UnByte(QryNmConbpNRO_CONT->AsString()))});
        if (!QryEmpleado->IsEmpty()) {
            QryNmConbpDtfNmbEmpleado->SetAsString(UnByte(QryEmpleadoNOM_EMPL->AsString()));
            // Surnames can have 40 characters in the employee dataset but the calculated field
            // holds 25, so they are cut to fit.
            QryNmConbpDtfApeEmpleado->SetAsString(UnByte(QryEmpleadoAPE_EMPL->AsString().left(25)));
            QryNmConbpDtfCodInte->SetAsString(UnByte(QryEmpleadoCOD_INTE->AsString()));
        }
    }

    QryNmConbpDtfNmbEmpresa->SetAsString(nombreEmpresa());
}
