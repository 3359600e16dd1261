// The preview window: opening, navigation, zoom and find by keyboard, and its commands through the
// application object's modal runs.
#include "ReportTestSupport.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "ui/Forms.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a TfrxPreviewForm over a prepared 40-row report and checks what it shows after key
// sequences and triggered actions. The fixture installs a TDriver in the application object, so
// dialogs run through that object reach OnModal instead of waiting for a user. The callback fills
// in the dialog, as a user would, and returns the modal result that the form acts on. Modals keeps
// the class name of each dialog run, which lets a test check which dialogs came up or that none
// did.
class TDriver : public IModalDriver {
public:
    QStringList Modals;
    std::function<int(QDialog*)> OnModal;
    int MessageDlg(const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) override { return mrOk; }
    int ShowModal(QDialog* dialog) override {
        // Recorded before the callback runs, so a dialog that ends up cancelled is listed too.
        Modals << dialog->metaObject()->className();
        // With no callback set the dialog is cancelled, so a test that sets none cannot block on
        // it.
        return OnModal ? OnModal(dialog) : int(mrCancel);
    }
};

class Preview : public testing::Test {
protected:
    // The driver goes in first and the report is prepared before the form is built on it. A failed
    // assertion here makes gtest skip the test body, while TearDown still runs.
    void SetUp() override {
        Application()->SetModalDriver(&Driver);
        Items.Report.PrepareReport(true);
        Form = std::make_unique<TfrxPreviewForm>(Items.Report);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        // Qt fires window shortcuts only in the active window, so without this the key sequences
        // could miss the form's actions.
        QApplication::setActiveWindow(Form.get());
    }
    // The driver is a member of the fixture and dies with it, so the application object must let
    // go of the pointer first.
    void TearDown() override { Application()->SetModalDriver(nullptr); }
    void Keys(QKeySequence keys) {
        QTest::keySequence(Form.get(), keys);
        // Lets queued events run, so that the assertions after a key see its effect.
        QApplication::processEvents();
    }
    QString Label() const { return Form->findChild<QLabel*>("LblPage")->text(); }

    TDriver Driver;
    // Forty rows fill three pages with 16, 16 and 8 rows. Declared before Form because members are
    // destroyed in reverse order, and the form works on this report.
    TItemsReport Items{40};
    std::unique_ptr<TfrxPreviewForm> Form;
    // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder with the
    // fixture, so the tests leave no output behind.
    QTemporaryDir Dir{qEnvironmentVariable("KNMCONBP_TEST_TMP", QDir::tempPath()) + "/preview-XXXXXX"};
};

TEST_F(Preview, OpensAtOneHundredPerCentOnTheFirstPage) {
    EXPECT_EQ(Form->Zoom(), 100);
    EXPECT_EQ(Form->PageIndex(), 0);
    EXPECT_EQ(Label(), "Página 1 de 3");
}

TEST_F(Preview, PageKeysMoveBetweenPagesWithinTheReport) {
    Keys(QKeySequence(Qt::Key_PageDown));
    EXPECT_EQ(Form->PageIndex(), 1);
    Keys(QKeySequence(Qt::Key_PageDown));
    // The first press already reached index 2, the last page, so this one must change nothing.
    Keys(QKeySequence(Qt::Key_PageDown));
    EXPECT_EQ(Form->PageIndex(), 2);
    EXPECT_EQ(Label(), "Página 3 de 3");
    Keys(QKeySequence(Qt::Key_PageUp));
    EXPECT_EQ(Form->PageIndex(), 1);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Home));
    EXPECT_EQ(Form->PageIndex(), 0);
    // The same limit at the other end: the index stays at 0 and does not go negative.
    Keys(QKeySequence(Qt::Key_PageUp));
    EXPECT_EQ(Form->PageIndex(), 0);
}

TEST_F(Preview, CtrlPlusAndMinusZoomAndThePageGrows) {
    const int width = Form->findChild<QWidget*>("PageView")->width();
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(Form->Zoom(), 125);
    EXPECT_EQ(Form->findChild<QAction*>("ActZoom100")->text(), "125 %");
    EXPECT_GT(Form->findChild<QWidget*>("PageView")->width(), width);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // One step up went from 100 to 125, yet two steps down end at 90, so the zoom moves along
    // uneven stops and not by a fixed amount.
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    EXPECT_EQ(Form->Zoom(), 90);
}

TEST_F(Preview, FindHighlightsTheTextAndGoesToItsPage) {
    Keys(QKeySequence(Qt::CTRL | Qt::Key_F));
    auto* edit = Form->findChild<QLineEdit*>("EdtFind");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Form->focusWidget(), edit);
    // Typed in lower case to show that the search ignores case: the match is "Item 3".
    QTest::keyClicks(edit, "item 3");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_NE(Form->Found(), nullptr);
    EXPECT_EQ(Items.Pages().PlainText(*Form->Found()), "Item 3");
    EXPECT_EQ(Form->PageIndex(), 0);
    // On: "Item 30" .. "Item 39" on page 2.
    QTest::keyClick(edit, Qt::Key_Return);
    // Return again continues after the current match. Row 30 lies on the second page, which holds
    // rows 17 to 32, so the index becomes 1.
    EXPECT_EQ(Items.Pages().PlainText(*Form->Found()), "Item 30");
    EXPECT_EQ(Form->PageIndex(), 1);
    EXPECT_FALSE(Form->Find("no such text"));
    // A failed search also drops the earlier match, so Found must not keep pointing at "Item 30".
    EXPECT_EQ(Form->Found(), nullptr);
}

