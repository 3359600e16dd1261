// The register listing: its prepared pages over a small register, the commands that preview and
// print it, its value event, and the PDF its export writes, read back with poppler's tools.
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "components/KsCmbCodigo.h"
#include "report/ReportPainter.h"
#include "report/ReportPreview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

namespace {

// Tests fill the register with Registro or Filas, prepare the report, and then read the prepared
// pages by object name through Texto or Volcado. No dialog is needed for that, since the pages
// hold the final text and position of each object.
class Listing : public NmConbpTest {
protected:
    void SetUp() override {
        NmConbpTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the next line would run on a data module that may not exist.
        if (HasFatalFailure())
            return;
        // A fixed clock gives the date and hour texts known values: 05/03/2024 and 09:41:07.
        Report()->Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 41, 7)); };
    }

    TfrxReport* Report() const { return Dtm()->FrxNmConbp; }
    const TPreparedPages& Pages() const { return Report()->PreparedPages(); }

    // The register of company 1 replaced by rows of employees named as given, consecutives 1..n.
    void Registro(const std::vector<std::pair<QString, QString>>& nombres) {
        // Only the register is emptied. Employees and contracts are added and stay, so a second
        // call within one test would insert code 5000 again.
        QString sql = QStringLiteral("DELETE FROM NM_CONBP;");
        for (size_t i = 0; i < nombres.size(); ++i) {
            // Codes run from 5000 while consecutives run from 1: the second name is employee 5001
            // with consecutive 2.
            const int empl = 5000 + int(i);
            // Each arg call fills the lowest marker left, so the calls must follow the numbering.
            // Names go in as they are and must hold no apostrophe or percent marker. The day is i
            // % 28 + 1 in two digits, 01 for row 0, 28 for row 27 and 01 again for row 28, so it
            // is always a date in February.
            sql += QStringLiteral(
                       "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE) "
                       "VALUES (1, %1, '%2', '%3', 'X%1');"
                       "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, %1, 'C-%1');"
                       "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, "
                       "FEC_EXPE, OPC_CERT) VALUES ('DEMO', 'A', 1, %4, %1, 'C-%1', '2024-02-%5 00:00:00', "
                       "'BP');")
                       .arg(empl)
                       .arg(nombres[i].first, nombres[i].second)
                       .arg(i + 1)
                       .arg(int(i % 28) + 1, 2, 10, QLatin1Char('0'));
        }
        Sql(sql);
        Reabrir();
    }

    void Filas(int n) {
        std::vector<std::pair<QString, QString>> nombres;
        for (int i = 0; i < n; ++i)
            nombres.emplace_back(QStringLiteral("NOMBRE%1").arg(i), QStringLiteral("APELLIDO%1").arg(i));
        Registro(nombres);
    }

    QString Texto(int page, const char* name) const {
        const TPreparedObject* o = Pages().Find(page, QLatin1String(name));
        // A marker instead of an empty text, so that an object that was not printed differs from
        // one printed blank.
        return o ? o->Text : QStringLiteral("<none>");
    }

    // Every text of the prepared pages with its place, page by page, for comparing two runs.
    static QStringList Volcado(const TPreparedPages& pages) {
        // One entry reads page, object, left, top and text, as in "0 Memo70 127,94 Número de
        // Registros Detalle: 3", with places in millimetres.
        QStringList out;
        for (int p = 0; p < pages.Count(); ++p)
            for (const TPreparedObject& o : pages.Pages[size_t(p)].Objects)
                out << QStringLiteral("%1 %2 %3,%4 %5")
                           .arg(p)
                           .arg(pages.SourceOf(o).Name)
                           .arg(o.Rect.left())
                           .arg(o.Rect.top())
                           .arg(o.Text);
        return out;
    }

    static QString Run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        // A program that is missing, takes over 30 seconds or exits with an error yields a text
        // with its error output, so the caller's search fails and shows why.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<%1 failed: %2>")
                .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(Listing, PagesHoldTheCompanyTheRowsInOrderTheCountAndTheUser) {
    Registro({{"ANA MARIA", "PEREZ GOMEZ"}, {"LUIS", "DIAZ"}, {"JOSE", "ROJAS"}});
    TDataSet* qry = Dtm()->QryNmConbp;
    // Standing on the last row makes the check at the end meaningful: a walk that left the dataset
    // on its first row would be noticed.
    qry->Last();
    const int current = qry->RecNo();

    ASSERT_TRUE(Report()->PrepareReport(true));
    ASSERT_EQ(Pages().Count(), 1);
    EXPECT_EQ(Texto(0, "Memo1").trimmed(),
              SqlValue("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1").toString().trimmed());
    EXPECT_EQ(Texto(0, "Memo2"), "860012345");
    EXPECT_EQ(Texto(0, "Memo45"), "Nit :");
    EXPECT_EQ(Texto(0, "SysMemo2"), "Página: 1");
    EXPECT_EQ(Texto(0, "SysMemo1"), "Fecha: 05/03/2024");
    EXPECT_EQ(Texto(0, "SysMemo3"), "Hora: 09:41:07");
    EXPECT_EQ(Texto(0, "Memo70"), "Número de Registros Detalle: 3");
    EXPECT_EQ(Texto(0, "Memo72"), "Usuario: DEMO");
    EXPECT_EQ(Texto(0, "Memo71"), "Tarsol: KNmConbp");

    // One line per row in the dataset's order, names joined by one blank.
    QStringList esperados, nombres, consecutivos;
    // Record numbers start at 1. The expected lines are read through the dataset's own display
    // fields, so the test demands its order without fixing what that order is.
    for (int r = 1; r <= qry->RecordCount(); ++r) {
        TDisplayRecord shown(*qry, r);
        esperados << qry->FieldByName(u"DtfNmbEmpleado")->AsString() + u' ' +
                         qry->FieldByName(u"DtfApeEmpleado")->AsString();
    }
    for (const TPreparedObject* o : Pages().FindAll("FrxDBNmConbpDtfNmbEmpleado"))
        nombres << o->Text;
    EXPECT_EQ(nombres, esperados);
    EXPECT_TRUE(nombres.contains("ANA MARIA PEREZ GOMEZ"));
    EXPECT_EQ(Report()->BandCount("MasterData1"), 3);

    // The walk leaves the register where it was, open.
    EXPECT_TRUE(qry->Active());
    EXPECT_EQ(qry->RecNo(), current);
}

