#pragma once
// Sessions of the network server and failed logins, kept in the database so that every server
// process on it (behind any load balancer) sees the same sessions and a restart logs no one out.
// Only the SHA-256 of a session's secret is stored: a copy of the table opens no session.
#include "Storage.h"

#include <functional>
#include <optional>

namespace knmconbp {

struct TSessionPolicy {
    double IdleSeconds = 30 * 60;     // a session unused this long has ended
    double MaxAgeSeconds = 12 * 3600; // and any session this old
    int FreeFailures = 3;             // failed logins of a user before they are slowed down
    double MaxDelaySeconds = 60;      // the longest wait imposed after failures
};

class SessionStore {
public:
    using TClock = std::function<double()>; // seconds since the epoch
    SessionStore(IDatabase& db, TSessionPolicy policy, TClock clock = {});

    void Open(const QByteArray& secret, const QString& user, const QByteArray& proof);

    struct TFound {
        QString User;
        QByteArray Proof;
    };
    // The session of a secret; nullopt when unknown or ended (an ended one is removed).
    std::optional<TFound> Find(const QByteArray& secret);
    void Close(const QByteArray& secret);

    // Seconds the user must wait before the next login attempt is looked at; 0 when none.
    double SecondsToWait(const QString& user);
    void LoginFailed(const QString& user);
    void LoginSucceeded(const QString& user);

private:
    static QString Key(const QByteArray& secret);
    double Now() const;

    IDatabase& FDb;
    TSessionPolicy FPolicy;
    TClock FClock;
    std::unique_ptr<IStatement> FFind; // every request looks its session up: prepared once
};

} // namespace knmconbp
