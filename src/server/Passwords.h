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

// The work of one new hash. The defaults are the current recommended minimum for Argon2id (OWASP's
// password storage guidance: two passes over 19 MiB, one lane): about 16 ms per login on one core,
// while every guess of an attacker still pays 19 MiB of memory. libsodium's "interactive" limits
// (64 MiB) cost a login four times as much for a margin the recommendation does not ask for, and
// the login is on the path of every module load. Tests may lower them; a production server keeps
// them. A stored hash with other limits is replaced at its next successful login.
struct TPasswordCost {
    unsigned long long OpsLimit = 2;
    std::size_t MemLimit = std::size_t(19) * 1024 * 1024;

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
