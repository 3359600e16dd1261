// The data module as it is described: datasets, providers, statements byte for byte, parameters,
// field objects, keys and the register's round trip into the database file.
#include "NmConbpFixture.h"

#include "data/DataSet.h"
#include "data/Field.h"

namespace {

// Compares the data module with tables of expected settings, then edits the register and reads the
// result back from the database. The first tests cover the datasets, the fields sent by the
// provider and the attributes of the field objects. The later ones drive QryNmConbp through
// Append, Edit, Post and Delete, and use SqlValue, on a connection of its own, to see what was
// really stored. A refused post leaves its row in the change log, which ChangeCount reports and
// later operations must respect. Rows inserted with Sql appear in the register after Reabrir.
struct TDatasetCase {
    const char* Name;
    const char* Provider;
    const char* CommandText; // null: no statement of its own
    std::vector<std::pair<const char*, TFieldType>> Params;
};

// The texts are compared exactly, so the CRLF line ends, the runs of spaces and the letter case of
// the parameter names all count. Params are listed in the order in which the dataset must hold
// them.
const TDatasetCase kDatasets[] = {
    {"QryNmConbp", "DtsPNmConbp", "SELECT * FROM NM_CONBP\r\n", {}},
    {"QryNmContr",
     "DtsPNmContr",
     "select distinct cod_empl, nro_cont\r\nfrom nm_contr\r\nwhere cod_empr = :pcodempr and\r\n"
     "           cod_empl = :pcodempl\r\n",
     {{"pcodempr", TFieldType::ftSmallint}, {"pcodempl", TFieldType::ftFloat}}},
    {"QryEmpleado",
     "DtsPEmpleado",
     "select a.nom_empl, a.ape_empl, a.cod_inte\r\nfrom bi_emple a, nm_contr b\r\n"
     "where a.cod_empr = b.cod_empr and\r\n           a.cod_empl = b.cod_empl and\r\n"
     "           a.cod_empr = :pcodempr and\r\n           a.cod_empl = :pcodempl and\r\n"
     "           b.nro_cont = :pnrocont\r\n",
     {{"pcodempr", TFieldType::ftSmallint},
      {"pcodempl", TFieldType::ftFloat},
      {"pnrocont", TFieldType::ftString}}},
    {"QryConsecutivo",
     "DtsPConsecutivo",
     "SELECT RMT_BOPE\r\nFROM NM_CONBP\r\nWHERE COD_EMPR = :PCODEMPR AND\r\n               RMT_BOPE = "
     ":PRMTBOPE\r\n \r\n",
     {{"PCODEMPR", TFieldType::ftSmallint}, {"PRMTBOPE", TFieldType::ftInteger}}},
    {"QryNmTipce",
     "DtsPNmTipce",
     "SELECT *\r\nFROM NM_TIPCE\r\nWHERE COD_EMPR =:PCODEMPR\r\n      AND COD_TICE    =:PCODTICE\r\n"
     "      AND OPC_CERT  =:POPCCERT\r\n",
     {{"PCODEMPR", TFieldType::ftSmallint},
      {"PCODTICE", TFieldType::ftInteger},
      {"POPCCERT", TFieldType::ftString}}},
    {"QryTipce",
     "DtsPTipce",
     "SELECT *\r\nFROM NM_TIPCE\r\nWHERE COD_EMPR =:PCODEMPR\r\n         AND OPC_CERT  =:POPCCERT\r\n",
     {{"PCODEMPR", TFieldType::ftSmallint}, {"POPCCERT", TFieldType::ftString}}},
    {"QryGnEmpre", "DtsGnEmpre", nullptr, {{"PSM_COD_EMPR", TFieldType::ftSmallint}}},
    {"QryTemporal", "DtsPTemporal", nullptr, {}},
};

using DataModule = NmConbpTest;

TEST_F(DataModule, DatasetsHoldTheirProvidersStatementsAndParameters) {
    QStringList order;
    // Qt keeps children in the order they were added, so this comparison also pins the order in
    // which the datasets are created.
    for (QObject* child : Dtm()->children())
        if (qobject_cast<SClientDataSet*>(child))
            order << child->objectName();
    EXPECT_EQ(order, QStringList({"QryNmConbp", "QryNmContr", "QryEmpleado", "QryConsecutivo", "QryNmTipce",
                                  "QryTipce", "QryGnEmpre", "QryTemporal"}));

    for (const TDatasetCase& c : kDatasets) {
        SCOPED_TRACE(c.Name);
        auto* ds = Dtm()->findChild<SClientDataSet*>(QLatin1String(c.Name));
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->ProviderName(), QLatin1String(c.Provider));
        EXPECT_EQ(ds->RemoteServerPath(), "FrmNmConbp.DCOMCnction");
        // The dataset stores a path of names, and the window it names is created after the data
        // module, so the pointer can be found only later.
        EXPECT_EQ(ds->RemoteServer(), Frm()->DCOMCnction) << "the reference resolves once the window exists";
        EXPECT_EQ(ds->Company(), 0);
        EXPECT_FALSE(ds->SAuditFields());
        // Of the datasets in the table, the register alone names a main table; the others must
        // leave it empty.
        EXPECT_EQ(ds->SMainTable(), c.Provider == QLatin1String("DtsPNmConbp") ? "NM_CONBP" : "");
        if (c.CommandText && ds != Dtm()->QryTemporal) {
            EXPECT_EQ(ds->CommandText().toStdString(), std::string(c.CommandText));
            EXPECT_EQ(ds->SQL().Text(), ds->CommandText()) << "lines and command text give the same text";
        }
        // A null statement in the table is checked here as an empty command text; the dataset
        // still has its own parameter, compared below.
        if (ds == Dtm()->QryGnEmpre) {
            EXPECT_TRUE(ds->CommandText().isEmpty());
        }
        if (ds == Dtm()->QryTemporal)
            continue; // its statement is written before each use
        // Stops the test on a different count, because the loop indexes c.Params by the dataset's
        // positions.
        ASSERT_EQ(ds->Params().Count(), int(c.Params.size()));
        for (int i = 0; i < ds->Params().Count(); ++i) {
            EXPECT_EQ(ds->Params()[i]->Name(), QLatin1String(c.Params[i].first));
            EXPECT_EQ(ds->Params()[i]->DataType(), c.Params[i].second) << c.Params[i].first;
        }
    }
}

