/*
 * Checks the data-bound edit and grid against the fixture's three rows, in both directions:
 * dataset moves and field handlers must show in the control, and typing, leaving or selecting must
 * reach the dataset. The edit tests need a shown, active form, because the text displayed and the
 * moment a value is stored depend on the focus. The grid tests mostly ask the grid's model
 * directly, where rows and columns count from 0 while RecNo counts from 1.
 */
#include "DataFixture.h"
#include "UiTestSupport.h"
#include "ui/DBCtrls.h"
#include "ui/DBGrids.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace {

// An empty title lets the heading come from the field's display label.
TColumn Col(const char* field, const char* title = "", bool readOnly = false,
            TColumnButtonStyle style = TColumnButtonStyle::cbsAuto) {
    TColumn c;
    c.FieldName = field;
    c.Title = title;
    c.ReadOnly = readOnly;
    c.ButtonStyle = style;
    return c;
}

class UiDBEdit : public TPeopleData {
protected:
    void SetUp() override {
        // The rows and Src must be ready before the edit is bound to them.
        TPeopleData::SetUp();
        Form.resize(300, 100);
        KControl::MarkContainer(&Form);
        Edit = new TDBEdit(&Form);
        Edit->SetDataSource(&Src);
        Edit->SetDataField("NOM_EMPL");
        Other = new TEdit(&Form);
        KControl::SetBounds(Other, 0, 40, 80, 22);
        Form.show();
        QApplication::setActiveWindow(&Form);
    }
    // Takes the focus first, since that can swap the display text for the edit text, then selects
    // everything so that the keys replace the old value.
    void TypeInto(const QString& text) {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, text);
    }
    // Owns Edit and Other as their parent. As a member of the derived class it is destroyed before
    // Ds and Src, so the controls go while their data still exists.
    TForm Form;
    TDBEdit* Edit = nullptr;
    TEdit* Other = nullptr;
};

TEST_F(UiDBEdit, ShowsTheFieldsGetTextAndFollowsTheCurrentRow) {
    F("NOM_EMPL")->OnGetText = [](TField* f, QString& text, bool display) {
        text += (display ? "Sr(a). " : "") + f->AsString();
    };
    // Moves the focus off Edit, which shows the display text only while the user is elsewhere.
    Other->setFocus();
    Src.DataChange(nullptr); // the handler came after the edit showed the row
    EXPECT_EQ(Edit->text(), "Sr(a). ANA");
    Ds.Next();
    EXPECT_EQ(Edit->text(), "Sr(a). LUIS");
    Edit->setFocus();
    EXPECT_EQ(Edit->text(), "LUIS"); // the edit text while the user is in the edit
}

TEST_F(UiDBEdit, TypingEditsTheRowAndTheTextReachesTheFieldOnExitOrEnter) {
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "leaving the edit");
        // The first pass leaves MARTA in a row still being edited. Cancelling restores ANA, which
        // the second pass expects to find.
        Ds.Cancel();
        TypeInto("MARTA");
        EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
        EXPECT_EQ(F("NOM_EMPL")->AsString(), "ANA"); // not yet
        if (byEnter)
            QTest::keyClick(Edit, Qt::Key_Return);
        else
            Other->setFocus();
        EXPECT_EQ(F("NOM_EMPL")->AsString(), "MARTA");
    }
}

TEST_F(UiDBEdit, ARefusedValueIsShownAndTheFocusReturnsWithTheTypedText) {
    TScriptedDriver driver;
    // During validation the field already reads as the proposed value, which is why the message
    // can name ZOE. After the throw it must read ANA again.
    F("NOM_EMPL")->OnValidate = [](TField* f) {
        if (f->AsString().startsWith('Z'))
            throw EDatabaseError("La Identificación [" + f->AsString() + "] No Existe");
    };
    TypeInto("ZOE");
    Other->setFocus();
    // Lets queued events run before the focus is checked, in case its return is posted and not
    // immediate.
    QApplication::processEvents();
    EXPECT_EQ(driver.Messages, QStringList{"La Identificación [ZOE] No Existe"});
    EXPECT_EQ(F("NOM_EMPL")->AsString(), "ANA") << "the field keeps its value";
    EXPECT_EQ(Edit->text(), "ZOE") << "the typed text stays to be corrected";
    EXPECT_TRUE(Edit->Modified());
    EXPECT_TRUE(Edit->hasFocus()) << "the focus returns to the edit that refused, not to the next control";
    // Escape gives up the typed text: the field's value shows again.
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edit->text(), "ANA");
    EXPECT_FALSE(Edit->Modified());
}

