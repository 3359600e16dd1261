#include "UCrearPrograma.h"

#include "DLLUFORM.h"
#include "DNmConbp.h"
#include "UNmConbp.h"

#include "base/SharedVars.h"
#include "rtl/KTextConv.h"
#include "rtl/StringList.h"
#include "rtl/TextUtils.h"
#include "ui/Forms.h"

#include <QApplication>

QPointer<TFrmNmConbp> gFrmPrograma;

namespace {

// Identity of the module's application servers. The W exports hand out these very arrays, so
// their addresses stay the same for as long as the library is loaded.
constexpr char16_t cServerGUID[] = u"{7022ED37-ACA2-4303-946C-00727F5DE678}";
constexpr char16_t cServerName[] = u"KNmConbp.KNmConbpDmr";
constexpr char16_t cServerGUIDNet[] = u"{F884F9CE-747F-43AC-8EF5-D278377FE319}";
constexpr char16_t cServerNameNet[] = u"KNmConbpBD.KNmConbp";
constexpr char16_t cPublicKeyToken[] = u"" KNMCONBP_PUBLIC_KEY_TOKEN;

QString Texto(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Runs an export's work; no error crosses the boundary, it goes to the host's error handling.
template <class Work> auto Protegido(Work work, decltype(work()) vacio) noexcept -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        Application()->HandleException(e);
    } catch (...) {
        Application()->HandleException(Exception(QStringLiteral("Unknown error in KNmConbp")));
    }
    return vacio;
}

void Descargar() {
    if (FrmNmConbp) {
        FrmNmConbp->Close();
        Application()->FreeComponent(FrmNmConbp);
    }
    if (Captura)
        Application()->FreeComponent(Captura);
    if (DtmNmConbp)
        Application()->FreeComponent(DtmNmConbp);
}

KNativeWindow Cargar(const QString& protocolo, const QString& alias, const QString& servidor,
                     const QString& usuario, const QString& password, const QString& empresa,
                     const QString& parametros, const QString& versionFecha) {
    // Windows need the host's application object; without it the toolkit would end the process.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("KNmConbp cannot load: the host has not created its application "
                                       "object (QApplication) yet"));

    // A second load replaces the objects of the first instead of leaking them.
    Descargar();

    gStParSrv = servidor;
    gStParUsu = usuario;
    gStParPas = password;
    gStParEmp = empresa;
    gStParHpv = parametros;
    gStAliasCnx = alias;

    if (!Trim(gStParHpv).isEmpty())
        SepararParametros(gStParHpv);

    gStProtocolo = protocolo;

    gStServerGUID = Texto(cServerGUID);
    gStServerName = Texto(cServerName);
    gStServerGUIDNet = Texto(cServerGUIDNet);
    gStServerNameNet = Texto(cServerNameNet);
    gStPublicKeyToken = Texto(cPublicKeyToken);

    // Without a ';' the whole text is the version and the date is empty.
    const QStringList partes = SplitAt(versionFecha, u';', 2);
    gStVersionCliente = partes.value(0);
    gStFechaCliente = partes.value(1).section(u';', 0, 0);

    Application()->CreateForm(DtmNmConbp);
    Application()->CreateForm(FrmNmConbp);
    Application()->CreateForm(Captura);

    gFrmPrograma = FrmNmConbp;

    return KNativeWindow(gFrmPrograma->Handle());
}

void IdentidadBSTR(KBSTR* result, const char16_t* constante) {
    if (!result)
        return;
    KSysFreeString(*result);
    *result = KSysAllocString(constante);
}

const char16_t* IdentidadW(const char16_t** result, const char16_t* constante) {
    if (result)
        *result = constante;
    return constante;
}

} // namespace