TEST_F(DataModule, RegisterExposesExactlyItsThirteenFieldsAlsoWhenTheProviderSendsMore) {
    // Sets the column in all rows, so it does not matter which row comes first after the register
    // is opened again.
    Sql("UPDATE NM_CONBP SET CAS_CONT = 77");
    Reabrir();
    SClientDataSet* r = Dtm()->QryNmConbp;
    // FieldDefs describes the columns that arrived, while Fields holds the field objects; the
    // column must be in the first and absent from the second.
    ASSERT_TRUE(r->FieldDefs().Find(u"CAS_CONT")) << "the provider sends the column";
    QStringList names;
    for (TField* f : r->Fields())
        names << f->objectName();
    EXPECT_EQ(names, QStringList({"QryNmConbpACT_USUA", "QryNmConbpACT_HORA", "QryNmConbpACT_ESTA",
                                  "QryNmConbpCOD_EMPR", "QryNmConbpRMT_BOPE", "QryNmConbpCOD_EMPL",
                                  "QryNmConbpNRO_CONT", "QryNmConbpFEC_EXPE", "QryNmConbpDtfNmbEmpresa",
                                  "QryNmConbpDtfNmbEmpleado", "QryNmConbpDtfApeEmpleado",
                                  "QryNmConbpDtfCodInte", "QryNmConbpOPC_CERT"}));
    EXPECT_EQ(r->FindField(u"CAS_CONT"), nullptr);

    // The hidden column travels with the row: a change elsewhere keeps the stored value.
    r->First();
    const double empleado = r->FieldByName(u"COD_EMPL")->AsFloat();
    r->Edit();
    Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    r->Post();
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("\n").toStdString();
    // Looks up by employee alone, which may match more than one row; since all of them were given
    // 77, any match serves. A lost hidden column would show as another value.
    EXPECT_EQ(SqlValue(QString("SELECT CAS_CONT FROM NM_CONBP WHERE COD_EMPL = %1").arg(empleado, 0, 'f', 0))
                  .toInt(),
              77);
}

