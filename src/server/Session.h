#pragma once
// Who is logged in and which companies they may use.
#include "Storage.h"

#include <vector>

namespace knmconbp {

struct TSession {
    QString User;
    QString Type;
    int DefaultCompany = 0;
    std::vector<int> Companies; // ascending

    bool MayUse(int company) const;
};

class Authenticator {
public:
    explicit Authenticator(IDatabase& db) : FDb(db) {}

    // The session of a user whose password matches; otherwise EServerError with one message for
    // an unknown user and a wrong password alike.
    TSession Login(const QString& user, const QString& password);
    bool PasswordMatches(const QString& user, const QString& password);
    std::vector<TCompanyItem> Companies(const TSession& session);

private:
    IDatabase& FDb;
};

} // namespace knmconbp
