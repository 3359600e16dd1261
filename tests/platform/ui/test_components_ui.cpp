/*
 * Drives a navigator, a date picker, a coloured grid and a criteria form against live datasets,
 * with the user's part scripted. Answers and modal steps are queued on a TScriptedDriver before
 * the click that consumes them, because the driver replies at once from its queues and falls back
 * to mrOk or mrCancel when they are empty. The checks then read the dataset's position, rows and
 * state, the messages the driver recorded or, in the last test, the requests kept by an in-memory
 * server.
 */
#include "DataFixture.h"
#include "FakeAppServer.h"
#include "UiTestSupport.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "components/KNavegador.h"
#include "components/KSDBQbe.h"
#include "components/KsFecha.h"
#include "components/TarsolDBgrid.h"

#include <QCalendarWidget>
#include <QLineEdit>

namespace {

using Nav = TNavigateBtn;

class ComponentsUi : public TPeopleData {};

struct NavCase {
    const char* Name;
    std::vector<Nav> Clicks;
    std::deque<int> Answers; // to the delete confirmation
    int RecNo;
    int Rows;
    TDataSetState State;
};

TEST_F(ComponentsUi, NavigatorButtonsActOnTheDataSet) {
    // RecNo counts from 1. In "delete confirmed", next moves to row 2 and the delete removes LUIS,
    // which leaves two rows with the cursor still at 2, now on EVA.
    const NavCase cases[] = {
        {"last", {Nav::nbLast}, {}, 3, 3, TDataSetState::dsBrowse},
        {"last then first", {Nav::nbLast, Nav::nbFirst}, {}, 1, 3, TDataSetState::dsBrowse},
        {"next next prior", {Nav::nbNext, Nav::nbNext, Nav::nbPrior}, {}, 2, 3, TDataSetState::dsBrowse},
        {"insert", {Nav::nbInsert}, {}, 1, 4, TDataSetState::dsInsert},
        {"edit then cancel", {Nav::nbEdit, Nav::nbCancel}, {}, 1, 3, TDataSetState::dsBrowse},
        {"delete refused by the user", {Nav::nbDelete}, {mrNo}, 1, 3, TDataSetState::dsBrowse},
        {"delete confirmed", {Nav::nbNext, Nav::nbDelete}, {mrYes}, 2, 2, TDataSetState::dsBrowse},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case before may have left an insert pending or a row missing, so the dataset is
        // closed and filled again.
        Ds.Close();
        SetUp(); // the same three rows for every case
        // Made anew for each case: it installs itself in the application while it lives, and its
        // message list must start empty for the count below.
        TScriptedDriver driver;
        driver.Answers = c.Answers;
        TKNavegador nav;
        nav.SetDataSource(&Src);
        for (Nav b : c.Clicks)
            nav.BtnClick(b);
        EXPECT_EQ(Ds.RecNo(), c.RecNo);
        EXPECT_EQ(Ds.RecordCount(), c.Rows);
        EXPECT_EQ(Ds.State(), c.State);
        EXPECT_EQ(driver.Messages.size(), c.Answers.size()); // only deletes ask
    }
}

TEST_F(ComponentsUi, NavigatorShowsWhatAButtonRaisesAndOffersOnlyVisibleButtons) {
    TScriptedDriver driver;
    TKNavegador nav;
    nav.SetDataSource(&Src);
    // The exception must end as a message in the driver instead of leaving BtnClick, and the
    // refused post must leave the row in edit.
    Ds.BeforePost = [](TDataSet*) { throw EDatabaseError("Falta el consecutivo"); };
    nav.BtnClick(Nav::nbEdit);
    EXPECT_FALSE(nav.Button(Nav::nbEdit)->isEnabled());
    EXPECT_TRUE(nav.Button(Nav::nbPost)->isEnabled());
    nav.BtnClick(Nav::nbPost);
    EXPECT_EQ(driver.Messages, QStringList{"Falta el consecutivo"});
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
    // Cancel is left out while the row is still in edit, so if the hidden button acted, the state
    // would change to browse.
    nav.SetVisibleButtons(NavButton(Nav::nbFirst) | NavButton(Nav::nbNext));
    nav.BtnClick(Nav::nbCancel); // hidden: nothing happens
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
}

TEST_F(ComponentsUi, DatePickerWritesTheChosenDateEditingWhenNeeded) {
    TScriptedDriver driver;
    TKsFecha picker;
    picker.SetDataSource(&Src);
    picker.DatField = "FEC_EXPE";
    QDate shownFirst;
    // Each Click below runs one step, in queue order. This one only looks at the calendar's
    // starting date and cancels.
    driver.ModalSteps.push_back([&](QDialog* d) {
        auto* cal = d->findChild<QCalendarWidget*>();
        shownFirst = cal->selectedDate();
        return mrCancel;
    });
    driver.ModalSteps.push_back([](QDialog* d) {
        d->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 9));
        return mrOk;
    });
    picker.Click();
    EXPECT_EQ(shownFirst, QDate(2020, 1, 15));
    EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse) << "cancelled: the row is untouched";
    picker.Click();
    // The picker put the row in edit by itself and did not post it, so the caller still decides
    // whether to keep the date.
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(F("FEC_EXPE")->AsDateTime(), QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
}