// Size is the text length for string fields and 0 for the numeric and date ones. Key marks the
// fields that identify a row in the database.
TEST_F(DataModule, FieldsCarryTheirClassesLabelsWidthsAndKeys) {
    struct TCampo {
        TField* Field;
        const char* Class;
        const char* Label;
        int Size;
        bool Key;
    };
    TDtmNmConbp* d = Dtm();
    const TCampo campos[] = {
        {d->QryNmConbpACT_USUA, "TStringField", "Usuario", 8, false},
        {d->QryNmConbpACT_HORA, "TDateTimeField", "Fecha", 0, false},
        {d->QryNmConbpACT_ESTA, "TStringField", "Operación", 1, false},
        {d->QryNmConbpCOD_EMPR, "TSmallintField", "Código Empresa", 0, true},
        {d->QryNmConbpRMT_BOPE, "TIntegerField", "Consecutivo", 0, false},
        {d->QryNmConbpCOD_EMPL, "TFloatField", "Identificación", 0, true},
        {d->QryNmConbpNRO_CONT, "TStringField", "Nro. Contrato", 12, true},
        {d->QryNmConbpFEC_EXPE, "TDateTimeField", "Fecha Expedición", 0, false},
        {d->QryNmConbpDtfNmbEmpresa, "TStringField", "Nombre Empresa", 90, false},
        {d->QryNmConbpDtfNmbEmpleado, "TStringField", "Nombres", 25, false},
        {d->QryNmConbpDtfApeEmpleado, "TStringField", "Apellidos", 25, false},
        {d->QryNmConbpDtfCodInte, "TStringField", "Cod. Interno", 6, false},
        {d->QryNmConbpOPC_CERT, "TStringField", "Opción Certificado", 2, true},
    };
    for (const TCampo& c : campos) {
        SCOPED_TRACE(c.Field->objectName().toStdString());
        // Compares the exact run-time class by its text, so a base class or a different numeric
        // type does not pass.
        EXPECT_STREQ(c.Field->metaObject()->className(), c.Class);
        EXPECT_EQ(c.Field->DisplayLabel(), QString::fromUtf8(c.Label));
        EXPECT_EQ(c.Field->Size(), c.Size);
        // Stored fields take part both in the update and in its condition, so an update looks for
        // the old values and not just the key; key fields add pfInKey.
        const TProviderFlags expected = c.Key ? (pfInUpdate | pfInWhere | pfInKey) : (pfInUpdate | pfInWhere);
        // Calculated fields are skipped because no flags are expected of them, though their class,
        // label and size are still checked.
        if (!c.Field->IsCalculated()) {
            EXPECT_EQ(c.Field->ProviderFlags(), expected);
        }
    }
    EXPECT_TRUE(d->QryNmConbpDtfNmbEmpresa->IsCalculated());
    EXPECT_TRUE(d->QryNmConbpOPC_CERT->FixedChar());
    EXPECT_TRUE(d->QryNmConbpACT_ESTA->FixedChar());
    EXPECT_FALSE(d->QryNmConbpNRO_CONT->FixedChar());

    const TIndexDef* pkey = d->QryNmConbp->IndexDefs().Find(u"QryNmConbpPKey");
    ASSERT_NE(pkey, nullptr);
    // The same four fields that carry Key = true in the table above, in index order; the two must
    // change together.
    EXPECT_EQ(pkey->Fields, "COD_EMPR;COD_EMPL;NRO_CONT;OPC_CERT");
    EXPECT_EQ(d->QryNmConbp->Filter(), "COD_EMPR>0");
    // The filter text is present but switched off, so it hides no rows.
    EXPECT_FALSE(d->QryNmConbp->Filtered());
}

