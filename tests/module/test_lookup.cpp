// The lookup dialog and the window's two lookup buttons: the query lines, the states that allow a
// lookup, the query-by-example start, searching, acceptance by button and double click, the
// configuration messages, and what an accepted or cancelled lookup leaves in the register row.
#include "DLLUFORM.h"
#include "NmConbpFixture.h"

#include "data/Field.h"
#include "data/FormatSettings.h"
#include "rtl/TextUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <map>

namespace {

// The rows are chosen so that a wrong filter or number shows. Employee 503 has two contracts, so a
// lookup must carry the chosen one. Of the four types, only 7 and 8 are pension-bond types of
// company 1: 9 has BON_PENS 'N' and 11 belongs to company 2. The stored SB row holds 41, above
// type 7's first number 40, so the next SB number is 42. Changing any of these values changes
// expectations in the tests below.
const char* const kDatos =
    "DELETE FROM NM_CONBP; DELETE FROM NM_TIPCE;"
    "INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');"
    "INSERT INTO BI_EMPLE VALUES (1, 503, 'Carla', 'Tres', 'C3');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 503, 'C-A');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 503, 'C-B');"
    "INSERT INTO NM_TIPCE (COD_EMPR, COD_TICE, DES_TICE, BON_PENS, SEC_CERT, NUM_SECU, OPC_CERT)"
    "  VALUES (1, 7, 'Tipo 7', 'S', 'S', 40, 'SB'), (1, 8, 'Tipo 8', 'S', 'N', 0, 'MM'),"
    "         (1, 9, 'Tipo 9', 'N', 'S', 0, 'BP'), (2, 11, 'Otra', 'S', 'S', 0, 'BP');"
    "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT)"
    "  VALUES ('T', 'A', 1, 41, 501, 'C-501', 'SB');";

// Types text into a control as the keyboard does.
void Teclear(QWidget* control, const QString& text) {
    // Each character is its own key press, with key code 0 and the character only in the event's
    // text. sendEvent returns after the control has handled the event, so a search that runs on
    // each keystroke has finished before the next character arrives.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &press);
    }
}

// Shared fixture: it owns the setup of the dialog and the data, and its helpers script the modal
// forms that a lookup opens while Click() is still running.
class Lookup : public NmConbpTest {
protected:
    // The base fixture goes first because Application(), Sql and the forms are used after it. The
    // rows are inserted behind the window's open query, so Reabrir must come last for the window
    // to see them. A fatal assertion here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        NmConbpTest::SetUp();
        Application()->CreateForm(Captura);
        ASSERT_NE(Captura, nullptr);
        Sql(kDatos);
        Reabrir();
    }
    void TearDown() override {
        // TearDown also runs when creating the dialog failed, so the pointer is tested first. The
        // dialog is released before the base fixture takes down what was set up before it.
        if (Captura)
            Application()->FreeComponent(Captura);
        NmConbpTest::TearDown();
    }

    // How the user answers: the criteria form gets these texts per column (accepted), then the
    // dialog runs the script. Other modal forms are cancelled.
    void Guion(std::map<QString, QString> criterios, std::function<int(TCaptura&)> enDialogo) {
        // Both arguments are captured by copy because the handler stays installed after this
        // method returns and runs later, from inside a button's Click(). A second call replaces
        // the whole script.
        Driver.OnModal = [criterios, enDialogo](QDialog* d) -> int {
            if (d == Captura)
                return enDialogo(*Captura);
            // The criteria form is recognised by its object name. Its class is recorded in
            // Driver.Modals only as "QDialog", which would not tell it from another dialog.
            if (d->objectName() != "KQbe")
                return mrCancel;
            // An edit belongs to a criterion when its object name equals the column name, in any
            // case. A criterion with no such edit is skipped without a failure, so a misspelt
            // column leaves the list unnarrowed.
            for (TEdit* e : d->findChildren<TEdit*>())
                for (const auto& [columna, texto] : criterios)
                    if (e->objectName().compare(columna, Qt::CaseInsensitive) == 0)
                        e->SetText(texto);
            // With no criteria the form is still accepted, with its edits as they were, so
            // Guion({}, ...) lists the rows of the button's own query.
            return mrOk;
        };
    }
    // Picks the row whose column holds value and presses the accept button.
    static int Aceptar(TCaptura& c, const QString& columna, const QVariant& valor) {
        // EXPECT is needed here because gtest's ASSERT macros only work in functions returning
        // void. After a failed Locate the button is still pressed, so read this failure before any
        // that follow it.
        EXPECT_TRUE(c.CdsTmp->Locate(columna, valor)) << columna.toStdString();
        c.BitBtnAceptar->Click();
        return c.result();
    }
    // Counts only the list dialog. The criteria form that comes before it is recorded under
    // another class name and does not add to the number.
    int Dialogos() const { return int(Driver.Modals.count("TCaptura")); }
};

