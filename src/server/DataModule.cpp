/*
 * Answers read requests for a provider's rows and passes edited rows on to the resolver.
 * GetRecords picks the SQL text, limits it to the session's companies, lets Prepared find or build
 * the statement, then binds parameters and copies the rows into a packet. Criteria are turned into
 * SQL by CriteriaSql and wrapped around the chosen text, so that text has to be prepared first to
 * learn its columns. Statements stay in two caches between requests. Values the server supplies
 * travel as parameters with the KSRV_ prefix, which GetRecords refuses when a client names them.
 */
#include "DataModule.h"
#include "Catalog.h"

namespace knmconbp {

namespace {

// Parameters the server binds itself; a client cannot name them.
const QString kScopeCompany = QStringLiteral("KSRV_COMPANY");
const QString kScopeUser = QStringLiteral("KSRV_USER");
// When the client cache already holds this many statements, Prepared empties it whole before
// adding another.
constexpr size_t kClientCacheSize = 32;
// The most one answer to a client's own statement may hold; a lookup never needs more.
constexpr size_t kClientMaxRows = 100'000;
constexpr qint64 kClientMaxBytes = 64 * 1024 * 1024;

// An estimate of a value's size for the limit in GetRecords. Text counts two bytes per UTF-16
// unit, so a ten-letter code adds 20; a byte array counts its length, and other types, an invalid
// QVariant included, a flat 8.
qint64 ValueBytes(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return 2 * qint64(v.toString().size());
    case QMetaType::QByteArray: return v.toByteArray().size();
    default: return 8;
    }
}

// Case is ignored, so ksrv_user is caught as well as KSRV_USER. The prefix also covers the
// KSRV_QBEn names that CriteriaSql makes up.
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
    // Reached when the column has no origin or its origin is not in a known table. The tables are
    // tried in the provider's order, and the first one with a column of this name decides the
    // type.
    for (const auto& tableName : provider.Tables)
        if (const TTableDef* t = FindTable(tableName))
            if (const TColumnDef* c = t->Find(name))
                return FieldDef(*c, name);
    // A column found nowhere is described as text, so the result still has a type for each
    // position.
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

// Wraps the provider's statement as a derived table and filters its rows, so the statement itself
// must return CompanyColumn. With one company the filter is "column = :KSRV_COMPANY"; otherwise it
// takes the companies GN_USUEM lists for :KSRV_USER. GetRecords must bind the parameter that
// matches the same choice.
QString ScopedStatement(const TProviderDef& provider, bool oneCompany)
{
    const QString restriction = oneCompany
                                    ? QStringLiteral("%1 = :%2").arg(provider.CompanyColumn, kScopeCompany)
                                    : QStringLiteral("%1 IN (SELECT COD_EMPR FROM GN_USUEM WHERE COD_USUA = :%2)")
                                          .arg(provider.CompanyColumn, kScopeUser);
    // Both texts go into one arg call, which replaces the markers in a single pass; a "%2" inside
    // the provider's statement is therefore left alone.
    return QStringLiteral("SELECT * FROM (\r\n%1) AS KSRV_ROWS WHERE %2")
        .arg(provider.Statement, restriction);
}

QString EscapeLike(QString text)
{
    // The backslash goes first; done later, it would double the ones put before % and _. The text
    // 5%_a becomes 5\%\_a.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

// A column name quoted, as the engine stores it: PostgreSQL keeps the names it was given unquoted
// (all of the schema's) in lower case.
QString Quoted(const IDatabase& db, QString name)
{
    if (db.Engine() == TEngine::Postgres)
        name = name.toLower();
    // A quote inside the name is doubled, so that it cannot end the quoted identifier early.
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The request's criteria as conditions on the statement's result (alias KQBE), their values as
// parameters KSRV_QBEn. Only columns of the result or related columns the provider declares can
// be named, and the names in the statement are the server's own spelling, quoted.
struct TCriteriaSql {
    // One condition per criterion, joined with AND by GetRecords. Values can be longer than this
    // list, because a date criterion adds two.
    QStringList Conditions;
    std::vector<std::pair<QString, QVariant>> Values;
};

// Finds the column of each criterion, picks a comparison by the column's type and collects the
// values for binding. Throws EServerError for an unknown column or an unsuitable value, so a bad
// criterion stops the request instead of being ignored.
TCriteriaSql CriteriaSql(const TProviderDef& provider, const std::vector<TFieldDefData>& fields,
                         const std::vector<TCriterion>& criteria, const IDatabase& db)
{
    TCriteriaSql out;
    for (const TCriterion& criterion : criteria) {
        QString column;
        TFieldType type = TFieldType::ftUnknown;
        const TRelatedColumn* related = nullptr;
        for (const auto& f : fields)
            if (f.Name.compare(criterion.Column, Qt::CaseInsensitive) == 0) {
                column = QStringLiteral("KQBE.") + Quoted(db, f.Name);
                type = f.DataType;
                break;
            }
        // The result's own columns take precedence; the related ones are searched only when none
        // of them has the name.
        if (column.isEmpty()) {
            for (const auto& r : provider.Related)
                if (r.Name.compare(criterion.Column, Qt::CaseInsensitive) == 0)
                    related = &r;
            const TTableDef* table = related ? FindTable(related->Table) : nullptr;
            const TColumnDef* c = table ? table->Find(related->Name) : nullptr;
            // One refusal covers three cases: no related column of that name, a table that is not
            // known, and a table without the column.
            if (c == nullptr)
                throw EServerError(QStringLiteral("Provider %1 has no column \"%2\" to query by").arg(provider.Name, criterion.Column));
            column = QStringLiteral("KREL.") + Quoted(db, c->Name);
            type = c->Type;
        }
        // Stores a value and returns its placeholder. Numbers run on across the criteria, so names
        // do not collide: the first value is KSRV_QBE1. The stored name has no colon, as Bind
        // takes it that way.
        const auto param = [&out](const QVariant& value) {
            const QString name = QStringLiteral("KSRV_QBE%1").arg(out.Values.size() + 1);
            out.Values.emplace_back(name, value);
            return u':' + name;
        };
        // Only builds the exception; the cases below throw it themselves.
        const auto refuse = [&] {
            return EServerError(QStringLiteral("Provider %1: \"%2\" is not a value of the column %3")
                                    .arg(provider.Name, criterion.Value.toString(), criterion.Column));
        };
        QString condition;
        switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftFloat: {
            bool ok = false;
            // Text that is not a number, the empty string included, is refused rather than
            // compared as 0.
            const double value = criterion.Value.toDouble(&ok);
            if (!ok)
                throw refuse();
            condition = QStringLiteral("%1 = %2").arg(column, param(value));
            break;
        }
        case TFieldType::ftDateTime: {
            const QDateTime value = criterion.Value.toDateTime();
            if (!value.isValid())
                throw refuse();
            // The day the user named, whatever time the stored value carries.
            const QDateTime day(value.date(), QTime(0, 0));
            // Taken in a statement of its own so that the lower bound gets the lower number; two
            // calls among the arguments of arg would run in an unspecified order.
            const QString from = param(day);
            // A half-open range: for 31 January it runs from 31 January 00:00 up to but not
            // including 1 February 00:00, so a row stamped 07:31 that day matches.
            condition = QStringLiteral("%1 >= %2 AND %1 < %3").arg(column, from, param(day.addDays(1)));
            break;
        }
        case TFieldType::ftBlob: throw refuse();
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftUnknown:
            // Matches the beginning of the text, with both sides passed through the same folding.
            // An empty value gives the pattern "%", which still leaves out rows where the column
            // is null.
            condition = QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
                            .arg(db.Folded(column), db.Folded(param(EscapeLike(criterion.Value.toString()) + u'%')));
            break;
        }
        // EXISTS keeps a result row once, however many related rows match; a join would repeat it.
        if (related)
            condition = QStringLiteral("EXISTS (SELECT 1 FROM %1 KREL WHERE %2 AND %3)").arg(related->Table, related->Join, condition);
        out.Conditions << condition;
    }
    return out;
}

} // namespace

// The module holds references, so both databases must outlive it.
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

// Looks the statement up by provider and text, and prepares it with its field descriptions on a
// miss. The provider's name is part of the key because field types and key flags depend on the
// provider, and so does the database used. The reference returned points into the cache: it
// survives later insertions but not the clearing of the client cache.
RemoteDataModule::TPrepared& RemoteDataModule::Prepared(const TProviderDef& provider, const QString& sql, IDatabase& db,
                                                        bool bounded)
{
    auto& cache = bounded ? FClientCache : FCache;
    const QString key = provider.Name + QLatin1Char('\n') + sql;
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    TPrepared prepared;
    try {
        // A statement that fails here is not cached, so the next request tries it again.
        prepared.Stmt = db.Prepare(sql);
    } catch (const EDatabaseError& e) {
        throw EServerError(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
    }
    for (int i = 0; i < prepared.Stmt->ColumnCount(); ++i) {
        TFieldDefData f = ResultField(provider, *prepared.Stmt, i);
        if (provider.KeyColumns.contains(f.Name, Qt::CaseInsensitive))
            f.ProviderFlags |= pfInKey;
        // Types runs parallel to Fields; GetRecords reads column i with Types[i].
        prepared.Types.push_back(f.DataType);
        prepared.Fields.push_back(std::move(f));
    }
    // This destroys entries handed out earlier. GetRecords can live with it because it has
    // finished with its first statement's fields before it asks for a second one.
    if (bounded && cache.size() >= kClientCacheSize)
        cache.clear();
    return cache.emplace(key, std::move(prepared)).first->second;
}

// Client text is accepted only where the provider declares ClientCommandText; for other providers
// the request's CommandText is ignored. Criteria, parameters and the row limits are then applied
// to the statement chosen.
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
    if (provider.ClientCommandText) {
        try {
            // Set for each such request, because the read-only database is shared by requests that
            // may allow different companies. The client's text is not wrapped by ScopedStatement,
            // so this call is what carries the company limits.
            db.RestrictToCompanies(scope.AllowedCompanies);
        } catch (const EDatabaseError& e) {
            throw EServerError(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
        }
    }
    TPrepared* chosen = &Prepared(provider, sql, db, provider.ClientCommandText);
    TCriteriaSql criteria;
    if (!request.Criteria.empty()) {
        // Criteria narrow the provider's rows, still inside what the scope lets the session see.
        criteria = CriteriaSql(provider, chosen->Fields, request.Criteria, db);
        // The line break after the inner text keeps a trailing "--" comment in it from swallowing
        // the closing parenthesis.
        const QString narrowed =
            QStringLiteral("SELECT * FROM (\r\n%1\r\n) KQBE\r\nWHERE %2").arg(sql, criteria.Conditions.join(QStringLiteral(" AND ")));
        // The values are parameters, so the same columns queried with other values reuse the
        // cached statement.
        chosen = &Prepared(provider, narrowed, db, true);
    }
    TPrepared& prepared = *chosen;
    IStatement& stmt = *prepared.Stmt;
    TResetGuard guard{stmt};
    stmt.Reset();

    for (const auto& param : request.Params) {
        // Reserved names are tested before Bind runs and get the same answer as unknown ones.
        if (IsServerParam(param.Name) || !stmt.Bind(param.Name, param.Value))
            throw EServerError(QStringLiteral("Provider %1: the statement has no parameter \"%2\"").arg(provider.Name, param.Name));
    }
    // Bound directly, since the loop above would refuse their KSRV_ names.
    for (const auto& [name, value] : criteria.Values)
        stmt.Bind(name, value);
    if (!provider.UserColumn.isEmpty())
        stmt.Bind(kScopeUser, scope.User);
    // The same test of scope.Company as the one passed to ScopedStatement; were the two to differ,
    // the placeholder in the text would stay unbound.
    if (!provider.ClientCommandText && !provider.CompanyColumn.isEmpty()) {
        if (scope.Company > 0)
            stmt.Bind(kScopeCompany, scope.Company);
        else
            stmt.Bind(kScopeUser, scope.User);
    }

    TDataPacket packet;
    packet.Fields = prepared.Fields;
    const size_t columns = prepared.Types.size();
    qint64 bytes = 0;
    try {
        while (stmt.Next()) {
            TRowData row;
            row.reserve(columns);
            for (size_t i = 0; i < columns; ++i)
                row.push_back(stmt.Value(int(i), prepared.Types[i]));
            if (provider.ClientCommandText) {
                for (const auto& v : row)
                    bytes += ValueBytes(v);
                // The row just read is already in bytes but not yet in packet.Rows, so 100,000
                // rows pass and the next one is refused. The whole answer is given up rather than
                // cut short.
                if (packet.Rows.size() >= kClientMaxRows || bytes > kClientMaxBytes)
                    throw EServerError(QStringLiteral("Provider %1: the answer would hold more than %2 rows or %3 MB; "
                                                      "narrow the query")
                                           .arg(provider.Name)
                                           .arg(kClientMaxRows)
                                           .arg(kClientMaxBytes / (1024 * 1024)));
            }
            packet.Rows.push_back(std::move(row));
        }
    } catch (const EServerError&) {
        // The limit's message already names the provider and goes out unchanged.
        throw;
    } catch (const EDatabaseError& e) {
        throw EServerError(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
    }
    return packet;
}

// Providers without an UpdateTable are read-only. What the resolver returns goes back as it is;
// only an EStorageFailure is turned into an EServerError here.
TApplyResult RemoteDataModule::ApplyUpdates(const TApplyRequest& request)
{
    const TProviderDef& provider = Provider(request.ProviderName);
    if (provider.UpdateTable.isEmpty())
        throw EServerError(QStringLiteral("Provider %1 does not accept changes").arg(provider.Name));
    try {
        return FResolver.Apply(provider, request.Delta, request.MaxErrors);
    } catch (const EStorageFailure& e) {
        throw EServerError(QStringLiteral("Provider %1: nothing was stored: %2").arg(provider.Name, e.Message()));
    }
}

} // namespace knmconbp
