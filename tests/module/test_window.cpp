// The maintenance window: its creation, its grid and record panel, keyboard order and the grid's
// ellipsis buttons.
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "components/KSDBQbe.h"
#include "components/TarsolDBgrid.h"
#include "data/DataSource.h"
#include "data/Field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

using Window = NmConbpTest;

// The data source, the query component and the notes button must all hold the same dataset,
// QryNmConbp; binding one of them elsewhere would let it work on other rows than the window shows.
TEST_F(Window, CreationBindsTheRegisterAndSetsTheProgramsValues) {
    EXPECT_EQ(gStNombProg, "KNmConbp");
    EXPECT_EQ(gStCampoLlave, "COD_EMPL");
    EXPECT_EQ(gByParametro, 3);
    EXPECT_EQ(Frm()->dtsFrm->DataSet(), Dtm()->QryNmConbp);
    EXPECT_EQ(Frm()->DBQbe1->Dataset(), Dtm()->QryNmConbp);
    EXPECT_TRUE(Frm()->DBQbe1->SQLUpperCase);
    EXPECT_EQ(gStCodiUsua, "DEMO");
    EXPECT_EQ(Frm()->KNtsCodEmpl->Usuario, gStCodiUsua);
    EXPECT_EQ(Frm()->KNtsCodEmpl->DataSet(), Dtm()->QryNmConbp);
    EXPECT_EQ(Frm()->CodiUsua(), "DEMO");
    EXPECT_EQ(Frm()->RptPreview(), QList<QObject*>{Dtm()});
    EXPECT_TRUE(Dtm()->QryNmConbp->Active());
    EXPECT_EQ(Frm()->Caption(),
              QString::fromUtf8("GESTION ADMON. DE REC. HUMANOS - Nómina - Consecutivo Bono Pensional "));
    EXPECT_EQ(Frm()->DCOMCnction->ServerName(), "KNmConbp.KNmConbpDmr");
    EXPECT_EQ(Frm()->DCOMCnction->ServerGUID(), "{7022ED37-ACA2-4303-946C-00727F5DE678}");
}

// The window reads the global at each call and keeps no copy from its creation, so a user code
// changed by the company change is seen at once.
TEST_F(Window, CodiUsuaFollowsTheCurrentUserCode) {
    gStCodiUsua = "NUEVO";
    EXPECT_EQ(Frm()->CodiUsua(), "NUEVO");
}

TEST_F(Window, GridShowsItsEightColumns) {
    const QStringList expected = {"Consecutivo",  "Identificación", "Nombres",          "Apellidos",
                                  "Cod. Interno", "Nro. Contrato",  "Fecha Expedición", "Opción Certificado"};
    TTarsolDBgrid* g = Frm()->DBGFrm;
    // Must stop the test on a mismatch, since the loop below indexes the expected titles by the
    // grid's own column count.
    ASSERT_EQ(g->ColumnCount(), expected.size());
    EXPECT_TRUE(g->ColumnReadOnly(7)) << "the option is set only by the certificate lookup";
    for (int i = 0; i < g->ColumnCount(); ++i) {
        EXPECT_EQ(g->ColumnTitle(i), expected[i]);
        EXPECT_EQ(g->ColumnHasEllipsis(i), i == 1 || i == 6) << i;
        // Columns 0, 1, 5 and 6 must accept input. The names and the internal code, columns 2 to
        // 4, are left out, so this test does not settle whether they are read-only.
        if (i < 2 || i == 5 || i == 6) {
            EXPECT_FALSE(g->ColumnReadOnly(i)) << i;
        }
    }
}

// Read-only and disabled are different states here: the contract and internal code are read-only
// edits, while the certificate option is disabled altogether. The rectangles are x, y, width and
// height.
TEST_F(Window, RecordPanelStates) {
    EXPECT_TRUE(Frm()->DBENroCont->ReadOnly());
    EXPECT_TRUE(Frm()->DBEDtfCodInterno->ReadOnly());
    EXPECT_FALSE(Frm()->DBEdtOpcCert->isEnabled());
    EXPECT_EQ(Frm()->Panel1->geometry(), QRect(1, 7, 688, 146));
    EXPECT_EQ(Frm()->DBERmtBope->geometry(), QRect(20, 70, 64, 22));
    EXPECT_EQ(Frm()->KpfCertif->geometry(), QRect(213, 20, 24, 24));
}

