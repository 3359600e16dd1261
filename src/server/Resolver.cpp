#include "Resolver.h"
#include "Catalog.h"
#include "Consecutives.h"

namespace knmconbp {

namespace {

const QString kRowSavepoint = QStringLiteral("KSRV_ROW");

// Thrown for one row of a delta: the row is refused, the apply decides what happens to the rest.
class ERowRefused : public EDatabaseError {
public:
    explicit ERowRefused(const QString& message, TUpdateErrorKind kind = TUpdateErrorKind::Other, QString column = {})
        : EDatabaseError(message), Kind(kind), Column(std::move(column)) {}
    TUpdateErrorKind Kind;
    QString Column;
};

// Equal, with two empty values counting as equal.
QString NullSafeEqual(const IDatabase& db) {
    return db.Engine() == TEngine::Postgres ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS");
}

QString NewName(const TColumnDef& c) { return QStringLiteral("N_") + c.Name; }
QString OldName(const TColumnDef& c) { return QStringLiteral("O_") + c.Name; }

QString KeyText(const TProviderDef& provider, const std::vector<QString>& names, const std::vector<QVariant>& values)
{
    QStringList parts;
    for (size_t i = 0; i < names.size(); ++i)
        if (provider.KeyColumns.contains(names[i], Qt::CaseInsensitive))
            parts << QStringLiteral("%1=%2").arg(names[i], values[i].toString().trimmed());
    return parts.join(QStringLiteral(", "));
}

// The register row's numbering columns, by name, as the apply is about to store them.
TRegisterNumber RegisterNumber(const std::vector<QString>& names, const std::vector<QVariant>& newValues,
                               const std::vector<QVariant>& oldValues, bool insert) {
    const auto value = [&](const std::vector<QVariant>& values, const char* column) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == QLatin1String(column))
                return values[i];
        return QVariant();
    };
    TRegisterNumber r;
    r.Insert = insert;
    r.Company = value(newValues, "COD_EMPR");
    r.Option = value(newValues, "OPC_CERT");
    r.Number = value(newValues, "RMT_BOPE");
    if (!insert) {
        r.OldCompany = value(oldValues, "COD_EMPR");
        r.OldEmployee = value(oldValues, "COD_EMPL");
        r.OldContract = value(oldValues, "NRO_CONT");
        r.OldOption = value(oldValues, "OPC_CERT");
        r.OldNumber = value(oldValues, "RMT_BOPE");
    }
    return r;
}

bool IsKnownKind(TUpdateKind kind)
{
    return kind == TUpdateKind::ukInsert || kind == TUpdateKind::ukModify || kind == TUpdateKind::ukDelete;
}

} // namespace

Resolver::~Resolver() = default;

// A delta comes from outside: its shape (each column once, known update kinds, a value for every
// column and each a single value) is checked before anything is written, and a fault refuses the
// whole delta with the row and the column it was found in.
void Resolver::CheckDelta(const TProviderDef& provider, const std::vector<TBinding>& columns, const TDelta& delta)
{
    for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (columns[i].Column == columns[j].Column)
                throw EServerError(QStringLiteral("Provider %1: the change names the column %2 twice").arg(provider.Name, columns[i].Column->Name));
    for (size_t r = 0; r < delta.Rows.size(); ++r) {
        const TDeltaRow& row = delta.Rows[r];
        const QString where = QStringLiteral("Provider %1, row %2 of the change").arg(provider.Name).arg(r + 1);
        if (!IsKnownKind(row.UpdateKind))
            throw EServerError(QStringLiteral("%1: unknown update kind %2").arg(where).arg(int(row.UpdateKind)));
        const bool needsNew = row.UpdateKind != TUpdateKind::ukDelete;
        const bool needsOld = row.UpdateKind != TUpdateKind::ukInsert;
        for (const auto& b : columns) {
            const size_t index = size_t(b.DeltaIndex);
            if ((needsNew && index >= row.NewValues.size()) || (needsOld && index >= row.OldValues.size()))
                throw EServerError(QStringLiteral("%1: no value for the column %2").arg(where, b.Column->Name));
            // Whether a single value fits its column (width, range, type) is the row's own
            // refusal, reported with the row like a conflict; a list or a map is no value at all.
            for (const TRowData* values : {needsNew ? &row.NewValues : nullptr, needsOld ? &row.OldValues : nullptr})
                if (values && !IsSingleValue((*values)[index]))
                    throw EServerError(QStringLiteral("%1, column %2: a %3 is not a single value")
                                           .arg(where, b.Column->Name, QString::fromLatin1((*values)[index].typeName())));
        }
    }
}

IStatement& Resolver::Cached(const QString& sql)
{
    auto it = FStatements.find(sql);
    if (it == FStatements.end())
        it = FStatements.emplace(sql, FDb.Prepare(sql)).first;
    it->second->Reset();
    return *it->second;
}

