#pragma once
// Salted password hashes. New hashes are Argon2id (libsodium's crypto_pwhash), stored in the
// encoded form that carries its own salt and limits; hashes of the older kind (PBKDF2-HMAC-SHA256
// with a separate salt and iteration count) still verify and are replaced at the next login.
// Passwords and hashes never leave this layer: not in messages, not in logs, not in any answer to
// a client.
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace knmconbp {

// The work of one new hash. The defaults are libsodium's interactive limits for Argon2id: two
// passes over 64 MiB, about a tenth of a second per login on one core; a guessing attacker pays
// the same memory for every guess. Tests may lower them; a production server keeps them.
struct TPasswordCost {
    unsigned long long OpsLimit = 2;
    std::size_t MemLimit = std::size_t(64) * 1024 * 1024;

    bool operator==(const TPasswordCost&) const = default;
};

// The columns of a stored hash. Argon2id: Hash is the encoded text ("$argon2id$v=19$m=...,t=...,
// p=1$salt$hash"), Salt is empty and Iterations 0. Older kind: raw PBKDF2 output, its salt and
// iteration count.
struct TPasswordHash {
    QByteArray Salt;
    QByteArray Hash;
    int Iterations = 0;
};

// The iteration count of the older kind, kept for hashes stored before Argon2id.
constexpr int kDefaultPasswordIterations = 210000;

TPasswordHash HashPassword(const QString& password, const TPasswordCost& cost = {});
// A hash of the older kind; only for verifying and for tests of the upgrade.
TPasswordHash LegacyPasswordHash(const QString& password, int iterations = kDefaultPasswordIterations);
// Constant-time comparison of a candidate password against a stored hash of either kind.
bool VerifyPassword(const QString& password, const TPasswordHash& stored);
// True for a hash of the older kind, or an Argon2id hash made with other limits than these.
bool NeedsRehash(const TPasswordHash& stored, const TPasswordCost& cost = {});

} // namespace knmconbp
