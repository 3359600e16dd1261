/*
 * Builds the main window in code on top of the base form's frame and connects it to the data
 * module's QryNmConbp. The constructor makes the edits and binds them to dtsFrm, which gets its
 * dataset later, in FormCreate. A company change reloads the company record, asks the application
 * server about three related programs and arms the labels with its answer. Keyboard, grid ellipsis
 * and panel buttons share one path, the Click of the lookup button. DtmNmConbp must exist before
 * the window is constructed, because the constructor already reads it.
 */
#include "UNmConbp.h"

#include "DNmConbp.h"
#include "UNmConbpBusquedas.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "components/KSDBQbe.h"
#include "components/TarsolDBgrid.h"
#include "rtl/StringList.h"
#include "rtl/Variants.h"
#include "ui/Icons.h"

#include <QKeyEvent>
#include <QPainter>

TFrmNmConbp* FrmNmConbp = nullptr;
int gInCodTice = 0;
QString gStOpcCert;
int gInRmtBope = 0;

namespace {

// The window's own icon: a certificate with a seal, 48 × 48 in 32-bit colour.
QIcon IconoVentana() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 110), 2));
    p.setBrush(QColor(250, 246, 230));
    p.drawRect(5, 4, 34, 40);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    // Three text lines, at y = 12, 18 and 24; the next step gives 30, which is past 28.
    for (int y = 12; y <= 28; y += 6)
        p.drawLine(11, y, 33, y);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    p.drawEllipse(QPoint(34, 36), 9, 9);
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QPoint(34, 36), 4, 4);
    return QIcon(pixmap);
}

// Makes an edit bound to one field, with a fixed height of 22. The source may still be without a
// dataset here, so nothing in this helper may touch the field itself.
TDBEdit* Edicion(QWidget* parent, const char* name, TDataSource* source, const char* field, int left, int top,
                 int width, int tabOrder) {
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataSource(source);
    e->SetDataField(QLatin1String(field));
    KControl::SetBounds(e, left, top, width, 22);
    KControl::SetTabOrder(e, tabOrder);
    return e;
}

// Returns the concrete button type, so the caller can go on to set members that only TKNotas,
// TKPField or TKsFecha has.
template <class B> B* Boton(QWidget* parent, const char* name, int left, int top, const QString& hint) {
    auto* b = new B(parent);
    b->setObjectName(QLatin1String(name));
    KControl::SetBounds(b, left, top, 24, 24);
    b->SetFlat(true);
    KControl::SetHint(b, hint, true);
    return b;
}

// F4 or Ctrl+Enter in an edit of the record view opens the edit's lookup, as the grid's ellipsis
// button does for its cell.
class TTeclaBusqueda : public QObject {
public:
    // The edit is the parent of its filter, so Qt deletes both together; that is why the
    // constructor can drop the pointer that new returns.
    TTeclaBusqueda(QWidget* edicion, std::function<void()> abrir)
        : QObject(edicion), FAbrir(std::move(abrir)) {
        edicion->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt offers a key as ShortcutOverride before it looks for a matching shortcut. Accepting
        // that event makes the key arrive as a normal KeyPress, so a menu shortcut on the same key
        // cannot take it first.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* k = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier. Without masking it, Ctrl with that
        // key would fail the exact comparison with ControlModifier.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        const bool tecla =
            (k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::ControlModifier);
        if (!tecla)
            return QObject::eventFilter(watched, event);
        // The key can pass here twice, first as ShortcutOverride and then as KeyPress; opening on
        // the second alone gives one lookup per press.
        if (event->type() == QEvent::KeyPress)
            FAbrir();
        event->accept();
        // Returning true keeps the key from the edit itself.
        return true;
    }

private:
    std::function<void()> FAbrir;
};

void Ancho(QWidget* w, int width) {
    KControl::SetBounds(w, w->x(), w->y(), width, w->height());
}

} // namespace

