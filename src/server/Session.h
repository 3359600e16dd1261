#pragma once
// Who is logged in and which companies they may use.
#include "Passwords.h"
#include "Storage.h"

#include <optional>
#include <vector>

namespace knmconbp {

struct TSession {
    QString User;
    QString Type;
    int DefaultCompany = 0;
    std::vector<int> Companies; // ascending
    // HMAC of the login's password keyed with the session's secret: a later call that repeats the
    // password is checked against it without deriving the password hash again, and the stored
    // value tells nothing without the secret, which only the client holds.
    QByteArray PasswordProof;

    bool MayUse(int company) const;
};

class Authenticator {
public:
    explicit Authenticator(IDatabase& db, TPasswordCost cost = {}) : FDb(db), FCost(cost) {}

    // The session of a user whose password matches; otherwise EServerError with one message for
    // an unknown user and a wrong password alike.
    TSession Login(const QString& user, const QString& password);
    bool PasswordMatches(const QString& user, const QString& password);
    std::vector<TCompanyItem> Companies(const TSession& session);
    // The session of a user who logged in earlier (another request, another server process),
    // with type and companies read afresh; nullopt when the user no longer exists.
    std::optional<TSession> SessionOf(const QString& user);

private:
    // Replaces a stored hash of an older kind or other limits, now that the password is known.
    void Rehash(const QString& user, const QString& password);

    IDatabase& FDb;
    TPasswordCost FCost;
    TPasswordHash FUnknownUser; // the work an unknown user's login spends, made once
    // SessionOf runs on every request of the network server: its statements are prepared once.
    std::unique_ptr<IStatement> FUserInfo;
    std::unique_ptr<IStatement> FUserRights;
};

// A fresh random session secret, and the proof of a password under it.
QByteArray NewSessionSecret();
QByteArray PasswordProof(const QByteArray& secret, const QString& password);
bool ProofMatches(const QByteArray& secret, const QString& password, const QByteArray& proof);

} // namespace knmconbp
