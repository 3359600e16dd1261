// Exports: the PDF read back with poppler's tools, the spreadsheet table, CSV and XLSX, and files
// that a failed or cancelled export must not leave behind.
#include "ReportTestSupport.h"
#include "report/ReportExport.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A failure comes back as text with the program's error output, so the caller's check fails and
// shows the reason. A program that cannot be started or takes over 30 seconds ends there too.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The wait has to come first: exit status and code mean something only once the process has
    // ended.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Export : public testing::Test {
protected:
    // A new folder per test, removed with the fixture, so a test can compare its whole list of
    // files. The environment variable moves it away from the system's temporary folder.
    QTemporaryDir Dir{qEnvironmentVariable("KNMCONBP_TEST_TMP", QDir::tempPath()) + "/report-XXXXXX"};
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }
    // Hidden files are listed too, so that a leftover working file whose name starts with a dot is
    // noticed.
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden); }
    // A file that cannot be opened reads as empty, the same as an empty one.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(Export, PdfHoldsTheTextsAndTheDocumentInformation) {
    // Twenty rows make two pages, 16 and 4, which is why the texts below include "Page 2", a first
    // footer "So far 16" and a summary of 20.
    TItemsReport r(20);
    r.Report.PrepareReport(true);
    TfrxPDFExport pdf(nullptr);
    // FileName is checked below as the document's title; the path written to is the one given to
    // ExportToFile.
    pdf.FileName = QStringLiteral("Lista de artículos");
    pdf.Subject = QStringLiteral("Artículos vendidos");
    pdf.Author = QStringLiteral("Almacén Ñandú");
    ASSERT_TRUE(pdf.ExportToFile(r.Pages(), Path("items.pdf")));
    EXPECT_EQ(Files(), QStringList{"items.pdf"});
    const QString text = Tool("pdftotext", {"-layout", Path("items.pdf"), "-"});
    for (const char* want :
         {"Items of nobody", "Item 1", "Item 20", "Page 2", "Rows: 20", "So far 16", "1.5", "01/01/2024"})
        EXPECT_TRUE(text.contains(QLatin1String(want))) << want;
    const QString info = Tool("pdfinfo", {Path("items.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Lista de artículos\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+Artículos vendidos\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Almacén Ñandú\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\n"))) << info.toStdString();
    // 148 x 210 mm at 72 points per 25.4 mm is 419.5 x 595.3, which rounds to 420 x 595.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+420 x 595 pts"))) << info.toStdString();
}

