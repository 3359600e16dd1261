/*
 * Turns passwords into stored hashes and checks candidates against them, in two formats told apart
 * by the text of the hash itself. New hashes come from libsodium as one self-describing string,
 * while the older format keeps a raw PBKDF2 key beside its salt and iteration count. Verification
 * picks the matching algorithm, and the rehash check looks only at the stored value, so it says
 * nothing about whether a password was right.
 */
#include "Passwords.h"
#include "rtl/SysUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

namespace knmconbp {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kLegacyHashBytes = 32;

void InitSodium() {
    // The static runs sodium_init once, even with concurrent first callers; a failed start is
    // remembered, so later calls throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EServerError(QStringLiteral("The password library could not start"));
}

bool IsArgon2id(const TPasswordHash& stored) {
    return stored.Hash.startsWith(crypto_pwhash_STRPREFIX);
}

QByteArray DerivePbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kLegacyHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw EServerError(QStringLiteral("Password hashing failed"));
    return out;
}

} // namespace

TPasswordHash HashPassword(const QString& password, const TPasswordCost& cost) {
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(encoded, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              cost.OpsLimit, cost.MemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw EServerError(QStringLiteral("Password hashing failed: not enough memory"));
    TPasswordHash h;
    h.Salt = QByteArray(""); // the salt is inside the encoded text; the column wants a value
    // Copies up to the terminating zero, dropping the unused rest of the fixed buffer.
    h.Hash = QByteArray(encoded);
    return h;
}

TPasswordHash LegacyPasswordHash(const QString& password, int iterations) {
    TPasswordHash h;
    h.Salt = QByteArray(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.Salt.data()), kSaltBytes) != 1)
        throw EServerError(QStringLiteral("No random numbers for a password salt"));
    h.Iterations = iterations;
    // The salt must be filled before this, since it feeds the derivation.
    h.Hash = DerivePbkdf2(password, h.Salt, iterations);
    return h;
}

bool VerifyPassword(const QString& password, const TPasswordHash& stored) {
    const QByteArray utf8 = password.toUtf8();
    if (IsArgon2id(stored)) {
        InitSodium();
        // The encoded text must be terminated for libsodium; QByteArray's data always is.
        return crypto_pwhash_str_verify(stored.Hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size())) == 0;
    }
    // An incomplete row counts as a mismatch, not an error. The size test also keeps the 32-byte
    // comparison below within the stored hash.
    if (stored.Iterations <= 0 || stored.Salt.isEmpty() || stored.Hash.size() != kLegacyHashBytes)
        return false;
    const QByteArray candidate = DerivePbkdf2(password, stored.Salt, stored.Iterations);
    return CRYPTO_memcmp(candidate.constData(), stored.Hash.constData(), kLegacyHashBytes) == 0;
}

bool NeedsRehash(const TPasswordHash& stored, const TPasswordCost& cost) {
    if (!IsArgon2id(stored))
        return true;
    InitSodium();
    // libsodium returns 0 for matching limits, 1 for different ones and -1 for unreadable text, so
    // a malformed hash also asks for replacement.
    return crypto_pwhash_str_needs_rehash(stored.Hash.constData(), cost.OpsLimit, cost.MemLimit) != 0;
}

} // namespace knmconbp
