#pragma once
// The engine's preview window: the prepared pages of a report, one at a time, not editable.
// Opens at the report's preview zoom (100 %). Commands: page navigation (PgUp, PgDn, Home, End),
// zoom (Ctrl+plus, Ctrl+minus), find (Ctrl+F; highlights the text found and goes to its page),
// print (Ctrl+P), page setup (prepares the report again on the new paper), export to PDF, XLSX
// and CSV, a quick export to PDF without asking (the name and folder the export proposes), an
// outline of the pages beside them (a click goes to its page), and save and load of prepared
// pages in the engine's own file. Esc closes.
#include "PreparedPages.h"

#include <QDialog>
#include <QString>

class TfrxReport;
class TfrxCustomExport;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class TReportPageView;

class TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport& report, QWidget* parent = nullptr);
    ~TfrxPreviewForm() override;

    TfrxReport& Report() const { return FReport; }
    int PageCount() const;
    int PageIndex() const { return FPage; } // from 0
    void GoToPage(int index);
    void NextPage() { GoToPage(FPage + 1); }
    void PriorPage() { GoToPage(FPage - 1); }
    int Zoom() const { return FZoom; } // per cent
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    // Finds text (letter case ignored) after the last find, going on from page to page; goes to
    // the page of the object found and highlights it. False when the text is nowhere further on.
    bool Find(const QString& text);
    // The object the last find highlighted (nullptr when none).
    const TPreparedObject* Found() const;
    // The export components this preview offers (the report's owner's, else its own).
    TfrxCustomExport* ExportOf(const QString& extension);
    // Asks for a file and exports the pages to it; false when cancelled.
    bool ExportAs(const QString& extension);
    // Exports to PDF where the export proposes, without asking; false when cancelled.
    bool QuickExport();
    void ShowOutline(bool shown);
    void PrintReport();
    void PageSetup();
    void SavePages();
    void LoadPages();

private:
    void BuildToolbar();
    void Refresh();
    TfrxReport& FReport;
    TReportPageView* FView;
    QScrollArea* FScroll;
    QLabel* FPageLabel;
    QAction* FZoomAction; // shows the zoom; 100 % when triggered
    QLineEdit* FFindEdit;
    QListWidget* FOutline; // one line per page: the page number and its first text
    int FPage = 0;
    int FZoom = 100;
    int FFoundPage = -1;
    int FFoundObject = -1;
    QString FFindText;
};
