/*
 * Shows the prepared pages of a report in a dialog, one page at a time, and runs the commands of
 * its tool bar. The form's state is the page shown, the zoom and the place of the last find.
 * Commands that change any of these, or the pages themselves, set the fields and end in Refresh,
 * which updates the selected outline row, the page label, the zoom caption and the page widget.
 * The page widget keeps no copy of this state: it asks the form when it sizes or paints itself.
 */
#include "ReportPreview.h"

#include "Report.h"
#include "ReportExport.h"
#include "ReportPainter.h"
#include "ui/Forms.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// One page at the preview's zoom, with the found object highlighted.
class TReportPageView : public QWidget {
public:
    explicit TReportPageView(TfrxPreviewForm& preview) : QWidget(nullptr), FPreview(preview) {
        setObjectName(QStringLiteral("PageView"));
        // Qt does not erase the background of an opaque widget, so paintEvent has to cover the
        // whole rectangle itself; its first fillRect does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // At zoom 100 on a 96 dpi screen this is 96 / 25.4 = 3.78 pixels to the millimetre, at zoom 50
    // half of it. Fit and paintEvent both take the scale from here, so the widget's size and the
    // drawing agree.
    double PxPerMm() const { return FPreview.Zoom() / 100.0 * logicalDpiX() / 25.4; }
    // Refresh calls this after a change of page or zoom. A page 210 mm wide at 3.78 pixels per
    // millimetre gives 793 pixels, plus a gap of 12 on both sides: 817. Without pages the 400 by
    // 300 default stays.
    void Fit() {
        const TPreparedPages& pages = FPreview.Report().PreparedPages();
        QSize size(400, 300);
        if (FPreview.PageIndex() < pages.Count()) {
            const TPreparedPage& p = pages.Pages[size_t(FPreview.PageIndex())];
            size = QSize(int(p.Width * PxPerMm()) + 2 * kGap, int(p.Height * PxPerMm()) + 2 * kGap);
        }
        setFixedSize(size);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const TPreparedPages& pages = FPreview.Report().PreparedPages();
        const int index = FPreview.PageIndex();
        // Refresh holds the page index at 0 when there are no pages, so an empty report ends here
        // with just the dark background.
        if (index >= pages.Count())
            return;
        const TPreparedPage& p = pages.Pages[size_t(index)];
        const double k = PxPerMm();
        painter.setRenderHint(QPainter::Antialiasing);
        // From here on the page's top-left corner is the origin, as DrawPage expects; the shadow
        // and the highlight use the same coordinates.
        painter.translate(kGap, kGap);
        // The shadow: the same rectangle moved 3 pixels right and down. The white page painted
        // next covers all but a strip at the right and the bottom.
        painter.fillRect(QRectF(3, 3, p.Width * k, p.Height * k), Qt::gray);
        painter.fillRect(QRectF(0, 0, p.Width * k, p.Height * k), Qt::white);
        TReportPainter(pages).DrawPage(painter, index, k);
        // Drawn after the page so that it lies on top; the fill is translucent, which leaves the
        // text under it readable. Object rectangles are in millimetres from the page corner, so
        // the page's scale k fits them too.
        if (const TPreparedObject* found = FPreview.Found()) {
            const QRectF r(found->Rect.left() * k, found->Rect.top() * k, found->Rect.width() * k,
                           found->Rect.height() * k);
            painter.fillRect(r, QColor(255, 230, 0, 110));
            painter.setPen(QPen(QColor(230, 120, 0), 1));
            painter.drawRect(r);
        }
    }

private:
    static constexpr int kGap = 12;
    TfrxPreviewForm& FPreview;
};

TfrxPreviewForm::TfrxPreviewForm(TfrxReport& report, QWidget* parent) : QDialog(parent), FReport(report) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(report.PreviewOptions.Title.isEmpty()
                       ? QStringLiteral("Vista preliminar - %1").arg(report.Template().Name)
                       : report.PreviewOptions.Title);
    setModal(report.PreviewOptions.Modal);
    // The same range as in SetZoom, which can't be called yet: it ends in Refresh, and the widgets
    // Refresh writes to don't exist at this point.
    FZoom = std::clamp(report.PreviewOptions.Zoom, 10, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has to follow the creation of the main layout, to which it adds its own row, and come before
    // the body is added, so that the tool bar ends up on top. It also creates the label and the
    // zoom action that Refresh needs.
    BuildToolbar();
    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FView = new TReportPageView(*this);
    // The scroll area takes ownership of the view. It leaves the view's size alone, so the size
    // set by Fit decides when scroll bars appear.
    FScroll->setWidget(FView);
    FOutline = new QListWidget(this);
    FOutline->setObjectName(QStringLiteral("LstOutline"));
    FOutline->setFixedWidth(200);
    FOutline->setVisible(false);
    // Row -1 means that the list has no current row, and a row equal to FPage is already shown;
    // neither calls for a page change.
    connect(FOutline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != FPage)
            GoToPage(row);
    });
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(FOutline);
    body->addWidget(FScroll, 1);
    layout->addLayout(body, 1);
    resize(900, 700);
    Refresh();
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

