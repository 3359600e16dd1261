#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256). Passwords and hashes never leave this layer:
// not in messages, not in logs, not in any answer to a client.
#include <QByteArray>
#include <QString>

namespace knmconbp {

struct TPasswordHash {
    QByteArray Salt;
    QByteArray Hash;
    int Iterations = 0;
};

// Enough work per guess to make a stolen table expensive to search, little enough for a login.
constexpr int kDefaultPasswordIterations = 210000;

TPasswordHash HashPassword(const QString& password, int iterations = kDefaultPasswordIterations);
// Constant-time comparison of a candidate password against a stored hash.
bool VerifyPassword(const QString& password, const TPasswordHash& stored);

} // namespace knmconbp