TEST_F(Listing, AnEmptyRegisterPrintsHeaderSummaryWithZeroAndFooter) {
    // With no names only the deletion runs, which leaves the register empty.
    Registro({});
    ASSERT_TRUE(Report()->PrepareReport(true));
    ASSERT_EQ(Pages().Count(), 1);
    EXPECT_NE(Texto(0, "Memo1"), "<none>");
    EXPECT_EQ(Texto(0, "Memo5"), "Consecutivo");
    EXPECT_EQ(Texto(0, "Memo70"), "Número de Registros Detalle: 0");
    EXPECT_EQ(Texto(0, "Memo72"), "Usuario: DEMO");
    // Memo11 is printed once for each row, so none may appear here.
    EXPECT_TRUE(Pages().FindAll("Memo11").empty());
}

// Passes every call on; the company change's call comes back with another user code, as a server
// may answer it.
class TRewritingServer : public IAppServer {
public:
    // Takes over the wrapped server, which lives as long as this object.
    explicit TRewritingServer(std::unique_ptr<IAppServer> inner) : FInner(std::move(inner)) {}
    TLoginResult Login(const QString& user, const QString& password) override {
        return FInner->Login(user, password);
    }
    std::vector<TCompanyItem> UserCompanies() override { return FInner->UserCompanies(); }
    TDataPacket GetRecords(const TRecordsRequest& r) override { return FInner->GetRecords(r); }
    TApplyResult ApplyUpdates(const TApplyRequest& r) override { return FInner->ApplyUpdates(r); }
    void Call(const QString& method, QVariantList& args) override {
        // The real call runs first because it may write to args; changing the code earlier could
        // be undone by it. The fourth argument must exist for this method.
        FInner->Call(method, args);
        if (method == u"BuscarPathProgramaArreglo")
            args[3] = QStringLiteral("REESCRITO");
    }

private:
    std::unique_ptr<IAppServer> FInner;
};