// ---- query lines ---------------------------------------------------------------------------------

TEST_F(Lookup, QueriesNameTheCurrentCompanyAndAreRebuiltAtEachClick) {
    // Pointers to members let one loop check both buttons: the handler is called on the form and
    // the button is read from the same form.
    struct TCaso {
        void (TFrmNmConbp::*AssignSQL)(QObject*);
        TKPField* TFrmNmConbp::*Boton;
        QStringList Lineas;
    };
    const TCaso casos[] = {
        {&TFrmNmConbp::KPFEmpleadoAssignSQL,
         &TFrmNmConbp::KPFEmpleado,
         {"select a.cod_empl, a.nom_empl, a.ape_empl, b.nro_cont, a.cod_inte", "from bi_emple a, nm_contr b",
          "where a.cod_empr = b.cod_empr and", "      a.cod_empl = b.cod_empl and", "      a.cod_empr =12"}},
        {&TFrmNmConbp::KpfCertifAssignSQL,
         &TFrmNmConbp::KpfCertif,
         {" Select a.cod_tice,a.des_tice,a.opc_cert ", " from NM_TIPCE a  ", " where a.BON_PENS = 'S'      ",
          "   and a.cod_empr =12"}},
    };
    // Company 12 differs from the company 1 of the fixture rows, so the "=12" in the last line can
    // only come from the Tag as it stands when the handler runs.
    Application()->Tag = 12;
    for (const TCaso& c : casos) {
        TKPField* boton = Frm()->*c.Boton;
        (Frm()->*c.AssignSQL)(boton);
        // The first call fills the list and the second goes through the event. If the handler
        // appended without clearing, the employee query would have 10 lines instead of 5 and the
        // certificate query 8 instead of 4.
        boton->AssignSQL(boton); // the bound event does the same, and does not double the lines
        EXPECT_EQ(boton->SQL.Items(), c.Lineas);
    }
}

// ---- states --------------------------------------------------------------------------------------

TEST_F(Lookup, ButtonsOpenOnlyInTheStatesThatAllowThem) {
    struct TCaso {
        const char* Estado;
        int Empleado, Certificado; // dialogs opened
    };
    // A stored row may change its employee but not its certificate; a row being inserted may look
    // up both.
    const TCaso casos[] = {{"browse", 0, 0}, {"edit", 1, 0}, {"insert", 1, 1}};
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Estado);
        // Returns to browse before each case, so that the state left by the previous case does not
        // decide this one.
        Dtm()->QryNmConbp->Cancel();
        if (QString(c.Estado) == "edit")
            Dtm()->QryNmConbp->Edit();
        if (QString(c.Estado) == "insert")
            Dtm()->QryNmConbp->Append();
        // Emptied before each click, because the count must belong to one button only.
        Driver.Modals.clear();
        Frm()->KPFEmpleado->Click();
        EXPECT_EQ(Dialogos(), c.Empleado);
        Driver.Modals.clear();
        Frm()->KpfCertif->Click();
        EXPECT_EQ(Dialogos(), c.Certificado);
        EXPECT_TRUE(Driver.Messages.isEmpty()) << "a refused click is silent";
    }
}

// ---- the certificate lookup ----------------------------------------------------------------------

