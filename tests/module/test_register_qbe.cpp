// Query-by-example on the register, as a clerk uses it: the toolbar button's criteria form, the
// provider's answer and a company change afterwards.
#include "NmConbpFixture.h"

#include "components/ClientDataSet.h"
#include "components/KSDBQbe.h"
#include "components/KsCmbCodigo.h"
#include "data/Field.h"
#include "data/FormatSettings.h"

#include <QLineEdit>

namespace {

// Fills the criteria form as a user does and accepts it.
std::function<int(QDialog*)> Criterios(std::map<QString, QString> values) {
    return [values](QDialog* d) {
        for (const auto& [name, text] : values) {
            auto* edit = d->findChild<QLineEdit*>(name);
            if (!edit) {
                ADD_FAILURE() << "the criteria form has no edit " << name.toStdString();
                continue;
            }
            edit->setText(text);
        }
        return int(mrOk);
    };
}

struct TQbeCase {
    const char* Name;
    std::map<QString, QString> Criteria;
    // Counts the company-1 register rows that must be shown (over NM_CONBP c joined to BI_EMPLE e).
    const char* Where;
};

// The demo data's first employee of company 1 is "Ana María Gómez Restrepo", row n = 1 (option SB);
// the BP series of company 1 runs 100..104.
const TQbeCase kCases[] = {
    {"OptionInLowerCase", {{"OPC_CERT", "mm"}}, "c.OPC_CERT = 'MM'"},
    {"Consecutive", {{"RMT_BOPE", "102"}}, "c.RMT_BOPE = 102"},
    {"AccentedSurnameInLowerCase", {{"DtfApeEmpleado", "gómez"}}, "e.APE_EMPL LIKE 'Gómez%'"},
    {"SurnameInCapitalsWithoutAccent", {{"DtfApeEmpleado", "GOMEZ RES"}}, "e.APE_EMPL LIKE 'Gómez Res%'"},
    {"FirstNamesAndOption",
     {{"DtfNmbEmpleado", "ANA MARIA"}, {"OPC_CERT", "sb"}},
     "e.NOM_EMPL LIKE 'Ana María%' AND c.OPC_CERT = 'SB'"},
    {"ContractPrefix", {{"NRO_CONT", "1-0003"}}, "c.NRO_CONT LIKE '1-0003%'"},
    {"NoCriteria", {}, "1 = 1"},
};

void PrintTo(const TQbeCase& c, std::ostream* os) {
    *os << c.Name;
}

class RegisterQbe : public NmConbpTest, public testing::WithParamInterface<TQbeCase> {
protected:
    int Expected(const QString& where) {
        return SqlValue(QStringLiteral(
                            "SELECT COUNT(*) FROM NM_CONBP c JOIN BI_EMPLE e ON e.COD_EMPR = c.COD_EMPR "
                            "AND e.COD_EMPL = c.COD_EMPL WHERE c.COD_EMPR = 1 AND ") +
                        where)
            .toInt();
    }
    void Buscar(const std::map<QString, QString>& criteria) {
        Driver.OnModal = Criterios(criteria);
        Frm()->DBQbe1->Click();
        Driver.OnModal = nullptr;
    }
};

TEST_P(RegisterQbe, TheProviderAnswersTheMatchingRowsAndACompanyChangeStillOpens) {
    const TQbeCase& c = GetParam();
    TDataSet* ds = Dtm()->QryNmConbp;
    const int expected = Expected(QString::fromUtf8(c.Where));
    ASSERT_GT(expected, 0) << "the case must select something";
    Buscar(c.Criteria);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    ASSERT_TRUE(ds->Active());
    EXPECT_FALSE(Frm()->DBQbe1->LastWasLocal());
    EXPECT_EQ(ds->RecordCount(), expected);
    for (int r = 1; r <= ds->RecordCount(); ++r) {
        ds->SetRecNo(r);
        EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 1);
    }

    // Clearing the criteria shows every row again.
    Buscar({{"OPC_CERT", ""},
            {"RMT_BOPE", ""},
            {"DtfApeEmpleado", ""},
            {"DtfNmbEmpleado", ""},
            {"NRO_CONT", ""}});
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_EQ(ds->RecordCount(), Expected("1 = 1"));