// Follows the focus chain instead of sending Tab keys. The loops look only at the focus policy,
// not at whether a widget is visible or enabled, so even a hidden widget that accepts Tab placed
// between these three would fail the test.
TEST_F(Window, TabMovesBetweenNumberIdentificationAndDate) {
    Frm()->show();
    // The window has to be shown and active before setFocus, otherwise hasFocus would stay false.
    QApplication::setActiveWindow(Frm());
    Frm()->SetVistaGrilla(false);
    Frm()->DBERmtBope->setEnabled(true); // the first row's option may have locked it
    Frm()->DBERmtBope->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Frm()->DBERmtBope->hasFocus());
    QWidget* after = Frm()->DBERmtBope->nextInFocusChain();
    while (after && after->focusPolicy() != Qt::StrongFocus && after->focusPolicy() != Qt::TabFocus &&
           after->focusPolicy() != Qt::WheelFocus)
        after = after->nextInFocusChain();
    EXPECT_EQ(after, Frm()->DBECodEmpl);
    QWidget* third = after->nextInFocusChain();
    // Testing the TabFocus bit accepts the same policies as the loop above, since StrongFocus and
    // WheelFocus both contain it.
    while (third && !(third->focusPolicy() & Qt::TabFocus))
        third = third->nextInFocusChain();
    EXPECT_EQ(third, Frm()->DBEFEcExpe);
}

TEST_F(Window, EllipsisOpensTheLookupOrTheDatePickerByColumn) {
    int clicks = 0;
    // Replaces the real lookup handler with a counter, so column 1 opens no dialog and any modal
    // counted below comes from the date column.
    Frm()->KPFEmpleado->OnClick = [&](QObject*) { ++clicks; };
    TTarsolDBgrid* g = Frm()->DBGFrm;

    g->SetSelectedIndex(1); // COD_EMPL
    g->EditButtonClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Driver.Modals.isEmpty());

    g->SetSelectedIndex(6); // FEC_EXPE, in browse state too
    g->EditButtonClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Driver.Modals.size(), 1) << "the date picker opened";

    g->SetSelectedIndex(0); // RMT_BOPE: nothing
    g->EditButtonClick();
    // Both totals are the same as after the date column, so column 0 started neither action.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Driver.Modals.size(), 1);
}

} // namespace

namespace {

// Types text into a control as the keyboard does.
void Teclear(QWidget* control, const QString& text) {
    // The events go straight to the control, so it needs no focus. The key code is 0 and only the
    // text carries the character, which suits plain characters but not keys such as Tab or Enter.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &press);
    }
}

TEST_F(Window, AnEnteredIdentificationShowsTheEmployeeInTheRecordPanel) {
    // Employee and contract are both inserted before the append, because the panel takes the names
    // and the internal code from BI_EMPLE and the contract number from NM_CONTR.
    Sql("INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');");
    Frm()->show();
    Frm()->SetVistaGrilla(false);
    Dtm()->QryNmConbp->Append();
    Teclear(Frm()->DBECodEmpl, "501");
    // Typing changes only the text in the control; this hands it to the field, which is what
    // brings up the employee's data.
    Frm()->DBECodEmpl->UpdateRecord();
    // Trimmed because blanks around the contract number are of no interest here.
    EXPECT_EQ(Frm()->DBENroCont->text().trimmed(), "C-501");
    EXPECT_EQ(Frm()->DBEDtfNmbEmpleado->text(), "Ana");
    EXPECT_EQ(Frm()->DBEDtfNmbApeEmpleado->text(), "Uno");
    EXPECT_EQ(Frm()->DBEDtfCodInterno->text(), "A1");
}

TEST_F(Window, TheRecordPanelShowsTheRowCurrentWhenItIsShown) {
    Frm()->show();
    Frm()->SetVistaGrilla(true); // the record panel is hidden while the user moves in the grid
    Dtm()->QryNmConbp->Last();
    // Expected values are read from the dataset while the panel is still hidden, so the comparison
    // below shows that the panel catches up when it appears.
    const QString ultimo = Dtm()->QryNmConbpCOD_EMPL->DisplayText();
    const QString nombre = Dtm()->QryNmConbpDtfNmbEmpleado->AsString();
    Frm()->SetVistaGrilla(false);
    EXPECT_EQ(Frm()->DBECodEmpl->text(), ultimo);
    EXPECT_EQ(Frm()->DBEDtfNmbEmpleado->text(), nombre);
}

