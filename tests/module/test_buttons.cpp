// Buttons that act or say why they cannot: the tool bar's notes button on the current row, the
// lookup's help button, and the label links' default when the host opens no programs.
#include "DLLUFORM.h"
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "data/Field.h"

#include <QPlainTextEdit>

namespace {

using Buttons = NmConbpTest;

TEST_F(Buttons, TheToolBarsNotesKeepTheCurrentRowsNote) {
    Dtm()->QryNmConbp->First();
    const QString llave = Dtm()->QryNmConbpCOD_EMPL->AsString();
    Driver.OnModal = [](QDialog* d) {
        d->findChild<QPlainTextEdit*>("TxtNota")->setPlainText("Pendiente de firma");
        return int(mrOk);
    };
    Frm()->NotasTarsol->Click();
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join("|").toStdString();
    EXPECT_EQ(
        SqlValue("SELECT TXT_NOTA FROM GN_NOTAS WHERE NOM_FORM = 'FrmNmConbp' AND NOM_CAMP = 'COD_EMPL' "
                 "AND VAL_LLAV = '" +
                 llave + "' AND COD_USUA = 'DEMO'")
            .toString(),
        "Pendiente de firma");
}

TEST_F(Buttons, NotesWithoutARowSayWhy) {
    Sql("DELETE FROM NM_CONBP");
    Reabrir();
    Frm()->NotasTarsol->Click();
    ASSERT_EQ(Errores.size(), 1);
    EXPECT_EQ(Errores[0], "No hay un registro para anotar");
    EXPECT_TRUE(Driver.Modals.isEmpty());
}

TEST_F(Buttons, TheLookupsHelpButtonIsDisabledAndSaysWhy) {
    Application()->CreateForm(Captura);
    ASSERT_NE(Captura, nullptr);
    EXPECT_FALSE(Captura->BitBtn3->isEnabled());
    EXPECT_FALSE(Captura->BitBtn3->toolTip().isEmpty());
    Application()->FreeComponent(Captura);
}

} // namespace
