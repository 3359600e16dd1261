/*
 * Serves the calls of one connection: it reads the settings, opens the storage when first needed
 * and holds the session that requests are checked against. Login and ResumeSession open the
 * storage and set the session with its secret. UserCompanies, GetRecords, ApplyUpdates and Call
 * start from RequireSession and throw EServerError without one. GetRecords and ApplyUpdates finish
 * their company and row checks before they pass the request to the data module, so a refused
 * request never gets there.
 */
#include "AppServer.h"

#include <QDir>
#include <QStandardPaths>

namespace knmconbp {

TServerSettings SettingsFromEnvironment()
{
    TServerSettings s;
    const QByteArray path = qgetenv("KNMCONBP_DB");
    if (!path.isEmpty()) {
        s.DatabasePath = QString::fromLocal8Bit(path);
    } else {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        s.DatabasePath = QDir(dir).filePath(QStringLiteral("knmconbp.sqlite"));
    }
    s.PgConnection = qEnvironmentVariable("KNMCONBP_PG");
    s.PgReaderConnection = qEnvironmentVariable("KNMCONBP_PG_READER");
    // The demo users' password is a setting, so that an installation can choose its own before
    // the database is first created; "demo" keeps a first run free of set-up.
    const QByteArray password = qgetenv("KNMCONBP_DEMO_PASSWORD");
    if (!password.isEmpty())
        s.Demo.Password = QString::fromLocal8Bit(password);
    // "<passes>,<KiB>": a lower Argon2id cost for test runs, which create and log in to many
    // databases. Unset, hashes are made at the standard cost.
    const QList<QByteArray> cost = qgetenv("KNMCONBP_PASSWORD_COST").split(',');
    bool passesOk = false, memoryOk = false;
    const unsigned long long passes = cost.value(0).toULongLong(&passesOk);
    const unsigned long long kib = cost.value(1).toULongLong(&memoryOk);
    // Only two numbers within the limits count; otherwise the whole value is ignored and the
    // standard cost stays. "2,64" gives 2 passes and 64 * 1024 = 65536 bytes, while "2", "2,4" and
    // "2,64,1" change nothing.
    if (cost.size() == 2 && passesOk && memoryOk && passes >= 1 && kib >= 8) {
        s.PasswordCost = {passes, std::size_t(kib) * 1024};
        // The demo settings carry their own cost, so both must be lowered together.
        s.Demo.PasswordCost = s.PasswordCost;
    }
    return s;
}

KNmConbpServer::KNmConbpServer(TServerSettings settings) : FSettings(std::move(settings)) {}

// Members are destroyed in reverse order of declaration, so the authenticator and the data module
// go before the databases they were given.
KNmConbpServer::~KNmConbpServer() = default;

void KNmConbpServer::Open()
{
    // FModule marks the storage as open, so later calls return here.
    if (FModule)
        return;
    TStorage storage = OpenStorage(FSettings, FSettings.Demo);
    FModule = std::make_unique<RemoteDataModule>(*storage.ReadWrite, *storage.ReadOnly);
    FAuth = std::make_unique<Authenticator>(*storage.ReadWrite, FSettings.PasswordCost);
    FReadWrite = std::move(storage.ReadWrite);
    FReadOnly = std::move(storage.ReadOnly);
}

const TSession& KNmConbpServer::RequireSession() const
{
    if (!FSession)
        throw EServerError(QStringLiteral("%1: not logged in").arg(kServerName));
    return *FSession;
}

void KNmConbpServer::CheckCompany(int company) const
{
    const TSession& s = RequireSession();
    if (!s.MayUse(company))
        throw EAccessDenied(QStringLiteral("User %1 may not use company %2").arg(s.User).arg(company));
}

TLoginResult KNmConbpServer::Login(const QString& user, const QString& password)
{
    Open();
    EndSession(); // a failed login leaves no one logged in
    // The session is built in a local variable and moved into FSession only when complete, so an
    // error on the way leaves RequireSession refusing. The proof is computed from this login's new
    // secret and the password.
    TSession session = FAuth->Login(user, password);
    FSecret = NewSessionSecret();
    session.PasswordProof = PasswordProof(FSecret, password);
    FSession = std::move(session);
    TLoginResult result;
    result.CodiUsua = FSession->User;
    result.TipoUsuario = FSession->Type;
    result.CodiEmpr = QString::number(FSession->DefaultCompany);
    return result;
}

// Needs no password: the user's rights are read anew through the authenticator, while secret and
// proof are taken over from the caller as passed.
void KNmConbpServer::ResumeSession(const QString& user, const QByteArray& secret, const QByteArray& proof)
{
    Open();
    // Ending the old session first means that a user who no longer exists leaves no session
    // behind.
    EndSession();
    auto session = FAuth->SessionOf(user);
    if (!session)
        throw EServerError(QStringLiteral("User %1 no longer exists; the session has ended").arg(user));
    session->PasswordProof = proof;
    FSession = std::move(session);
    FSecret = secret;
}

void KNmConbpServer::EndSession()
{
    FSession.reset();
    FSecret.clear();
}

IDatabase& KNmConbpServer::Database()
{
    Open();
    return *FReadWrite;
}

std::vector<TCompanyItem> KNmConbpServer::UserCompanies()
{
    // No Open is needed: a session exists only after Login or ResumeSession has opened the
    // storage, so FAuth is set once RequireSession passes.
    return FAuth->Companies(RequireSession());
}

TDataPacket KNmConbpServer::GetRecords(const TRecordsRequest& request)
{
    const TSession& session = RequireSession();
    // Company 0 skips this check; the scope built below still carries the session's own list of
    // companies.
    if (request.Company != 0)
        CheckCompany(request.Company);
    // A company can also arrive as a parameter, so each non-null one gets the same check: "7" is
    // checked as company 7, while "x" fails the conversion and throws EServerError.
    for (const auto& param : request.Params) {
        if (!IsCompanyParam(param.Name) || param.Value.isNull())
            continue;
        bool ok = false;
        const int company = param.Value.toInt(&ok);
        if (!ok)
            throw EServerError(QStringLiteral("Parameter %1: \"%2\" is not a company code").arg(param.Name, param.Value.toString()));
        CheckCompany(company);
    }
    TRequestScope scope{session.User, request.Company, session.Companies};
    return FModule->GetRecords(request, scope);
}

TApplyResult KNmConbpServer::ApplyUpdates(const TApplyRequest& request)
{
    const TSession& session = RequireSession();
    // Only a provider with a user column ties its rows to a user; for others this check does not
    // apply.
    if (const TProviderDef* provider = FindProvider(request.ProviderName); provider && !provider->UserColumn.isEmpty())
        CheckOwnRows(*provider, request.Delta, session.User);
    if (request.Company != 0)
        CheckCompany(request.Company);
    // Every company a change touches, before and after, must be one the user may use.
    const auto& fields = request.Delta.Fields;
    // Values sit at the same index as their field. A row moved from company 1 to company 2 has 1
    // checked from its old values and 2 from its new ones, so the user needs both. Null values and
    // value lists too short to reach the field are passed over.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& row : request.Delta.Rows) {
            for (const TRowData* values : {&row.OldValues, &row.NewValues}) {
                if (i >= values->size() || (*values)[i].isNull())
                    continue;
                bool ok = false;
                const int company = (*values)[i].toInt(&ok);
                if (!ok)
                    throw EServerError(QStringLiteral("COD_EMPR: \"%1\" is not a company code").arg((*values)[i].toString()));
                CheckCompany(company);
            }
        }
    }
    return FModule->ApplyUpdates(request);
}

