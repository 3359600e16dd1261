// A row the server refuses, as a clerk meets it: it can be given up, it does not block the other
// rows, and leaving it (refresh, company change, close) asks first. The status line follows.
#include "NmConbpFixture.h"

#include "components/ClientDataSet.h"
#include "components/KNavegador.h"
#include "components/KSDBQbe.h"
#include "components/KsCmbCodigo.h"
#include "data/Field.h"

namespace {

// Register row n = 3 of company 1: employee 80003051, contract "1-0003-1", option BP.
constexpr double kEmpleado = 80003051.0;

class RefusedRow : public NmConbpTest {
protected:
    void SetUp() override {
        NmConbpTest::SetUp();
        Guardadas = Almacenadas();
        Filas = Dtm()->QryNmConbp->RecordCount();
    }
    int Almacenadas() { return SqlValue("SELECT COUNT(*) FROM NM_CONBP").toInt(); }
    // Inserts the stored key again and posts it as the navigator does: the server refuses it.
    void InsertarRepetida() {
        SClientDataSet* r = Dtm()->QryNmConbp;
        gStOpcCert = "BP";
        r->Append();
        Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
        Dtm()->QryNmConbpNRO_CONT->SetAsString("1-0003-1");
        Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(kEmpleado);
        Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(900);
        Boton(TNavigateBtn::nbPost);
        ASSERT_EQ(Errores.size(), 1) << "the refusal is shown";
        ASSERT_EQ(r->ChangeCount(), 1) << "the refused row waits for correction";
        Errores.clear();
    }
    void Boton(TNavigateBtn b) { Frm()->KNvgdrFrm->BtnClick(b); }
    bool Habilitado(TNavigateBtn b) { return Frm()->KNvgdrFrm->Button(b)->isEnabled(); }
    void CambiarEmpresa(const char* codigo) {
        Frm()->cmbEmpresa->SeleccionarCodigo(codigo);
        Application()->Guard([&] { Frm()->cmbEmpresaChange(Frm()->cmbEmpresa); });
    }
    int Guardadas = 0;
    int Filas = 0;
};

TEST_F(RefusedRow, CancelGivesItUpAndShowsTheStoredRows) {
    InsertarRepetida();
    EXPECT_TRUE(Habilitado(TNavigateBtn::nbCancel));
    Boton(TNavigateBtn::nbCancel);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    SClientDataSet* r = Dtm()->QryNmConbp;
    EXPECT_EQ(r->ChangeCount(), 0);
    EXPECT_EQ(r->RecordCount(), Filas);
    EXPECT_EQ(Almacenadas(), Guardadas);
    EXPECT_FALSE(Habilitado(TNavigateBtn::nbCancel));
    EXPECT_FALSE(Frm()->PnlStatus->Caption().contains("sin grabar"))
        << Frm()->PnlStatus->Caption().toStdString();
}

struct TLeaveCase {
    const char* Name;
    int Answer;       // the button pressed in the question
    bool ChangesLeft; // the refused row still waits afterwards
};

const TLeaveCase kLeaveCases[] = {
    {"Discard", mrNo, false},
    {"Stay", mrCancel, true},
    {"ApplyAgainIsRefusedAgain", mrYes, true},
};

void PrintTo(const TLeaveCase& c, std::ostream* os) {
    *os << c.Name;
}

class LeavingARefusedRow : public RefusedRow, public testing::WithParamInterface<TLeaveCase> {};

TEST_P(LeavingARefusedRow, RefreshAsksFirst) {
    InsertarRepetida();
    Driver.Messages.clear();
    Driver.Answers = {GetParam().Answer};
    Boton(TNavigateBtn::nbRefresh);
    ASSERT_FALSE(Driver.Messages.isEmpty());
    EXPECT_TRUE(Driver.Messages[0].contains("antes de refrescar")) << Driver.Messages[0].toStdString();
    EXPECT_FALSE(Driver.Messages.join('\n').contains("Must apply"))
        << Driver.Messages.join('\n').toStdString();
    SClientDataSet* r = Dtm()->QryNmConbp;
    EXPECT_EQ(r->ChangeCount() > 0, GetParam().ChangesLeft);
    EXPECT_EQ(r->RecordCount(), Filas + (GetParam().ChangesLeft ? 1 : 0));
    EXPECT_EQ(Almacenadas(), Guardadas);
}

TEST_P(LeavingARefusedRow, ACompanyChangeAsksFirst) {
    InsertarRepetida();
    Driver.Answers = {GetParam().Answer};
    CambiarEmpresa("2");
    SClientDataSet* r = Dtm()->QryNmConbp;
    ASSERT_TRUE(r->Active());
    EXPECT_EQ(Almacenadas(), Guardadas);
    if (GetParam().ChangesLeft) {
        EXPECT_EQ(Frm()->cmbEmpresa->Codigo(), "1") << "the box goes back to the company being left";
        EXPECT_EQ(Application()->Tag, 1);
        EXPECT_EQ(r->ChangeCount(), 1);
    } else {
        EXPECT_EQ(Application()->Tag, 2);
        EXPECT_EQ(r->ChangeCount(), 0);
        EXPECT_EQ(r->RecordCount(), SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 2").toInt());
    }
}

TEST_P(LeavingARefusedRow, ClosingAsksFirst) {
    InsertarRepetida();
    Driver.Answers = {GetParam().Answer};
    bool canClose = true;
    Frm()->OnCloseQuery(Frm(), canClose);
    EXPECT_EQ(canClose, !GetParam().ChangesLeft);
    EXPECT_EQ(Almacenadas(), Guardadas);
}

TEST_P(LeavingARefusedRow, AQueryByExampleAsksFirst) {
    InsertarRepetida();
    Driver.Answers = {GetParam().Answer};
    Driver.Modals.clear();
    Driver.OnModal = [](QDialog*) { return int(mrOk); }; // the criteria form, accepted empty
    Frm()->DBQbe1->Click();
    SClientDataSet* r = Dtm()->QryNmConbp;
    ASSERT_TRUE(r->Active());
    EXPECT_EQ(r->ChangeCount() > 0, GetParam().ChangesLeft);
    EXPECT_EQ(Driver.Modals.size(), GetParam().ChangesLeft ? 0 : 1)
        << "the criteria form only once nothing waits";
    EXPECT_EQ(Almacenadas(), Guardadas);
}

INSTANTIATE_TEST_SUITE_P(Answers, LeavingARefusedRow, testing::ValuesIn(kLeaveCases),
                         [](const testing::TestParamInfo<TLeaveCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(RefusedRow, DeletingAnotherRowAsksAndDiscardingDeletesNothing) {
    InsertarRepetida();
    SClientDataSet* r = Dtm()->QryNmConbp;
    r->First();
    Driver.Answers = {mrYes /* ¿Borrar el registro? */, mrNo /* discard the waiting row */};
    Boton(TNavigateBtn::nbDelete);
    EXPECT_EQ(r->ChangeCount(), 0);
    EXPECT_EQ(r->RecordCount(), Filas) << "the waiting row is gone and nothing was deleted";
    EXPECT_EQ(Almacenadas(), Guardadas);
    // Now a delete works on its own.
    Driver.Answers = {mrYes};
    Boton(TNavigateBtn::nbDelete);
    EXPECT_EQ(Almacenadas(), Guardadas - 1);
}

TEST_F(RefusedRow, DeletingTheRefusedRowItselfOnlyDropsIt) {
    InsertarRepetida();
    Driver.Answers = {mrYes};
    Boton(TNavigateBtn::nbDelete);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_EQ(Dtm()->QryNmConbp->ChangeCount(), 0);
    EXPECT_EQ(Almacenadas(), Guardadas);
}

TEST_F(RefusedRow, AnotherRowsChangeIsAppliedOnItsOwn) {
    InsertarRepetida();
    SClientDataSet* r = Dtm()->QryNmConbp;
    r->First();
    const double empleado = Dtm()->QryNmConbpCOD_EMPL->AsFloat();
    const QString opcion = Dtm()->QryNmConbpOPC_CERT->AsString();
    r->Edit();
    Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    Boton(TNavigateBtn::nbPost);
    EXPECT_EQ(SqlValue(QStringLiteral("SELECT substr(CAST(FEC_EXPE AS TEXT), 1, 10) FROM NM_CONBP WHERE COD_EMPR = 1 AND "
                                      "COD_EMPL = %1 AND OPC_CERT = '%2'")
                           .arg(empleado, 0, 'f', 0)
                           .arg(opcion))
                  .toString(),
              "2026-03-04");
    EXPECT_EQ(r->ChangeCount(), 1) << "only the refused row still waits";
}

TEST_F(RefusedRow, ARowAnotherUserChangedShowsTheStoredValuesAfterCancel) {
    SClientDataSet* r = Dtm()->QryNmConbp;
    IrA(kEmpleado, "BP");
    r->Edit();
    Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
    Sql(QStringLiteral("UPDATE NM_CONBP SET RMT_BOPE = 777 WHERE COD_EMPL = %1 AND OPC_CERT = 'BP'")
            .arg(kEmpleado, 0, 'f', 0));
    Boton(TNavigateBtn::nbPost);
    ASSERT_EQ(Errores.size(), 1) << "the other user's change wins and the user is told";
    Errores.clear();
    Boton(TNavigateBtn::nbCancel);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_EQ(r->ChangeCount(), 0);
    IrA(kEmpleado, "BP");
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 777) << "the window shows what is stored";
}

TEST_F(RefusedRow, TheStatusLineTellsTheStateAfterEachApply) {
    SClientDataSet* r = Dtm()->QryNmConbp;
    r->First();
    r->Edit();
    Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 2, 6), QTime(0, 0)));
    Boton(TNavigateBtn::nbPost);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_FALSE(Frm()->PnlStatus->Caption().contains("sin grabar"))
        << Frm()->PnlStatus->Caption().toStdString();
    InsertarRepetida();
    EXPECT_TRUE(Frm()->PnlStatus->Caption().contains("(1 cambios sin grabar)"))
        << Frm()->PnlStatus->Caption().toStdString();
}

} // namespace