TEST_F(Lookup, AcceptedCertificateIsRememberedAndNumbersTheInsertedRow) {
    struct TCaso {
        int Tipo;
        const char* Opcion;
        bool NumeroEditable;
        int Consecutivo;
    };
    // Type 7 has SEC_CERT 'S', so the number is generated and the edit is locked: the larger of 41
    // + 1 and the first number 40 gives 42. Type 8 has SEC_CERT 'N', so the row gets 0 and the
    // edit is opened for typing.
    const TCaso casos[] = {{7, "SB", false, 42}, // generated: stored maximum 41 + 1
                           {8, "MM", true, 0}};
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Tipo);
        Dtm()->QryNmConbp->Cancel();
        Dtm()->QryNmConbp->Append();
        // The row needs an employee before the certificate is chosen: it is the arrival of the
        // option in a row that already has one that makes the number appear.
        Dtm()->QryNmConbpCOD_EMPL->SetValue(501.0);
        // Starts the edit in the opposite of the expected state, so the check after the click
        // proves that the lookup switched it.
        Frm()->DBERmtBope->setEnabled(!c.NumeroEditable);
        Driver.Modals.clear();
        Guion({}, [&](TCaptura& d) {
            // The company must already be in the new row when the list opens, before anything has
            // been accepted.
            EXPECT_FALSE(Dtm()->QryNmConbpCOD_EMPR->IsNull());
            EXPECT_EQ(d.CdsTmp->RecordCount(), 2) << "pension-bond types of company 1 only";
            return Aceptar(d, "cod_tice", c.Tipo);
        });
        Frm()->KpfCertif->Click();
        EXPECT_EQ(Driver.Modals, QStringList({"QDialog", "TCaptura"})) << "criteria first, then the list";
        EXPECT_EQ(gInCodTice, c.Tipo);
        EXPECT_EQ(gStOpcCert, c.Opcion);
        EXPECT_EQ(Dtm()->QryNmConbpOPC_CERT->AsString(), c.Opcion);
        EXPECT_EQ(Frm()->DBERmtBope->isEnabled(), c.NumeroEditable);
        EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), c.Consecutivo);
        EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
    }
}

// Both buttons go through the same cancel. The globals and Valores are given recognisable values
// first, since an untouched value could not otherwise be told from one cleared or rewritten.
TEST_F(Lookup, CancelledLookupWritesNothing) {
    gInCodTice = 3;
    gStOpcCert = "BP";
    for (TKPField* boton : {Frm()->KPFEmpleado, Frm()->KpfCertif}) {
        SCOPED_TRACE(boton->objectName().toStdString());
        Dtm()->QryNmConbp->Cancel();
        Dtm()->QryNmConbp->Append();
        boton->Valores = TStringList({"previo"});
        Guion({}, [](TCaptura& d) {
            // The cursor stands on a real row when the cancel button is pressed, so the lookup has
            // something it could have written.
            d.CdsTmp->First();
            d.BitBtn2->Click();
            return d.result();
        });
        boton->Click();
        EXPECT_EQ(Dialogos(), 1);
        Driver.Modals.clear();
        EXPECT_EQ(boton->Valores.Items(), QStringList{"previo"});
        EXPECT_EQ(gInCodTice, 3);
        EXPECT_EQ(gStOpcCert, "BP");
        EXPECT_TRUE(Dtm()->QryNmConbpOPC_CERT->IsNull());
        EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
        EXPECT_TRUE(Dtm()->QryNmConbpNRO_CONT->IsNull());
        // Cancelling must also close the list's data set, not just hide the dialog.
        EXPECT_FALSE(Captura->CdsTmp->Active());
    }
}

// ---- the employee lookup -------------------------------------------------------------------------

TEST_F(Lookup, EmployeeLookupWritesTheContractBeforeTheIdentification) {
    // The order matters because writing COD_EMPL triggers a validation that looks at the row's
    // contract. With NRO_CONT written first, it checks the C-B that was picked, not an empty
    // contract or 503's other one.
    Dtm()->QryNmConbp->Append();
    QStringList escritos;
    // DataChange also reports changes that concern no single field, with a null pointer, so f is
    // tested before its name is read.
    QObject::connect(Frm()->dtsFrm, &TDataSource::DataChange, Frm(), [&](TField* f) {
        if (f && (f->FieldName() == "NRO_CONT" || f->FieldName() == "COD_EMPL"))
            escritos << f->FieldName();
    });
    Guion({{"cod_empl", "503"}}, [](TCaptura& d) {
        EXPECT_EQ(d.CdsTmp->RecordCount(), 2) << "the criterion narrowed the list to 503's contracts";
        return Aceptar(d, "nro_cont", "C-B");
    });
    Frm()->KPFEmpleado->Click();
    ASSERT_GE(escritos.size(), 2);
    // Only the first two writes are compared, since later notifications for the same fields do not
    // affect the order being tested.
    EXPECT_EQ(escritos.mid(0, 2), QStringList({"NRO_CONT", "COD_EMPL"}));
    EXPECT_EQ(Trim(Dtm()->QryNmConbpNRO_CONT->AsString()), "C-B")
        << "the validation checked the chosen contract";
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPL->AsFloat(), 503.0);
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpleado->AsString(), "Carla");
    EXPECT_EQ(Dtm()->QryNmConbpNRO_CONT->Tag, 0) << "the raised Tag is given back";
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPL->Tag, 0);
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
}

