#pragma once
// Exporters of prepared pages: PDF (the pages as printed, with real text), and the master band's
// rows as a table for spreadsheets (XLSX and CSV).
//
// Export(report) proposes FileName in DefaultPath (or the export folder setting) through the save
// dialog, run by the application object's modal runs, and writes there. ExportToFile writes without
// asking. Either way the file is written under a temporary name and renamed when complete, so a
// failed or cancelled export leaves no partial file (and an older file of that name untouched).
#include "PreparedPages.h"

#include <QObject>
#include <QString>
#include <functional>

class TfrxReport;
class QIODevice;

// The folder exports propose: the setting KNMCONBP_EXPORT_DIR, else the user's documents folder,
// else (when there is none) the home folder.
QString ReportExportFolder();

class TfrxCustomExport : public QObject {
    Q_OBJECT
public:
    explicit TfrxCustomExport(QObject* owner);
    ~TfrxCustomExport() override;

    QString FileName;    // proposed name, with or without the extension
    QString DefaultPath; // empty: ReportExportFolder()
    bool OverwritePrompt = false;
    bool OpenAfterExport = false; // opened with the desktop's viewer, where there is a desktop
    bool ShowProgress = false;
    // Told after each page; returning false cancels the export. Set by ShowProgress to a progress
    // dialog with a cancel button when none is given.
    std::function<bool(int done, int total)> OnProgress;

    virtual QString Description() const = 0; // "Archivo PDF"
    virtual QString Extension() const = 0;   // "pdf"

    // Asks for the file name and writes the report's prepared pages; false when the user cancelled.
    bool Export(TfrxReport& report);
    // Writes the report's prepared pages to the file Export proposes, without asking (over a file
    // of that name); false when cancelled through the progress.
    bool QuickExport(TfrxReport& report);
    // The file Export proposes: FileName with the extension, in DefaultPath or the export folder.
    QString ProposedFile(const TfrxReport& report) const;
    // Writes pages to fileName; false when cancelled through OnProgress. Raises Exception when the
    // file cannot be written.
    bool ExportToFile(const TPreparedPages& pages, const QString& fileName);
    // The file the last export wrote.
    const QString& LastFileName() const { return FLastFileName; }

protected:
    // Writes to target with the progress dialog ShowProgress asks for, then opens the file when
    // OpenAfterExport says so.
    bool ExportTo(TfrxReport& report, const QString& target);
    // Writes the whole export to the (temporary) file path; false when cancelled.
    virtual bool WriteFile(const TPreparedPages& pages, const QString& path) = 0;
    bool Progress(int done, int total);

private:
    QString FLastFileName;
};

class TfrxPDFExport : public TfrxCustomExport {
    Q_OBJECT
public:
    explicit TfrxPDFExport(QObject* owner);
    QString Title; // document information; FileName when empty
    QString Subject;
    QString Author;
    QString Creator = QStringLiteral("KNmConbp");
    int Quality = 95; // of embedded pictures
    int Resolution = 600;
    QString Description() const override { return QStringLiteral("Archivo PDF"); }
    QString Extension() const override { return QStringLiteral("pdf"); }

protected:
    bool WriteFile(const TPreparedPages& pages, const QString& path) override;
};

// The master band's rows: one column per object of the band (left to right), headed by the page
// header's title above it; one line per printed row.
struct TReportTable {
    QStringList Headings;
    std::vector<std::vector<QVariant>> Rows; // the typed value where a cell is one field, else its text
};
TReportTable MasterTable(const TPreparedPages& pages);

class TfrxXLSXExport : public TfrxCustomExport {
    Q_OBJECT
public:
    explicit TfrxXLSXExport(QObject* owner);
    QString SheetName = QStringLiteral("Hoja1");
    QString Description() const override { return QStringLiteral("Libro de Excel"); }
    QString Extension() const override { return QStringLiteral("xlsx"); }

protected:
    bool WriteFile(const TPreparedPages& pages, const QString& path) override;
};

// UTF-8 text; the list separator is the locale's (";" where the decimal separator is a comma).
class TfrxCSVExport : public TfrxCustomExport {
    Q_OBJECT
public:
    explicit TfrxCSVExport(QObject* owner);
    QChar Separator; // null: the locale's
    QString Description() const override { return QStringLiteral("Texto separado (CSV)"); }
    QString Extension() const override { return QStringLiteral("csv"); }

protected:
    bool WriteFile(const TPreparedPages& pages, const QString& path) override;
};

// The incremental update that gives a PDF its document information dictionary (title, subject,
// author, creator), since the PDF writer itself only sets the title and creator: to be appended
// at fileSize. tail is the file's end (its last trailer and startxref).
QByteArray PdfInfoUpdate(const QByteArray& tail, qint64 fileSize, const QString& title,
                         const QString& subject, const QString& author, const QString& creator);
