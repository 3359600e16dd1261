#pragma once
// The application server "KNmConbp.KNmConbpDmr" for in-process use: one object per connection,
// holding that connection's session. Structures pass straight through, nothing is serialised.
#include "DataModule.h"
#include "OpenStorage.h"
#include "Schema.h"
#include "Session.h"

#include <optional>

namespace knmconbp {

inline const QString kServerName = QStringLiteral("KNmConbp.KNmConbpDmr");

// A request the session's user has no right to make (a company not theirs, another user's rows).
class EAccessDenied : public EServerError {
public:
    using EServerError::EServerError;
};

struct TServerSettings : TStorageSettings {
    TDemoSettings Demo;
    // The work of the password hashes the server makes (at the next login of a user whose stored
    // hash is of an older kind or other limits); tests may lower it.
    TPasswordCost PasswordCost;
};

// $KNMCONBP_DB, else <AppDataLocation>/knmconbp.sqlite; PostgreSQL instead when $KNMCONBP_PG
// holds a connection string ($KNMCONBP_PG_READER for the read-only one); the demo password from
// $KNMCONBP_DEMO_PASSWORD, else "demo"; a lower password cost for tests from
// $KNMCONBP_PASSWORD_COST ("<passes>,<KiB>").
TServerSettings SettingsFromEnvironment();

class KNmConbpServer final : public IAppServer {
public:
    explicit KNmConbpServer(TServerSettings settings);
    ~KNmConbpServer() override;

    TLoginResult Login(const QString& user, const QString& password) override;
    std::vector<TCompanyItem> UserCompanies() override;
    TDataPacket GetRecords(const TRecordsRequest& request) override;
    TApplyResult ApplyUpdates(const TApplyRequest& request) override;
    void Call(const QString& method, QVariantList& args) override;

    // The session opened by the last login, and its secret; null and empty before one.
    const TSession* CurrentSession() const { return FSession ? &*FSession : nullptr; }
    const QByteArray& SessionSecret() const { return FSecret; }
    // Continues a session opened by an earlier login (the network server keeps sessions in the
    // database): the user's type and companies are read afresh, so a change of rights counts
    // from the next request on. EServerError when the user no longer exists.
    void ResumeSession(const QString& user, const QByteArray& secret, const QByteArray& proof);
    void EndSession();
    // The read-write connection, opened if need be.
    IDatabase& Database();

private:
    // The database is opened on the first call, so that creating a server never fails and
    // every failure reaches the caller as an error of a call.
    void Open();
    const TSession& RequireSession() const;
    void CheckCompany(int company) const;
    // Changes of a per-user provider may touch only the session user's own rows.
    void CheckOwnRows(const TProviderDef& provider, const TDelta& delta, const QString& user) const;
    void BuscarPathProgramaArreglo(QVariantList& args);

    TServerSettings FSettings;
    std::unique_ptr<IDatabase> FReadWrite;
    std::unique_ptr<IDatabase> FReadOnly;
    std::unique_ptr<RemoteDataModule> FModule;
    std::unique_ptr<Authenticator> FAuth;
    std::optional<TSession> FSession;
    QByteArray FSecret;
};

// Makes this server reachable through the local transport when it is linked into a process.
inline void RegisterKNmConbpLocalServer(TServerSettings settings)
{
    RegisterLocalServer(kServerName, [settings](const TConnectionTarget&) -> std::unique_ptr<IAppServer> {
        return std::make_unique<KNmConbpServer>(settings);
    });
}

} // namespace knmconbp
