/*
 * Runs a small maintenance form derived from the base form against a fake application server, and
 * checks its creation, company change, posting, view switch, sizes and refresh. The fixture fills
 * the globals a host would pass and the rows the server holds; Create then builds the form and
 * runs its creation, which logs in, fills the company list and opens the register. Form and test
 * share one state object, so a test can change the server's answers at any time and read what
 * reached it. Whatever creation is to see must be set before Create, and a driver that should
 * catch its messages must exist by then.
 */
#include "../ui/FakeAppServer.h"
#include "../ui/UiTestSupport.h"
#include "base/FormaMaestro.h"
#include "base/SharedVars.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"
#include "ui/DBCtrls.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A maintenance window as a module writes one: it binds its register before the base creation
// and takes over the company change, calling the base's first.
class TFrmPrueba : public TfrmFormaMaestro {
public:
    // The connection gets its server first, then the dataset is tied to that connection and a
    // provider. Only a shared pointer to the state goes into the server, so the test keeps its
    // access after the connection takes the server over.
    explicit TFrmPrueba(std::shared_ptr<TFakeServerState> state) : TfrmFormaMaestro(nullptr) {
        DCOMCnction->SetAppServer(std::make_unique<TFakeAppServer>(std::move(state)));
        Registro_ = new SClientDataSet(this);
        Registro_->SetRemoteServer(DCOMCnction);
        Registro_->SetProviderName("DtsPNmConbp");
    }
    // The base creation ends with the register open for the chosen company, so the data source
    // must already know its dataset when the base runs.
    void FormCreate(QObject* sender) override {
        dtsFrm->SetDataSet(Registro_);
        TfrmFormaMaestro::FormCreate(sender);
    }
    // Notes the Tag after the base has run, so each entry is the company the base selected; the
    // list shows both how often the change ran and with which values.
    void cmbEmpresaChange(QObject* sender) override {
        TfrmFormaMaestro::cmbEmpresaChange(sender);
        Changes << Application()->Tag;
    }
    SClientDataSet* Registro_;
    QList<int> Changes;
};

class BaseForm : public ::testing::Test {
protected:
    // The globals outlive a single test. Clearing the user code and password means a value found
    // later was set by this test's login and not left by an earlier one.
    void SetUp() override {
        gStParUsu = "jperez";
        gStParPas = "clave";
        gStParEmp = "2";
        gStCodiUsua.clear();
        gStPassUsua.clear();
        State->Columns = {{"COD_EMPR", TFieldType::ftSmallint},
                          {"RMT_BOPE", TFieldType::ftInteger, 0, false, pfDefault | pfInKey},
                          {"NRO_CONT", TFieldType::ftString, 12}};
        // Company 2 has two rows and companies 1 and 3 have one each, so the record count tells
        // company 2 from company 1 in the tests below.
        State->Rows = {{1, 10, "A-1"}, {2, 20, "B-1"}, {2, 21, "B-2"}, {3, 30, "C-1"}};
    }
    // Form is assigned before DoCreate runs, so the object still belongs to the fixture when
    // creation throws.
    void Create() {
        Form = std::make_unique<TFrmPrueba>(State);
        Form->DoCreate();
    }
    std::shared_ptr<TFakeServerState> State = std::make_shared<TFakeServerState>();
    // Members are destroyed in reverse order, so Form goes first and detaches itself from Host.
    // Declared the other way round, Host would delete the embedded form as its child and the
    // unique_ptr would delete it again.
    QWidget Host; // where a host embeds the window; outlives it
    std::unique_ptr<TFrmPrueba> Form;
};

TEST_F(BaseForm, CreationLogsInFillsTheCompaniesAndOpensTheRegisterOfTheHostsCompany) {
    Create();
    EXPECT_EQ(State->LoggedIn, QStringList{"jperez"});
    // The login sends the name as the host gave it, jperez, while the global ends up in capitals.
    EXPECT_EQ(gStCodiUsua, "JPEREZ");
    EXPECT_EQ(gStTipoUsuario, "ADMIN");
    EXPECT_EQ(gStCodiEmpr, "2");
    EXPECT_EQ(gStPassUsua, "clave");
    EXPECT_EQ(Form->cmbEmpresa->count(), 3);
    EXPECT_EQ(Form->cmbEmpresa->Codigo(), "2");
    EXPECT_EQ(Application()->Tag, 2);
    EXPECT_EQ(Form->Changes, QList<int>{2}) << "the company change runs once, with the Tag set";
    ASSERT_TRUE(Form->Registro_->Active());
    EXPECT_EQ(Form->Registro_->RecordCount(), 2);
    EXPECT_EQ(State->Requests.back().Company, 2);
    EXPECT_EQ(Form->DBGFrm->model()->rowCount(), 2);
}

