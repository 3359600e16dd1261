// Record events: the company and audit stamps of new and edited rows, and the number edit.
#include "NmConbpFixture.h"

#include "base/FormaMaestro.h"
#include "base/SharedVars.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"

#include <QApplication>

namespace {

class Records : public NmConbpTest {
protected:
    void Mostrar(bool registro) {
        Frm()->show();
        QApplication::setActiveWindow(Frm());
        Frm()->SetVistaGrilla(!registro);
        Frm()->DBGFrm->setFocus();
        QApplication::processEvents();
    }
    void EsperarAhora(const QDateTime& stamp) {
        EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 60);
    }
};

TEST_F(Records, InsertInTheRecordViewStampsEnablesAndFocusesTheNumber) {
    Mostrar(true);
    Frm()->DBERmtBope->setEnabled(false);
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 1);
    EXPECT_EQ(Dtm()->QryNmConbpACT_USUA->AsString(), "DEMO");
    EXPECT_EQ(Dtm()->QryNmConbpACT_ESTA->AsString(), "A");
    EsperarAhora(Dtm()->QryNmConbpACT_HORA->AsDateTime());
    EXPECT_TRUE(Frm()->DBERmtBope->isEnabled()) << "an empty option matches no type and keeps it enabled";
    EXPECT_TRUE(Frm()->DBERmtBope->hasFocus());
}

TEST_F(Records, InsertInTheGridViewStampsButLeavesTheFocus) {
    Mostrar(false);
    Frm()->DBERmtBope->setEnabled(false);
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 1);
    EXPECT_EQ(Dtm()->QryNmConbpACT_ESTA->AsString(), "A");
    EXPECT_TRUE(Frm()->DBERmtBope->isEnabled());
    EXPECT_FALSE(Frm()->DBERmtBope->hasFocus());
}

TEST_F(Records, TheCompanyIsTheCurrentOne) {
    Frm()->cmbEmpresa->SeleccionarCodigo("2");
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    ASSERT_EQ(Application()->Tag, 2);
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 2);
}

TEST_F(Records, EditingStampsTheChangeAndKeepsTheCompany) {
    Dtm()->QryNmConbp->First();
    const QDateTime antes = Dtm()->QryNmConbpACT_HORA->AsDateTime();
    gStCodiUsua = "OTRO";
    Dtm()->QryNmConbp->Edit();
    EXPECT_EQ(Dtm()->QryNmConbpACT_USUA->AsString(), "OTRO");
    EXPECT_EQ(Dtm()->QryNmConbpACT_ESTA->AsString(), "M");
    EXPECT_NE(Dtm()->QryNmConbpACT_HORA->AsDateTime(), antes);
    EsperarAhora(Dtm()->QryNmConbpACT_HORA->AsDateTime());
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 1);
}

TEST_F(Records, ACancelledEditLeavesTheStoredStamps) {
    Dtm()->QryNmConbp->First();
    const double empleado = Dtm()->QryNmConbpCOD_EMPL->AsFloat();
    const QString donde =
        QString("FROM NM_CONBP WHERE COD_EMPR = 1 AND COD_EMPL = %1").arg(empleado, 0, 'f', 0);
    const QVariant usuario = SqlValue("SELECT ACT_USUA " + donde);
    const QVariant hora = SqlValue("SELECT ACT_HORA " + donde);
    const QString estado = Dtm()->QryNmConbpACT_ESTA->AsString();
    gStCodiUsua = "OTRO";
    Dtm()->QryNmConbp->Edit();
    Dtm()->QryNmConbp->Cancel();
    EXPECT_EQ(Dtm()->QryNmConbpACT_ESTA->AsString(), estado);
    EXPECT_EQ(SqlValue("SELECT ACT_USUA " + donde), usuario);
    EXPECT_EQ(SqlValue("SELECT ACT_HORA " + donde), hora);
}

TEST_F(Records, ALongUserCodeIsCutToEightCharacters) {
    gStCodiUsua = "USUARIOLARGO";
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Dtm()->QryNmConbpACT_USUA->AsString(), "USUARIOL");
}

} // namespace
