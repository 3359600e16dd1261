// The frame of the base form: its components, places and switching between the two views.
#include "FormaMaestro.h"

#include "SharedVars.h"
#include "report/Report.h"

#include <QFont>

#include "components/DCOMConnection.h"
#include "components/KDatasetLog.h"
#include "components/KNavegador.h"
#include "components/KNotas.h"
#include "components/KSDBQbe.h"
#include "components/KsCmbCodigo.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"
#include "ui/Icons.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextStream>
#include <optional>

namespace {

constexpr int kTopHeight = 65;    // GridPanel1: the tool bar row with the company box
constexpr int kTarsolWidth = 186; // PnlTarsol at the right of GridPanel1
// This strip and the status strip lie under the grid inside Panel2; Relayout takes both heights
// from the grid's.
constexpr int kAuditHeight = 18;
constexpr int kStatusHeight = 19;

// Returns the pointer it was given, with its concrete type, so an object can be created, named and
// stored in one expression.
template <class T> T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

TPanel* Panel(QWidget* parent, const char* name, TPanelBevel outer, TPanelBevel inner = TPanelBevel::bvNone) {
    auto* p = Named(new TPanel(parent), name);
    p->SetBevelOuter(outer);
    p->SetBevelInner(inner);
    return p;
}

TSpeedButton* Speed(QWidget* parent, const char* name, TKIcon icon, const QString& hint) {
    auto* b = Named(new TSpeedButton(parent), name);
    b->SetGlyph(KDrawIcon(icon));
    KControl::SetHint(b, hint, true);
    return b;
}

// Draws the logo in code, so no image file is needed. With the 2-pixel margin BuildFrame gives it,
// 182 x 61 fills the 186 x 65 panel exactly. A QPixmap needs the application object to exist
// first.
QPixmap TarsolImage() {
    QPixmap pixmap(182, 61);
    pixmap.fill(QColor(22, 64, 120));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(16);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("TARSOL"));
    return pixmap;
}

} // namespace

namespace {

// These texts only extend the button hints; BotonDeTecla decides what a key does. A key changed in
// one place must be changed in the other.
struct TTeclaNavegador {
    TNavigateBtn Boton;
    const char* Teclas; // as the hint shows them
};

const TTeclaNavegador kTeclasNavegador[] = {{TNavigateBtn::nbInsert, "Insert, Ctrl+N"},
                                            {TNavigateBtn::nbPost, "Ctrl+Intro, F10"},
                                            {TNavigateBtn::nbCancel, "Esc"},
                                            {TNavigateBtn::nbDelete, "Ctrl+Supr"},
                                            {TNavigateBtn::nbRefresh, "F5"}};

// Gives the navigator button for a key, or nullopt when the key is not one of the navigator's and
// the form should treat it as any other.
std::optional<TNavigateBtn> BotonDeTecla(const QKeyEvent& e) {
    // Keys of the numeric pad carry KeypadModifier. Without this mask Ctrl with the pad's Enter
    // would equal neither of the two cases below and would not save.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    // Whole sets of modifiers are compared, so Ctrl+Shift+N is neither ctrl nor sola and gives no
    // button.
    const bool ctrl = mods == Qt::ControlModifier, sola = mods == Qt::NoModifier;
    switch (e.key()) {
    case Qt::Key_Insert:
        return sola ? std::optional(TNavigateBtn::nbInsert) : std::nullopt;
    case Qt::Key_N:
        return ctrl ? std::optional(TNavigateBtn::nbInsert) : std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ctrl ? std::optional(TNavigateBtn::nbPost) : std::nullopt;
    case Qt::Key_F10:
        return sola ? std::optional(TNavigateBtn::nbPost) : std::nullopt;
    case Qt::Key_Escape:
        return sola ? std::optional(TNavigateBtn::nbCancel) : std::nullopt;
    case Qt::Key_Delete:
        return ctrl ? std::optional(TNavigateBtn::nbDelete) : std::nullopt;
    case Qt::Key_F5:
        return sola ? std::optional(TNavigateBtn::nbRefresh) : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

// Builds the frame without touching the server: logging in and opening the register wait for
// FormCreate. BuildFrame goes before BuildMenus, which attaches the popup menu to the grid, and
// Relayout needs the objects of both.
TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("frmFormaMaestro"));
    // Places and sizes are pixels laid out for an 11-pixel font; a larger default font would make
    // neighbouring labels overlap.
    QFont letra = font();
    letra.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}); // the layout's metrics
    letra.setPixelSize(11);
    setFont(letra);
    KControl::MarkContainer(this);
    BuildFrame();
    BuildMenus();
    // Bound by name, as the form descriptions do: a window's overrides run in their place.
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    cmbEmpresa->OnChange = [this](QObject* sender) { cmbEmpresaChange(sender); };
    SetVistaGrilla(true);
    resize(720, 330);
    // Qt holds back the resize event of a window that is not shown yet, so the first placing is
    // asked for here.
    Relayout();
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

