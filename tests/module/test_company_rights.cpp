// A user whose rights do not include the company the host asks for: the window says which company
// was asked for and which one it opens instead.
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "components/KsCmbCodigo.h"
#include "data/Field.h"

namespace {

class CompanyRights : public NmConbpTest {
protected:
    // Creates the window again as the load does for another user and company.
    void Cargar(const char* usuario, const char* empresa) {
        Application()->FreeComponent(FrmNmConbp);
        gStParUsu = QString::fromLatin1(usuario);
        gStParEmp = QString::fromLatin1(empresa);
        Driver.Messages.clear();
        Application()->CreateForm(FrmNmConbp);
        ASSERT_NE(FrmNmConbp, nullptr);
    }
};

TEST_F(CompanyRights, AUserWithoutTheHostsCompanyIsToldWhichCompanyOpensInstead) {
    Cargar("AUXILIAR", "1");
    ASSERT_EQ(Driver.Messages.size(), 1) << Driver.Messages.join('\n').toStdString();
    const QString& m = Driver.Messages[0];
    EXPECT_TRUE(m.contains("AUXILIAR") && m.contains("empresa 1") &&
                m.contains("2 - Comercializadora del Valle"))
        << m.toStdString();
    EXPECT_EQ(Application()->Tag, 2);
    TDataSet* r = Dtm()->QryNmConbp;
    ASSERT_TRUE(r->Active());
    EXPECT_EQ(r->RecordCount(), SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 2").toInt());
}

TEST_F(CompanyRights, AUserWithTheHostsCompanyIsNotAskedAnything) {
    Cargar("AUXILIAR", "2");
    EXPECT_TRUE(Driver.Messages.isEmpty()) << Driver.Messages.join('\n').toStdString();
    EXPECT_EQ(Application()->Tag, 2);
}

} // namespace