TEST_F(Listing, FooterShowsTheUserCodeAsItIsAtTheRun) {
    Registro({{"ANA", "PEREZ"}});
    Report()->PrepareReport(true);
    EXPECT_EQ(Texto(0, "Memo72"), "Usuario: DEMO");

    SDCOMConnection* c = Frm()->DCOMCnction;
    // Closed before the connector is replaced, so that the next Open goes through the wrapper
    // around the ordinary connection.
    c->Close();
    c->SetConnector(
        [](const TConnectionTarget& t) { return std::make_unique<TRewritingServer>(ConnectToServer(t)); });
    c->Open();
    // The company change makes the call that the wrapper rewrites.
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    // Makes sure the shared user code has really changed, so a wrong footer below points to the
    // report and not to the setup.
    ASSERT_EQ(gStCodiUsua, "REESCRITO");
    Report()->PrepareReport(true);
    EXPECT_EQ(Texto(0, "Memo72"), "Usuario: REESCRITO");
}

TEST_F(Listing, RowsThatDoNotFitGoOnNewPagesEachWithHeaderNumberAndFooter) {
    Filas(40);
    Report()->PrepareReport(true);
    // 279.4 mm less 20 of margins, 44 of header and 8 of footer leave room for 17 rows of 12.
    ASSERT_EQ(Pages().Count(), 3);
    int filas = 0;
    for (int p = 0; p < Pages().Count(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Texto(p, "SysMemo2"), QStringLiteral("Página: %1").arg(p + 1));
        EXPECT_NE(Texto(p, "Memo1"), "<none>");
        EXPECT_EQ(Texto(p, "Memo72"), "Usuario: DEMO");
        const TPreparedObject* line = Pages().Find(p, "Line2");
        ASSERT_NE(line, nullptr);
        // The footer line lies at 261.4 mm: the page height less the bottom margin of 10 and the
        // footer of 8.
        EXPECT_NEAR(line->Rect.top(), 279.4 - 10 - 8, 1e-9);
        for (const TPreparedObject& o : Pages().Pages[size_t(p)].Objects) {
            if (Pages().SourceOf(o).Band == u"MasterData1") {
                EXPECT_LE(o.Rect.bottom(), line->Rect.top()) << Pages().SourceOf(o).Name.toStdString();
                // Rows begin below the top margin and the header, at 54 mm.
                EXPECT_GE(o.Rect.top(), 10 + 44);
            }
        }
        // Memo11 appears once per row, so counting it counts the rows of the page.
        const int enPagina = int(
            std::count_if(Pages().Pages[size_t(p)].Objects.begin(), Pages().Pages[size_t(p)].Objects.end(),
                          [&](const TPreparedObject& o) { return Pages().SourceOf(o).Name == u"Memo11"; }));
        EXPECT_EQ(enPagina, p < 2 ? 17 : 6);
        filas += enPagina;
    }
    EXPECT_EQ(filas, 40);
    EXPECT_EQ(Texto(2, "Memo70"), "Número de Registros Detalle: 40");
    // The summary follows the last row, so the first page has none.
    EXPECT_EQ(Texto(0, "Memo70"), "<none>");
}

