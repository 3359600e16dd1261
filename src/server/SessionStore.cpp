/*
 * Keeps sessions in GN_SESIO and counts of failed logins in GN_INTEN. Open stores a session under
 * the hash of its secret, Find looks it up by hashing the secret again, checks both age limits and
 * now and then renews the time of last use, and Close deletes it. For logins, SecondsToWait turns
 * the failures recorded by LoginFailed into a delay, and LoginSucceeded clears them. Times are
 * seconds as doubles, taken from one clock.
 */
#include "SessionStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace knmconbp {

namespace {

// A session is marked as used at most this often, so that reading does not mean writing.
constexpr double kTouchSeconds = 60;

QString NormalUser(const QString& user) {
    return user.trimmed().toUpper();
}

} // namespace

SessionStore::SessionStore(IDatabase& db, TSessionPolicy policy, TClock clock)
    : FDb(db), FPolicy(policy), FClock(std::move(clock)) {}

double SessionStore::Now() const {
    return FClock ? FClock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The stored key is 64 lowercase hex digits; changing the hash or its spelling would make the
// existing sessions impossible to find.
QString SessionStore::Key(const QByteArray& secret) {
    return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}

void SessionStore::Open(const QByteArray& secret, const QString& user, const QByteArray& proof) {
    const double now = Now();
    Transaction tx(FDb);
    // Ended sessions go when a new one comes, so the table holds only live ones.
    auto purge =
        FDb.Prepare(QStringLiteral("DELETE FROM GN_SESIO WHERE FEC_ULTI < :idle OR FEC_CREA < :old"));
    // These limits mirror the test in Find. With 1800 idle seconds and now at 10000, rows last
    // used before 8200 go, and one used at exactly 8200 stays.
    purge->Bind(QStringLiteral("idle"), now - FPolicy.IdleSeconds);
    purge->Bind(QStringLiteral("old"), now - FPolicy.MaxAgeSeconds);
    purge->Execute();
    auto insert =
        FDb.Prepare(QStringLiteral("INSERT INTO GN_SESIO (HAS_SESI, COD_USUA, PRU_PASS, FEC_CREA, FEC_ULTI) "
                                   "VALUES (:key, :user, :proof, :now, :now)"));
    insert->Bind(QStringLiteral("key"), Key(secret));
    insert->Bind(QStringLiteral("user"), user);
    insert->Bind(QStringLiteral("proof"), proof);
    insert->Bind(QStringLiteral("now"), now);
    insert->Execute();
    tx.Commit();
}

std::optional<SessionStore::TFound> SessionStore::Find(const QByteArray& secret) {
    if (secret.isEmpty())
        return std::nullopt;
    const QString key = Key(secret);
    if (!FFind)
        FFind = FDb.Prepare(QStringLiteral(
            "SELECT COD_USUA, PRU_PASS, FEC_CREA, FEC_ULTI FROM GN_SESIO WHERE HAS_SESI = :key"));
    FFind->Bind(QStringLiteral("key"), key);
    if (!FFind->Next()) {
        FFind->Reset();
        return std::nullopt;
    }
    // All columns are copied out before the Reset below, after which the row is no longer
    // available.
    TFound found{FFind->Value(0, TFieldType::ftString).toString(),
                 FFind->Value(1, TFieldType::ftBlob).toByteArray()};
    const double created = FFind->Value(2, TFieldType::ftFloat).toDouble();
    const double used = FFind->Value(3, TFieldType::ftFloat).toDouble();
    FFind->Reset(); // no read stays open between requests
    const double now = Now();
    // Age counts from creation, so steady use does not carry a session past MaxAgeSeconds.
    if (now - used > FPolicy.IdleSeconds || now - created > FPolicy.MaxAgeSeconds) {
        Close(secret);
        return std::nullopt;
    }
    // The stored time can lag behind real use by just under a minute: a request 59 seconds after
    // the last mark writes nothing, so with a limit of 1800 the session may end 1741 seconds after
    // that request.
    if (now - used >= kTouchSeconds) {
        auto touch = FDb.Prepare(QStringLiteral("UPDATE GN_SESIO SET FEC_ULTI = :now WHERE HAS_SESI = :key"));
        touch->Bind(QStringLiteral("now"), now);
        touch->Bind(QStringLiteral("key"), key);
        touch->Execute();
    }
    return found;
}

void SessionStore::Close(const QByteArray& secret) {
    auto stmt = FDb.Prepare(QStringLiteral("DELETE FROM GN_SESIO WHERE HAS_SESI = :key"));
    stmt->Bind(QStringLiteral("key"), Key(secret));
    stmt->Execute();
}

double SessionStore::SecondsToWait(const QString& user) {
    auto stmt = FDb.Prepare(QStringLiteral("SELECT NUM_FALL, FEC_ULTI FROM GN_INTEN WHERE COD_USUA = :user"));
    stmt->Bind(QStringLiteral("user"), NormalUser(user));
    if (!stmt->Next())
        return 0;
    const int failures = stmt->Value(0, TFieldType::ftInteger).toInt();
    const double last = stmt->Value(1, TFieldType::ftFloat).toDouble();
    if (failures < FPolicy.FreeFailures)
        return 0;
    // One second after the first failures beyond the free ones, doubling with each more.
    const double delay =
        std::min(FPolicy.MaxDelaySeconds, std::ldexp(1.0, std::min(failures - FPolicy.FreeFailures, 30)));
    // With 3 free failures, the third gives 2^0 = 1 second, the fifth 4 and the ninth 64, cut to
    // 60 by the default maximum. The exponent stops at 30 to keep the power finite. For a fifth
    // failure at 1000 and now at 1001, 3 seconds remain; a delay already over gives 0, not a
    // negative number.
    return std::max(0.0, last + delay - Now());
}

void SessionStore::LoginFailed(const QString& user) {
    const QString who = NormalUser(user).left(8);
    if (who.isEmpty())
        return;
    Transaction tx(FDb);
    // The database does the addition, so failures counted by several server processes are not lost
    // to a stale read. No row changed means a first failure, which the insert records as 1.
    auto update = FDb.Prepare(QStringLiteral(
        "UPDATE GN_INTEN SET NUM_FALL = NUM_FALL + 1, FEC_ULTI = :now WHERE COD_USUA = :user"));
    update->Bind(QStringLiteral("now"), Now());
    update->Bind(QStringLiteral("user"), who);
    if (update->Execute() == 0) {
        auto insert = FDb.Prepare(
            QStringLiteral("INSERT INTO GN_INTEN (COD_USUA, NUM_FALL, FEC_ULTI) VALUES (:user, 1, :now)"));
        insert->Bind(QStringLiteral("user"), who);
        insert->Bind(QStringLiteral("now"), Now());
        insert->Execute();
    }
    tx.Commit();
}

// Removing the row restarts the count, so the user has all the free failures again; without a row
// the delete does nothing.
void SessionStore::LoginSucceeded(const QString& user) {
    auto stmt = FDb.Prepare(QStringLiteral("DELETE FROM GN_INTEN WHERE COD_USUA = :user"));
    stmt->Bind(QStringLiteral("user"), NormalUser(user));
    stmt->Execute();
}

} // namespace knmconbp
