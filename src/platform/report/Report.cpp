/*
 * Carries a report from template to paper: a run passes the template, the datasets and the value
 * event to RenderReport and keeps the returned pages in FPages. Printing only reads those pages,
 * so PrepareReport has to come first for there to be anything to print. Print settles the printer
 * and the page range, then leaves the drawing to PrintTo.
 */
#include "Report.h"

#include "ReportDataSet.h"
#include "ReportPainter.h"
#include "ReportPreview.h"
#include "ui/Forms.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

TfrxReport::TfrxReport(QObject* owner) : QObject(owner) {}

TfrxReport::~TfrxReport() = default;

void TfrxReport::LoadFromFile(const QString& fileName) {
    FTemplate = LoadReportTemplateFile(fileName);
}

void TfrxReport::LoadFromData(const QByteArray& json, const QString& sourceName) {
    FTemplate = LoadReportTemplate(json, sourceName);
}

// The pointers are kept without ownership, so a dataset must outlive the runs that read it. Null
// and a second add of the same dataset are ignored.
void TfrxReport::AddDataSet(TfrxDBDataset* dataSet) {
    if (dataSet && std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
        FDataSets.push_back(dataSet);
}

bool TfrxReport::PrepareReport(bool clearLastReport) {
    const QDateTime started = Clock ? Clock() : QDateTime::currentDateTime();
    // The run finishes before FCounts and FPages change, so an exception in it leaves the earlier
    // pages and counts in place.
    TRenderResult result = RenderReport(FTemplate, FDataSets, OnGetValue, started);
    FCounts = std::move(result.Counts);
    if (clearLastReport || FPages.Count() == 0) {
        FPages = std::move(result.Pages);
        return true;
    }
    // Appending: the new run's objects point at their own sources and images, placed after ours.
    const int sourceBase = int(FPages.Sources.size());
    const int imageBase = int(FPages.Images.size());
    for (TObjectSource& s : result.Pages.Sources)
        FPages.Sources.push_back(std::move(s));
    for (QImage& i : result.Pages.Images)
        FPages.Images.push_back(std::move(i));
    for (TPreparedPage& p : result.Pages.Pages) {
        // With 5 sources and 2 images already held, a new object with source 1 and image 0 becomes
        // source 6 and image 2; an image of -1 stays as it is.
        for (TPreparedObject& o : p.Objects) {
            o.Source += sourceBase;
            if (o.Image >= 0)
                o.Image += imageBase;
        }
        FPages.Pages.push_back(std::move(p));
    }
    return true;
}

void TfrxReport::ShowReport(bool clearLastReport) {
    PrepareReport(clearLastReport);
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport() {
    TfrxPreviewForm preview(*this);
    Application()->ShowModal(&preview);
}

bool TfrxReport::Print() {
    QPrinter printer(QPrinter::HighResolution);
    // A name the system does not know is passed over, and the dialog starts with the default
    // printer.
    if (!PrinterName.isEmpty() && PrinterName != u"Por defecto") {
        const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterName);
        if (!info.isNull())
            printer.setPrinterName(PrinterName);
    }
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, std::max(1, FPages.Count()));
    if (Application()->ShowModal(&dialog) != mrOk)
        return false;
    if (printer.printRange() == QPrinter::PageRange)
        PrintTo(printer, printer.fromPage(), printer.toPage());
    else
        PrintTo(printer);
    return true;
}

void TfrxReport::PrintTo(QPrinter& printer, int fromPage, int toPage) const {
    if (FPages.Count() == 0)
        return;
    const TPreparedPage& first = FPages.Pages.front();
    printer.setFullPage(true); // positions are from the paper's corner
    // The size is given short side first and the orientation turns it: a 297 x 210 page becomes
    // 210 x 297, landscape. The first page's layout serves the whole job.
    printer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(std::min(first.Width, first.Height), std::max(first.Width, first.Height)),
                  QPageSize::Millimeter),
        first.Width > first.Height ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    const int from = fromPage > 0 ? fromPage : 1;
    // A range past the end is cut: with 5 pages, 2 to 9 prints 2 to 5.
    const int to = toPage > 0 ? std::min(toPage, FPages.Count()) : FPages.Count();
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("No se pudo iniciar la impresión en %1").arg(printer.printerName()));
    TReportPainter draw(FPages);
    const double pxPerMm = printer.resolution() / 25.4;
    for (int p = from; p <= to; ++p) {
        if (p > from)
            printer.newPage();
        draw.DrawPage(painter, p - 1, pxPerMm);
    }
    painter.end();
}

int TfrxReport::BandCount(const QString& band) const {
    for (const auto& [name, count] : FCounts)
        if (name.compare(band, Qt::CaseInsensitive) == 0)
            return count;
    return 0;
}