TEST_F(Listing, PreviewAndPrintGiveTheSamePagesAndEachRunCountsAfresh) {
    Registro({{"ANA", "PEREZ"}, {"LUIS", "DIAZ"}, {"JOSE", "ROJAS"}});
    const QString pdf = Dir->filePath("impreso.pdf");
    QStringList vista;
    int zoom = 0;
    // Answers by the class of the dialog: the preview is recorded and closed, the print dialog is
    // turned to a PDF file and accepted, and others are cancelled.
    Driver.OnModal = [&](QDialog* d) {
        if (auto* preview = qobject_cast<TfrxPreviewForm*>(d)) {
            vista = Volcado(preview->Report().PreparedPages());
            zoom = preview->Zoom();
            return int(mrCancel);
        }
        if (auto* print = qobject_cast<QPrintDialog*>(d)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
            return int(mrOk);
        }
        return int(mrCancel);
    };
    Frm()->spbPreview->Click();
    ASSERT_EQ(Driver.Modals, QStringList{"TfrxPreviewForm"});
    EXPECT_EQ(zoom, 100);
    // Three rows of 12 mm below the header end at 54 + 36 = 90, and the count stands 4 mm lower,
    // at 94.
    EXPECT_TRUE(vista.contains("0 Memo70 127,94 Número de Registros Detalle: 3"))
        << vista.join('\n').toStdString();

    Frm()->spbReporte->Click();
    ASSERT_EQ(Driver.Modals, (QStringList{"TfrxPreviewForm", "QPrintDialog"}));
    // The printing run must give the same objects at the same places as the preview did.
    EXPECT_EQ(Volcado(Pages()), vista);
    EXPECT_TRUE(Errores.isEmpty()) << Errores.join('\n').toStdString();
    const QString impreso = Run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(impreso.contains("Número de Registros Detalle: 3")) << impreso.toStdString();

    // The menu's preview and print items; a row fewer is counted by the next run.
    Sql("DELETE FROM NM_CONBP WHERE COD_EMPL = 5001");
    Reabrir();
    Frm()->Imprimir1->Click();
    EXPECT_EQ(Driver.Modals.last(), "TfrxPreviewForm");
    EXPECT_TRUE(vista.contains("0 Memo70 127,82 Número de Registros Detalle: 2"))
        << vista.join('\n').toStdString();
    Frm()->Imprimir3->Click();
    EXPECT_EQ(Driver.Modals.last(), "QPrintDialog");
    // Two buttons and two menu items, one dialog each.
    EXPECT_EQ(Driver.Modals.size(), 4);
    EXPECT_EQ(Texto(0, "Memo70"), "Número de Registros Detalle: 2");
}

TEST_F(Listing, AnotherSenderDoesNothing) {
    // The handler chooses its command by the sender; one it does not know, or none, must neither
    // open a dialog nor prepare pages.
    Frm()->BtnReporteClick(Frm()->spbVista);
    Frm()->BtnReporteClick(nullptr);
    EXPECT_TRUE(Driver.Modals.isEmpty());
    EXPECT_EQ(Pages().Count(), 0);
}

