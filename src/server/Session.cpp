/*
 * Checks passwords against GN_USUAR and builds the session of a user from the database. Login runs
 * PasswordMatches first and then SessionOf, which reads the user's row and companies through two
 * statements kept for reuse. Neither fills the session's PasswordProof; NewSessionSecret and
 * PasswordProof supply the values for that, and ProofMatches checks a repeated password against
 * them without touching the database.
 */
#include "Session.h"
#include "Passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

namespace knmconbp {

namespace {

const QString kLoginRefused = QStringLiteral("Login refused: unknown user or wrong password");

// Lookups bind this form, so " ana " and "ANA" reach the same row; it relies on COD_USUA being
// stored in upper case.
QString NormalUser(const QString& user) { return user.trimmed().toUpper(); }

} // namespace

// The binary search needs Companies in ascending order, which SessionOf gets from its ORDER BY.
bool TSession::MayUse(int company) const { return std::binary_search(Companies.begin(), Companies.end(), company); }

bool Authenticator::PasswordMatches(const QString& user, const QString& password)
{
    auto stmt = FDb.Prepare(QStringLiteral("SELECT PWD_SALT, PWD_HASH, PWD_ITER FROM GN_USUAR WHERE COD_USUA = :user"));
    stmt->Bind(QStringLiteral("user"), NormalUser(user));
    TPasswordHash stored;
    const bool known = stmt->Next();
    if (known) {
        stored.Salt = stmt->Value(0, TFieldType::ftBlob).toByteArray();
        stored.Hash = stmt->Value(1, TFieldType::ftBlob).toByteArray();
        stored.Iterations = stmt->Value(2, TFieldType::ftInteger).toInt();
    } else {
        // Spend the same work on an unknown user, so timing does not tell which part was wrong.
        if (FUnknownUser.Hash.isEmpty())
            FUnknownUser = HashPassword(QStringLiteral("no such user"), FCost);
        stored = FUnknownUser;
    }
    // The values are already copied into stored; the read ends here, before the slow verification
    // and before Rehash updates the same table.
    stmt.reset();
    // VerifyPassword stands first on purpose: with known in front, the short circuit would skip
    // the work for an unknown user. known still decides, so a password that happens to fit the
    // substitute hash is refused.
    const bool matches = VerifyPassword(password, stored) && known;
    if (matches && NeedsRehash(stored, FCost))
        Rehash(user, password);
    return matches;
}

// Salt, hash and iteration count verify only together, so one UPDATE replaces all three. Call it
// only with a password that has just matched, as whatever is passed becomes the user's password.
void Authenticator::Rehash(const QString& user, const QString& password)
{
    const TPasswordHash fresh = HashPassword(password, FCost);
    try {
        auto update = FDb.Prepare(
            QStringLiteral("UPDATE GN_USUAR SET PWD_SALT = :salt, PWD_HASH = :hash, PWD_ITER = :iter WHERE COD_USUA = :user"));
        update->Bind(QStringLiteral("salt"), fresh.Salt);
        update->Bind(QStringLiteral("hash"), fresh.Hash);
        update->Bind(QStringLiteral("iter"), fresh.Iterations);
        update->Bind(QStringLiteral("user"), NormalUser(user));
        update->Execute();
    } catch (const EDatabaseError& e) {
        // The login itself stands; the old hash still verifies and is replaced another time.
        qWarning("knmconbp: the password hash of %s could not be renewed: %s", qPrintable(NormalUser(user)), qPrintable(e.Message()));
    }
}

TSession Authenticator::Login(const QString& user, const QString& password)
{
    if (!PasswordMatches(user, password))
        throw EServerError(kLoginRefused);
    // The user is read again after the password check; a row deleted in between gives the same
    // refusal as a wrong password.
    auto s = SessionOf(user);
    if (!s)
        throw EServerError(kLoginRefused);
    return *s;
}

std::optional<TSession> Authenticator::SessionOf(const QString& user)
{
    if (!FUserInfo) {
        FUserInfo = FDb.Prepare(QStringLiteral("SELECT COD_USUA, TIP_USUA, EMP_DEFA FROM GN_USUAR WHERE COD_USUA = :user"));
        FUserRights = FDb.Prepare(QStringLiteral("SELECT COD_EMPR FROM GN_USUEM WHERE COD_USUA = :user ORDER BY COD_EMPR"));
    }
    // Rewound whatever way this ends, so that no read stays open between requests.
    struct TRewind {
        IStatement& A;
        IStatement& B;
        ~TRewind()
        {
            A.Reset();
            B.Reset();
        }
    } rewind{*FUserInfo, *FUserRights};
    TSession s;
    FUserInfo->Bind(QStringLiteral("user"), NormalUser(user));
    if (!FUserInfo->Next())
        return std::nullopt;
    // The code as stored, not as typed, goes into the session and is the key for the rights query
    // below.
    s.User = FUserInfo->Value(0, TFieldType::ftString).toString();
    s.Type = FUserInfo->Value(1, TFieldType::ftString).toString();
    s.DefaultCompany = FUserInfo->Value(2, TFieldType::ftSmallint).toInt();
    FUserRights->Bind(QStringLiteral("user"), s.User);
    while (FUserRights->Next())
        s.Companies.push_back(FUserRights->Value(0, TFieldType::ftSmallint).toInt());
    return s;
}

// The join leaves out a right whose company has no row in GN_EMPRE. The session's user code is
// bound as it is, so it should come from SessionOf.
std::vector<TCompanyItem> Authenticator::Companies(const TSession& session)
{
    auto stmt = FDb.Prepare(QStringLiteral("SELECT e.COD_EMPR, e.NOM_EMPR FROM GN_EMPRE e JOIN GN_USUEM u ON u.COD_EMPR = e.COD_EMPR "
                                           "WHERE u.COD_USUA = :user ORDER BY e.COD_EMPR"));
    stmt->Bind(QStringLiteral("user"), session.User);
    std::vector<TCompanyItem> companies;
    while (stmt->Next()) {
        TCompanyItem item;
        item.Code = stmt->Value(0, TFieldType::ftSmallint).toInt();
        QString name = stmt->Value(1, TFieldType::ftFixedChar).toString();
        // Only blanks at the end go, such as the padding of a fixed-width column; leading and
        // inner ones stay.
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        item.Name = name;
        companies.push_back(item);
    }
    return companies;
}

QByteArray NewSessionSecret()
{
    QByteArray secret(32, Qt::Uninitialized);
    // The buffer starts uninitialized, so any result but 1 must throw rather than let its contents
    // pass as a secret.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), int(secret.size())) != 1)
        throw EServerError(QStringLiteral("No random bytes for a session secret"));
    return secret;
}

QByteArray PasswordProof(const QByteArray& secret, const QString& password)
{
    const QByteArray text = password.toUtf8();
    // Room for the longest digest OpenSSL has; HMAC reports the length really written, 32 bytes
    // for SHA-256, and the rest is cut off below.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(text.constData()),
             size_t(text.size()), reinterpret_cast<unsigned char*>(out.data()), &length) == nullptr)
        throw EServerError(QStringLiteral("Cannot compute a session's password proof"));
    out.truncate(int(length));
    return out;
}

bool ProofMatches(const QByteArray& secret, const QString& password, const QByteArray& proof)
{
    // A missing secret or proof never matches, whatever the password.
    if (secret.isEmpty() || proof.isEmpty())
        return false;
    const QByteArray candidate = PasswordProof(secret, password);
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides; its running time does not depend on where they differ.
    return candidate.size() == proof.size() && CRYPTO_memcmp(candidate.constData(), proof.constData(), size_t(proof.size())) == 0;
}

} // namespace knmconbp