// Company 99 is not in the user's list, so creation reports it once and falls back to company 1,
// with its single row. The Down key then moves to company 2, which must run the same change and
// reopen the register with two rows.
TEST_F(BaseForm, HostCompanyMissingSelectsTheFirstAndTheUsersChangeReopens) {
    gStParEmp = "99";
    {
        // Has to exist before Create, since the message appears during creation; its own block
        // ends its part before the keyboard steps.
        TScriptedDriver driver;
        Create();
        ASSERT_EQ(driver.Messages.size(), 1) << "the user is told the company asked for is not his";
        EXPECT_TRUE(driver.Messages[0].contains("99")) << driver.Messages[0].toStdString();
    }
    EXPECT_EQ(Application()->Tag, 1);
    EXPECT_EQ(Form->Registro_->RecordCount(), 1);
    Form->show();
    QApplication::setActiveWindow(Form.get());
    Form->cmbEmpresa->setFocus();
    QTest::keyClick(Form->cmbEmpresa, Qt::Key_Down); // the user picks the next company
    EXPECT_EQ(Application()->Tag, 2);
    EXPECT_EQ(Form->Changes, (QList<int>{1, 2}));
    EXPECT_EQ(Form->Registro_->RecordCount(), 2);
    EXPECT_EQ(State->Requests.back().Company, 2);
}

// The server's error leaves creation as an exception and the user code stays as SetUp cleared it,
// so a refused login does not leave a user set.
TEST_F(BaseForm, RefusedLoginLeavesTheCreationWithTheServersMessage) {
    gStParPas = "otra";
    EXPECT_THROW(Create(), EServerError);
    EXPECT_TRUE(gStCodiUsua.isEmpty());
}

// Three posts are traced: the first is applied and empties the change log, the second is refused
// and leaves one change waiting, the third edits that same row again and clears it. The server has
// then seen 3 applies, the refused one included.
TEST_F(BaseForm, EachPostIsAppliedAndARefusalIsShownKeepingTheRow) {
    Create();
    // Created after Create, so only messages from the posts are counted.
    TScriptedDriver driver;
    SClientDataSet& ds = *Form->Registro_;
    ds.Edit();
    ds.FieldByName("NRO_CONT")->SetAsString("B-9");
    ds.Post();
    ASSERT_EQ(State->Applies.size(), 1u);
    EXPECT_EQ(ds.ChangeCount(), 0);

    State->RefuseApply = "El registro fue cambiado por otro usuario";
    ds.Next();
    ds.Edit();
    ds.FieldByName("NRO_CONT")->SetAsString("B-7");
    // Run through Guard, the refusal ends as one shown message and the test can go on to look at
    // the dataset.
    Application()->Guard([&] { ds.Post(); }); // as the navigator's post button runs it
    ASSERT_EQ(driver.Messages.size(), 1);
    EXPECT_TRUE(driver.Messages[0].contains("El registro fue cambiado por otro usuario")) << driver.Messages[0].toStdString();
    EXPECT_EQ(ds.ChangeCount(), 1) << "the refused change waits in the change log";
    EXPECT_EQ(ds.FieldByName("NRO_CONT")->AsString(), "B-7") << "the user's input stays in the window";

    State->RefuseApply.clear();
    ds.Edit();
    ds.FieldByName("NRO_CONT")->SetAsString("B-8");
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(State->Applies.size(), 3u);
}

TEST_F(BaseForm, GridAndRecordViewSwitchByButtonAndF2) {
    Create();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    EXPECT_TRUE(Form->DBGFrm->isVisible());
    EXPECT_FALSE(Form->ScBFrm->isVisible());
    Form->spbVista->click();
    EXPECT_FALSE(Form->DBGFrm->isVisible());
    EXPECT_TRUE(Form->ScBFrm->isVisible());
    // After the click the focus may be nowhere, so the key goes to the form itself in that case;
    // the key must work from either place.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form.get(), Qt::Key_F2);
    EXPECT_TRUE(Form->DBGFrm->isVisible());
    EXPECT_FALSE(Form->ScBFrm->isVisible());
}

// The frame is 65 lower than the window: 330 gives 265, and CambiarAltura(430) gives 365 with the
// width left at 720. Across, Panel2 loses 2, the grid's panel 6 and the grid 18, so 720 gives 718,
// 714 and 702.
TEST_F(BaseForm, FrameSizesFollowTheWindow) {
    Create();
    Form->resize(720, 330);
    Form->setParent(&Host); // embedded in the host: no menu bar in the client area
    EXPECT_EQ(Form->PnlFrmPrncpal->size(), QSize(720, 265));
    EXPECT_EQ(Form->Panel2->size(), QSize(718, 263));
    EXPECT_EQ(Form->PnlGrdFrm->width(), 714);
    EXPECT_EQ(Form->DBGFrm->width(), 702);
    // The form is not shown in this test, so isVisible would be false in any case; isVisibleTo
    // tells whether the menu itself has been hidden.
    EXPECT_FALSE(Form->MMnFrm->isVisibleTo(Form.get()));
    Form->CambiarAltura(430);
    EXPECT_EQ(Form->PnlFrmPrncpal->height(), 365);
    EXPECT_EQ(Form->width(), 720);
}