namespace {

// The part of text between begin and end without its blanks at either end.
QString Recortado(QStringView text, qsizetype begin, qsizetype end) {
    while (begin < end && IsBlankChar(text[begin]))
        ++begin;
    while (end > begin && IsBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// The index of c in text between from and end, or -1.
qsizetype Buscar(QStringView text, QChar c, qsizetype from, qsizetype end) {
    for (qsizetype i = from; i < end; ++i)
        if (text[i] == c)
            return i;
    return -1;
}

} // namespace

// The remaining text is walked with a position instead of being cut and copied after every item:
// the host may hand over any length, and copying the rest for each item made the split quadratic.
// The remaining text always ends where the trimmed text ends, so only its start moves.
void SepararParametros(QString& Parametros) {
    gSlParams = new TStringList(); // each split makes a new list; an earlier one is the base package's
    const QString texto = Parametros;
    const QStringView R(texto);
    qsizetype fin = R.size();
    while (fin > 0 && IsBlankChar(R[fin - 1]))
        --fin;
    // Leading blanks would make an empty first item; they separate nothing, so drop them.
    qsizetype inicio = 0;
    const auto saltarBlancos = [&] {
        while (inicio < fin && IsBlankChar(R[inicio]))
            ++inicio;
    };
    saltarBlancos();

    QStringList items;
    while (inicio < fin) {
        qsizetype posicion = -1;
        for (qsizetype i = inicio; i < fin; ++i)
            if (R[i] == u' ' || R[i] == u'"') {
                posicion = i;
                break;
            }
        if (posicion > inicio && R[posicion] == u'"') {
            // A quote inside a word is part of the word: the word ends at the next blank.
            posicion = Buscar(R, u' ', posicion, fin);
        }
        if (posicion >= 0 && R[posicion] == u' ') {
            items << Recortado(R, inicio, posicion);
            inicio = posicion;
        } else if (posicion == inicio) {
            ++inicio; // the opening quote
            const qsizetype cierre = Buscar(R, u'"', inicio, fin);
            items << (cierre < 0 ? QString() : Recortado(R, inicio, cierre));
            if (cierre >= 0)
                inicio = cierre + 1;
        } else {
            items << Recortado(R, inicio, fin);
            inicio = fin;
        }
        saltarBlancos();
    }

    // The first AND item of the text is the one left in Parametros; the others go, and so does
    // every AND item from the list. One pass keeps this linear too: deleting from the list item by
    // item moves the rest of it each time.
    Parametros.clear();
    bool hallado = false;
    for (const QString& item : std::as_const(items)) {
        if (UpperCase(item.left(3)) == QLatin1String("AND")) {
            if (!hallado)
                Parametros = item;
            hallado = true;
        } else {
            gSlParams->Add(item);
        }
    }
}

extern "C" {

KNativeWindow KOpLoadDll(int32_t /*reservado*/, KBSTR protocolo, KBSTR alias, KBSTR servidor, KBSTR usuario,
                         KBSTR password, KBSTR empresa, KBSTR parametros, KBSTR versionFecha) {
    return Protegido(
        [&] {
            return Cargar(FromBSTR(protocolo), FromBSTR(alias), FromBSTR(servidor), FromBSTR(usuario),
                          FromBSTR(password), FromBSTR(empresa), FromBSTR(parametros),
                          FromBSTR(versionFecha));
        },
        KNativeWindow(0));
}

KNativeWindow KOpLoadDllW(int32_t /*reservado*/, const char16_t* protocolo, const char16_t* alias,
                          const char16_t* servidor, const char16_t* usuario, const char16_t* password,
                          const char16_t* empresa, const char16_t* parametros, const char16_t* versionFecha) {
    return Protegido(
        [&] {
            return Cargar(FromPWideChar(protocolo), FromPWideChar(alias), FromPWideChar(servidor),
                          FromPWideChar(usuario), FromPWideChar(password), FromPWideChar(empresa),
                          FromPWideChar(parametros), FromPWideChar(versionFecha));
        },
        KNativeWindow(0));
}

void KOpUnLoadDll(void) {
    Protegido(
        [] {
            Descargar();
            return 0;
        },
        0);
}

void getServerGuidNet(KBSTR* result) {
    IdentidadBSTR(result, cServerGUIDNet);
}
void getServerNameNet(KBSTR* result) {
    IdentidadBSTR(result, cServerNameNet);
}
void getServerPublicT(KBSTR* result) {
    IdentidadBSTR(result, cPublicKeyToken);
}
const char16_t* getServerGuidNetW(const char16_t** result) {
    return IdentidadW(result, cServerGUIDNet);
}
const char16_t* getServerNameNetW(const char16_t** result) {
    return IdentidadW(result, cServerNameNet);
}
const char16_t* getServerPublicTW(const char16_t** result) {
    return IdentidadW(result, cPublicKeyToken);
}

void CambiarAltura(int32_t alto) {
    Protegido(
        [&] {
            if (gFrmPrograma)
                gFrmPrograma->CambiarAltura(alto);
            return 0;
        },
        0);
}

void CambiarTamano(int32_t ancho, int32_t alto) {
    Protegido(
        [&] {
            if (gFrmPrograma)
                gFrmPrograma->CambiarTamano(ancho, alto);
            return 0;
        },
        0);
}

void CambiarTamanoW(KUStr ancho, KUStr alto) {
    // Hold both strings for the call; the references go on every path.
    const TUStrRef refAncho(ancho), refAlto(alto);
    Protegido(
        [&] {
            const int iAncho = StrToInt(FromUStr(ancho));
            const int iAlto = StrToInt(FromUStr(alto));
            if (gFrmPrograma)
                gFrmPrograma->CambiarTamano(iAncho, iAlto);
            return 0;
        },
        0);
}

} // extern "C"
