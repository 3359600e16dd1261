#include "DLLUFORM.h"

#include "components/DCOMConnection.h"
#include "data/Field.h"
#include "data/FormatSettings.h"
#include "rtl/TextUtils.h"
#include "rtl/Variants.h"
#include "ui/Forms.h"
#include "ui/Icons.h"

#include <QDate>
#include <QKeyEvent>
#include <QPainter>

TCaptura* Captura = nullptr;
bool gBoDobleClic = false;
const TStringList* gSlTitulos = nullptr;
QPointer<TKPField> gKPFieldActual;
QString gStUltimaBusqueda;

namespace {

template <class C> C* Control(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* c = new C(parent);
    c->setObjectName(QLatin1String(name));
    KControl::SetBounds(c, left, top, width, height);
    return c;
}

TButton* Boton(QWidget* parent, const char* name, const QString& caption, int top, int modalResult,
               TKIcon icon) {
    auto* b = Control<TButton>(parent, name, 26, top, 92, 29);
    b->setText(caption);
    b->setIcon(KDrawIcon(icon));
    b->ModalResult = modalResult;
    return b;
}

void Fuente(QWidget* w, const char* family, int pixels, bool bold = false, bool italic = false) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
    w->setPalette(p);
}

// The product logo: a drawn word mark, stretched over its box.
QPixmap Logo() {
    QPixmap pixmap(138, 48);
    pixmap.fill(QColor(0, 0, 128));
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Tarsol"));
    return pixmap;
}