// Creates the frame's components, each under a parent or owner, which is why the destructor has
// nothing to delete. The data source comes first because the change log, the navigator and the
// grid are handed it. The tool bar's controls get their places here; Relayout sets those that
// depend on the window's size.
void TfrmFormaMaestro::BuildFrame() {
    dtsFrm = Named(new TDataSource(this), "dtsFrm");
    DCOMCnction = Named(new SDCOMConnection(this), "DCOMCnction");
    KDtstLgFrm = Named(new TKDatasetLog(this), "KDtstLgFrm");
    KDtstLgFrm->SetDataSource(dtsFrm);
    Exportar = Named(new TSaveDialog(this), "Exportar");
    Exportar->Filter = QStringLiteral("Texto separado por comas (*.csv);;Todos los archivos (*)");
    Exportar->DefaultExt = QStringLiteral("csv");
    ColorGrilla = Named(new TColorDialog(this), "ColorGrilla");

    GridPanel1 = Panel(this, "GridPanel1", TPanelBevel::bvNone);
    PnlMenu = Panel(GridPanel1, "PnlMenu", TPanelBevel::bvRaised);
    PnlTarsol = Panel(GridPanel1, "PnlTarsol", TPanelBevel::bvRaised);
    ImgTarsol = Named(new QLabel(PnlTarsol), "ImgTarsol");
    ImgTarsol->setPixmap(TarsolImage());
    KControl::SetBounds(ImgTarsol, 2, 2, 182, 61);

    spbReporte = Speed(PnlMenu, "spbReporte", TKIcon::Report, QStringLiteral("Imprimir"));
    spbPreview = Speed(PnlMenu, "spbPreview", TKIcon::Preview, QStringLiteral("Vista preliminar"));
    DBQbe1 = Named(new TKSDBQbe(PnlMenu), "DBQbe1");
    KControl::SetHint(DBQbe1, QStringLiteral("Consulta por ejemplo"), true);
    NotasTarsol = Named(new TKNotas(PnlMenu), "NotasTarsol");
    KControl::SetHint(NotasTarsol, QStringLiteral("Notas Tarsol"), true);
    PnlFiltQbe = Panel(PnlMenu, "PnlFiltQbe", TPanelBevel::bvNone);
    ToolBar1 = Named(new QToolBar(PnlFiltQbe), "ToolBar1");
    TBtnFiltro = Speed(ToolBar1, "TBtnFiltro", TKIcon::Filter, QStringLiteral("Quitar o aplicar el filtro"));
    TBtnFiltro->setCheckable(true);
    ToolBar1->addWidget(TBtnFiltro);
    spbVista = Speed(PnlMenu, "spbVista", TKIcon::SwitchView, QStringLiteral("Grilla o registro (F2)"));
    KNvgdrFrm = Named(new TKNavegador(PnlMenu), "KNvgdrFrm");
    KNvgdrFrm->SetDataSource(dtsFrm);
    // Adds the keys to the hint each button already has, so the refresh button's text gains "
    // (F5)" at its end.
    for (const auto& t : kTeclasNavegador) {
        TSpeedButton* b = KNvgdrFrm->Button(t.Boton);
        KControl::SetHint(
            b, b->property("kHint").toString() + QStringLiteral(" (%1)").arg(QLatin1String(t.Teclas)), true);
    }
    LblEmpresa = Named(new TLabel(PnlMenu), "LblEmpresa");
    LblEmpresa->SetCaption(QStringLiteral("Empresa"));
    cmbEmpresa = Named(new TKsCmbCodigo(PnlMenu), "cmbEmpresa");
    LblEmpresa->SetFocusControl(cmbEmpresa);
    LblUsuario = Named(new TLabel(PnlMenu), "LblUsuario");
    // The 24-pixel buttons stand 26 pixels apart. The navigator closes the row at 170 + 240 = 410,
    // and Relayout measures the room the row needs from that edge, so a button added after it
    // would not be counted.
    KControl::SetBounds(spbReporte, 4, 4, 24, 24);
    KControl::SetBounds(spbPreview, 30, 4, 24, 24);
    KControl::SetBounds(DBQbe1, 56, 4, 24, 24);
    KControl::SetBounds(NotasTarsol, 82, 4, 24, 24);
    KControl::SetBounds(PnlFiltQbe, 108, 2, 30, 28);
    KControl::SetBounds(ToolBar1, 0, 0, 30, 28);
    KControl::SetBounds(spbVista, 140, 4, 24, 24);
    KControl::SetBounds(KNvgdrFrm, 170, 4, 240, 24);
    KControl::SetBounds(LblEmpresa, 6, 39, 50, 18);
    KControl::SetBounds(cmbEmpresa, 60, 35, 320, 22);

    PnlFrmPrncpal = Panel(this, "PnlFrmPrncpal", TPanelBevel::bvNone);
    Panel2 = Panel(PnlFrmPrncpal, "Panel2", TPanelBevel::bvRaised, TPanelBevel::bvLowered);
    PnlGrdFrm = Panel(Panel2, "PnlGrdFrm", TPanelBevel::bvNone);
    pnlAuditor = Panel(Panel2, "pnlAuditor", TPanelBevel::bvLowered);
    PnlStatus = Panel(Panel2, "PnlStatus", TPanelBevel::bvLowered);
    DBGFrm = Named(new TTarsolDBgrid(PnlGrdFrm), "DBGFrm");
    DBGFrm->SetDataSource(dtsFrm);
    ScBFrm = Named(new TScrollBox(PnlGrdFrm), "ScBFrm");
    KControl::SetTabOrder(GridPanel1, 0);
    KControl::SetTabOrder(PnlFrmPrncpal, 1);

    connect(spbVista, &QToolButton::clicked, this, [this] { CambiarVista(); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // The shortcut works only while the focus is in this form or its children, so forms embedded
    // in the same host window each answer their own F2.
    f2->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2, &QShortcut::activated, this, [this] { CambiarVista(); });
    TBtnFiltro->OnClick = [this](QObject*) {
        // Pressed: ask criteria; released: every row of the company again. Whatever happens (a
        // refused query, the user staying with waiting changes) the button shows the criteria in force.
        try {
            if (TBtnFiltro->isChecked())
                DBQbe1->Click();
            else
                DBQbe1->Consultar({});
        } catch (...) {
            TBtnFiltro->setChecked(!DBQbe1->Criterios().empty());
            throw;
        }
        TBtnFiltro->setChecked(!DBQbe1->Criterios().empty());
    };
    // Both signals refresh the status line, the audit line and the filter button. ShowRowInfo
    // copes with a missing or closed dataset by leaving the two lines blank and the button
    // released.
    connect(dtsFrm, &TDataSource::DataChange, this, [this] { ShowRowInfo(); });
    connect(dtsFrm, &TDataSource::StateChange, this, [this] { ShowRowInfo(); });
}

void TfrmFormaMaestro::BuildMenus() {
    MMnFrm = Named(new TMainMenu(this), "MMnFrm");
    Archivo1 = Named(MMnFrm->Add(new TMenuItem(this, QStringLiteral("&Archivo"))), "Archivo1");
    Imprimir3 = Named(Archivo1->Add(new TMenuItem(this, QStringLiteral("&Imprimir"))), "Imprimir3");
    Imprimir1 = Named(Archivo1->Add(new TMenuItem(this, QStringLiteral("&Vista preliminar"))), "Imprimir1");

    PpMGrilla = Named(new TPopupMenu(this), "PpMGrilla");
    auto* exportItem = PpMGrilla->Add(new TMenuItem(this, QStringLiteral("Exportar a archivo...")));
    exportItem->setObjectName(QStringLiteral("MnuExportar"));
    exportItem->OnClick = [this](QObject*) { ExportGrid(); };
    auto* colorItem = PpMGrilla->Add(new TMenuItem(this, QStringLiteral("Color de filas...")));
    colorItem->setObjectName(QStringLiteral("MnuColor"));
    colorItem->OnClick = [this](QObject*) {
        // The dialog starts from the grid's present colour, and cancelling it leaves the grid as
        // it was.
        ColorGrilla->Color = DBGFrm->ColorFilaB();
        if (ColorGrilla->Execute())
            DBGFrm->SetColorFilaB(ColorGrilla->Color);
    };
    PpMGrilla->AttachTo(DBGFrm);
}

// Places the frame from the outside in, from the form's current size alone, so it can be called at
// any time once the components exist. Sizes found by subtraction are kept from going below zero
// for very small windows.
void TfrmFormaMaestro::Relayout() {
    const int w = width(), h = height();
    // A main menu shows only on a window of its own; embedded in the host the frame fills the form.
    const bool menu = isWindow();
    MMnFrm->setVisible(menu);
    const int top = menu ? MMnFrm->sizeHint().height() : 0;
    if (menu)
        KControl::SetBounds(MMnFrm, 0, 0, w, top);
    KControl::SetBounds(GridPanel1, 0, top, w, kTopHeight);
    // The logo gives way to the tool bar on a narrow window: the buttons never hide under it.
    const int menuNeeds = KNvgdrFrm->geometry().right() + 1 + 4;
    // The tool bar needs 410 + 4 = 414 pixels. A width of 720 leaves 305, cut to the full 186; a
    // width of 500 leaves 85; at 415 or less nothing is left and the logo panel is hidden.
    const int tarsol = std::clamp(w - menuNeeds - 1, 0, kTarsolWidth);
    const int menuWidth = std::max(0, w - tarsol - 1);
    KControl::SetBounds(PnlMenu, 0, 0, menuWidth, kTopHeight);
    KControl::SetBounds(PnlTarsol, std::max(0, w - tarsol), 0, tarsol, kTopHeight);
    PnlTarsol->setVisible(tarsol > 0);
    // The company box takes the room left in the menu panel, between 120 and 320 pixels. With a
    // form 720 wide the panel has 533, so the box gets 320 and the user label starts at 60 + 320 +
    // 8 = 388 with 141 pixels.
    KControl::SetBounds(cmbEmpresa, cmbEmpresa->x(), cmbEmpresa->y(),
                        std::clamp(menuWidth - cmbEmpresa->x() - 4, 120, 320), cmbEmpresa->height());
    const int usuario = cmbEmpresa->geometry().right() + 1 + 8;
    KControl::SetBounds(LblUsuario, usuario, 39, std::max(0, menuWidth - usuario - 4), 18);
    // Called after the label has its new width, because the text is shortened to fit it.
    MostrarUsuario();
    const int mainHeight = std::max(0, h - top - kTopHeight);
    KControl::SetBounds(PnlFrmPrncpal, 0, top + kTopHeight, w, mainHeight);
    const int w2 = std::max(0, w - 2), h2 = std::max(0, mainHeight - 2);
    KControl::SetBounds(Panel2, 1, 1, w2, h2);
    const int inner = std::max(0, w2 - 4);
    // For an embedded form 330 high, mainHeight is 265 and h2 is 263, which leaves 263 - 4 - 18 -
    // 19 = 222 for the grid panel. The 4 are the 2 pixels kept free on each side for Panel2's
    // bevels.
    const int gridHeight = std::max(0, h2 - 4 - kAuditHeight - kStatusHeight);
    KControl::SetBounds(PnlGrdFrm, 2, 2, inner, gridHeight);
    KControl::SetBounds(pnlAuditor, 2, 2 + gridHeight, inner, kAuditHeight);
    KControl::SetBounds(PnlStatus, 2, 2 + gridHeight + kAuditHeight, inner, kStatusHeight);
    const int viewWidth = std::max(0, inner - 12), viewHeight = std::max(0, gridHeight - 8);
    KControl::SetBounds(DBGFrm, 6, 4, viewWidth, viewHeight);
    // Both views take the same rectangle, since only one is shown at a time; switching needs no
    // new placing.
    KControl::SetBounds(ScBFrm, 6, 4, viewWidth, viewHeight);
    ScBFrm->UpdateContentSize();
}

void TfrmFormaMaestro::keyPressEvent(QKeyEvent* event) {
    // Keys reach the form only when the focused control did not use them: Esc in a cell being
    // typed in, or Ctrl+Enter on a column with an ellipsis button, stay with the control.
    const std::optional<TNavigateBtn> boton = BotonDeTecla(*event);
    if (!boton) {
        TForm::keyPressEvent(event);
        return;
    }
    KNvgdrFrm->BtnClick(*boton);
    // An accepted key goes no further; otherwise Qt would offer it to the parent widget, such as
    // the host.
    event->accept();
}

void TfrmFormaMaestro::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    Relayout();
}

