/*
 * Makes labels open another program with key values from the current row. Each label has one link
 * entry, holding the program's location and the paired key and field names, which two setup
 * methods fill in either order. A click goes to Abrir, which reads the keys at that moment and
 * passes them to a launcher shared by the whole process. Until one is installed, the default
 * launcher only shows a message.
 */
#include "KInfoAyuda.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "rtl/Variants.h"
#include "ui/Forms.h"

namespace {

TKProgramLauncher& Launcher() {
    static TKProgramLauncher launcher = [](const QString& ubicacion, const QVariantMap& llaves) {
        QStringList valores;
        for (auto it = llaves.cbegin(); it != llaves.cend(); ++it)
            valores << it.key() + QStringLiteral(" = ") + VarToStr(it.value());
        Application()->MessageDlg(QStringLiteral("Este puesto no puede abrir el programa %1 (%2)")
                                      .arg(ubicacion, valores.join(QStringLiteral(", "))),
                                  TMsgDlgType::mtInformation, mbOK);
    };
    return launcher;
}

} // namespace

void SetProgramLauncher(TKProgramLauncher launcher) {
    Launcher() = std::move(launcher);
}

TKInfoAyuda::TKInfoAyuda(QObject* owner) : QObject(owner) {}

// The pointer leads into FEnlaces and is good only until the next append, so callers use it at
// once and do not keep it.
TKInfoAyuda::TEnlace* TKInfoAyuda::Enlace(const TLabel* etiqueta) {
    for (TEnlace& e : FEnlaces)
        if (e.Etiqueta == etiqueta)
            return &e;
    return nullptr;
}

const TKInfoAyuda::TEnlace* TKInfoAyuda::Enlace(const TLabel* etiqueta) const {
    return const_cast<TKInfoAyuda*>(this)->Enlace(etiqueta);
}

void TKInfoAyuda::AsignarEventosMouseDown(const QList<TLabel*>& etiquetas, const QVariant& ubicaciones) {
    const int low = VarArrayLowBound(ubicaciones);
    const int high = VarArrayHighBound(ubicaciones);
    for (int i = 0; i < etiquetas.size(); ++i) {
        TLabel* etiqueta = etiquetas[i];
        TEnlace* e = Enlace(etiqueta);
        if (!e) {
            FEnlaces.append(TEnlace{etiqueta, {}, {}, {}});
            e = &FEnlaces.last();
        }
        // Labels and locations pair by position from the array's lower bound. With bounds 1 to 2
        // and three labels, the third asks for index 3 and gets an empty location, hence an arrow
        // cursor and a click that does nothing.
        e->Ubicacion = low + i <= high ? VarToStr(VarArrayGet(ubicaciones, low + i)) : QString();
        etiqueta->OnMouseDown = [this, etiqueta](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            Abrir(etiqueta);
        };
        etiqueta->setCursor(e->Ubicacion.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
}

void TKInfoAyuda::CrearLlavesInformacion(const QString& llaves, const QString& campos, TLabel* etiqueta) {
    TEnlace* e = Enlace(etiqueta);
    if (!e) {
        FEnlaces.append(TEnlace{etiqueta, {}, {}, {}});
        e = &FEnlaces.last();
    }
    // Empty parts are dropped, so "A;;B" and "A;B;" both give two names; the counts are compared
    // after that.
    e->Llaves = llaves.split(u';', Qt::SkipEmptyParts);
    e->Campos = campos.split(u';', Qt::SkipEmptyParts);
    if (e->Llaves.size() != e->Campos.size())
        throw Exception(QStringLiteral("%1: %2 keys for %3 fields")
                            .arg(objectName())
                            .arg(e->Llaves.size())
                            .arg(e->Campos.size()));
}

QString TKInfoAyuda::Ubicacion(const TLabel* etiqueta) const {
    const TEnlace* e = Enlace(etiqueta);
    return e ? e->Ubicacion : QString();
}

QVariantMap TKInfoAyuda::Llaves(const TLabel* etiqueta) const {
    QVariantMap valores;
    const TEnlace* e = Enlace(etiqueta);
    TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
    // A closed or missing dataset gives an empty map, so the program can still be opened without
    // keys.
    if (!e || !ds || !ds->Active())
        return valores;
    // Names pair by position: the first key takes the value of the first field, whatever that
    // field is called.
    for (int i = 0; i < e->Llaves.size(); ++i)
        valores.insert(e->Llaves[i], ds->FieldByName(e->Campos[i])->Value());
    return valores;
}

void TKInfoAyuda::Abrir(TLabel* etiqueta) {
    const QString ubicacion = Ubicacion(etiqueta);
    if (ubicacion.isEmpty())
        return;
    // The keys are read inside Guard too, so an error from a field that does not exist is raised
    // within it, like one from the launcher.
    Application()->Guard([&] { Launcher()(ubicacion, Llaves(etiqueta)); });
}