// ---- configuration messages ----------------------------------------------------------------------

struct TConfig {
    // One configuration of a lookup button and its outcome. Variables names the query columns to
    // collect, and Destino the fields that receive them, paired by position. ConDestino says
    // whether the button has a data set to write to. Without one LookUpResult is not touched,
    // which is why Resultado defaults to the planted "antes".
    const char* Nombre;
    QStringList Variables, Destino, Titulos;
    QString LookUpField;
    bool ConDestino;
    QStringList Mensajes;
    QStringList Valores;
    QString Resultado = "antes"; // LookUpResult afterwards ("antes" before the lookup)
};

class LookupConfig : public Lookup, public testing::WithParamInterface<TConfig> {};

TEST_P(LookupConfig, MessagesValuesAndWrites) {
    const TConfig& c = GetParam();
    TKPField boton(Frm());
    boton.setObjectName("KpfPrueba");
    // A Tag other than 0 makes the criteria form open before the list; with 0 it would be skipped.
    boton.Tag = 1;
    boton.Conexion = Frm()->KpfCertif->Conexion;
    Frm()->KpfCertifAssignSQL(&boton);
    // The query is copied explicitly, so the test button has the certificate query whichever
    // button the handler fills.
    boton.SQL = Frm()->KpfCertif->SQL;
    boton.Variables = TStringList(c.Variables);
    boton.Destino = TStringList(c.Destino);
    boton.Titulos = TStringList(c.Titulos);
    boton.LookUpField = c.LookUpField;
    boton.LookUpResult = "antes";
    boton.Valores = TStringList({"previo"});
    Dtm()->QryNmConbp->Append();
    // The row is already in insert state when it becomes the destination, because accepted values
    // are written into it directly.
    boton.SetDataSet(c.ConDestino ? Dtm()->QryNmConbp : nullptr);

    Guion({}, [](TCaptura& d) { return Aceptar(d, "cod_tice", 7); });
    // Configuration errors are reported but do not refuse the acceptance: the result is true in
    // each case, including those with messages.
    EXPECT_TRUE(MostrarCapturaCampo(&boton)) << "the button's acceptance closes with OK";
    EXPECT_EQ(Driver.Messages, c.Mensajes);
    EXPECT_EQ(boton.Valores.Items(), c.Valores);
    // A fixed-text column comes at full width where the engine pads it (PostgreSQL's char(n)).
    EXPECT_EQ(Trim(boton.LookUpResult.toString()), c.Resultado);
    // NRO_CONT stands in as a text field that can take the type code. The first pair is written
    // even when the second one is wrong, so "7" is expected wherever there is a destination.
    EXPECT_EQ(Dtm()->QryNmConbpNRO_CONT->AsString().trimmed(), c.ConDestino ? "7" : "");
}