// The base class handles the event first. A change of parent need not change the size, so
// resizeEvent alone could leave the main menu and the frame's top as they were before.
bool TfrmFormaMaestro::event(QEvent* event) {
    const bool handled = TForm::event(event);
    if (event->type() == QEvent::ParentChange)
        Relayout();
    return handled;
}

// The tooltip keeps the whole text when the label has to cut it. FormCreate calls this again after
// the login, since the constructor's call comes before the user code is set by this form.
void TfrmFormaMaestro::MostrarUsuario() {
    const QString texto = QStringLiteral("Usuario: ") + gStCodiUsua;
    LblUsuario->setToolTip(texto);
    LblUsuario->SetCaption(LblUsuario->fontMetrics().elidedText(texto, Qt::ElideRight, LblUsuario->width()));
}

void TfrmFormaMaestro::CambiarAltura(int height) { CambiarTamano(width(), height); }

// Negative sizes become zero. Relayout is called directly because resize sends no event when the
// size stays the same or the form is hidden.
void TfrmFormaMaestro::CambiarTamano(int width, int height) {
    resize(std::max(0, width), std::max(0, height));
    Relayout();
}

// Replaces the earlier list. The title is made from the caption at the time of the call, so a
// caption changed later needs another call.
void TfrmFormaMaestro::DwAsignarRptPreview(const QList<QObject*>& components) {
    FRptPreview.clear();
    for (QObject* c : components) {
        // A QPointer turns null when its object is destroyed, and RptPreview skips null entries,
        // so callers never receive a dangling pointer.
        FRptPreview << QPointer<QObject>(c);
        if (!c)
            continue;
        // Every program's reports preview alike: read-only, at 100 %, every command offered, modal
        // over the program, titled with it.
        QList<TfrxReport*> reports = c->findChildren<TfrxReport*>();
        // findChildren looks only below the object, so a component that is itself a report is
        // added here.
        if (auto* report = qobject_cast<TfrxReport*>(c))
            reports.prepend(report);
        for (TfrxReport* report : reports) {
            // Starting from the defaults drops whatever options the report had before.
            report->PreviewOptions = TfrxPreviewOptions{};
            report->PreviewOptions.AllowEdit = false;
            report->PreviewOptions.Zoom = 100;
            report->PreviewOptions.Modal = true;
            report->PreviewOptions.Title = QStringLiteral("Vista preliminar - %1").arg(Caption());
        }
    }
}

