/*
 * Reads and writes notes identified by form, field and key value, by exchanging packets with a
 * remote provider. Load asks for the matching row and takes its text; Save asks for the same row
 * first, then sends a one-row delta that inserts or modifies according to what came back. Both
 * find columns by name, so the order in which the provider sends them does not matter.
 */
#include "NotasServidor.h"

#include "components/DCOMConnection.h"
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QDateTime>

namespace {

const QString cProveedor = QStringLiteral("DtsKNotas");

TRecordsRequest Pedido(const QString& forma, const QString& campo, const QString& llave) {
    TRecordsRequest r;
    r.ProviderName = cProveedor;
    r.Params = {{QStringLiteral("NOM_FORM"), TFieldType::ftString, forma},
                {QStringLiteral("NOM_CAMP"), TFieldType::ftString, campo},
                {QStringLiteral("VAL_LLAV"), TFieldType::ftString, llave}};
    return r;
}

int Columna(const TDataPacket& p, const char* nombre) {
    for (size_t i = 0; i < p.Fields.size(); ++i)
        if (p.Fields[i].Name.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
            return int(i);
    throw EServerError(
        QStringLiteral("Provider %1 sends no column %2").arg(cProveedor, QLatin1String(nombre)));
}

} // namespace

TNotasServidor::TNotasServidor(SDCOMConnection* conexion) : FConexion(conexion) {}

// FConexion is a QPointer, so it turns null when the connection object is destroyed; the call then
// ends in a message for the user instead of a dangling pointer.
IAppServer& TNotasServidor::Servidor() {
    if (!FConexion)
        throw Exception(QStringLiteral("Las notas no están disponibles: la ventana ya no tiene conexión"));
    return FConexion->AppServer();
}

std::optional<QString>
TNotasServidor::Load(const QString& forma, const QString& campo, const QString& llave,
                     const QString& /*usuario: the server answers for the session's*/) {
    const TDataPacket p = Servidor().GetRecords(Pedido(forma, campo, llave));
    // No row gives nullopt, which callers can tell apart from a stored note whose text is empty.
    if (p.Rows.empty())
        return std::nullopt;
    return p.Rows.front()[size_t(Columna(p, "TXT_NOTA"))].toString();
}

void TNotasServidor::Save(const QString& forma, const QString& campo, const QString& llave,
                          const QString& usuario, const QString& nota) {
    // This read decides between insert and modify, and its columns give the delta its layout, so
    // it is needed even for a new note.
    const TDataPacket actual = Servidor().GetRecords(Pedido(forma, campo, llave));
    TApplyRequest cambio;
    cambio.ProviderName = cProveedor;
    cambio.Delta.Fields = actual.Fields;
    TDeltaRow fila;
    if (actual.Rows.empty()) {
        fila.UpdateKind = TUpdateKind::ukInsert;
        // Sizing comes first because the assignments below index into the row; columns that are
        // not assigned stay null.
        fila.NewValues.resize(actual.Fields.size());
        fila.NewValues[size_t(Columna(actual, "NOM_FORM"))] = forma;
        fila.NewValues[size_t(Columna(actual, "NOM_CAMP"))] = campo;
        fila.NewValues[size_t(Columna(actual, "VAL_LLAV"))] = llave;
        fila.NewValues[size_t(Columna(actual, "COD_USUA"))] = usuario;
    } else {
        fila.UpdateKind = TUpdateKind::ukModify;
        fila.OldValues = actual.Rows.front();
        // Old and new values start equal, so a modify can differ only in the time and the text set
        // below.
        fila.NewValues = fila.OldValues;
    }
    fila.NewValues[size_t(Columna(actual, "ACT_HORA"))] = QDateTime::currentDateTime();
    fila.NewValues[size_t(Columna(actual, "TXT_NOTA"))] = nota;
    cambio.Delta.Rows.push_back(std::move(fila));
    const TApplyResult r = Servidor().ApplyUpdates(cambio);
    if (r.ErrorCount > 0)
        throw EServerError(r.Errors.empty() ? QStringLiteral("La nota no se grabó")
                                            : r.Errors.front().Message);
}