TEST_F(Export, ACancelledExportLeavesNoFileAndTheOldOneAsItWas) {
    TItemsReport r(40);
    r.Report.PrepareReport(true);
    for (TfrxCustomExport* e :
         std::initializer_list<TfrxCustomExport*>{new TfrxPDFExport(nullptr), new TfrxCSVExport(nullptr)}) {
        std::unique_ptr<TfrxCustomExport> owned(e);
        SCOPED_TRACE(e->Extension().toStdString());
        const QString target = Dir.filePath("items." + e->Extension());
        {
            // The inner block closes the file, so that "old" is on disk before the export starts.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Lets progress 0 pass and cancels from 1 on, so the export is stopped after it has begun,
        // not before.
        e->OnProgress = [](int done, int) { return done < 1; };
        EXPECT_FALSE(e->ExportToFile(r.Pages(), target));
        EXPECT_EQ(Read(target), "old");
        // Nothing but the old file may be there: a working file left by the cancelled export would
        // appear in this list.
        EXPECT_EQ(Files(), QStringList{"items." + e->Extension()});
        // The next pass uses another extension and expects to find its own file alone.
        QFile::remove(target);
    }
}

TEST_F(Export, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
    TItemsReport r(3);
    r.Report.PrepareReport(true);
    // With this mask an ordinary new file would get 0644, so the 0600 expected below cannot come
    // from the mask.
    const mode_t before = ::umask(022);
    for (TfrxCustomExport* e : std::initializer_list<TfrxCustomExport*>{
             new TfrxPDFExport(nullptr), new TfrxCSVExport(nullptr), new TfrxXLSXExport(nullptr)}) {
        std::unique_ptr<TfrxCustomExport> owned(e);
        SCOPED_TRACE(e->Extension().toStdString());
        const QString target = Dir.filePath("items." + e->Extension());
        // A new file holds the register's personal data: private to the user, whatever the umask.
        ASSERT_TRUE(e->ExportToFile(r.Pages(), target));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A replaced file keeps the mode it had.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        ASSERT_TRUE(e->ExportToFile(r.Pages(), target));
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    ::umask(before);
}

TEST_F(Export, TheProposedFolderIsTheSettingElseDocumentsElseHome) {
    // A user without a documents folder is offered his home folder, not wherever the program
    // happened to be started from.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME"),
                     setting = qgetenv("KNMCONBP_EXPORT_DIR");
    const QString fakeHome = Path("home");
    ASSERT_TRUE(QDir().mkpath(fakeHome + "/config"));
    qputenv("HOME", QFile::encodeName(fakeHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fakeHome + "/config")); // no user-dirs.dirs there
    qunsetenv("KNMCONBP_EXPORT_DIR");
    // The three answers are taken while the variables are changed and compared after these are
    // restored, so a failed comparison does not leave the false home behind. The order matters:
    // first no Documents folder, then one, then the setting on top of it.
    const QString withoutDocuments = ReportExportFolder();
    ASSERT_TRUE(QDir().mkpath(fakeHome + "/Documents"));
    const QString withDocuments = ReportExportFolder();
    qputenv("KNMCONBP_EXPORT_DIR", QFile::encodeName(Path("out")));
    const QString withSetting = ReportExportFolder();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    qputenv("KNMCONBP_EXPORT_DIR", setting);
    if (setting.isNull())
        qunsetenv("KNMCONBP_EXPORT_DIR");
    // Both sides are resolved, so a symbolic link in the temporary path makes no difference.
    EXPECT_EQ(QDir(withoutDocuments).canonicalPath().toStdString(),
              QDir(fakeHome).canonicalPath().toStdString());
    EXPECT_EQ(QDir(withDocuments).canonicalPath().toStdString(),
              QDir(fakeHome + "/Documents").canonicalPath().toStdString());
    // Compared as plain text, because "out" was never created and canonicalPath would be empty for
    // it. The setting is thus returned even if its folder does not exist.
    EXPECT_EQ(withSetting.toStdString(), Path("out").toStdString());
}

TEST_F(Export, AMissingFolderFailsWithItsNameAndWritesNothing) {
    TItemsReport r(2);
    r.Report.PrepareReport(true);
    TfrxPDFExport pdf(nullptr);
    try {
        pdf.ExportToFile(r.Pages(), Path("nowhere/items.pdf"));
        FAIL() << "written";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("nowhere")) << e.Message().toStdString();
    }
    EXPECT_TRUE(Files().isEmpty());
}

TEST(MasterTable, ColumnsFollowTheRowObjectsHeadedByTheTitlesAbove) {
    TItemsReport r(20);
    r.Report.PrepareReport(true);
    const TReportTable t = MasterTable(r.Pages());
    // The row objects share their left edges with these headings (0, 22, 84, 106). The report's
    // title also starts at 0, but the first column must take Id, the text nearest above it.
    EXPECT_EQ(t.Headings, (QStringList{"Id", "Name", "Price", "Sold"}));
    ASSERT_EQ(t.Rows.size(), 20u);
    // Index 16 is the first row of the second page, since 16 rows fit on the first.
    EXPECT_EQ(t.Rows[16][0], QVariant(17)); // rows of every page, in order
    EXPECT_EQ(t.Rows[16][1].toString(), "Item 17");
    // The cells keep number and date types instead of the printed text, which the spreadsheet test
    // below relies on.
    EXPECT_EQ(t.Rows[16][2].typeId(), QMetaType::Double);
    EXPECT_EQ(t.Rows[16][3].typeId(), QMetaType::QDateTime);
}

TEST_F(Export, CsvIsUtf8WithTheSeparatorAndQuotesWhereNeeded) {
    TItemsReport r(2);
    // The current row after opening is the first one, so it is Item 1 that gets the new name. The
    // edit must come before PrepareReport, as the export reads the prepared pages.
    r.DataSet->Edit();
    r.DataSet->FieldByName(u"NAME")->SetAsString(QStringLiteral("Ñu; \"grande\""));
    r.DataSet->Post();
    r.Report.PrepareReport(true);
    TfrxCSVExport csv(nullptr);
    csv.Separator = u';';
    ASSERT_TRUE(csv.ExportToFile(r.Pages(), Path("items.csv")));
    EXPECT_EQ(QString::fromUtf8(Read(Path("items.csv"))),
              QString::fromUtf8("\xEF\xBB\xBFId;Name;Price;Sold\r\n"
                                "1;\"Ñu; \"\"grande\"\"\";1.5;01/01/2024\r\n"
                                "2;Item 2;3;02/01/2024\r\n"));
}

TEST_F(Export, XlsxHoldsNumbersAndDatesAsTypedCells) {
    TItemsReport r(3);
    r.Report.PrepareReport(true);
    TfrxXLSXExport xlsx(nullptr);
    ASSERT_TRUE(xlsx.ExportToFile(r.Pages(), Path("items.xlsx")));
    EXPECT_EQ(Files(), QStringList{"items.xlsx"});
    const QString sheet = Tool("unzip", {"-p", Path("items.xlsx"), "xl/worksheets/sheet1.xml"});
    const QString strings = Tool("unzip", {"-p", Path("items.xlsx"), "xl/sharedStrings.xml"});
    // Row 1 of the sheet holds the headings, so record n is on row n + 1: A2 is the ID of record
    // 1, C3 the price of record 2 (2 * 1.5 = 3) and D4 the date of record 3.
    EXPECT_TRUE(sheet.contains("<c r=\"A2\"><v>1</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"C3\"><v>3</v></c>")) << sheet.toStdString();
    // 2024-01-03 is day 45294 of the spreadsheet calendar, shown with a date format.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"D4\" s=\"\\d+\"><v>45294</v></c>")))
        << sheet.toStdString();
    // t="s" marks a cell that holds an index into the shared strings, so the texts themselves are
    // looked for in that other part.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"B2\" t=\"s\">"))) << sheet.toStdString();
    for (const char* want : {"Id", "Name", "Price", "Sold", "Item 1", "Item 3"})
        EXPECT_TRUE(strings.contains(QStringLiteral("<t>%1</t>").arg(QLatin1String(want)))) << want;
}

} // namespace