TEST_F(DataModule, RegisterChangesReachTheDatabaseFile) {
    // The new register row needs an employee with a contract. There is just one contract, and the
    // test relies on that below.
    Sql("INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');");
    SClientDataSet* r = Dtm()->QryNmConbp;
    gInCodTice = 2; // a type without generated numbers: the user types the consecutive
    gStOpcCert = "BP";
    r->Append();
    Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(501);
    Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(4711);
    Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    r->Post();
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join("\n").toStdString();
    const QString fila = "FROM NM_CONBP WHERE COD_EMPR = 1 AND COD_EMPL = 501 AND OPC_CERT = 'BP'";
    EXPECT_EQ(SqlValue("SELECT RMT_BOPE " + fila).toInt(), 4711);
    // The test never sets NRO_CONT: choosing employee 501 filled in the contract. TRIM removes
    // padding the database may add to the stored text.
    EXPECT_EQ(SqlValue("SELECT TRIM(NRO_CONT) " + fila).toString(), "C-501");
    // The operation mark follows the last change: A after the insert, M after the edit below. The
    // user is the one who logged in, not something typed.
    EXPECT_EQ(SqlValue("SELECT ACT_ESTA " + fila).toString(), "A");
    EXPECT_EQ(SqlValue("SELECT ACT_USUA " + fila).toString(), "DEMO");

    // The edit continues on the row just posted, so the insert must leave it current.
    r->Edit();
    Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(4712);
    r->Post();
    EXPECT_EQ(SqlValue("SELECT RMT_BOPE " + fila).toInt(), 4712);
    EXPECT_EQ(SqlValue("SELECT ACT_ESTA " + fila).toString(), "M");

    r->Delete();
    EXPECT_TRUE(SqlValue("SELECT COUNT(*) " + fila).toInt() == 0);
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("\n").toStdString();
}

} // namespace

namespace {

TEST_F(DataModule, ARepeatedKeyIsRefusedClearlyAndTheRowStaysForCorrection) {
    Sql("INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');"
        "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT)"
        "  VALUES ('T', 'A', 1, 1, 501, 'C-501', 'BP');");
    Reabrir();
    const int antes = SqlValue("SELECT COUNT(*) FROM NM_CONBP").toInt();
    SClientDataSet* r = Dtm()->QryNmConbp;
    gStOpcCert = "BP";
    r->Append();
    Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
    // Setting the employee also brings contract C-501, which completes the key 1, 501, C-501, BP,
    // the same as the stored row.
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(501);
    // Differs from the stored row's 1, so the last check can tell the refused row from the one in
    // the database.
    Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(2);
    QString mensaje;
    // Post is called directly, without the navigator, so the exception arrives here and not in
    // Errores.
    try {
        r->Post(); // the navigator's post: the error goes to the user from there
    } catch (const Exception& e) {
        mensaje = e.Message();
    }
    EXPECT_TRUE(mensaje.contains("Ya existe un certificado BP para la identificación 501, contrato C-501"))
        << mensaje.toStdString();
    EXPECT_EQ(SqlValue("SELECT COUNT(*) FROM NM_CONBP").toInt(), antes) << "nothing written";
    EXPECT_GT(r->ChangeCount(), 0) << "the row waits in the change log for correction";
    // The refused row must still be the current one, with the typed value, so the user can correct
    // it in place.
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 2);
}

} // namespace

namespace {

TEST_F(DataModule, ADeleteNeverTakesARowWaitingForCorrectionWithIt) {
    Sql("INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');"
        "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT)"
        "  VALUES ('T', 'A', 1, 1, 501, 'C-501', 'BP');");
    Reabrir();
    SClientDataSet* r = Dtm()->QryNmConbp;
    gStOpcCert = "BP";
    r->Append(); // repeats the stored key: refused, and kept for correction
    Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(501);
    EXPECT_THROW(r->Post(), Exception);
    ASSERT_EQ(r->ChangeCount(), 1);
    // Counted with the refused row included, since it is still part of the register on this side.
    const int filas = r->RecordCount();

    // Moves off the refused row, so the delete is aimed at a row that is already stored.
    r->First();
    EXPECT_THROW(r->Delete(), Exception) << "the waiting row is sent first, and refused again";
    EXPECT_EQ(r->ChangeCount(), 1) << "the row waiting for correction is still there";
    EXPECT_EQ(r->RecordCount(), filas) << "nothing was deleted";

    // Corrected, it goes with the next post; then a delete works on its own.
    r->Last();
    r->Edit();
    // Changing the option from BP to SB makes the key unique: 1, 501, C-501, SB no longer repeats
    // the stored row.
    Dtm()->QryNmConbpOPC_CERT->SetAsString("SB");
    r->Post();
    EXPECT_EQ(r->ChangeCount(), 0);
    // Two rows for the employee: the BP one inserted with Sql, untouched by the refused delete,
    // and the corrected SB one.
    EXPECT_EQ(SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPL = 501").toInt(), 2);
}

} // namespace
