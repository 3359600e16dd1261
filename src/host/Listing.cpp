/*
 * Writes the loaded module's register listing to a file and answers dialogs when nobody is there
 * to do it. The module must be loaded before WriteListing runs, because the report and the PDF
 * export are looked up by name under the application object. From there the pages are prepared,
 * handed to the exporter that the file's extension selects, and counted on standard output.
 * Failures leave as exceptions for the caller to report, while messages that reach the modal
 * driver go to standard error.
 */
#include "Listing.h"

#include "report/Report.h"
#include "report/ReportExport.h"
#include "rtl/SysUtils.h"
#include "ui/Forms.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>

bool ListingRequested(int argc, char** argv) {
    // Starts at 1 to pass over the program's name. The length 10 covers "--listing=" with its
    // equals sign, so "--listing=a.pdf" matches and "--listings" does not.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--listing") == 0 || std::strncmp(argv[i], "--listing=", 10) == 0)
            return true;
    return false;
}

int WriteListing(const QString& fileName, const QString& company) {
    bool numeric = false;
    // toInt gives 0 for text that is no number, so the result counts only together with the flag.
    // With company 1 open, " 2 " is read as 2 and refused.
    const int wanted = company.trimmed().toInt(&numeric);
    if (numeric && wanted != Application()->Tag)
        throw Exception(QStringLiteral("No se escribió el listado de la empresa %1: el usuario no tiene "
                                       "acceso a ella (se abrió la empresa %2)")
                            .arg(wanted)
                            .arg(Application()->Tag));
    // The module's components, as the load created them under the application object.
    auto* report = qobject_cast<TfrxReport*>(
        Application()->FindGlobalComponent(QStringLiteral("DtmNmConbp.FrxNmConbp")));
    if (!report)
        throw Exception(QStringLiteral("El módulo cargado no tiene el listado DtmNmConbp.FrxNmConbp"));
    // Only the text after the last dot counts, in any case: "a.b.PDF" gives "pdf".
    const QString extension = QFileInfo(fileName).suffix().toLower();
    // Owns just the exporters created here. The PDF one belongs to the module and must not be
    // deleted, so it is held by the plain pointer alone.
    std::unique_ptr<TfrxCustomExport> own;
    TfrxCustomExport* exporter = nullptr;
    if (extension == u"pdf") {
        exporter = qobject_cast<TfrxPDFExport*>(
            Application()->FindGlobalComponent(QStringLiteral("DtmNmConbp.frxPDFExport")));
        if (!exporter)
            throw Exception(
                QStringLiteral("El módulo cargado no tiene la exportación DtmNmConbp.frxPDFExport"));
    } else if (extension == u"xlsx") {
        exporter = (own = std::make_unique<TfrxXLSXExport>(nullptr)).get();
    } else if (extension == u"csv") {
        exporter = (own = std::make_unique<TfrxCSVExport>(nullptr)).get();
    } else {
        throw Exception(QStringLiteral("--listing: \"%1\" no es .pdf, .xlsx ni .csv").arg(fileName));
    }
    report->PrepareReport(true);
    // Headless: no progress dialog, no viewer; the export component's own settings are left as
    // the module set them.
    const auto progress = exporter->OnProgress;
    // The module's PDF export outlives this call, so its own handler has to be put back on both
    // ways out, normal return and exception.
    exporter->OnProgress = [](int, int) { return true; };
    bool written = false;
    try {
        written = exporter->ExportToFile(report->PreparedPages(), fileName);
    } catch (...) {
        exporter->OnProgress = progress;
        throw;
    }
    exporter->OnProgress = progress;
    if (!written)
        throw Exception(QStringLiteral("No se escribió el listado %1").arg(fileName));
    std::printf("pages: %d\nrows: %d\n", report->PreparedPages().Count(),
                report->BandCount(QStringLiteral("MasterData1")));
    std::fflush(stdout);
    return 0;
}

int THeadlessModalDriver::MessageDlg(const QString& text, const QString& /*caption*/, TMsgDlgType /*type*/,
                                     TMsgDlgButtons buttons) {
    // Line breaks become spaces so that each message takes a single line.
    std::fprintf(stderr, "aviso: %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
    std::fflush(stderr);
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrOk;
}

int THeadlessModalDriver::ShowModal(QDialog* /*dialog*/) {
    return mrCancel;
}