void TfrxPreviewForm::BuildToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolbar"));
    // The find box sits beside the tool bar, never in its overflow menu.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 6, 0);
    row->addWidget(bar, 1);
    static_cast<QVBoxLayout*>(this->layout())->addLayout(row);
    const TfrxPreviewOptions& o = FReport.PreviewOptions;
    // Makes an action, registers it on the form and, if shown, puts it on the bar. A text without
    // a line break serves as both caption and tip, because the first and last part of the split
    // are then the same.
    const auto add = [this, bar](const char* name, const QString& text, const QList<QKeySequence>& keys,
                                 auto slot, bool shown) {
        // "Short\nLong": the button shows the short caption, the tip the long one.
        const QStringList captions = text.split(u'\n');
        auto* a = new QAction(captions.constFirst(), this);
        a->setToolTip(captions.constLast());
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [slot] { Application()->Guard(slot); });
        addAction(a); // shortcuts work while the find box has the focus too
        if (shown)
            bar->addAction(a);
        return a;
    };
    add(
        "ActPrint", QStringLiteral("Imprimir"), {QKeySequence::Print}, [this] { PrintReport(); }, o.Print);
    add(
        "ActLoad", QStringLiteral("Abrir"), {QKeySequence::Open}, [this] { LoadPages(); }, o.Load);
    add(
        "ActSave", QStringLiteral("Guardar"), {QKeySequence::Save}, [this] { SavePages(); }, o.Save);
    if (o.Export) {
        auto* exportButton = new QToolButton(bar);
        exportButton->setObjectName(QStringLiteral("BtnExport"));
        exportButton->setText(QStringLiteral("Exportar"));
        exportButton->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(exportButton);
        for (const auto& [ext, caption] :
             {std::pair{"pdf", "PDF..."}, {"xlsx", "Excel (XLSX)..."}, {"csv", "CSV..."}}) {
            QAction* a = menu->addAction(QString::fromLatin1(caption));
            a->setObjectName(QStringLiteral("ActExport_%1").arg(QLatin1String(ext)));
            // The slot runs long after this loop has ended, so it captures its own copy of the
            // extension.
            const QString e = QLatin1String(ext);
            connect(a, &QAction::triggered, this, [this, e] { Application()->Guard([&] { ExportAs(e); }); });
        }
        exportButton->setMenu(menu);
        bar->addWidget(exportButton);
    }
    // Needs both options: switching off Export hides the quick export as well.
    add(
        "ActExportQuick", QStringLiteral("PDF\nExportar a PDF sin preguntar, en la carpeta de exportación"),
        {}, [this] { QuickExport(); }, o.Export && o.ExportQuick);
    // The slot uses FOutline, which the constructor creates after the tool bar. That works because
    // the slot first reads it when the action is triggered.
    auto* outline = add(
        "ActOutline", QStringLiteral("Índice\nMostrar u ocultar el índice de páginas"), {},
        [this] { ShowOutline(!FOutline->isVisible()); }, o.Outline);
    outline->setCheckable(true);
    add(
        "ActPageSetup", QStringLiteral("Página...\nConfigurar página"), {}, [this] { PageSetup(); },
        o.PageSetup);
    bar->addSeparator();
    add(
        "ActZoomIn", QStringLiteral("+\nAcercar (Ctrl++)"),
        {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { ZoomIn(); }, o.ZoomCommands);
    add(
        "ActZoomOut", QStringLiteral("-\nAlejar (Ctrl+-)"), {QKeySequence::ZoomOut}, [this] { ZoomOut(); },
        o.ZoomCommands);
    // Kept in a field because Refresh replaces this caption with the current zoom.
    FZoomAction = add(
        "ActZoom100", QStringLiteral("100 %"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { SetZoom(100); },
        o.ZoomCommands);
    bar->addSeparator();
    add(
        "ActFirst", QStringLiteral("|<\nPrimera página"), {QKeySequence(Qt::CTRL | Qt::Key_Home)},
        [this] { GoToPage(0); }, o.Navigator);
    add(
        "ActPrior", QStringLiteral("<\nPágina anterior (RePág)"), {QKeySequence(Qt::Key_PageUp)},
        [this] { PriorPage(); }, o.Navigator);
    FPageLabel = new QLabel(bar);
    FPageLabel->setObjectName(QStringLiteral("LblPage"));
    FPageLabel->setMargin(4);
    bar->addWidget(FPageLabel);
    add(
        "ActNext", QStringLiteral(">\nPágina siguiente (AvPág)"), {QKeySequence(Qt::Key_PageDown)},
        [this] { NextPage(); }, o.Navigator);
    // With no pages this asks for page -1, which Refresh brings back to 0.
    add(
        "ActLast", QStringLiteral(">|\nÚltima página"), {QKeySequence(Qt::CTRL | Qt::Key_End)},
        [this] { GoToPage(PageCount() - 1); }, o.Navigator);
    FFindEdit = new QLineEdit(this);
    FFindEdit->setObjectName(QStringLiteral("EdtFind"));
    FFindEdit->setPlaceholderText(QStringLiteral("Buscar (Ctrl+F)"));
    FFindEdit->setFixedWidth(180);
    FFindEdit->setVisible(o.Find);
    row->addWidget(FFindEdit);
    connect(FFindEdit, &QLineEdit::returnPressed, this, [this] { Find(FFindEdit->text()); });
    // Has no button: it exists for its shortcut. Selecting the old text lets the next typing
    // replace it.
    add(
        "ActFind", QStringLiteral("Buscar"), {QKeySequence::Find},
        [this] {
            FFindEdit->setFocus();
            FFindEdit->selectAll();
        },
        false);
    add(
        "ActClose", QStringLiteral("Cerrar"), {}, [this] { reject(); }, true);
}

int TfrxPreviewForm::PageCount() const {
    return FReport.PreparedPages().Count();
}

void TfrxPreviewForm::Refresh() {
    // The one place where the page index is brought into range, so callers may pass any number.
    // With 5 pages, 7 becomes 4 and -1 becomes 0; with no pages the upper limit is max(0, -1) = 0.
    FPage = std::clamp(FPage, 0, std::max(0, PageCount() - 1));
    const TPreparedPages& pages = FReport.PreparedPages();
    if (FOutline->count() != PageCount()) {
        // The current row can change while the list is emptied and refilled. Blocking the signal
        // keeps such a change from reaching GoToPage, which would alter FPage and enter Refresh
        // again from within.
        const QSignalBlocker quiet(FOutline);
        FOutline->clear();
        for (int i = 0; i < PageCount(); ++i) {
            // A page is known by its number and by the first text printed on it.
            QString first;
            // The text is assigned inside the condition, so a page without any text leaves first
            // empty and its line shows just the number.
            for (const auto& object : pages.Pages[size_t(i)].Objects)
                if (first = pages.PlainText(object).simplified(); !first.isEmpty())
                    break;
            FOutline->addItem(QStringLiteral("Página %1  %2").arg(i + 1).arg(first));
        }
    }
    {
        const QSignalBlocker quiet(FOutline);
        FOutline->setCurrentRow(PageCount() ? FPage : -1);
    }
    FPageLabel->setText(QStringLiteral("Página %1 de %2").arg(PageCount() ? FPage + 1 : 0).arg(PageCount()));
    FZoomAction->setText(QStringLiteral("%1 %").arg(FZoom));
    FView->Fit();
}

// Takes the index unchecked and leaves the range to Refresh. That is why NextPage on the last page
// and PriorPage on the first simply stay there.
void TfrxPreviewForm::GoToPage(int index) {
    FPage = index;
    Refresh();
}

void TfrxPreviewForm::SetZoom(int percent) {
    FZoom = std::clamp(percent, 10, 800);
    Refresh();
}

void TfrxPreviewForm::ZoomIn() {
    // Steps of 10 below 100 and of 25 from 100 up: 90, 100, 125, 150. SetZoom stops at 800.
    SetZoom(FZoom < 100 ? FZoom + 10 : FZoom + 25);
}

void TfrxPreviewForm::ZoomOut() {
    // The limit includes 100 here, unlike in ZoomIn, so that the steps retrace each other: 125,
    // 100, 90. SetZoom stops at 10.
    SetZoom(FZoom <= 100 ? FZoom - 10 : FZoom - 25);
}

bool TfrxPreviewForm::Find(const QString& text) {
    const TPreparedPages& pages = FReport.PreparedPages();
    if (text.isEmpty())
        return false;
    // A new text starts a new search. A text that differs just in letter case counts as the same
    // one and continues after the last find.
    if (text.compare(FFindText, Qt::CaseInsensitive) != 0) {
        FFindText = text;
        FFoundPage = -1;
        FFoundObject = -1;
    }
    // A new search starts at the first object of the page shown, a continued one just behind the
    // last find. After a find at page 2, object 5, the next call starts at page 2, object 6, and
    // enters later pages at object 0.
    int page = FFoundPage < 0 ? FPage : FFoundPage;
    int object = FFoundPage < 0 ? 0 : FFoundObject + 1;
    for (; page < pages.Count(); ++page, object = 0) {
        const auto& objects = pages.Pages[size_t(page)].Objects;
        for (; object < int(objects.size()); ++object) {
            if (pages.PlainText(objects[size_t(object)]).contains(text, Qt::CaseInsensitive)) {
                FFoundPage = page;
                FFoundObject = object;
                // Needed even when the page stays the same, since Refresh also repaints the view
                // and so moves the highlight.
                GoToPage(page);
                return true;
            }
        }
    }
    // Forgetting the place clears the highlight, and the next call with the same text starts again
    // from the page shown.
    FFoundPage = -1;
    FFoundObject = -1;
    FView->update();
    return false;
}

const TPreparedObject* TfrxPreviewForm::Found() const {
    const TPreparedPages& pages = FReport.PreparedPages();
    // The highlight belongs to its page: it disappears when another page is shown and returns with
    // the page, as the place is kept.
    if (FFoundPage != FPage || FFoundPage < 0 || FFoundPage >= pages.Count())
        return nullptr;
    const auto& objects = pages.Pages[size_t(FFoundPage)].Objects;
    // Points into the prepared pages, so it must not be kept while they are prepared again or
    // loaded.
    return FFoundObject >= 0 && FFoundObject < int(objects.size()) ? &objects[size_t(FFoundObject)] : nullptr;
}

TfrxCustomExport* TfrxPreviewForm::ExportOf(const QString& extension) {
    // Exports under the report's owner come first in the list and win over the form's own. One
    // made below becomes a child of the form, so the next call finds it here and no second one is
    // made. An extension that is neither found nor known gives nullptr.
    QList<TfrxCustomExport*> candidates;
    if (QObject* owner = FReport.parent())
        candidates = owner->findChildren<TfrxCustomExport*>();
    candidates += findChildren<TfrxCustomExport*>();
    for (TfrxCustomExport* e : candidates)
        if (e->Extension() == extension)
            return e;
    TfrxCustomExport* made = nullptr;
    if (extension == u"pdf")
        made = new TfrxPDFExport(this);
    else if (extension == u"xlsx")
        made = new TfrxXLSXExport(this);
    else if (extension == u"csv")
        made = new TfrxCSVExport(this);
    if (made) {
        // The name the report's own PDF export proposes, when it has one, names the others too.
        made->FileName = FReport.Template().Name;
        for (TfrxCustomExport* e : candidates)
            if (e->Extension() == u"pdf" && !e->FileName.isEmpty())
                made->FileName = e->FileName;
    }
    return made;
}

bool TfrxPreviewForm::ExportAs(const QString& extension) {
    TfrxCustomExport* e = ExportOf(extension);
    return e && e->Export(FReport);
}

bool TfrxPreviewForm::QuickExport() {
    TfrxCustomExport* e = ExportOf(QStringLiteral("pdf"));
    return e && e->QuickExport(FReport);
}

void TfrxPreviewForm::ShowOutline(bool shown) {
    FOutline->setVisible(shown);
    if (auto* action = findChild<QAction*>(QStringLiteral("ActOutline")))
        action->setChecked(shown);
}

void TfrxPreviewForm::PrintReport() {
    FReport.Print();
}

void TfrxPreviewForm::PageSetup() {
    TReportPageSetup& page = FReport.Template().Page;
    QPrinter printer(QPrinter::HighResolution);
    // QPageSize describes the upright sheet, with the orientation kept apart. A page of 297 by 210
    // therefore goes in as 210 by 297, landscape.
    printer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(std::min(page.Width, page.Height), std::max(page.Width, page.Height)),
                              QPageSize::Millimeter),
                    page.Width > page.Height ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(page.MarginLeft, page.MarginTop, page.MarginRight, page.MarginBottom),
                    QPageLayout::Millimeter));
    QPageSetupDialog dialog(&printer, this);
    if (Application()->ShowModal(&dialog) != mrOk)
        return;
    const QPageLayout chosen = printer.pageLayout();
    const QSizeF size = chosen.pageSize().size(QPageSize::Millimeter);
    const bool landscape = chosen.orientation() == QPageLayout::Landscape;
    const QMarginsF m = chosen.margins(QPageLayout::Millimeter);
    TReportPageSetup changed = page;
    // The way back: a landscape sheet of 210 by 297 gives Width 297 and Height 210.
    changed.Width = landscape ? size.height() : size.width();
    changed.Height = landscape ? size.width() : size.height();
    changed.MarginLeft = m.left();
    changed.MarginTop = m.top();
    changed.MarginRight = m.right();
    changed.MarginBottom = m.bottom();
    // page refers to the report's own template, so the new setup has to be written there before
    // the report is prepared. If that throws, the old setup is put back and the exception goes on
    // to the caller.
    const TReportPageSetup before = page;
    page = changed;
    try {
        FReport.PrepareReport(true);
    } catch (...) {
        page = before;
        throw;
    }
    // The old place indexes pages that have just been replaced.
    FFoundPage = -1;
    Refresh();
}

void TfrxPreviewForm::SavePages() {
    QFileDialog dialog(this, QStringLiteral("Guardar páginas preparadas"),
                       QDir(ReportExportFolder()).filePath(FReport.Template().Name + QStringLiteral(".kprp")),
                       QStringLiteral("Páginas preparadas (*.kprp)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("kprp"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (Application()->ShowModal(&dialog) == mrOk && !dialog.selectedFiles().isEmpty())
        FReport.PreparedPages().SaveToFile(dialog.selectedFiles().constFirst());
}

void TfrxPreviewForm::LoadPages() {
    QFileDialog dialog(this, QStringLiteral("Abrir páginas preparadas"), ReportExportFolder(),
                       QStringLiteral("Páginas preparadas (*.kprp)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (Application()->ShowModal(&dialog) != mrOk || dialog.selectedFiles().isEmpty())
        return;
    FReport.PreparedPages().LoadFromFile(dialog.selectedFiles().constFirst());
    // The page and the find place referred to the former pages, so both start over once the load
    // has returned.
    FPage = 0;
    FFoundPage = -1;
    Refresh();
}
