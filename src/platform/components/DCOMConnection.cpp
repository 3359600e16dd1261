/*
 * Holds the server object and creates it on demand: AppServer passes through Open each time, and
 * Login keeps the credentials that Open presents after a reconnection.
 */
#include "components/DCOMConnection.h"

#include "rtl/SysUtils.h"

SDCOMConnection::SDCOMConnection(QObject* owner) : QObject(owner) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::SetConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void SDCOMConnection::Open() {
    if (FServer)
        return;
    std::unique_ptr<IAppServer> server = FConnector ? FConnector(FTarget) : ConnectToServer(FTarget);
    if (!server)
        throw EServerError(
            QStringLiteral("Cannot connect to the application server '%1'").arg(FTarget.ServerName));
    if (FLogin)
        server->Login(FLogin->User, FLogin->Password);
    // Stored only after the login, so a login that throws leaves the connection closed and the
    // next Open starts over.
    FServer = std::move(server);
}

void SDCOMConnection::Close() {
    FServer.reset();
}

IAppServer& SDCOMConnection::AppServer() {
    Open();
    return *FServer;
}

TLoginResult SDCOMConnection::Login(const QString& user, const QString& password) {
    TLoginResult result = AppServer().Login(user, password);
    FLogin = TCredentials{user, password};
    return result;
}
