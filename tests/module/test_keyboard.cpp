// The window and the lookup dialog from the keyboard alone: a whole insert driven by key events
// (and its count of keys), the lookup's starting focus, Up/Down, Enter and Escape, the sign of a
// search without match, and the number lock after a company change.
#include "DLLUFORM.h"
#include "NmConbpFixture.h"

#include "components/KsCmbCodigo.h"
#include "data/Field.h"
#include "data/FormatSettings.h"

#include <QApplication>
#include <QTest>

namespace {

class Keyboard : public NmConbpTest {
protected:
    void SetUp() override {
        NmConbpTest::SetUp();
        Application()->CreateForm(Captura);
        ASSERT_NE(Captura, nullptr);
        FormatoAntes = FormatSettings().ShortDateFormat;
        FormatSettings().ShortDateFormat = "dd/MM/yyyy";
    }
    void TearDown() override {
        FormatSettings().ShortDateFormat = FormatoAntes;
        if (Captura)
            Application()->FreeComponent(Captura);
        NmConbpTest::TearDown();
    }
    // One key as the user presses it, on the control that has the focus.
    void Pulsar(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* foco = QApplication::focusWidget();
        ASSERT_NE(foco, nullptr);
        QTest::keyClick(foco, Qt::Key(tecla), mods);
        ++Teclas;
    }
    void Escribir(const QString& texto) {
        for (QChar c : texto) {
            QWidget* foco = QApplication::focusWidget();
            ASSERT_NE(foco, nullptr);
            QTest::keyClicks(foco, QString(c));
            ++Teclas;
        }
    }
    // Modal forms are shown and answered with keys: the criteria form with Enter, the lookup
    // with the keys of guion.
    void Responder(std::function<void()> guion) {
        Driver.OnModal = [this, guion](QDialog* d) -> int {
            d->show();
            QApplication::setActiveWindow(d);
            if (d == Captura)
                guion();
            else
                Pulsar(Qt::Key_Return);
            const int r = d->result();
            d->hide();
            QApplication::setActiveWindow(Frm());
            return r;
        };
    }
    int Teclas = 0;
    QString FormatoAntes;
};

TEST_F(Keyboard, AWholeInsertTakesTwentyKeys) {
    Sql("DELETE FROM NM_CONBP; DELETE FROM NM_TIPCE;"
        "INSERT INTO NM_TIPCE (COD_EMPR, COD_TICE, DES_TICE, BON_PENS, SEC_CERT, NUM_SECU, OPC_CERT)"
        "  VALUES (1, 7, 'Tipo 7', 'S', 'S', 40, 'SB');");
    Reabrir();
    Frm()->show();
    QApplication::setActiveWindow(Frm());
    Frm()->DBGFrm->setFocus();
    QApplication::processEvents();
    Responder([this] { Pulsar(Qt::Key_Return); }); // the list starts on its accept button

    Pulsar(Qt::Key_F2);
    EXPECT_FALSE(Frm()->VistaGrilla());
    // The first edit the tab key reaches; the number edit is passed by while it is locked.
    EXPECT_EQ(QApplication::focusWidget(),
              Frm()->DBERmtBope->isEnabled() ? static_cast<QWidget*>(Frm()->DBERmtBope) : Frm()->DBECodEmpl);
    Pulsar(Qt::Key_Insert);
    ASSERT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsInsert);
    EXPECT_EQ(QApplication::focusWidget(), Frm()->DBERmtBope);
    Pulsar(Qt::Key_F4); // certificate lookup: criteria Enter, list Enter
    EXPECT_EQ(Dtm()->QryNmConbpOPC_CERT->AsString(), "SB");
    EXPECT_EQ(QApplication::focusWidget(), Frm()->DBECodEmpl);
    Pulsar(Qt::Key_F4); // employee lookup
    EXPECT_FALSE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 40) << "the first of the generated series";
    Pulsar(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Frm()->DBEFEcExpe);
    Escribir("01/02/2026");
    Pulsar(Qt::Key_F10);

    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
    EXPECT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE OPC_CERT = 'SB' AND RMT_BOPE = 40 "
                       "AND FEC_EXPE IS NOT NULL")
                  .toInt(),
              1);
    EXPECT_EQ(Teclas, 20) << "F2, Insert, F4 Enter Enter, F4 Enter Enter, Tab, ten for the date, F10";
}