// Lines are taken in order, and what came before a wrong one stays: an empty second variable
// leaves "7" collected, while an empty first one leaves "previo" in place. Names are matched
// trimmed and in any case, so " Cod_Tice " is found, but a no-break space counts as part of the
// name. Two titles for three columns are reported twice. With a destination, an empty LookUpField
// empties the result, whereas an unknown one keeps "antes" and is reported once per written line,
// here two.
INSTANTIATE_TEST_SUITE_P(
    Casos, LookupConfig,
    testing::Values(
        TConfig{"EmptySecondVariable",
                {"cod_tice", ""},
                {},
                {},
                {},
                false,
                {"[Error en VARIABLES][Linea (2) vacia ]"},
                {"7"}},
        TConfig{"EmptyFirstVariableCollectsNothing",
                {"  ", "cod_tice"},
                {},
                {},
                {},
                false,
                {"[Error en VARIABLES][Linea (1) vacia ]"},
                {"previo"}},
        TConfig{"VariableMissingFromQuery",
                {" Cod_Tice ", "nada"},
                {"nro_cont", "ACT_USUA"},
                {},
                {},
                true,
                {"[Error en VARIABLES][no existe variable <NADA> en Query ]"},
                {"7"},
                ""}, // no LookUpField: emptied
        TConfig{"EmptySecondDestination",
                {"cod_tice", "opc_cert"},
                {" nro_cont ", " "},
                {},
                {},
                true,
                {"[Error en DESTINO][Linea (2) vacia ]"},
                {"7", "SB"},
                ""},
        TConfig{"TitlesOfAnotherCountAtEveryOpening",
                {"cod_tice", "opc_cert"},
                {},
                {"Uno", "Dos"},
                {},
                false,
                {"[Error en TITULOS][Falta definicion de titulos]",
                 "[Error en TITULOS][Falta definicion de titulos]"},
                {"7", "SB"}},
        TConfig{"LookUpFieldMissingIsShownPerWrittenLine",
                {"cod_tice", "opc_cert"},
                {"NRO_CONT", "ACT_USUA"},
                {},
                " nada",
                true,
                {QString::fromUtf8(
                     " Error de parametrización de componente [KpfPrueba] campo LookUpField [ nada] "
                     "no encontrado en query de consulta "),
                 QString::fromUtf8(
                     " Error de parametrización de componente [KpfPrueba] campo LookUpField [ nada] "
                     "no encontrado en query de consulta ")},
                {"7", "SB"}},
        TConfig{"NoBreakSpaceIsNotTrimmed",
                {"cod_tice", QString::fromUtf8("opc_cert\u00a0")},
                {"NRO_CONT", "ACT_USUA"},
                {},
                {},
                true,
                {QString::fromUtf8("[Error en VARIABLES][no existe variable <OPC_CERT\u00a0> en Query ]")},
                {"7"},
                ""},
        TConfig{"LookUpFieldFound", {"cod_tice"}, {"NRO_CONT"}, {}, "des_tice ", true, {}, {"7"}, "Tipo 7"}),
    [](const testing::TestParamInfo<TConfig>& i) { return std::string(i.param.Nombre); });

// ---- search and acceptance -----------------------------------------------------------------------

TEST_F(Lookup, SearchesTheChosenColumnAndAcceptsByDoubleClick) {
    Dtm()->QryNmConbp->Append();
    Frm()->KPFEmpleado->Tag = 0; // lists every row at once
    Frm()->KPFEmpleadoAssignSQL(Frm()->KPFEmpleado);
    Guion({}, [](TCaptura& d) {
        QStringList items;
        for (int i = 0; i < d.CmbCampos->count(); ++i)
            items << d.CmbCampos->itemText(i);
        EXPECT_EQ(items,
                  QStringList({"Identificación", "Nombres", "Apellidos", "Nro. Contrato", "Cod. Interno"}));
        EXPECT_EQ(d.CdsTmp->Fields()[1]->DisplayLabel(), "Nombres");
        EXPECT_TRUE(d.BitBtnAceptar->isEnabled());

        // The column is chosen by field name, not by its position in the combo, so reordering the
        // list would not break this step.
        d.CmbCampos->SeleccionarCodigo(d.CdsTmp->Fields()[1]->FieldName());
        // "carla", not "car": the demo's "Carlos Andrés" begins with "car" too, and which of the
        // two the unordered list holds first is the engine's choice.
        Teclear(d.edtBusqueda, "carla");
        EXPECT_EQ(d.CdsTmp->Fields()[1]->AsString(), "Carla")
            << "a text column matches its beginning in any case";

        d.CmbCampos->SetItemIndex(0); // the identification, a number
        // The handler is called directly, so the switch to the new column does not depend on
        // whether setting the index raises a click.
        d.CmbCamposClick(d.CmbCampos);
        EXPECT_EQ(d.edtBusqueda->Text(), "");
        Teclear(d.edtBusqueda, "501");
        EXPECT_EQ(d.CdsTmp->Fields()[0]->AsFloat(), 501.0);
        // The "9" is planted to show that the rejected letter also empties the value edit. "501x"
        // is not a number, so the search text goes back to "501".
        d.edtValor->SetText("9");
        Teclear(d.edtBusqueda, "x");
        EXPECT_EQ(d.edtBusqueda->Text(), "501") << "letters against a number give the text back";
        EXPECT_EQ(d.edtValor->Text(), "");

        d.edtValor->SetText("503");
        d.SpeedButton1->Click();
        EXPECT_EQ(d.CdsTmp->Fields()[0]->AsFloat(), 503.0) << "search by value";

        // Employee 503 has two rows, so the contract is located to fix which one the double click
        // accepts.
        d.CdsTmp->Locate("nro_cont", "C-A");
        d.DBGrid1DblClick(d.DBGrid1);
        return d.result();
    });
    Frm()->KPFEmpleado->Click();
    EXPECT_EQ(Driver.Modals, QStringList{"TCaptura"}) << "Tag 0 skips the criteria";
    ASSERT_EQ(Driver.Messages.size(), 1) << "the row has no certificate yet: nothing else is said";
    EXPECT_TRUE(Driver.Messages[0].startsWith("Escoja primero el certificado"))
        << Driver.Messages[0].toStdString();
    // Valores follows the order in which the values are written: the contract first, then the
    // identification.
    EXPECT_EQ(Trim(Frm()->KPFEmpleado->Valores[0]), "C-A");
    EXPECT_EQ(Frm()->KPFEmpleado->Valores[1], "503");
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPL->AsFloat(), 503.0);
    EXPECT_TRUE(gBoDobleClic);
}