void KNmConbpServer::CheckOwnRows(const TProviderDef& provider, const TDelta& delta, const QString& user) const
{
    // Every field of that name counts: the resolver refuses a column named twice, and this check
    // must not depend on which of the two it would have bound.
    bool named = false;
    for (size_t i = 0; i < delta.Fields.size(); ++i) {
        if (delta.Fields[i].Name.compare(provider.UserColumn, Qt::CaseInsensitive) != 0)
            continue;
        named = true;
        // Old and new values are both compared, so a user can neither change another's row nor
        // hand an own row to someone else. Outer spaces and case do not count: "USER1 " matches
        // the user "user1".
        for (const auto& row : delta.Rows)
            for (const TRowData* values : {&row.OldValues, &row.NewValues})
                if (i < values->size() && !(*values)[i].isNull()
                    && (*values)[i].toString().trimmed().compare(user, Qt::CaseInsensitive) != 0)
                    throw EAccessDenied(QStringLiteral("Provider %1: rows of user %2 cannot be changed by %3")
                                           .arg(provider.Name, (*values)[i].toString().trimmed(), user));
    }
    // Without the column the owner of the rows cannot be told, so the whole change is refused,
    // even one with no rows.
    if (!named)
        throw EServerError(QStringLiteral("Provider %1: a change must name the column %2").arg(provider.Name, provider.UserColumn));
}

void KNmConbpServer::Call(const QString& method, QVariantList& args)
{
    // The session is checked before the name, so a caller who is not logged in gets the same error
    // for known and unknown methods.
    RequireSession();
    // Methods are dispatched by name here, ignoring case; a new one needs its own branch before
    // the throw.
    if (method.compare(QLatin1String("BuscarPathProgramaArreglo"), Qt::CaseInsensitive) == 0)
        return BuscarPathProgramaArreglo(args);
    throw EServerError(QStringLiteral("%1 has no method \"%2\"").arg(kServerName, method));
}

} // namespace knmconbp