// A refresh whose packet names the columns in another letter case keeps the fields (they bind by
// name in any case); one whose columns really change gives the dataset new fields. Either way the
// grid, a data-aware edit and the status line must go on reading live fields.
struct TRefreshCase {
    const char* Name;
    std::vector<TFieldDefData> Columns;
    // True if the refresh must keep the very same field objects.
    bool SameFields;
};

// GoogleTest finds this by argument type and prints the name of a failing case instead of its raw
// bytes.
void PrintTo(const TRefreshCase& c, std::ostream* os) {
    *os << c.Name;
}

// BaseForm already derives from Test, so only the parameter interface is added.
class BaseFormRefresh : public BaseForm, public ::testing::WithParamInterface<TRefreshCase> {};

TEST_P(BaseFormRefresh, KeepsEveryControlOnLiveFields) {
    const TRefreshCase& c = GetParam();
    // The audit columns are added before creation, and the rows are replaced because values match
    // columns by position and each row now needs five. Both rows belong to company 2, the one the
    // fixture asks for.
    State->Columns.push_back({"ACT_USUA", TFieldType::ftString, 10});
    State->Columns.push_back({"ACT_HORA", TFieldType::ftDateTime});
    const QDateTime when(QDate(2026, 3, 4), QTime(10, 30));
    State->Rows = {{2, 20, "B-1", "ANA", when}, {2, 21, "B-2", "LUIS", when}};
    Create();
    Form->show();
    auto* edit = new TDBEdit(Form.get());
    edit->SetDataSource(Form->dtsFrm);
    edit->SetDataField("NRO_CONT");
    edit->show();
    SClientDataSet& ds = *Form->Registro_;
    // Standing on the second row lets the test see whether the refresh keeps the position; on the
    // first row a reset would go unnoticed.
    ds.Next();
    // Kept for comparing addresses only. It must not be dereferenced after the refresh, which may
    // have replaced the field.
    const TField* before = ds.FindField("nro_cont");
    ASSERT_NE(before, nullptr);

    State->Columns = c.Columns;
    ds.Refresh();

    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecNo(), 2);
    // Nothing is asserted about the address in the other case, because a new field could by chance
    // be placed where the old one was.
    if (c.SameFields) {
        EXPECT_EQ(ds.FindField("NRO_CONT"), before) << "a case-only difference keeps the fields";
    }
    EXPECT_EQ(ds.FieldByName("RMT_BOPE")->DataType(), c.Columns[1].DataType);
    EXPECT_EQ(ds.FieldByName("NRO_CONT")->AsString(), "B-2");
    EXPECT_EQ(Form->DBGFrm->model()->columnCount(), ds.FieldCount());
    // Row 1, column 2 is NRO_CONT of the second record; both cases keep the column order, so the
    // index holds for either packet.
    EXPECT_EQ(Form->DBGFrm->model()->index(1, 2).data().toString(), "B-2");
    EXPECT_EQ(edit->text(), "B-2");
    EXPECT_TRUE(Form->pnlAuditor->Caption().contains("LUIS")) << Form->pnlAuditor->Caption().toStdString();
    // Moving shows the other row everywhere, through the fields the refresh left.
    ds.First();
    EXPECT_EQ(edit->text(), "B-1");
    EXPECT_TRUE(Form->pnlAuditor->Caption().contains("ANA")) << Form->pnlAuditor->Caption().toStdString();
    EXPECT_TRUE(Form->PnlStatus->Caption().contains("Registro 1 de 2"));
}

// The first case changes only the letter case of names and keeps every type. The second keeps the
// names and turns RMT_BOPE from integer to float, which is enough to count as a real change of
// columns.
const TRefreshCase kRefreshCases[] = {
    {"NamesInOtherCase",
     {{"cod_empr", TFieldType::ftSmallint},
      {"Rmt_Bope", TFieldType::ftInteger, 0, false, pfDefault | pfInKey},
      {"nro_cont", TFieldType::ftString, 12},
      {"act_usua", TFieldType::ftString, 10},
      {"act_hora", TFieldType::ftDateTime}},
     true},
    {"OtherColumns",
     {{"COD_EMPR", TFieldType::ftSmallint},
      {"RMT_BOPE", TFieldType::ftFloat, 0, false, pfDefault | pfInKey},
      {"NRO_CONT", TFieldType::ftString, 12},
      {"ACT_USUA", TFieldType::ftString, 10},
      {"ACT_HORA", TFieldType::ftDateTime}},
     false},
};

INSTANTIATE_TEST_SUITE_P(Packets, BaseFormRefresh, ::testing::ValuesIn(kRefreshCases),
                         [](const ::testing::TestParamInfo<TRefreshCase>& info) {
                             // The name becomes part of the test's name, so each case needs a
                             // different one made of letters, digits or underscores.
                             return std::string(info.param.Name);
                         });

} // namespace