TEST_F(Listing, ValueEventAnswersOnlyGStCodUsuaExactly) {
    gStCodiUsua = QStringLiteral("CLERK");
    const struct {
        const char* Name;
        // The refused names differ by case, by a trailing blank or by one letter. gStCodiUsua is
        // the program's variable, not the name the report asks for.
        bool Answered;
    } cases[] = {{"gStCodUsua", true},   {"gstcodusua", false},  {"GSTCODUSUA", false},
                 {"gStCodUsua ", false}, {"gStCodiUsua", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts with a text of its own, so that an event that should leave the value alone can be
        // seen to do so.
        QVariant value = QStringLiteral("as it came");
        Dtm()->FrxNmConbpGetValue(QString::fromLatin1(c.Name), value);
        EXPECT_EQ(value.toString(), c.Answered ? "CLERK" : "as it came");
    }
    // The report holds the variable in its category.
    const auto& vars = Report()->Template().Variables;
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_TRUE(vars[0].IsCategory());
    // The leading blank is part of the stored category name.
    EXPECT_EQ(vars[0].Name, " Globales");
    EXPECT_EQ(vars[1].Name, "gStCodUsua");
}

// The company picture in each format a company's record may hold.
class ListingPicture : public Listing, public testing::WithParamInterface<const char*> {};

TEST_P(ListingPicture, IsDrawnFromTheBlobInsideItsFrame) {
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    QByteArray bytes;
    {
        // The inner block ends the buffer before its bytes are used.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(red.save(&buffer, GetParam()));
    }
    {
        // Bound, not spelled: a blob literal is written differently on each engine.
        auto db = Db->Open();
        // The connection and its statement end with this block, before the company change below
        // reads the record again.
        auto update = db->Prepare(QStringLiteral("UPDATE GN_EMPRE SET BMP_REPO = :b WHERE COD_EMPR = 1"));
        update->Bind(QStringLiteral("b"), bytes);
        update->Execute();
    }
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    Registro({{"ANA", "PEREZ"}});
    Report()->PrepareReport(true);
    const TPreparedObject* pic = Pages().Find(0, "Picture1");
    ASSERT_NE(pic, nullptr);
    // Image is an index into the pages' image list, and -1 means no picture.
    ASSERT_GE(pic->Image, 0);
    EXPECT_EQ(Pages().Images[size_t(pic->Image)].size(), QSize(40, 30));

    // Fitted to its 31 x 26 frame at 10.7, 10 mm keeping its shape: 31 x 23.25, centred.
    const double k = 4; // px per mm
    QImage page(int(215.9 * k), int(279.4 * k), QImage::Format_RGB32);
    // White first, so that a red pixel can only come from the drawing.
    page.fill(Qt::white);
    {
        // The painter must end before the pixels are read, hence the block.
        QPainter painter(&page);
        TReportPainter(Pages()).DrawPage(painter, 0, k);
    }
    // Turns millimetres into pixels. Limits are used instead of the exact colour because JPEG
    // alters it slightly.
    const auto isRed = [&](double xmm, double ymm) {
        return qRed(page.pixel(int(xmm * k), int(ymm * k))) > 150 &&
               qGreen(page.pixel(int(xmm * k), int(ymm * k))) < 80;
    };
    // The picture leaves (26 - 23.25) / 2 = 1.375 mm free above and below. A point 2 mm under the
    // frame's top is therefore red and one at 0.8 mm is not. The frame ends at 41.7 mm across, so
    // 45 is outside it.
    EXPECT_TRUE(isRed(10.7 + 15.5, 10 + 13));
    EXPECT_TRUE(isRed(11.2, 10 + 1.5 + 0.5));
    EXPECT_FALSE(isRed(10.7 + 15.5, 10 + 0.8)); // above the fitted picture
    EXPECT_FALSE(isRed(45, 23));                // beside the frame
}

INSTANTIATE_TEST_SUITE_P(Formats, ListingPicture, testing::Values("PNG", "JPEG", "BMP"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST_F(Listing, ACompanyWithoutPicturePrintsNone) {
    Sql("UPDATE GN_EMPRE SET BMP_REPO = NULL WHERE COD_EMPR = 1");
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);
    Report()->PrepareReport(true);
    ASSERT_NE(Pages().Find(0, "Picture1"), nullptr);
    // The object is still placed on the page, only without an image.
    EXPECT_EQ(Pages().Find(0, "Picture1")->Image, -1);
}

TEST_F(Listing, TheDemoCompanyHasALogo) {
    Report()->PrepareReport(true);
    ASSERT_NE(Pages().Find(0, "Picture1"), nullptr);
    EXPECT_GE(Pages().Find(0, "Picture1")->Image, 0);
}

TEST_F(Listing, PdfExportWritesTheListingWithItsDocumentInformation) {
    Registro({{"ANA MARIA", "PEREZ GOMEZ"}, {"LUIS", "DIAZ"}});
    const QString folder = Dir->filePath("exportes");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets the folder that the export proposes in its file dialog.
    qputenv("KNMCONBP_EXPORT_DIR", folder.toUtf8());
    const QString target = QDir(folder).filePath("Validación Documentación Vencida.pdf");
    {
        QFile old(target); // written over without asking
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QString proposed;
    Driver.OnModal = [&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (!files)
            return int(mrCancel);
        // The proposed file is noted and accepted as it stands, so the export must write to
        // exactly that path.
        proposed = files->selectedFiles().value(0);
        EXPECT_TRUE(files->testOption(QFileDialog::DontConfirmOverwrite));
        return int(mrOk);
    };
    Report()->PrepareReport(true);
    const bool written = Dtm()->frxPDFExport->Export(*Report());
    // Unset before the assertion, because a failure there leaves the test and the variable would
    // reach later ones.
    qunsetenv("KNMCONBP_EXPORT_DIR");
    ASSERT_TRUE(written);
    EXPECT_EQ(proposed, target);
    // Hidden files are listed too, so a temporary file left behind by the export would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Validación Documentación Vencida.pdf"});

    const QString text = Run("pdftotext", {"-layout", target, "-"});
    for (const char* expected : {"Industrias Andinas S.A.", "860012345", "ANA MARIA PEREZ GOMEZ", "LUIS DIAZ",
                                 "Número de Registros Detalle: 2", "Usuario: DEMO", "Tarsol: KNmConbp",
                                 "Velmarq", "Página: 1", "Fec. Expedición"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    const QString info = Run("pdfinfo", {target});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Validación Documentación Vencida")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+Validación Documentación Vencida")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Velmarq"))) << info.toStdString();
    // 612 x 792 points are 8.5 x 11 inches, the 215.9 x 279.4 mm of the report's page.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts"))) << info.toStdString();
}

TEST_F(Listing, ThePreviewsSpreadsheetExportTakesTheColumnTitlesAndTypedRows) {
    Registro({{"ANA MARIA", "PEREZ GOMEZ"}, {"LUIS", "DIAZ"}});
    const QString target = Dir->filePath("listado.xlsx");
    QString proposed;
    // The handler is entered a second time from within itself: ExportAs, called while the preview
    // is open, brings up the file dialog.
    Driver.OnModal = [&](QDialog* d) {
        if (auto* preview = qobject_cast<TfrxPreviewForm*>(d)) {
            EXPECT_TRUE(preview->ExportAs("xlsx"));
            return int(mrCancel);
        }
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            // The proposal is kept before selectFile replaces it with a path in the test's folder.
            proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
            files->selectFile(target);
            return int(mrOk);
        }
        return int(mrCancel);
    };
    Frm()->spbPreview->Click();
    EXPECT_EQ(Driver.Modals, (QStringList{"TfrxPreviewForm", "QFileDialog"}));
    EXPECT_EQ(proposed, "Validación Documentación Vencida.xlsx");
    EXPECT_TRUE(QFile::exists(target));

    const TReportTable table = MasterTable(Pages());
    EXPECT_EQ(table.Headings, (QStringList{"Consecutivo", "Identificación", "Nombre", "Nro. Contrato",
                                           "Fec. Expedición", "Opc. Certificado"}));
    ASSERT_EQ(table.Rows.size(), 2u);
    // Cells keep the type of their field instead of the printed text, so a spreadsheet can sort
    // and calculate with them.
    EXPECT_EQ(table.Rows[0][0].typeId(), QMetaType::Int);    // consecutive
    EXPECT_EQ(table.Rows[0][1].typeId(), QMetaType::Double); // identification
    EXPECT_EQ(table.Rows[0][2].toString(), "ANA MARIA PEREZ GOMEZ");
    EXPECT_EQ(table.Rows[0][4].typeId(), QMetaType::QDateTime);
    EXPECT_EQ(table.Rows[0][5].toString(), "BP - Bono Pensional"); // the option as printed
}

TEST_F(Listing, ErrorsOfARunReachTheErrorHandler) {
    // Points one object at a field the dataset does not have, so the run fails while the pages are
    // being prepared.
    Report()->Template().Bands[1].Objects[0].Text = QStringLiteral("[FrxDBNmConbp.\"NO_EXISTE\"]");
    Frm()->spbPreview->Click();
    ASSERT_EQ(Errores.size(), 1);
    EXPECT_TRUE(Errores[0].contains("NO_EXISTE")) << Errores[0].toStdString();
    // The failure comes before the preview would open, so no dialog may appear.
    EXPECT_TRUE(Driver.Modals.isEmpty());
}

TEST_F(Listing, DataModuleReportGetsTheFramesPreviewSettings) {
    const TfrxPreviewOptions& o = Report()->PreviewOptions;
    EXPECT_FALSE(o.AllowEdit);
    EXPECT_EQ(o.Zoom, 100);
    EXPECT_TRUE(o.Modal);
    EXPECT_TRUE(o.Find && o.Export && o.PageSetup && o.Navigator && o.Print && o.Save && o.Load);
    EXPECT_TRUE(o.Title.startsWith("Vista preliminar")) << o.Title.toStdString();
}

} // namespace