TEST_F(Preview, CtrlPPrintsThroughThePrintDialog) {
    const QString pdf = Dir.filePath("printed.pdf");
    Driver.OnModal = [&](QDialog* d) {
        auto* print = qobject_cast<QPrintDialog*>(d);
        if (!print)
            return int(mrCancel);
        // Changes the dialog's own printer before accepting, so the output goes to a PDF file that
        // the test can look for and no printer is needed.
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        return int(mrOk);
    };
    Keys(QKeySequence::Print);
    EXPECT_EQ(Driver.Modals, QStringList{"QPrintDialog"});
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Preview, ExportCommandsAskForTheFileAndWriteIt) {
    for (const char* ext : {"pdf", "xlsx", "csv"}) {
        SCOPED_TRACE(ext);
        const QString target = Dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(ext)));
        // Set anew in each pass, because the callback captures that pass's target by reference.
        Driver.OnModal = [&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return int(mrCancel);
            files->selectFile(target);
            return int(mrOk);
        };
        QAction* action = Form->findChild<QAction*>(QStringLiteral("ActExport_%1").arg(QLatin1String(ext)));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(QFile::exists(target));
    }
    // The list is not cleared between passes, so it holds one file dialog per format.
    EXPECT_EQ(Driver.Modals, (QStringList{"QFileDialog", "QFileDialog", "QFileDialog"}));
}

TEST_F(Preview, QuickExportWritesThePdfWhereTheExportProposesWithoutAsking) {
    // Quick export asks for no path, so the folder comes from the environment. It is unset below
    // so that later tests in the process do not see it.
    qputenv("KNMCONBP_EXPORT_DIR", QFile::encodeName(Dir.path()));
    QAction* action = Form->findChild<QAction*>(QStringLiteral("ActExportQuick"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    action->trigger(); // a second time over the first file, as the export does not prompt
    qunsetenv("KNMCONBP_EXPORT_DIR");
    EXPECT_TRUE(Driver.Modals.isEmpty()) << Driver.Modals.join(", ").toStdString();
    const QStringList written = QDir(Dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    // Two runs leave a single file, which shows that the second replaced the first and did not
    // pick a new name.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.constFirst(), Form->ExportOf(QStringLiteral("pdf"))->FileName + QStringLiteral(".pdf"));
    EXPECT_GT(QFileInfo(Dir.filePath(written.constFirst())).size(), 0);
}

TEST_F(Preview, TheOutlineListsThePagesAndFollowsThePageShown) {
    auto* outline = Form->findChild<QListWidget*>(QStringLiteral("LstOutline"));
    ASSERT_NE(outline, nullptr);
    EXPECT_FALSE(outline->isVisible());
    Form->findChild<QAction*>(QStringLiteral("ActOutline"))->trigger();
    EXPECT_TRUE(outline->isVisible());
    ASSERT_EQ(outline->count(), 3);
    EXPECT_TRUE(outline->item(0)->text().startsWith(QStringLiteral("Página 1")));
    // The link works both ways: choosing a row changes the page, and the page key below moves the
    // row.
    outline->setCurrentRow(2);
    EXPECT_EQ(Form->PageIndex(), 2);
    EXPECT_EQ(Label(), "Página 3 de 3");
    Keys(QKeySequence(Qt::Key_PageUp));
    EXPECT_EQ(outline->currentRow(), 1);
}

TEST_F(Preview, SavedPagesLoadBackIntoThePreview) {
    const QString file = Dir.filePath("items.kprp");
    // One callback serves both dialogs, so opening reads the very file that saving wrote.
    Driver.OnModal = [&](QDialog* d) {
        qobject_cast<QFileDialog*>(d)->selectFile(file);
        return int(mrOk);
    };
    Keys(QKeySequence::Save);
    ASSERT_TRUE(QFile::exists(file));
    // Empties the pages, so the count of 3 below can only come from the file.
    Items.Report.PreparedPages().Clear();
    Keys(QKeySequence::Open);
    EXPECT_EQ(Form->PageCount(), 3);
    EXPECT_EQ(Items.Text(2, "Count"), "Rows: 40");
}

TEST_F(Preview, PageSetupPreparesTheReportAgainOnThePaperChosen) {
    Driver.OnModal = [&](QDialog* d) {
        auto* setup = qobject_cast<QPageSetupDialog*>(d);
        if (!setup)
            return int(mrCancel);
        setup->printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        return int(mrOk);
    };
    Form->findChild<QAction*>("ActPageSetup")->trigger();
    EXPECT_EQ(Driver.Modals, QStringList{"QPageSetupDialog"});
    ASSERT_GT(Form->PageCount(), 0);
    // The report's own page is 148 x 210 mm, so it is the width that proves the new paper was
    // used. The half millimetre leaves room for rounding between units.
    EXPECT_NEAR(Items.Pages().Pages[0].Width, 297, 0.5);
    EXPECT_NEAR(Items.Pages().Pages[0].Height, 210, 0.5);
}

TEST_F(Preview, EscCloses) {
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    // Escape must count as a rejection, not merely hide the window.
    EXPECT_EQ(Form->result(), QDialog::Rejected);
}

} // namespace
