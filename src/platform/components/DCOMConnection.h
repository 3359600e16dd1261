#pragma once
// SDCOMConnection: a window's connection to its application server. The base form sets the
// server's identity and the host's connection values; datasets name it as their remote server and
// reach the server through AppServer(), which connects on first use.
#include "remote/RemoteProtocol.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class SDCOMConnection : public QObject {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject* owner = nullptr);
    ~SDCOMConnection() override;

    int Tag = 0;

    // Identity of the server ("Module.ModuleDmr" and its class identifier).
    const QString& ServerGUID() const { return FTarget.ServerGUID; }
    void SetServerGUID(const QString& guid) { FTarget.ServerGUID = guid; }
    const QString& ServerName() const { return FTarget.ServerName; }
    void SetServerName(const QString& name) { FTarget.ServerName = name; }
    // Where the server is: "" or "local" in-process, "http"/"https" at Address; the database alias.
    const QString& Protocol() const { return FTarget.Protocol; }
    void SetProtocol(const QString& protocol) { FTarget.Protocol = protocol; }
    const QString& Address() const { return FTarget.Address; }
    void SetAddress(const QString& address) { FTarget.Address = address; }
    const QString& Alias() const { return FTarget.Alias; }
    void SetAlias(const QString& alias) { FTarget.Alias = alias; }
    // Changes take effect at the next connection.
    const TConnectionTarget& Target() const { return FTarget; }

    bool Connected() const { return FServer != nullptr; }
    void SetConnected(bool connected);
    // Connects now (nothing when connected); the transport's error passes on.
    void Open();
    // Drops the connection and its session.
    void Close();

    // The server object, connecting first when needed. A connection that logged in before logs in
    // again with the same user when it reconnects.
    IAppServer& AppServer();
    TLoginResult Login(const QString& user, const QString& password);

    // Seams. How Open reaches a server (ConnectToServer unless given), and a server object to use
    // as the connection (connected at once; nullptr disconnects).
    void SetConnector(TTransportFactory connector) { FConnector = std::move(connector); }
    void SetAppServer(std::unique_ptr<IAppServer> server) { FServer = std::move(server); }

private:
    TConnectionTarget FTarget;
    TTransportFactory FConnector;
    std::unique_ptr<IAppServer> FServer;
    struct TCredentials {
        QString User;
        QString Password;
    };
    std::optional<TCredentials> FLogin; // for logging in again after a reconnection
};