TEST_F(Window, AnUnknownIdentificationIsShownAndRefused) {
    Frm()->SetVistaGrilla(false);
    Dtm()->QryNmConbp->Append();
    Teclear(Frm()->DBECodEmpl, "12345");
    // Leaving the control is what checks the entry. The event is sent directly, so the window need
    // not be shown or hold the focus.
    QFocusEvent salida(QEvent::FocusOut);
    QApplication::sendEvent(Frm()->DBECodEmpl, &salida);
    EXPECT_EQ(Errores, QStringList{QString::fromUtf8("La Identificación [12345] ... No Existe")});
    // The refused number must not stay in the field, or the row could be posted with an employee
    // who does not exist.
    EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
}

} // namespace

#include <QPlainTextEdit>

namespace {

TEST_F(Window, NotesOfARecordAreKeptOnTheServerForTheUser) {
    Dtm()->QryNmConbp->First();
    const QString llave = Dtm()->QryNmConbpCOD_EMPL->AsString();
    QString mostrada;
    // Plays the user in the notes dialog: it first keeps the text the dialog opened with, then
    // types a new one and accepts. As it runs at both clicks below, mostrada is empty after the
    // first and holds the saved note after the second.
    Driver.OnModal = [&](QDialog* d) {
        auto* texto = d->findChild<QPlainTextEdit*>("TxtNota");
        mostrada = texto->toPlainText();
        texto->setPlainText("Certificado entregado en persona");
        return int(mrOk);
    };
    Frm()->KNtsCodEmpl->Click();
    EXPECT_EQ(mostrada, "");
    // Read from the table itself, so the note is known to be stored under form, field, key value
    // and user, not merely remembered by the window.
    EXPECT_EQ(
        SqlValue("SELECT TXT_NOTA FROM GN_NOTAS WHERE NOM_FORM = 'FrmNmConbp' AND NOM_CAMP = 'COD_EMPL' "
                 "AND VAL_LLAV = '" +
                 llave + "' AND COD_USUA = 'DEMO'")
            .toString(),
        "Certificado entregado en persona");
    Frm()->KNtsCodEmpl->Click();
    EXPECT_EQ(mostrada, "Certificado entregado en persona") << "the stored note comes back";
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("\n").toStdString();

    // Another user's notes can be neither written nor read through this session.
    Sql("INSERT INTO GN_NOTAS VALUES ('FrmNmConbp', 'COD_EMPL', '" + llave +
        "', 'AUXILIAR', NULL, 'privada')");
    // Saving under another user's code is refused with an exception, whereas loading under one is
    // not: it answers with the session user's own note. The table holds 'privada' for AUXILIAR,
    // yet the load returns the text DEMO saved.
    EXPECT_THROW(NotesStore().Save("FrmNmConbp", "COD_EMPL", "999", "AUXILIAR", "x"), Exception);
    EXPECT_EQ(NotesStore().Load("FrmNmConbp", "COD_EMPL", llave, "AUXILIAR").value_or(""),
              "Certificado entregado en persona");
}

} // namespace

namespace {

// The grid paints the employee's names of every row it shows; they are calculated once per row,
// so a repaint asks the server nothing and a move asks only what the new current row needs.
TEST_F(Window, AShownGridRepaintsWithoutRequestsAndAMoveMakesAtMostTwo) {
    Frm()->resize(900, 600);
    Frm()->show();
    Frm()->SetVistaGrilla(true);
    TTarsolDBgrid* g = Frm()->DBGFrm;
    // Three rows are needed: the test starts on the first, moves to the second and reads a name
    // from the third.
    ASSERT_GE(Dtm()->QryNmConbp->RecordCount(), 3);
    // The first paint and its pending events are finished before counting starts, so the requests
    // needed to show the rows at first are not charged to the repaint.
    g->setCurrentIndex(g->model()->index(0, 0));
    g->viewport()->repaint();
    QApplication::processEvents();
    ContarPeticiones();
    g->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(Peticiones, 0) << "a repaint";
    g->setCurrentIndex(g->model()->index(1, 0));
    g->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_LE(Peticiones, 2) << "a row move";
    // Grid rows count from 0 and RecNo from 1, so grid row 1 is record 2; the grid's move has also
    // moved the dataset.
    EXPECT_EQ(Dtm()->QryNmConbp->RecNo(), 2);
    // Row 2 is not the current one, so its name shows that calculated fields are filled for other
    // rows too.
    EXPECT_FALSE(g->model()->index(2, 2).data().toString().isEmpty()) << "the names are shown";
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
}

} // namespace
