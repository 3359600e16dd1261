/*
 * Checks the plain controls through real key presses and clicks: which control Tab reaches next,
 * how a button's ModalResult ends a dialog, and when a combo box raises OnChange. Handlers record
 * what happened in local variables, and a scripted driver catches the message of a failing
 * handler.
 */
#include "UiTestSupport.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TabCase {
    const char* Name;
    int Order;
    bool TabStop;
    bool Enabled;
};

// Controls created in an order unrelated to their tab order, one level down inside a scroll box
// and a panel, as a maintenance window's record view holds them.
TEST(UiTabOrder, TabKeyFollowsTabOrderAndSkipsNoTabStopAndDisabled) {
    // Starting from E0, the walk passes over E1 and E5, which have no tab stop, and E4, which is
    // disabled. That leaves E2, E3 and E6 before the focus leaves the box for After.
    const TabCase cases[] = {
        {"E5", 5, false, true}, {"E0", 0, true, true}, {"E3", 3, true, true},  {"E1", 1, false, true},
        {"E2", 2, true, true},  {"E4", 4, true, false}, {"E6", 6, true, true},
    };
    TForm form;
    form.resize(400, 300);
    KControl::MarkContainer(&form);
    auto* box = new TScrollBox(&form);
    KControl::SetBounds(box, 0, 0, 380, 200);
    auto* panel = new TPanel(box->Content());
    KControl::SetBounds(panel, 1, 7, 360, 150);
    auto* after = new TEdit(&form); // follows the scroll box in the form's order
    KControl::SetBounds(after, 0, 210, 80, 22);
    // Orders count among controls of the same parent: box is 0 and After is 1 on the form,
    // although E2 to E6 inside the panel carry higher numbers.
    KControl::SetTabOrder(after, 1);
    KControl::SetTabOrder(box, 0);
    for (const TabCase& c : cases) {
        auto* e = new TEdit(panel);
        e->setObjectName(c.Name);
        KControl::SetBounds(e, 10 + 40 * c.Order, 10, 36, 22);
        e->setEnabled(c.Enabled);
        KControl::SetTabStop(e, c.TabStop);
        KControl::SetTabOrder(e, c.Order);
    }
    after->setObjectName("After");
    form.show();
    // Without an active window there may be no focus widget, and the lines below use it unchecked.
    QApplication::setActiveWindow(&form);
    form.findChild<QWidget*>("E0")->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited.join(','), "E0,E2,E3,E6,After");
    EXPECT_FALSE(KControl::TabStop(form.findChild<QWidget*>("E1")));
    EXPECT_EQ(KControl::TabOrder(form.findChild<QWidget*>("E3")), 3);
}

TEST(UiButtons, ModalResultClosesTheDialogWithIt) {
    QDialog dialog;
    auto* ok = new TButton(&dialog);
    ok->ModalResult = mrYes;
    bool clicked = false;
    ok->OnClick = [&](QObject*) { clicked = true; };
    dialog.show();
    ok->click();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialog.result(), mrYes);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(UiButtons, ErrorInClickHandlerIsShownAndDoesNotCloseTheDialog) {
    TScriptedDriver driver;
    QDialog dialog;
    auto* ok = new TSpeedButton(&dialog);
    ok->ModalResult = mrOk;
    // The handler throws before the modal result can take effect, so mrOk must not close the
    // dialog.
    ok->OnClick = [](QObject*) { throw EDatabaseError("No se pudo"); };
    dialog.show();
    ok->Click();
    EXPECT_EQ(driver.Messages, QStringList{"No se pudo"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ok->focusPolicy(), Qt::NoFocus);
}

TEST(UiCombo, OnlyTheUsersChoiceRaisesOnChange) {
    TComboBox combo;
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    // Filling the list and setting the index from code both change the selection, yet the count
    // must stay at 0.
    combo.addItems({"A", "B", "C"});
    combo.SetItemIndex(2);
    EXPECT_EQ(changes, 0);
    combo.show();
    QTest::keyClick(&combo, Qt::Key_Up); // the user moves to "B"
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

} // namespace