// Type a search text is converted to: the type of the value the column holds in the current row,
// or, where that row holds none, the type the column's values have.
QMetaType TipoBusqueda(const TField* campo) {
    const QVariant valor = campo->Value();
    if (!valor.isNull())
        return valor.metaType();
    switch (campo->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return QMetaType(QMetaType::Int);
    case TFieldType::ftFloat:
        return QMetaType(QMetaType::Double);
    case TFieldType::ftDateTime:
        return QMetaType(QMetaType::QDateTime);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// The runtime's trim: codes 0 to 32 only, so a no-break space stays part of the name.
QString Normalizar(const QString& linea) {
    return Trim(linea.toUpper());
}

void Mensaje(const QString& texto) {
    Application()->MessageBox(texto, Application()->Title, mbOK);
}

} // namespace

TCaptura::TCaptura(QWidget* owner) : QDialog(owner) {
    CrearControles();
}

TCaptura::~TCaptura() {
    if (Captura == this)
        Captura = nullptr;
}

void TCaptura::CrearControles() {
    setObjectName(QStringLiteral("Captura"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(721, 409);
    // Where the dialog's own face is missing, one of the same metrics: a wider substitute would
    // clip the labels and headings laid out for it.
    QFont fuente(QStringLiteral("MS Sans Serif"));
    fuente.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    fuente.setPixelSize(11);
    setFont(fuente);
    KControl::MarkContainer(this);

    CdsTmp = new SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsTmp->SetCompany(0);
    CdsTmp->SetSAuditFields(false);
    CdsTmp->AfterOpen = [this](TDataSet* d) { CdsTmpAfterOpen(d); };
    Datos1 = new TDataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->SetDataSet(CdsTmp);
    connect(Datos1, &TDataSource::DataChange, this, [this](TField* f) { Datos1DataChange(Datos1, f); });

    Label3 = KControl::NewLabel(this, "Label3", QStringLiteral("Campo"), 13, 7);
    CmbCampos = Control<TKsCmbCodigo>(this, "CmbCampos", 13, 23, 190, 21);
    CmbCampos->setMaxVisibleItems(15);
    CmbCampos->OnChange = [this](QObject* s) { CmbCamposClick(s); };
    Label4 = KControl::NewLabel(this, "Label4", QStringLiteral("Busqueda Incremental"), 203, 7);
    edtBusqueda = Control<TEdit>(this, "edtBusqueda", 203, 23, 356, 21);
    edtBusqueda->OnChange = [this](QObject* s) { edtBusquedaChange(s); };
    edtBusqueda->installEventFilter(this);
    Label5 = KControl::NewLabel(this, "Label5", QStringLiteral("Busqueda por Valor"), 560, 7);
    edtValor = Control<TEdit>(this, "edtValor", 560, 23, 121, 21);
    SpeedButton1 = Control<TSpeedButton>(this, "SpeedButton1", 681, 19, 28, 28);
    SpeedButton1->SetGlyph(KDrawIcon(TKIcon::Magnifier));
    SpeedButton1->SetFlat(true);
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };

    DBGrid1 = Control<TTarsolDBgrid>(this, "DBGrid1", 13, 50, 546, 327);
    DBGrid1->SetDataSource(Datos1);
    DBGrid1->SetColorFilaA(Qt::white);
    DBGrid1->SetColorFilaB(QColor(255, 255, 225)); // clInfoBk
    DBGrid1->SetColorFoco(palette().color(QPalette::Highlight));
    DBGrid1->SetIndicator(true);
    DBGrid1->SetRowLines(true);
    DBGrid1->SetColumnLines(true);
    DBGrid1->ReadOnly = true;
    DBGrid1->setTabKeyNavigation(true);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { Application()->Guard([this] { DBGrid1DblClick(DBGrid1); }); });

    KNavegador1 = Control<TKNavegador>(this, "KNavegador1", 291, 378, 268, 28);
    KNavegador1->SetDataSource(Datos1);
    KNavegador1->SetVisibleButtons(NavButton(TNavigateBtn::nbFirst) | NavButton(TNavigateBtn::nbPrior) |
                                   NavButton(TNavigateBtn::nbNext) | NavButton(TNavigateBtn::nbLast));

    Panel2 = Control<TPanel>(this, "Panel2", 565, 50, 145, 148);
    Panel2->SetBevelOuter(TPanelBevel::bvLowered);
    KControl::MarkContainer(Panel2);
    BitBtnAceptar = Boton(Panel2, "BitBtnAceptar", QStringLiteral("Aceptar"), 13, mrOk, TKIcon::Post);
    BitBtnAceptar->setDefault(true);
    // The button's modal result closes the dialog with OK also when the acceptance stops at an
    // error: the error is reported here and the close still follows.
    BitBtnAceptar->OnClick = [this](QObject* s) { Application()->Guard([&] { BitBtnAceptarClick(s); }); };
    BitBtn2 = Boton(Panel2, "BitBtn2", QStringLiteral("Cancelar"), 44, mrCancel, TKIcon::Cancel);
    KSDBQbe1 = Control<TKSDBQbe>(Panel2, "KSDBQbe1", 26, 76, 92, 29);
    KSDBQbe1->SetCaption(QStringLiteral("Query     "));
    KSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KControl::SetHint(KSDBQbe1, QStringLiteral("Query By Example"), true);
    KSDBQbe1->SQLUpperCase = true;
    BitBtn3 = Boton(Panel2, "BitBtn3", QStringLiteral("Ayuda"), 107, mrNone, TKIcon::Magnifier);
    // No help is bound to the button: it says so instead of doing nothing when clicked.
    BitBtn3->setEnabled(false);
    KControl::SetHint(BitBtn3, QStringLiteral("Esta lista no tiene ayuda propia"), true);
    KControl::SetTabOrder(BitBtnAceptar, 0);
    KControl::SetTabOrder(BitBtn2, 1);
    KControl::SetTabOrder(BitBtn3, 2);

    sistemas = Control<TPanel>(this, "sistemas", 565, 199, 145, 117);
    sistemas->SetBevelOuter(TPanelBevel::bvLowered);
    ImgTarsol = Control<TLabel>(sistemas, "ImgTarsol", 3, 15, 138, 48);
    ImgTarsol->setPixmap(Logo());
    ImgTarsol->setScaledContents(true);
    KControl::SetHint(ImgTarsol, QStringLiteral("Acerca de Tarsol"), true);
    Label1 = KControl::NewLabel(sistemas, "Label1", QStringLiteral("Tarsol Ltda."), 38, 69);
    Fuente(Label1, "Arial", 11);
    LblVersion = KControl::NewLabel(sistemas, "LblVersion", QString(), 39, 83);
    LblVersion->setAlignment(Qt::AlignHCenter);
    Fuente(LblVersion, "Arial", 9);
    LblNmVersion = KControl::NewLabel(sistemas, "LblNmVersion", QStringLiteral("by Lindara"), 48, 94);
    Fuente(LblNmVersion, "Arial", 9, true, true);

    const QWidget* orden[] = {Panel2, sistemas, CmbCampos, edtBusqueda, edtValor, KNavegador1, DBGrid1};
    for (int i = 0; i < int(std::size(orden)); ++i)
        KControl::SetTabOrder(const_cast<QWidget*>(orden[i]), i);
    KControl::ApplyTabOrder(this);

    // Up and Down reach MoverFila from every control, before a button takes them for moving the
    // focus.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != DBGrid1 && !DBGrid1->isAncestorOf(w))
            w->installEventFilter(this);
}

// ---- configuration and opening -----------------------------------------------------------------

bool MostrarCapturaCampo(TKPField* campo) {
    // The button's Tag, as its form definition sets it.
    Captura->FBoAbrir = campo->Tag == 0;
    gKPFieldActual = campo;
    return MostrarCaptura(campo->Conexion, campo->DataSet(), campo->SQL, campo->Variables, campo->Destino,
                          campo->Valores, campo->Titulos, campo->Titulo);
}

bool MostrarCaptura(const QVariant& conexion, TDataSet* dataSet, const TStringList& sql,
                    const TStringList& variables, const TStringList& destino, TStringList& valores,
                    const TStringList& titulos, const QString& titulo) {
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de consulta no ha sido creado"));
    TCaptura& c = *Captura;
    gBoDobleClic = false;

    c.FVariables.Clear();
    c.FValores.Clear();
    c.FDestino.Clear();
    for (const QString& linea : variables)
        c.FVariables.Add(linea);
    for (const QString& linea : destino)
        c.FDestino.Add(linea);

    c.FDataSet = dataSet;
    c.setWindowTitle(titulo);

    // The connection is whatever the button holds: the connection object itself or its path.
    if (auto* cnx = qobject_cast<SDCOMConnection*>(conexion.value<QObject*>()))
        c.CdsTmp->SetRemoteServer(cnx);
    else
        c.CdsTmp->SetRemoteServerPath(conexion.toString());
    c.CdsTmp->Close();
    c.CdsTmp->SetCommandText(QString());
    QString sentencia;
    for (const QString& linea : sql)
        sentencia += linea + QStringLiteral("\r\n");
    c.CdsTmp->SetCommandText(sentencia);
    c.FStSentencia = sentencia;

    c.KSDBQbe1->SetDataset(c.CdsTmp);
    gSlTitulos = &titulos;

    c.KSDBQbe1->Tag = 0;
    for (const QString& linea : sql)
        if (linea.toUpper().contains(QLatin1String("WHERE"))) {
            c.KSDBQbe1->Tag = 1;
            break;
        }

    if (FormatSettings().ShortDateFormat.trimmed().isEmpty())
        FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    c.KSDBQbe1->FormatoFecha = FormatSettings().ShortDateFormat;

    c.KSDBQbe1->ModoCaptura = true;
    c.KSDBQbe1->Inicializar(false);

    // Columns without rows: nothing is fetched before the dialog is shown.
    c.Kquery(c.KSDBQbe1->Tag == 1 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    c.DBGrid1->setEnabled(true);

    // The show handler runs as the dialog is about to appear, before the modal run takes over.
    c.FormShow(&c);
    c.setResult(mrNone);
    const int modal = Application()->ShowModal(&c);
    const bool resultado = modal == mrOk || gBoDobleClic;

    if (c.FValores.Count() > 0) {
        valores.Clear();
        for (const QString& v : c.FValores)
            valores.Add(v);
    }
    c.CdsTmp->Close();
    return resultado;
}

void TCaptura::Kquery(const QString& condicion) {
    CdsTmp->Close();
    CdsTmp->SetCommandText(FStSentencia + condicion);
    CdsTmp->Open();
}

void TCaptura::CdsTmpAfterOpen(TDataSet* /*DataSet*/) {
    const int titulos = gSlTitulos ? gSlTitulos->Count() : 0;
    if (titulos > 0 && titulos != CdsTmp->FieldCount())
        Mensaje(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
    else if (titulos > 0)
        for (int i = 0; i < CdsTmp->FieldCount(); ++i)
            CdsTmp->Fields()[i]->SetDisplayLabel((*gSlTitulos)[i]);
    // The grid lays out its columns again (headings and widths from the new fields).
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
}

void TCaptura::FormShow(QObject* /*Sender*/) {
    KSDBQbe1->SetFlat(false);
    const QDate hoy = QDate::currentDate();
    LblVersion->SetCaption(QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) +
                           QStringLiteral(".0 ") + hoy.toString(QStringLiteral("yyyy")));
    LblVersion->adjustSize();

    if (FBoAbrir)
        KSDBQbe1->Consultar({}); // every row of the lookup's own statement
    else
        KSDBQbe1->Click();

    QStringList items;
    QStringList codigos;
    const int titulos = gSlTitulos ? gSlTitulos->Count() : 0;
    for (int i = 0; i < CdsTmp->FieldCount(); ++i) {
        const TField* f = CdsTmp->Fields()[i];
        codigos << f->FieldName();
        // A column beyond the given titles shows its field name.
        items << (titulos > 0 && i < titulos ? (*gSlTitulos)[i] : f->FieldName());
    }
    CmbCampos->Asignar(items, codigos);
    CmbCampos->SetItemIndex(items.isEmpty() ? -1 : 0);
    edtBusqueda->clear();
    edtValor->clear();
    MarcarBusqueda(true);
    EnfocarInicio();
}

void TCaptura::EnfocarInicio() {
    // The first control of Panel2 in its tab order that can take the focus: the accept button,
    // or the cancel button when an empty list leaves nothing to accept.
    std::vector<QWidget*> botones;
    for (QObject* o : Panel2->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && KControl::TabOrder(w) >= 0)
            botones.push_back(w);
    std::stable_sort(botones.begin(), botones.end(),
                     [](QWidget* a, QWidget* b) { return KControl::TabOrder(a) < KControl::TabOrder(b); });
    for (QWidget* w : botones)
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// ---- acceptance ---------------------------------------------------------------------------------

void TCaptura::BitBtnAceptarClick(QObject* /*Sender*/) {
    for (int i = 0; i < FVariables.Count(); ++i)
        if (!AceptarLinea(i))
            return;
}

bool TCaptura::AceptarLinea(int i) {
    const QString linea = QString::number(i + 1);
    const QString nombre = Normalizar(FVariables[i]);
    if (nombre.isEmpty()) {
        Mensaje(QStringLiteral("[Error en VARIABLES][Linea (") + linea + QStringLiteral(") vacia ]"));
        return false;
    }
    FVariables.SetStrings(i, nombre);

    if (FDataSet) {
        const auto& campos = CdsTmp->Fields();
        const bool existe = std::any_of(campos.begin(), campos.end(), [&](const TField* f) {
            return Normalizar(f->FieldName()) == nombre;
        });
        if (!existe) {
            Mensaje(QStringLiteral("[Error en VARIABLES][no existe variable <") + nombre +
                    QStringLiteral("> en Query ]"));
            return false;
        }
    }
    const QString valor = CdsTmp->FieldByName(nombre)->AsString();
    FValores.Add(valor);
    if (!FDataSet)
        return true;

    // A destination list shorter than the variables reads as an empty line.
    const QString destino = i < FDestino.Count() ? Normalizar(FDestino[i]) : QString();
    if (i < FDestino.Count())
        FDestino.SetStrings(i, destino);
    if (destino.isEmpty()) {
        Mensaje(QStringLiteral("[Error en DESTINO][Linea (") + linea + QStringLiteral(") vacia ]"));
        return false;
    }

    const TDataSetState estado = FDataSet->State();
    if (estado != TDataSetState::dsEdit && estado != TDataSetState::dsInsert)
        return true;

    if (TKPField* boton = gKPFieldActual) {
        if (!boton->LookUpField.isEmpty()) {
            if (const TField* f = CdsTmp->FindField(Trim(boton->LookUpField)))
                boton->LookUpResult = f->AsString();
            else
                Application()->MessageDlg(QStringLiteral(" Error de parametrización de componente [") +
                                              boton->objectName() + QStringLiteral("] campo LookUpField [") +
                                              boton->LookUpField +
                                              QStringLiteral("] no encontrado en query de consulta "),
                                          TMsgDlgType::mtError, mbOK);
        } else {
            boton->LookUpResult = QString();
        }
    }

    // The raised Tag tells the field's own handlers that the lookup, not the user, writes it.
    TField* campo = FDataSet->FieldByName(destino);
    const int tag = campo->Tag;
    campo->Tag = tag + 1000;
    try {
        campo->SetAsString(valor);
    } catch (...) {
        campo->Tag = tag;
        throw;
    }
    campo->Tag = tag;
    return true;
}

void TCaptura::DBGrid1DblClick(QObject* Sender) {
    if (!CdsTmp->Active() || CdsTmp->IsEmpty())
        return;
    BitBtnAceptarClick(Sender);
    done(mrCancel); // closing a modal dialog ends it with Cancel; the flag makes it an acceptance
    gBoDobleClic = true;
}

void TCaptura::Datos1DataChange(QObject* /*Sender*/, TField* /*Field*/) {
    BitBtnAceptar->setEnabled(CdsTmp->Active() && !CdsTmp->IsEmpty());
}

// ---- incremental search -------------------------------------------------------------------------

bool TCaptura::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && MoverFila(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == edtBusqueda && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        if (!tecla->text().isEmpty()) {
            QChar key = tecla->text().front();
            edtBusquedaKeyPress(edtBusqueda, key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TCaptura::MoverFila(const QKeyEvent& tecla) {
    // Up and Down move through the rows wherever the focus is (the grid moves them itself, and
    // the column combo keeps its arrows for choosing the column).
    const bool arriba = tecla.key() == Qt::Key_Up, abajo = tecla.key() == Qt::Key_Down;
    if ((!arriba && !abajo) || (tecla.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget* foco = focusWidget();
    if (!foco || foco == CmbCampos || foco == DBGrid1 || DBGrid1->isAncestorOf(foco))
        return false;
    if (!CdsTmp->Active() || CdsTmp->IsEmpty())
        return true;
    Application()->Guard([&] { arriba ? CdsTmp->Prior() : CdsTmp->Next(); });
    return true;
}

void TCaptura::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button's key: the dialog ends with its modal result, as a click does.
    if (event->matches(QKeySequence::Cancel) && BitBtn2->isEnabled()) {
        BitBtn2->Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCaptura::edtBusquedaKeyPress(QObject* /*Sender*/, QChar& /*Key*/) {
    gStUltimaBusqueda = edtBusqueda->Text();
}

void TCaptura::edtBusquedaChange(QObject* /*Sender*/) {
    const QString texto = edtBusqueda->Text();
    if (texto.isEmpty()) {
        MarcarBusqueda(true);
        return;
    }
    // Without a chosen column or a row to compare with there is nothing to search.
    const QString columna = CmbCampos->Codigo();
    if (columna.isEmpty() || !CdsTmp->Active() || CdsTmp->IsEmpty())
        return;
    const TField* campo = CdsTmp->FieldByName(columna);
    QVariant valor;
    try {
        valor = VarAsType(texto, TipoBusqueda(campo));
    } catch (const EVariantTypeCastError&) {
        // Restoring the text searches once more; a restored text that fails again stops there.
        if (!FBoBuscando) {
            FBoBuscando = true;
            edtBusqueda->SetText(gStUltimaBusqueda);
            FBoBuscando = false;
        }
        edtValor->clear();
        Abort();
    }
    MarcarBusqueda(CdsTmp->Locate(columna, QVariantList{valor}, loCaseInsensitive | loPartialKey));
}

void TCaptura::MarcarBusqueda(bool hallado) {
    // A text that matches no row leaves the current row where it was: the edit turns pink and
    // says so, so the user does not take the current row for a match.
    if (edtBusqueda->property("kSinCoincidencia").toBool() == !hallado)
        return;
    edtBusqueda->setProperty("kSinCoincidencia", !hallado);
    QPalette p = edtBusqueda->palette();
    p.setColor(QPalette::Base, hallado ? palette().color(QPalette::Base) : QColor(255, 214, 214));
    edtBusqueda->setPalette(p);
    edtBusqueda->setToolTip(hallado ? QString() : QStringLiteral("Ninguna fila empieza con este texto"));
}

void TCaptura::CmbCamposClick(QObject* /*Sender*/) {
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::SpeedButton1Click(QObject* /*Sender*/) {
    gStUltimaBusqueda = edtBusqueda->Text();
    edtBusqueda->SetText(edtValor->Text());
}
