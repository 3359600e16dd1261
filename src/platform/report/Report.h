#pragma once
// TfrxReport: a report component. It holds a template (loaded from a file or a resource), the
// datasets the template names, the report's variables and its value event, and the pages of its
// last run.
//
// PrepareReport(true) discards earlier pages and builds new ones from the datasets as they are
// now; PrepareReport(false) adds the new pages after them. ShowReport prepares and opens the
// preview; Print prints the prepared pages on the printer chosen in the print dialog. The preview
// and the print dialog run through the application object's modal runs, as every modal window does.
#include "PreparedPages.h"
#include "ReportRenderer.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <vector>

class TfrxDBDataset;
class QPrinter;

// What the preview offers, and how it opens.
struct TfrxPreviewOptions {
    bool AllowEdit = false;
    int Zoom = 100; // per cent
    bool Modal = true;
    // Commands offered; every one by default.
    bool Print = true, Load = true, Save = true, Export = true, ZoomCommands = true, Find = true,
         Outline = true, PageSetup = true, Tools = true, Navigator = true, ExportQuick = true;
    QString Title; // the preview window's caption; the report's name when empty
};

class TfrxReport : public QObject {
    Q_OBJECT
public:
    explicit TfrxReport(QObject* owner);
    ~TfrxReport() override;

    // ---- the layout
    void LoadFromFile(const QString& fileName);
    void LoadFromData(const QByteArray& json, const QString& sourceName);
    TReportTemplate& Template() { return FTemplate; }
    const TReportTemplate& Template() const { return FTemplate; }

    // ---- data
    void AddDataSet(TfrxDBDataset* dataSet);
    const std::vector<TfrxDBDataset*>& DataSets() const { return FDataSets; }
    // Called for each variable a text meets, with an unset value; a value it sets is printed.
    TReportValueEvent OnGetValue;
    // The run's date and time for [DATE] and [TIME] (a seam for tests; now by default).
    std::function<QDateTime()> Clock;

    TfrxPreviewOptions PreviewOptions;
    // The printer a print starts with: "Por defecto", or empty, is the system's default printer.
    QString PrinterName = QStringLiteral("Por defecto");

    // ---- runs
    bool PrepareReport(bool clearLastReport = true);
    void ShowReport(bool clearLastReport = true);
    // Opens the preview on the pages already prepared.
    void ShowPreparedReport();
    // Asks for the printer and prints the prepared pages; false when the dialog was cancelled.
    bool Print();
    // Prints the prepared pages on printer, pages fromPage to toPage (from 1; 0 and 0: all).
    void PrintTo(QPrinter& printer, int fromPage = 0, int toPage = 0) const;

    TPreparedPages& PreparedPages() { return FPages; }
    const TPreparedPages& PreparedPages() const { return FPages; }
    // Rows the master band printed in the last run (0 for an unknown band).
    int BandCount(const QString& band) const;

private:
    TReportTemplate FTemplate;
    std::vector<TfrxDBDataset*> FDataSets;
    TPreparedPages FPages;
    std::vector<std::pair<QString, int>> FCounts;
};
