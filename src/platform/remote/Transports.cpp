// The registries behind ConnectToServer: transports by protocol name and in-process servers by
// programmatic name. Both are process-wide and filled at start-up, before any connection is made.
#include "remote/HttpTransport.h"
#include "remote/LocalTransport.h"
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QHash>
#include <mutex>

namespace {

// Lock guards both tables; hold it for every lookup or insertion.
struct TTransportRegistry {
    std::mutex Lock;
    QHash<QString, TTransportFactory> Transports; // keys in lower case
    QHash<QString, TLocalServerFactory> LocalServers;

    TTransportRegistry()
    {
        // The network transports come with the platform; a process may still replace them.
        Transports.insert(QStringLiteral("http"), [](const TConnectionTarget& t) { return ConnectHttpServer(t, false); });
        Transports.insert(QStringLiteral("https"), [](const TConnectionTarget& t) { return ConnectHttpServer(t, true); });
    }
};

// The static is built on first use, so registrations made by static initialisers in other source
// files find it ready, whatever order they run in.
TTransportRegistry& Registry()
{
    static TTransportRegistry registry;
    return registry;
}

} // namespace

// A later registration under the same protocol replaces the earlier one. The key is normalised as
// in ConnectToServer, so " HTTP " is stored as "http".
void RegisterTransport(const QString& protocol, TTransportFactory factory)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.Transports.insert(protocol.trimmed().toLower(), std::move(factory));
}

void RegisterLocalServer(const QString& serverName, TLocalServerFactory factory)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    // Unlike protocols, server names are kept exactly as given, so letter case and blanks count in
    // the lookup.
    registry.LocalServers.insert(serverName, std::move(factory));
}

// Returns a copy that stays usable after the lock is released, or an empty function when the name
// is not registered.
TLocalServerFactory FindRegisteredLocalServer(const QString& serverName)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return registry.LocalServers.value(serverName);
}

std::unique_ptr<IAppServer> ConnectToServer(const TConnectionTarget& target)
{
    const QString protocol = target.Protocol.trimmed().toLower();
    // Local connections branch off before the lookup, so a transport registered as "local" would
    // not be used here.
    if (protocol.isEmpty() || protocol == QLatin1String("local"))
        return ConnectLocalServer(target);

    // The factory is copied out and called after the lock is released. The mutex is not recursive,
    // so a factory that used the registry would otherwise deadlock, and a slow connection would
    // block other callers.
    TTransportFactory factory;
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.Lock);
        factory = registry.Transports.value(protocol);
    }
    if (!factory)
        throw EServerError(QStringLiteral("Unknown connection protocol \"%1\" for server \"%2\"")
                               .arg(target.Protocol, target.ServerName));
    auto server = factory(target);
    if (!server)
        throw EServerError(QStringLiteral("The \"%1\" transport could not connect to server \"%2\"")
                               .arg(target.Protocol, target.ServerName));
    return server;
}