TFrmNmConbp::TFrmNmConbp(QWidget* owner) : TfrmFormaMaestro(owner) {
    setObjectName(QStringLiteral("FrmNmConbp"));
    SetCaption(QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Consecutivo Bono Pensional "));
    SetClientSize(720, 330);
    setWindowIcon(IconoVentana());

    // The inherited frame, as this window sizes it.
    Ancho(PnlFrmPrncpal, 720);
    PnlFrmPrncpal->resize(720, 265);
    Panel2->resize(718, 263);
    Ancho(PnlGrdFrm, 714);
    Ancho(pnlAuditor, 714);
    Ancho(PnlStatus, 714);
    Ancho(DBGFrm, 702);
    Ancho(ScBFrm, 702);
    Ancho(GridPanel1, 720);
    KControl::SetBounds(PnlTarsol, 534, PnlTarsol->y(), PnlTarsol->width(), 61);
    Ancho(PnlMenu, 533);

    DBQbe1->SQLUpperCase = true;
    NotasTarsol->TituloForma = QStringLiteral("Consecutivo Bono Pensional");
    NotasTarsol->Forma = QStringLiteral("FrmNmConbp");
    // This pair repeats cServerGUID and cServerName in UCrearPrograma.cpp; a change to one place
    // has to be made in the other too.
    DCOMCnction->SetServerGUID(QStringLiteral("{7022ED37-ACA2-4303-946C-00727F5DE678}"));
    DCOMCnction->SetServerName(QStringLiteral("KNmConbp.KNmConbpDmr"));

    auto columna = [](const char* field, bool ellipsis = false, bool readOnly = false, bool stretch = false) {
        TColumn c;
        c.FieldName = QLatin1String(field);
        c.ButtonStyle = ellipsis ? TColumnButtonStyle::cbsEllipsis : TColumnButtonStyle::cbsAuto;
        c.ReadOnly = readOnly;
        c.Stretch = stretch;
        return c;
    };
    // The names and the option's description are the long texts: they take the room a wider
    // window gives.
    DBGFrm->SetColumns(
        {columna("RMT_BOPE"), columna("COD_EMPL", true), columna("DtfNmbEmpleado", false, false, true),
         columna("DtfApeEmpleado", false, false, true), columna("DtfCodInte"), columna("NRO_CONT"),
         columna("FEC_EXPE", true), columna("OPC_CERT", false, true, true)});
    // One handler serves the whole grid and picks the lookup by field name, so a new ellipsis
    // column also needs a branch in DBGFrmEditButtonClick.
    DBGFrm->OnEditButtonClick = [this](QObject* s) { DBGFrmEditButtonClick(s); };

    // The record panel.
    QWidget* vista = ScBFrm->Content();
    Panel1 = new TPanel(vista);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    KControl::SetBounds(Panel1, 1, 7, 688, 146);
    Panel1->SetBevelInner(TPanelBevel::bvLowered);
    KControl::SetTabOrder(Panel1, 0);
    KControl::MarkContainer(Panel1);

    LblNroCont = KControl::NewLabel(Panel1, "LblNroCont", QStringLiteral("Nro. Contrato"), 93, 54);
    LblCodEmpl = KControl::NewLabel(Panel1, "LblCodEmpl", QStringLiteral("Identificación"), 192, 54);
    Label3 = KControl::NewLabel(Panel1, "Label3", QStringLiteral("Nombres"), 259, 54);
    Label4 = KControl::NewLabel(Panel1, "Label4", QStringLiteral("Apellidos"), 413, 54);
    Label5 = KControl::NewLabel(Panel1, "Label5", QStringLiteral("Cod. Interno"), 567, 54);

    KNtsCodEmpl = Boton<TKNotas>(Panel1, "KNtsCodEmpl", 170, 69, QStringLiteral("Notas Tarsol"));
    // Takes the dataset directly and not through dtsFrm, which is one reason the data module has
    // to be created first.
    KNtsCodEmpl->SetDataSet(DtmNmConbp->QryNmConbp);
    KNtsCodEmpl->Campo = QStringLiteral("COD_EMPL");
    KNtsCodEmpl->TituloForma = QStringLiteral("Consecutivo Bono Pensional ");
    KNtsCodEmpl->Forma = QStringLiteral("FrmNmConbp");
    KPFEmpleado = Boton<TKPField>(Panel1, "KPFEmpleado", 613, 69, QStringLiteral("Lupa de Ayuda Empleados"));

    DBENroCont = Edicion(Panel1, "DBENroCont", dtsFrm, "NRO_CONT", 93, 70, 76, 1);
    DBENroCont->SetReadOnly(true);
    KControl::SetTabStop(DBENroCont, false);
    DBECodEmpl = Edicion(Panel1, "DBECodEmpl", dtsFrm, "COD_EMPL", 195, 70, 64, 2);
    DBEDtfNmbEmpleado = Edicion(Panel1, "DBEDtfNmbEmpleado", dtsFrm, "DtfNmbEmpleado", 259, 70, 154, 3);
    KControl::SetTabStop(DBEDtfNmbEmpleado, false);
    DBEDtfNmbApeEmpleado = Edicion(Panel1, "DBEDtfNmbApeEmpleado", dtsFrm, "DtfApeEmpleado", 413, 70, 154, 4);
    KControl::SetTabStop(DBEDtfNmbApeEmpleado, false);
    DBEDtfCodInterno = Edicion(Panel1, "DBEDtfCodInterno", dtsFrm, "DtfCodInte", 567, 70, 40, 5);
    DBEDtfCodInterno->SetReadOnly(true);
    KControl::SetTabStop(DBEDtfCodInterno, false);

    KInfoAyuda1 = new TKInfoAyuda(this);
    KInfoAyuda1->setObjectName(QStringLiteral("KInfoAyuda1"));
    KInfoAyuda1->SetDataSource(dtsFrm);

    LblOpcCert = KControl::NewLabel(Panel1, "LblOpcCert", QStringLiteral("Certificado"), 22, 7);
    DBEdtOpcCert = Edicion(Panel1, "DBEdtOpcCert", dtsFrm, "OPC_CERT", 21, 21, 189, 7);
    DBEdtOpcCert->setEnabled(false);
    Label1 = KControl::NewLabel(Panel1, "Label1", QStringLiteral("Consecutivo"), 22, 54);
    // Tab numbers do not follow the order of creation. Among the edits the key goes from RMT_BOPE
    // (0) to COD_EMPL (2) and FEC_EXPE (6); those numbered 1, 3, 4 and 5 lose their focus policy
    // below, and 7 is disabled.
    DBERmtBope = Edicion(Panel1, "DBERmtBope", dtsFrm, "RMT_BOPE", 20, 70, 64, 0);
    Label2 = KControl::NewLabel(Panel1, "Label2", QStringLiteral("Fecha Expedición"), 21, 100);
    DBEFEcExpe = Edicion(Panel1, "DBEFEcExpe", dtsFrm, "FEC_EXPE", 20, 115, 80, 6);

    KsFecExpe = Boton<TKsFecha>(Panel1, "KsFecExpe", 101, 115, QStringLiteral("Fecha Expedición"));
    KsFecExpe->SetDataSource(dtsFrm);
    KsFecExpe->DatField = QStringLiteral("FEC_EXPE");
    KpfCertif = Boton<TKPField>(Panel1, "KpfCertif", 213, 20, QStringLiteral("Lupa de Ayuda Empleados"));

    LblOpcCert->SetFocusControl(DBEdtOpcCert);
    Label1->SetFocusControl(DBERmtBope);
    LblNroCont->SetFocusControl(DBENroCont);
    LblCodEmpl->SetFocusControl(DBECodEmpl);
    Label3->SetFocusControl(DBEDtfNmbEmpleado);
    Label4->SetFocusControl(DBEDtfNmbApeEmpleado);
    Label5->SetFocusControl(DBEDtfCodInterno);
    Label2->SetFocusControl(DBEFEcExpe);
    // The places are the given ones; a face wider than the one they were given for moves a label
    // along its edit (or elides it) rather than letting two captions run together.
    KControl::SpaceLabels(Panel1, 4);
    // Shown, never typed into: the tab key and the mouse both pass them by.
    for (QWidget* e : {static_cast<QWidget*>(DBENroCont), static_cast<QWidget*>(DBEDtfNmbEmpleado),
                       static_cast<QWidget*>(DBEDtfNmbApeEmpleado), static_cast<QWidget*>(DBEDtfCodInterno)})
        e->setFocusPolicy(Qt::NoFocus);

    ScBFrm->UpdateContentSize();
    KControl::ApplyTabOrder(this);

    // The option's edit is disabled (only the lookup sets it): the certificate lookup opens from
    // the number edit beside it, whose value the certificate decides.
    new TTeclaBusqueda(DBECodEmpl, [this] { KPFEmpleado->Click(); });
    new TTeclaBusqueda(DBERmtBope, [this] { KpfCertif->Click(); });
    new TTeclaBusqueda(DBEFEcExpe, [this] { KsFecExpe->Click(); });

    // Both lookup buttons must exist by now, since ConfigurarBusquedas fills in their settings.
    ConfigurarBusquedas(*this);
    // The click handlers also rebuild the SQL themselves just before opening, so the query carries
    // the company number held in Application()->Tag at that moment.
    KPFEmpleado->AssignSQL = [this](QObject* s) { KPFEmpleadoAssignSQL(s); };
    KPFEmpleado->OnClick = [this](QObject* s) { KPFEmpleadoClick(s); };
    KpfCertif->AssignSQL = [this](QObject* s) { KpfCertifAssignSQL(s); };
    KpfCertif->OnClick = [this](QObject* s) { KpfCertifClick(s); };
    EnlazarListado();
}

TFrmNmConbp::~TFrmNmConbp() {
    // Clears the global only if it still points at this window, so destroying another instance
    // leaves the current one reachable.
    if (FrmNmConbp == this)
        FrmNmConbp = nullptr;
}

void TFrmNmConbp::FormCreate(QObject* Sender) {
    dtsFrm->SetDataSet(DtmNmConbp->QryNmConbp);
    DBQbe1->SetDataset(DtmNmConbp->QryNmConbp);
    gStNombProg = QStringLiteral("KNmConbp");
    gStCampoLlave = QStringLiteral("COD_EMPL");
    gByParametro = 3;
    // The base step runs before AfterPost is read below; the wrapper has to enclose the handler
    // that is in place after it.
    TfrmFormaMaestro::FormCreate(Sender);
    // The base form applies each post; when the server refuses a new row because its consecutive
    // was stored by someone else meanwhile, the row comes back with the next free number.
    auto aplicar = DtmNmConbp->QryNmConbp->AfterPost;
    // The earlier handler is captured by value, because the assignment overwrites the member it
    // came from.
    DtmNmConbp->QryNmConbp->AfterPost = [aplicar](TDataSet* d) {
        try {
            if (aplicar)
                aplicar(d);
        } catch (const EAbort&) {
            // An abort passes through unchanged: the row gets no new number.
            throw;
        } catch (const Exception&) {
            DtmNmConbp->ProponerTrasRechazo();
            // Rethrown after the renumbering, so the caller still learns that the post failed.
            throw;
        }
    };
    KNtsCodEmpl->Usuario = gStCodiUsua;
    DwAsignarRptPreview({DtmNmConbp});
}

void TFrmNmConbp::cmbEmpresaChange(QObject* Sender) {
    TfrmFormaMaestro::cmbEmpresaChange(Sender);

    DtmNmConbp->QryGnEmpre->Close();
    // The parameter is set between Close and Open so that the query runs again with the new
    // company.
    DtmNmConbp->QryGnEmpre->Params().ParamByName(u"PSM_COD_EMPR")->SetAsSmallInt(Application()->Tag);
    DtmNmConbp->QryGnEmpre->Open();

    QVariant programas = VarArrayCreate(0, 0);
    // The array has a single element, one text holding all three quoted program names separated by
    // commas.
    VarArrayPut(programas, QStringLiteral("\"KBiEmple\", \"KNmTipce\", \"KNmContr\""), 0);
    TStringList ubicaciones;
    // Blanks separate the first three values, but the last one is joined on directly: U1, P1, 12
    // and A give "U1 P1 12A".
    const QString credenciales =
        gStCodiUsua + QLatin1Char(' ') + gStPassUsua + QLatin1Char(' ') + gStCodiEmpr + gStTipoUsuario;
    // The server call answers through this list: slots 2, 3 and 4 are read back after it, so their
    // positions are part of the contract.
    QVariantList argumentos{programas, credenciales, gStTipoUsuario, gStCodiUsua, QVariant()};
    DCOMCnction->AppServer().Call(QStringLiteral("BuscarPathProgramaArreglo"), argumentos);
    gStTipoUsuario = VarToStr(argumentos[2]);
    gStCodiUsua = VarToStr(argumentos[3]);
    // Comes after both shared values are replaced, so the display can use what the server
    // returned.
    MostrarUsuario();
    const QString respuesta = VarToStr(VarArrayGet(argumentos[4], 0));
    ubicaciones.SetCommaText(UnByte(respuesta));
    // The bounds are inclusive: three locations give indexes 0 to 2.
    QVariant arreglo = VarArrayCreate(0, ubicaciones.Count() - 1);
    for (int i = 0; i < ubicaciones.Count(); ++i)
        VarArrayPut(arreglo, ubicaciones[i], i);
    // The labels stand in the same order as the programs requested above, so reorder both lists
    // together.
    KInfoAyuda1->AsignarEventosMouseDown({LblCodEmpl, LblOpcCert, LblNroCont}, arreglo);
    // The two lists pair up by position, and the contract label needs both the employee and the
    // contract number as keys.
    KInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_empl;nro_cont"),
                                        QStringLiteral("COD_EMPL;NRO_CONT"), LblNroCont);
    KInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_empl"), QStringLiteral("COD_EMPL"), LblCodEmpl);
    KInfoAyuda1->CrearLlavesInformacion(QStringLiteral("opc_cert"), QStringLiteral("OPC_CERT"), LblOpcCert);

    // Goes through the global pointer, so FrmNmConbp must already be set when a company change
    // runs.
    FrmNmConbp->DBERmtBope->setEnabled(true);
    // The register re-opened for the new company inside step 1, which evaluated the number lock
    // of its first row before the step above unlocked the edit: evaluated again, the lock holds
    // from the first row on.
    if (DtmNmConbp->QryNmConbp->Active() && !DtmNmConbp->QryNmConbp->IsEmpty())
        DtmNmConbp->ValidarConsecutivo();
}

void TFrmNmConbp::DBGFrmEditButtonClick(QObject* /*Sender*/) {
    // The grid offers the ellipsis only on columns bound to a field; without one there is nothing to open.
    if (DBGFrm->SelectedField() && DBGFrm->SelectedField()->FieldName() == QLatin1String("COD_EMPL"))
        KPFEmpleado->Click();
    if (DBGFrm->SelectedField() && DBGFrm->SelectedField()->FieldName() == QLatin1String("FEC_EXPE"))
        KsFecExpe->Click();
}

QString TFrmNmConbp::CodiUsua() const {
    return gStCodiUsua;
}
