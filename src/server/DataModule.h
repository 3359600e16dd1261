#pragma once
// The remote data module: answers data-packet requests of its providers and hands deltas to the
// resolver. Rights are the caller's business (the application server checks them first); this
// class only knows which companies a request may see.
#include "Providers.h"
#include "Resolver.h"
#include "Storage.h"

#include <unordered_map>

namespace knmconbp {

// What the session allows a request to see.
struct TRequestScope {
    QString User;
    int Company = 0;           // the request's company; 0: all of AllowedCompanies
    std::vector<int> AllowedCompanies;
};

class RemoteDataModule {
public:
    // readWrite serves the providers and the resolver; readOnly the client's own statements.
    RemoteDataModule(IDatabase& readWrite, IDatabase& readOnly);
    ~RemoteDataModule();

    TDataPacket GetRecords(const TRecordsRequest& request, const TRequestScope& scope);
    TApplyResult ApplyUpdates(const TApplyRequest& request);

    // The provider a request names; EServerError when there is none.
    static const TProviderDef& Provider(const QString& name);

private:
    struct TPrepared {
        std::unique_ptr<IStatement> Stmt;
        std::vector<TFieldDefData> Fields;
        std::vector<TFieldType> Types;
    };
    // bounded: a statement of the client's or of its criteria, kept among a few recent ones.
    TPrepared& Prepared(const TProviderDef& provider, const QString& sql, IDatabase& db, bool bounded);

    IDatabase& FReadWrite;
    IDatabase& FReadOnly;
    // Prepared once per provider and statement; a re-query only binds and steps.
    std::unordered_map<QString, TPrepared> FCache;
    std::unordered_map<QString, TPrepared> FClientCache; // the client's statements, bounded
    Resolver FResolver;
};

} // namespace knmconbp
