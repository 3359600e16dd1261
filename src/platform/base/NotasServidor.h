#pragma once
// The notes buttons' store on the application server: provider "DtsKNotas" of the window's
// connection. The server keeps each user's notes apart.
#include "components/KNotas.h"

#include <QPointer>

class IAppServer;

class SDCOMConnection;

class TNotasServidor : public IKNotesStore {
public:
    explicit TNotasServidor(SDCOMConnection* conexion);
    std::optional<QString> Load(const QString& forma, const QString& campo, const QString& llave,
                                const QString& usuario) override;
    void Save(const QString& forma, const QString& campo, const QString& llave, const QString& usuario,
              const QString& nota) override;

private:
    IAppServer& Servidor();
    QPointer<SDCOMConnection> FConexion;
};