void Resolver::ApplyRow(const TProviderDef& provider, const TTableDef& table, const std::vector<TBinding>& columns,
                        const TDeltaRow& row)
{
    const bool needsNew = row.UpdateKind != TUpdateKind::ukDelete;
    const bool needsOld = row.UpdateKind != TUpdateKind::ukInsert;
    for (const auto& b : columns) {
        if ((needsNew && size_t(b.DeltaIndex) >= row.NewValues.size()) || (needsOld && size_t(b.DeltaIndex) >= row.OldValues.size()))
            throw ERowRefused(QStringLiteral("Provider %1: the change to %2 has fewer values than columns").arg(provider.Name, table.Name));
    }

    QStringList setList, insertCols, insertVals, whereList;
    std::vector<QString> keyNames;
    std::vector<QVariant> newValues(columns.size()), oldValues(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColumnDef& c = *columns[i].Column;
        if (needsNew)
            newValues[i] = ColumnValue(c, row.NewValues[size_t(columns[i].DeltaIndex)], table.Name);
        if (needsOld)
            oldValues[i] = ColumnValue(c, row.OldValues[size_t(columns[i].DeltaIndex)], table.Name);
        // A missing value is refused by name, before the engine says it in its own words.
        if (needsNew && c.NotNull && newValues[i].isNull())
            throw ERowRefused(QStringLiteral("Provider %1: the column %2 of %3 must have a value").arg(provider.Name, c.Name, table.Name),
                              TUpdateErrorKind::Required, c.Name);
        keyNames.push_back(c.Name);
        setList << QStringLiteral("%1 = :%2").arg(c.Name, NewName(c));
        insertCols << c.Name;
        insertVals << QLatin1Char(':') + NewName(c);
        // Every compared column, not only the key, must still hold what the client fetched:
        // that is what tells a row changed by another user. Blobs are not compared.
        // A column that cannot be empty compares with "=", which the engine's index serves.
        if (c.Type != TFieldType::ftBlob)
            whereList << QStringLiteral("%1 %2 :%3")
                             .arg(c.Name, c.NotNull ? QStringLiteral("=") : NullSafeEqual(FDb), OldName(c));
    }

    // Inside the apply's transaction, which holds the write lock: what it sees stays true until commit.
    if (provider.UniqueGeneratedConsecutive && needsNew)
        CheckGeneratedConsecutive(FDb, RegisterNumber(keyNames, newValues, oldValues, !needsOld));

    QString sql;
    switch (row.UpdateKind) {
    case TUpdateKind::ukInsert:
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table.Name, insertCols.join(QLatin1Char(',')), insertVals.join(QLatin1Char(',')));
        break;
    case TUpdateKind::ukModify:
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table.Name, setList.join(QLatin1Char(',')), whereList.join(QStringLiteral(" AND ")));
        break;
    case TUpdateKind::ukDelete:
        sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.Name, whereList.join(QStringLiteral(" AND ")));
        break;
    }
    IStatement& stmt = Cached(sql);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (needsNew)
            stmt.Bind(NewName(*columns[i].Column), newValues[i]);
        if (needsOld)
            stmt.Bind(OldName(*columns[i].Column), oldValues[i]);
    }
    int affected = 0;
    try {
        affected = stmt.Execute();
    } catch (const EKeyViolation&) {
        stmt.Reset();
        throw ERowRefused(QStringLiteral("Provider %1: a row with the key %2 already exists in %3")
                              .arg(provider.Name, KeyText(provider, keyNames, newValues), table.Name),
                          TUpdateErrorKind::KeyViolation);
    } catch (const EStorageFailure&) {
        stmt.Reset();
        throw;
    } catch (const EDatabaseError& e) {
        stmt.Reset();
        throw ERowRefused(QStringLiteral("Provider %1: %2").arg(provider.Name, e.Message()));
    }
    stmt.Reset();
    if (affected != 1) {
        const auto& key = needsOld ? oldValues : newValues;
        throw ERowRefused(QStringLiteral("Record not found or changed by another user (provider %1, table %2, key %3)")
                              .arg(provider.Name, table.Name, KeyText(provider, keyNames, key)),
                          TUpdateErrorKind::Changed);
    }
}

TApplyResult Resolver::Apply(const TProviderDef& provider, const TDelta& delta, int maxErrors)
{
    const TTableDef* table = FindTable(provider.UpdateTable);
    if (table == nullptr)
        throw EServerError(QStringLiteral("Provider %1 has no table to update").arg(provider.Name));

    // The server's own column definitions decide what is written and compared; flags a client
    // sends with its delta are not trusted. Columns of the delta outside the table are ignored.
    std::vector<TBinding> columns;
    for (int i = 0; i < int(delta.Fields.size()); ++i)
        if (const TColumnDef* c = table->Find(delta.Fields[size_t(i)].Name))
            columns.push_back({i, c});
    for (const auto& key : provider.KeyColumns) {
        const bool present = std::any_of(columns.begin(), columns.end(), [&](const TBinding& b) { return b.Column->Name == key; });
        if (!present)
            throw EServerError(QStringLiteral("Provider %1: the change has no key column %2").arg(provider.Name, key));
    }

    CheckDelta(provider, columns, delta);

    TApplyResult result;
    Transaction tx(FDb);
    for (int i = 0; i < int(delta.Rows.size()); ++i) {
        FDb.Savepoint(kRowSavepoint);
        try {
            ApplyRow(provider, *table, columns, delta.Rows[size_t(i)]);
            FDb.Release(kRowSavepoint);
        } catch (const EStorageFailure&) {
            throw; // not this row's fault; the engine may have dropped the transaction already
        } catch (const EDatabaseError& e) {
            FDb.RollbackTo(kRowSavepoint);
            const auto* refused = dynamic_cast<const ERowRefused*>(&e);
            result.Errors.push_back({i, e.Message(), refused ? refused->Kind : TUpdateErrorKind::Other,
                                     refused ? refused->Column : QString()});
            result.ErrorCount = int(result.Errors.size());
            if (maxErrors == 0 || (maxErrors > 0 && result.ErrorCount > maxErrors))
                return result; // the transaction rolls back: nothing of this delta is written
        }
    }
    tx.Commit();
    return result;
}

} // namespace knmconbp