QList<QObject*> TfrmFormaMaestro::RptPreview() const {
    QList<QObject*> list;
    for (const auto& p : FRptPreview)
        if (p)
            list << p.data();
    return list;
}

// Asks isHidden, not isVisible: before the window is shown isVisible is false for both views, and
// CambiarVista would take the grid for the record view.
bool TfrmFormaMaestro::VistaGrilla() const { return !DBGFrm->isHidden(); }

void TfrmFormaMaestro::SetVistaGrilla(bool grid) {
    DBGFrm->setVisible(grid);
    ScBFrm->setVisible(!grid);
    ScBFrm->UpdateContentSize();
    // Before the window is shown only the choice of view is made; the focus is left alone.
    if (!isVisible())
        return;
    if (grid) {
        DBGFrm->setFocus();
        return;
    }
    // The record view opens on its first edit the tab key would reach (a locked one is passed by).
    for (QWidget* w = ScBFrm->nextInFocusChain(); w && w != ScBFrm; w = w->nextInFocusChain())
        if (ScBFrm->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(ScBFrm) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            // With the tab reason an edit behaves as if reached by the tab key; a line edit, for
            // instance, selects its text.
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    // Reached when no edit can take the focus. The scroll box takes it, so the form's keys and F2
    // go on working.
    ScBFrm->setFocus();
}

// Writes the grid's columns, titles first, as comma-separated text with one line per record.
// Without an open register, or when the dialog is cancelled, nothing is written.
void TfrmFormaMaestro::ExportGrid() {
    TDataSet* ds = Registro();
    if (!ds || !ds->Active() || !Exportar->Execute())
        return;
    QFile file(Exportar->FileName);
    // An existing file is emptied on opening. Text mode turns each line feed into the platform's
    // line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Exception(QStringLiteral("No se pudo crear el archivo %1: %2").arg(Exportar->FileName, file.errorString()));
    // Declared after the file, so it is destroyed first and flushes its last text while the file
    // is still open.
    QTextStream out(&file);
    // Every cell is quoted and inner quotes are doubled, so commas and line breaks stay inside
    // their cell: 5" tubo becomes "5"" tubo". The text is taken by value because replace changes
    // it in place.
    const auto quoted = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QStringList line;
    for (int c = 0; c < DBGFrm->ColumnCount(); ++c)
        line << quoted(DBGFrm->ColumnTitle(c));
    out << line.join(u',') << '\n';
    // Record numbers start at 1, while columns start at 0.
    for (int r = 1; r <= ds->RecordCount(); ++r) {
        // The DisplayText calls below name no record; this object, alive for one turn of the loop,
        // ties them to record r.
        TDisplayRecord shown(*ds, r);
        line.clear();
        for (int c = 0; c < DBGFrm->ColumnCount(); ++c) {
            const TField* f = DBGFrm->ColumnField(c);
            // A column without a field still writes an empty cell, so the later cells stay under
            // their titles.
            line << quoted(f ? f->DisplayText() : QString());
        }
        out << line.join(u',') << '\n';
    }
}