TEST_F(UiDBEdit, ReadOnlyEditDoesNotStartEditing) {
    Edit->SetReadOnly(true);
    TypeInto("X");
    EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Edit->text(), "ANA");
}

class UiDBGrid : public TPeopleData {
protected:
    void SetUp() override {
        TPeopleData::SetUp();
        Grid.resize(400, 200);
        Grid.SetDataSource(&Src);
    }
    QString Cell(int row, int column) { return Grid.model()->index(row, column).data().toString(); }
    // Destroyed before the fixture's Src and Ds, to which it is bound.
    TDBGrid Grid;
};

TEST_F(UiDBGrid, HeadingsAreDisplayLabelsAndCellsDisplayText) {
    F("NOM_EMPL")->OnGetText = [](TField* f, QString& text, bool display) {
        text += display ? f->AsString().toLower() : f->AsString();
    };
    // Only the second column has a title of its own, so the other two headings must be display
    // labels. The third is read-only, which the flags checked at the end reflect.
    Grid.SetColumns({Col("NOM_EMPL"), Col("COD_EMPL", "Código"), Col("FEC_EXPE", "", true)});
    ASSERT_EQ(Grid.model()->columnCount(), 3);
    EXPECT_EQ(Grid.model()->headerData(0, Qt::Horizontal).toString(), "Nombres");
    EXPECT_EQ(Grid.model()->headerData(1, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(Grid.model()->headerData(2, Qt::Horizontal).toString(), "Fecha Expedición");
    // Model row 1 is LUIS, in lower case because the handler does that only for display text.
    EXPECT_EQ(Cell(1, 0), "luis");
    EXPECT_EQ(Cell(2, 2), "30/06/2021");
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_TRUE(Grid.model()->flags(Grid.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Grid.model()->flags(Grid.model()->index(0, 2)) & Qt::ItemIsEditable);
}

TEST_F(UiDBGrid, EllipsisRaisesTheEventWithTheSelectedField) {
    Grid.SetColumns({Col("COD_EMPL"), Col("NOM_EMPL"), Col("FEC_EXPE", "", false, TColumnButtonStyle::cbsEllipsis)});
    QStringList seen;
    Grid.OnEditButtonClick = [&](QObject* sender) { seen << static_cast<TDBGrid*>(sender)->SelectedField()->FieldName(); };
    Grid.show();
    auto* button = Grid.findChild<QToolButton*>("BtnElipsis");
    // The button is looked up by object name and used right after, so the test stops here if it is
    // absent.
    ASSERT_NE(button, nullptr);
    Grid.SetSelectedIndex(1);
    EXPECT_FALSE(button->isVisible()); // only the columns with the button show it
    Grid.SetSelectedIndex(2);
    ASSERT_TRUE(button->isVisible());
    button->click();
    EXPECT_EQ(seen, QStringList{"FEC_EXPE"});
}

TEST_F(UiDBGrid, CurrentRowFollowsTheDataSetBothWays) {
    // Record 3 is model row 2. The next step goes the other way: selecting model row 0 must move
    // the dataset to record 1.
    Ds.SetRecNo(3);
    EXPECT_EQ(Grid.currentIndex().row(), 2);
    Grid.setCurrentIndex(Grid.model()->index(0, 1));
    EXPECT_EQ(Ds.RecNo(), 1);
    EXPECT_EQ(Grid.model()->headerData(0, Qt::Vertical).toString(), "▶");
    // The row heading marks the state as well as the position, so it must change although the
    // record stays the same.
    Ds.Edit();
    EXPECT_EQ(Grid.model()->headerData(0, Qt::Vertical).toString(), "I");
}

TEST_F(UiDBGrid, CellsAreEditedInPlaceInEditState) {
    Grid.SetColumns({Col("COD_EMPL"), Col("NOM_EMPL")});
    // Makes LUIS current, the same row as model index 1 used for the writes below.
    Ds.SetRecNo(2);
    const QModelIndex name = Grid.model()->index(1, 1);
    // Unlike typing in a TDBEdit, writing through the model does not start an edit; the dataset
    // must already be in that state.
    EXPECT_FALSE(Grid.model()->setData(name, "PEPE")) << "browse state: nothing is written";
    Ds.Edit();
    EXPECT_TRUE(Grid.model()->setData(name, "PEPE"));
    EXPECT_EQ(F("NOM_EMPL")->AsString(), "PEPE");
    EXPECT_EQ(Cell(1, 1), "PEPE");
}

} // namespace
