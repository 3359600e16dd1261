#pragma once
// Applies a delta to a provider's update table in one transaction. Rows are found by their key
// columns and by the old values of the other compared columns, so a row that someone else
// changed or deleted meanwhile is refused, never overwritten.
#include "Providers.h"
#include "Storage.h"

#include <unordered_map>

namespace knmconbp {

struct TTableDef;
struct TColumnDef;

class Resolver {
public:
    explicit Resolver(IDatabase& db) : FDb(db) {}
    ~Resolver();

    // MaxErrors 0: the first failing row rolls everything back; -1: failing rows are skipped;
    // n > 0: more than n failing rows roll everything back.
    TApplyResult Apply(const TProviderDef& provider, const TDelta& delta, int maxErrors);

private:
    struct TBinding {
        int DeltaIndex;
        const TColumnDef* Column;
    };
    static void CheckDelta(const TProviderDef& provider, const std::vector<TBinding>& columns, const TDelta& delta);
    void ApplyRow(const TProviderDef& provider, const TTableDef& table, const std::vector<TBinding>& columns,
                  const TDeltaRow& row);
    IStatement& Cached(const QString& sql);

    IDatabase& FDb;
    std::unordered_map<QString, std::unique_ptr<IStatement>> FStatements;
};

} // namespace knmconbp