    // The criteria stay with the register across a company change, which still opens it.
    Buscar(c.Criteria);
    Frm()->cmbEmpresa->SeleccionarCodigo("2");
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    ASSERT_TRUE(ds->Active());
    for (int r = 1; r <= ds->RecordCount(); ++r) {
        ds->SetRecNo(r);
        EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPR->AsInteger(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Criteria, RegisterQbe, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TQbeCase>& info) {
                             return std::string(info.param.Name);
                         });

using RegisterQbeRefusal = NmConbpTest;

TEST_F(RegisterQbeRefusal, AnIssueDateIsTypedInTheShortDateFormat) {
    const QDate day = QDate::fromString(
        SqlValue("SELECT substr(CAST(MIN(FEC_EXPE) AS TEXT), 1, 10) FROM NM_CONBP WHERE COD_EMPR = 1").toString(),
        Qt::ISODate);
    ASSERT_TRUE(day.isValid());
    Driver.OnModal = Criterios({{"FEC_EXPE", day.toString(FormatSettings().ShortDateFormat)}});
    Frm()->DBQbe1->Click();
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    TDataSet* ds = Dtm()->QryNmConbp;
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(Dtm()->QryNmConbpFEC_EXPE->AsDateTime().date(), day);
}

TEST_F(RegisterQbeRefusal, AMistypedCriterionLeavesTheRegisterAsItWas) {
    TDataSet* ds = Dtm()->QryNmConbp;
    const int rows = ds->RecordCount();
    ds->SetRecNo(3);
    Driver.OnModal = Criterios({{"RMT_BOPE", "abc"}});
    Frm()->DBQbe1->Click();
    ASSERT_EQ(Errores.size(), 1);
    EXPECT_TRUE(Errores[0].contains("abc")) << Errores[0].toStdString();
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), rows);
    EXPECT_EQ(ds->RecNo(), 3);
    // A later query works.
    Driver.OnModal = Criterios({{"RMT_BOPE", "102"}});
    Frm()->DBQbe1->Click();
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_F(RegisterQbeRefusal, ACriterionTheServerRefusesLeavesTheRowsInPlace) {
    auto* ds = Dtm()->QryNmConbp;
    const int rows = ds->RecordCount();
    // Only a client that does not go through the form can name a column the provider lacks.
    ds->SetCriteria({{QStringLiteral("PWD_HASH"), QStringLiteral("x")}});
    EXPECT_THROW(ds->Refresh(), Exception);
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), rows);
}

TEST_F(RegisterQbeRefusal, TheFilterButtonAppliesAndRemovesTheCriteria) {
    TDataSet* ds = Dtm()->QryNmConbp;
    const int rows = ds->RecordCount();
    Driver.OnModal = Criterios({{"OPC_CERT", "bp"}});
    Frm()->TBtnFiltro->click(); // as the mouse does: the button is pressed first
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_TRUE(Frm()->TBtnFiltro->isChecked());
    EXPECT_TRUE(Frm()->PnlStatus->Caption().contains("(filtrado)"))
        << Frm()->PnlStatus->Caption().toStdString();
    EXPECT_EQ(ds->RecordCount(),
              SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 1 AND OPC_CERT = 'BP'").toInt());
    Frm()->TBtnFiltro->click();
    EXPECT_FALSE(Frm()->TBtnFiltro->isChecked());
    // A refused criterion leaves the button as the rows are: not filtered.
    Driver.OnModal = Criterios({{"RMT_BOPE", "abc"}});
    Frm()->TBtnFiltro->click();
    EXPECT_EQ(Errores.size(), 1);
    EXPECT_FALSE(Frm()->TBtnFiltro->isChecked());
    EXPECT_FALSE(Frm()->PnlStatus->Caption().contains("(filtrado)"));
    EXPECT_EQ(ds->RecordCount(), rows);
}

TEST_F(RegisterQbeRefusal, AToolbarQueryPressesTheFilterButtonWhichThenRemovesIt) {
    TDataSet* ds = Dtm()->QryNmConbp;
    const int rows = ds->RecordCount();
    Driver.OnModal = Criterios({{"OPC_CERT", "mm"}});
    Frm()->DBQbe1->Click();
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    ASSERT_LT(ds->RecordCount(), rows);
    EXPECT_TRUE(Frm()->TBtnFiltro->isChecked()) << "the rows are filtered: the button must say so";
    // Pressed, it removes the criteria instead of asking new ones.
    Driver.OnModal = [](QDialog*) -> int {
        ADD_FAILURE() << "no criteria form expected";
        return mrCancel;
    };
    Frm()->TBtnFiltro->click();
    ASSERT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    EXPECT_FALSE(Frm()->TBtnFiltro->isChecked());
    EXPECT_EQ(ds->RecordCount(), rows);
    EXPECT_FALSE(Frm()->PnlStatus->Caption().contains("(filtrado)"));
}

} // namespace
