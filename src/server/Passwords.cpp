#include "Passwords.h"
#include "rtl/SysUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace knmconbp {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw EServerError(QStringLiteral("Password hashing failed"));
    return out;
}

} // namespace

TPasswordHash HashPassword(const QString& password, int iterations)
{
    TPasswordHash h;
    h.Salt = QByteArray(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.Salt.data()), kSaltBytes) != 1)
        throw EServerError(QStringLiteral("No random numbers for a password salt"));
    h.Iterations = iterations;
    h.Hash = Derive(password, h.Salt, iterations);
    return h;
}

bool VerifyPassword(const QString& password, const TPasswordHash& stored)
{
    if (stored.Iterations <= 0 || stored.Salt.isEmpty() || stored.Hash.size() != kHashBytes)
        return false;
    const QByteArray candidate = Derive(password, stored.Salt, stored.Iterations);
    return CRYPTO_memcmp(candidate.constData(), stored.Hash.constData(), kHashBytes) == 0;
}

} // namespace knmconbp