TEST_F(ComponentsUi, TarsolGridAlternatesRowColoursAndMarksTheFocusedCell) {
    TTarsolDBgrid grid;
    grid.SetDataSource(&Src);
    grid.SetColorFilaA(Qt::white);
    grid.SetColorFilaB(Qt::cyan);
    grid.SetColorFoco(Qt::yellow);
    // Record numbers start at 1 and model rows at 0, so record 2 with column index 1 is cell (1,
    // 1). That cell takes the focus colour, while (1, 0) in the same row keeps the cyan of odd
    // model rows.
    Ds.SetRecNo(2);
    grid.SetSelectedIndex(1);
    const auto color = [&](int r, int c) { return grid.model()->index(r, c).data(Qt::BackgroundRole).value<QColor>(); };
    EXPECT_EQ(color(0, 1), QColor(Qt::white));
    EXPECT_EQ(color(1, 0), QColor(Qt::cyan));
    EXPECT_EQ(color(2, 0), QColor(Qt::white));
    EXPECT_EQ(color(1, 1), QColor(Qt::yellow));
}

// Fills the criteria form as a user does.
std::function<int(QDialog*)> Criteria(std::map<QString, QString> values) {
    // The map is captured by value because the step runs after Criteria has returned. Each key
    // must be the object name of a line edit in the form, as the lookup result is used unchecked.
    return [values](QDialog* d) {
        for (const auto& [name, text] : values)
            d->findChild<QLineEdit*>(name)->setText(text);
        return int(mrOk);
    };
}

TEST_F(ComponentsUi, QbeOnRowsOfAProviderStatementNarrowsTheOpenRowsQuietly) {
    TScriptedDriver driver;
    TKSDBQbe qbe;
    qbe.SQLUpperCase = true;
    qbe.SetDataset(&Ds);
    int scrolls = 0;
    // Attached after the fixture opened the dataset, so it counts only the scrolls caused by the
    // query.
    Ds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // Of ANA, LUIS and EVA only the last has an E, so a lower-case "e" finds it only if case is
    // ignored.
    driver.ModalSteps.push_back(Criteria({{"NOM_EMPL", "e"}}));
    qbe.Click();
    EXPECT_TRUE(qbe.LastWasLocal());
    ASSERT_EQ(Ds.RecordCount(), 1);
    EXPECT_EQ(F("NOM_EMPL")->AsString(), "EVA");
    EXPECT_EQ(Ds.ChangeCount(), 0) << "dropped rows are not deletes for the server";
    EXPECT_EQ(scrolls, 2) << "one after the re-open, one on the first matching row";
}

TEST(ComponentsQbe, CriteriaReachTheServerAsBoundParametersNeverAsText) {
    // The test keeps its own share of the state, so it can read the recorded requests after the
    // server object has moved into the connection. No rows are set, as only the requests matter
    // here.
    auto state = std::make_shared<TFakeServerState>();
    state->Columns = {{"COD_EMPR", TFieldType::ftSmallint}, {"NOM_EMPL", TFieldType::ftString, 40},
                      {"COD_EMPL", TFieldType::ftFloat}};
    SDCOMConnection connection;
    connection.SetAppServer(std::make_unique<TFakeAppServer>(state));
    SClientDataSet ds;
    ds.SetRemoteServer(&connection);
    ds.SetProviderName("DtsPTemporal");
    ds.SetCommandText("SELECT COD_EMPR, NOM_EMPL, COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = :PCODEMPR");
    ds.Params().ParamByName(QStringLiteral("PCODEMPR"))->SetAsInteger(2);
    ds.Open();
    TScriptedDriver driver;
    TKSDBQbe qbe;
    qbe.SQLUpperCase = true;
    qbe.SetDataset(&ds);
    // Its quotes would end a literal if it were pasted into the statement, so finding it whole
    // among the criteria shows that it travelled as a value.
    const QString hostile = "x' OR '1'='1";
    driver.ModalSteps.push_back(Criteria({{"NOM_EMPL", hostile}, {"COD_EMPL", "1020"}}));
    qbe.Click();
    ASSERT_TRUE(driver.Messages.isEmpty()) << driver.Messages.join('\n').toStdString();
    EXPECT_FALSE(qbe.LastWasLocal());
    // Refers to an element of the request list. The second Click adds another request and may move
    // the list's storage, so this must not be used after it.
    const TRecordsRequest& sent = state->Requests.back();
    EXPECT_EQ(sent.CommandText, ds.CommandText()) << "the statement is the dataset's own, untouched";
    ASSERT_EQ(sent.Params.size(), 1u);
    EXPECT_EQ(sent.Params[0].Value.toInt(), 2) << "the base statement keeps its own parameters";
    // Keyed by column, so the checks do not depend on the order in which the criteria were sent.
    std::map<QString, QVariant> criteria;
    for (const TCriterion& c : sent.Criteria)
        criteria[c.Column] = c.Value;
    ASSERT_EQ(criteria.size(), 2u);
    EXPECT_EQ(criteria["NOM_EMPL"], QVariant(hostile)) << "text goes as typed: the server binds and folds it";
    // The column is ftFloat, so the typed "1020" must arrive as a number and not as text.
    EXPECT_EQ(criteria["COD_EMPL"].typeId(), QMetaType::Double);
    EXPECT_EQ(criteria["COD_EMPL"].toDouble(), 1020.0);
    // No criteria: the base statement again.
    driver.ModalSteps.push_back(Criteria({{"NOM_EMPL", ""}, {"COD_EMPL", ""}}));
    qbe.Click();
    EXPECT_EQ(state->Requests.back().CommandText, ds.CommandText());
    EXPECT_TRUE(state->Requests.back().Criteria.empty());
    EXPECT_TRUE(ds.CommandText().startsWith("SELECT COD_EMPR, NOM_EMPL"));
}

} // namespace