TEST_F(Keyboard, TheNextInsertStartsOnTheFirstEditAgain) {
    // A clerk enters rows one after another: after a save the focus is on the date, and the next
    // Insert must not leave it there (F4 would then open the calendar, not the certificates).
    Sql("DELETE FROM NM_CONBP; DELETE FROM NM_TIPCE;"
        "INSERT INTO NM_TIPCE (COD_EMPR, COD_TICE, DES_TICE, BON_PENS, SEC_CERT, NUM_SECU, OPC_CERT)"
        "  VALUES (1, 7, 'Tipo 7', 'S', 'S', 40, 'SB');");
    Reabrir();
    Frm()->show();
    QApplication::setActiveWindow(Frm());
    Frm()->DBGFrm->setFocus();
    QApplication::processEvents();
    int lista = 0;
    // The certificate list has one row; the employee list moves down one row per insert.
    Responder([&] {
        for (int i = 0; i < lista / 2; ++i)
            Pulsar(Qt::Key_Down);
        ++lista;
        Pulsar(Qt::Key_Return);
    });
    Pulsar(Qt::Key_F2);
    for (int fila = 1; fila <= 2; ++fila) {
        SCOPED_TRACE(fila);
        Pulsar(Qt::Key_Insert);
        ASSERT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsInsert);
        EXPECT_EQ(QApplication::focusWidget(), Frm()->DBERmtBope);
        Pulsar(Qt::Key_F4);
        EXPECT_EQ(Dtm()->QryNmConbpOPC_CERT->AsString(), "SB");
        Pulsar(Qt::Key_F4);
        Pulsar(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Frm()->DBEFEcExpe);
        Escribir(QStringLiteral("0%1/02/2026").arg(fila));
        Pulsar(Qt::Key_F10);
        EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
        EXPECT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsBrowse);
    }
    EXPECT_EQ(SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE OPC_CERT = 'SB'").toInt(), 2);
}

TEST_F(Keyboard, NavigatorKeysAreShownInTheirHints) {
    const struct {
        TNavigateBtn Boton;
        const char* Tecla;
    } casos[] = {{TNavigateBtn::nbInsert, "Ctrl+N"},
                 {TNavigateBtn::nbPost, "F10"},
                 {TNavigateBtn::nbCancel, "Esc"},
                 {TNavigateBtn::nbDelete, "Ctrl+Supr"},
                 {TNavigateBtn::nbRefresh, "F5"}};
    for (const auto& c : casos)
        EXPECT_TRUE(Frm()->KNvgdrFrm->Button(c.Boton)->toolTip().contains(c.Tecla)) << c.Tecla;
}

TEST_F(Keyboard, CtrlTabLeavesTheGrid) {
    Frm()->show();
    QApplication::setActiveWindow(Frm());
    Frm()->DBGFrm->setFocus();
    QApplication::processEvents();
    Pulsar(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Frm()->DBGFrm) << "Tab moves between cells";
    Pulsar(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), Frm()->DBGFrm);
}

TEST_F(Keyboard, LookupStartsOnAcceptMovesRowsAndCancelsWithEscape) {
    Dtm()->QryNmConbp->Append();
    Frm()->KpfCertif->Tag = 0; // every row at once
    bool visto = false;
    Responder([&] {
        visto = true;
        EXPECT_EQ(QApplication::focusWidget(), Captura->BitBtnAceptar) << "first control of Panel2";
        ASSERT_GE(Captura->CdsTmp->RecordCount(), 2);
        Captura->edtBusqueda->setFocus();
        Pulsar(Qt::Key_Down);
        EXPECT_EQ(Captura->CdsTmp->RecNo(), 2) << "Down from the search edit";
        Pulsar(Qt::Key_Up);
        EXPECT_EQ(Captura->CdsTmp->RecNo(), 1);

        Captura->CmbCampos->SetItemIndex(1); // the description, a text
        Escribir("zz");
        EXPECT_TRUE(Captura->edtBusqueda->property("kSinCoincidencia").toBool()) << "no row starts so";
        Pulsar(Qt::Key_Backspace);
        Pulsar(Qt::Key_Backspace);
        EXPECT_FALSE(Captura->edtBusqueda->property("kSinCoincidencia").toBool());

        Pulsar(Qt::Key_Escape);
    });
    Frm()->KpfCertifClick(Frm()->KpfCertif);
    EXPECT_TRUE(visto);
    EXPECT_TRUE(Dtm()->QryNmConbpOPC_CERT->IsNull()) << "Escape cancelled the lookup";
    EXPECT_EQ(Captura->result(), int(mrCancel));
}

TEST_F(Keyboard, F4OpensTheEmployeeLookupFromItsEdit) {
    Frm()->show();
    QApplication::setActiveWindow(Frm());
    Frm()->SetVistaGrilla(false);
    Dtm()->QryNmConbp->Edit();
    Frm()->DBECodEmpl->setFocus();
    QApplication::processEvents();
    int listas = 0;
    Responder([&] {
        ++listas;
        Pulsar(Qt::Key_Escape);
    });
    Pulsar(Qt::Key_F4);
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(listas, 2);
    EXPECT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsEdit)
        << "Ctrl+Enter in the edit is its lookup, not a save";
}

TEST_F(Keyboard, TheNumberLockHoldsRightAfterACompanyChange) {
    Sql("UPDATE NM_TIPCE SET SEC_CERT = 'S' WHERE COD_EMPR = 1;");
    Reabrir();
    Dtm()->QryNmConbp->First();
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    ASSERT_FALSE(Dtm()->QryNmConbp->IsEmpty());
    EXPECT_FALSE(Frm()->DBERmtBope->isEnabled()) << "the first row's series is generated";
}

} // namespace
