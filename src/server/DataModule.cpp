#include "DataModule.h"
#include "Catalog.h"

namespace knmconbp {

namespace {

// Parameters the server binds itself; a client cannot name them.
const QString kScopeCompany = QStringLiteral("KSRV_COMPANY");
const QString kScopeUser = QStringLiteral("KSRV_USER");
constexpr size_t kClientCacheSize = 32;

bool IsServerParam(const QString& name) { return name.startsWith(QLatin1String("KSRV_"), Qt::CaseInsensitive); }

// The type of a result column: the declared type of the column it comes from, else (for an
// expression such as MAX(RMT_BOPE) AS RMT_BOPE) the column of that name in the provider's tables.
TFieldDefData ResultField(const TProviderDef& provider, const IStatement& stmt, int i)
{
    const QString name = stmt.ColumnName(i);
    if (auto origin = stmt.ColumnOrigin(i)) {
        if (const TTableDef* t = FindTable(origin->Table))
            if (const TColumnDef* c = t->Find(origin->Column))
                return FieldDef(*c, name);
    }
    for (const auto& tableName : provider.Tables)
        if (const TTableDef* t = FindTable(tableName))
            if (const TColumnDef* c = t->Find(name))
                return FieldDef(*c, name);
    TFieldDefData f;
    f.Name = name;
    f.DataType = TFieldType::ftString;
    return f;
}

// Resets a statement however the read ends, so that it holds no read lock between requests.
struct TResetGuard {
    IStatement& Stmt;
    ~TResetGuard() { Stmt.Reset(); }
};

QString ScopedStatement(const TProviderDef& provider, bool oneCompany)
{
    const QString restriction = oneCompany
                                    ? QStringLiteral("%1 = :%2").arg(provider.CompanyColumn, kScopeCompany)
                                    : QStringLiteral("%1 IN (SELECT COD_EMPR FROM GN_USUEM WHERE COD_USUA = :%2)")
                                          .arg(provider.CompanyColumn, kScopeUser);
    return QStringLiteral("SELECT * FROM (\r\n%1) WHERE %2").arg(provider.Statement, restriction);
}

} // namespace

RemoteDataModule::RemoteDataModule(IDatabase& readWrite, IDatabase& readOnly)
    : FReadWrite(readWrite), FReadOnly(readOnly), FResolver(readWrite)
{
}

RemoteDataModule::~RemoteDataModule() = default;

const TProviderDef& RemoteDataModule::Provider(const QString& name)
{
    const TProviderDef* provider = FindProvider(name);
    if (provider == nullptr)
        throw EServerError(QStringLiteral("Unknown provider \"%1\" in KNmConbp.KNmConbpDmr").arg(name));
    return *provider;
}

RemoteDataModule::TPrepared& RemoteDataModule::Prepared(const TProviderDef& provider, const QString& sql, IDatabase& db)
{
    auto& cache = provider.ClientCommandText ? FClientCache : FCache;
    const QString key = provider.Name + QLatin1Char('\n') + sql;
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    TPrepared prepared;
    try {
        prepared.Stmt = db.Prepare(sql);
    } catch (const EDatabaseError& e) {
        throw EServerError(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
    }
    for (int i = 0; i < prepared.Stmt->ColumnCount(); ++i) {
        TFieldDefData f = ResultField(provider, *prepared.Stmt, i);
        if (provider.KeyColumns.contains(f.Name, Qt::CaseInsensitive))
            f.ProviderFlags |= pfInKey;
        prepared.Types.push_back(f.DataType);
        prepared.Fields.push_back(std::move(f));
    }
    if (provider.ClientCommandText && cache.size() >= kClientCacheSize)
        cache.clear();
    return cache.emplace(key, std::move(prepared)).first->second;
}

TDataPacket RemoteDataModule::GetRecords(const TRecordsRequest& request, const TRequestScope& scope)
{
    const TProviderDef& provider = Provider(request.ProviderName);
    QString sql = provider.Statement;
    if (provider.ClientCommandText) {
        if (request.CommandText.trimmed().isEmpty())
            throw EServerError(QStringLiteral("Provider %1 needs a statement").arg(provider.Name));
        sql = request.CommandText;
    } else if (!provider.CompanyColumn.isEmpty()) {
        sql = ScopedStatement(provider, scope.Company > 0);
    }
    IDatabase& db = provider.ClientCommandText ? FReadOnly : FReadWrite;
    TPrepared& prepared = Prepared(provider, sql, db);
    IStatement& stmt = *prepared.Stmt;
    TResetGuard guard{stmt};
    stmt.Reset();

    for (const auto& param : request.Params) {
        if (IsServerParam(param.Name) || !stmt.Bind(param.Name, param.Value))
            throw EServerError(QStringLiteral("Provider %1: the statement has no parameter \"%2\"").arg(provider.Name, param.Name));
    }
    if (!provider.UserColumn.isEmpty())
        stmt.Bind(kScopeUser, scope.User);
    if (!provider.ClientCommandText && !provider.CompanyColumn.isEmpty()) {
        if (scope.Company > 0)
            stmt.Bind(kScopeCompany, scope.Company);
        else
            stmt.Bind(kScopeUser, scope.User);
    }

    TDataPacket packet;
    packet.Fields = prepared.Fields;
    const size_t columns = prepared.Types.size();
    try {
        while (stmt.Next()) {
            TRowData row;
            row.reserve(columns);
            for (size_t i = 0; i < columns; ++i)
                row.push_back(stmt.Value(int(i), prepared.Types[i]));
            packet.Rows.push_back(std::move(row));
        }
    } catch (const EServerError&) {
        throw;
    } catch (const EDatabaseError& e) {
        throw EServerError(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
    }
    return packet;
}

TApplyResult RemoteDataModule::ApplyUpdates(const TApplyRequest& request)
{
    const TProviderDef& provider = Provider(request.ProviderName);
    if (provider.UpdateTable.isEmpty())
        throw EServerError(QStringLiteral("Provider %1 does not accept changes").arg(provider.Name));
    return FResolver.Apply(provider, request.Delta, request.MaxErrors);
}

} // namespace knmconbp