// An identification that matches nobody gives an open but empty list. Both ways of accepting must
// then be closed: the button is disabled, and the double click neither sets its flag nor ends the
// dialog. Only the cancel returned by the script closes it, so the call returns false.
TEST_F(Lookup, AnEmptyListCannotBeAccepted) {
    Dtm()->QryNmConbp->Append();
    Frm()->KPFEmpleadoAssignSQL(Frm()->KPFEmpleado);
    Guion({{"cod_empl", "999999"}}, [](TCaptura& d) {
        EXPECT_TRUE(d.CdsTmp->IsEmpty());
        EXPECT_FALSE(d.BitBtnAceptar->isEnabled());
        d.DBGrid1DblClick(d.DBGrid1);
        EXPECT_FALSE(gBoDobleClic);
        EXPECT_EQ(d.result(), mrNone) << "the double click did not close the dialog";
        return int(mrCancel);
    });
    EXPECT_FALSE(MostrarCapturaCampo(Frm()->KPFEmpleado));
    EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
}

// The criterion is the only condition here, as the statement has no company filter. It leaves type
// 8 alone in the list, so the accept button can be pressed without locating a row first, and its
// option "MM" is what Valores holds.
TEST_F(Lookup, StatementWithoutWhereOpensWithItsOwnCondition) {
    TKPField boton(Frm());
    boton.Conexion = Frm()->KpfCertif->Conexion;
    boton.Tag = 1;
    boton.SQL = TStringList({"select cod_tice, opc_cert from nm_tipce"}); // " AND 1=0" would not parse
    boton.Variables = TStringList({"opc_cert"});
    Guion({{"cod_tice", "8"}}, [](TCaptura& d) {
        EXPECT_EQ(d.KSDBQbe1->Tag, 0);
        d.BitBtnAceptar->Click();
        return d.result();
    });
    EXPECT_TRUE(MostrarCapturaCampo(&boton));
    EXPECT_EQ(boton.Valores.Items(), QStringList{"MM"});
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
}

TEST_F(Lookup, BlankShortDateFormatBecomesTheDefault) {
    // The format settings are global to the process, so the old format is put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early and skip that line.
    const QString antes = FormatSettings().ShortDateFormat;
    // One space, not an empty text: a format made only of blanks must count as missing.
    FormatSettings().ShortDateFormat = " ";
    Frm()->KpfCertifAssignSQL(Frm()->KpfCertif);
    MostrarCapturaCampo(Frm()->KpfCertif); // cancelled by the driver
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(Captura->KSDBQbe1->FormatoFecha, "dd/MM/yyyy");
    FormatSettings().ShortDateFormat = antes;
}

} // namespace
