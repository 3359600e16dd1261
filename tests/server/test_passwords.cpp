// Password hashes: Argon2id at the standard cost by default, and a stored hash of an older kind or
// other limits verified and replaced at the next successful login.
#include "Passwords.h"
#include "ServerTestSupport.h"

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Reads the hash straight from the table. An unknown user gives a default TPasswordHash and no
// error.
TPasswordHash StoredHash(IDatabase& db, const char* user) {
    auto stmt =
        db.Prepare(QStringLiteral("SELECT PWD_SALT, PWD_HASH, PWD_ITER FROM GN_USUAR WHERE COD_USUA = :u"));
    stmt->Bind(QStringLiteral("u"), QString::fromLatin1(user));
    TPasswordHash h;
    if (stmt->Next()) {
        h.Salt = stmt->Value(0, TFieldType::ftBlob).toByteArray();
        h.Hash = stmt->Value(1, TFieldType::ftBlob).toByteArray();
        h.Iterations = stmt->Value(2, TFieldType::ftInteger).toInt();
    }
    return h;
}

// Make is a function so that hashing waits until the test runs, and building the global table
// below does no work.
struct TStoredCase {
    const char* Name;
    std::function<TPasswordHash()> Make;
    bool Replaced;
};

const TStoredCase kStored[] = {
    {"Pbkdf2Sha256", [] { return LegacyPasswordHash(kPassword, 1000); }, true},
    {"Argon2idOtherLimits",
     [] {
         // 16384 KiB is more than the 8 KiB of the test cost, yet the hash is still replaced:
         // differing limits count, not just weaker ones.
         return HashPassword(kPassword, {1, 16 * 1024});
     },
     true},
    {"Argon2idSameLimits", [] { return HashPassword(kPassword, kTestPasswordCost); }, false},
};

class StoredHashTest : public ServerTest, public ::testing::WithParamInterface<TStoredCase> {};

} // namespace

TEST(Passwords, NewHashesAreArgon2idAtTheRecommendedMinimum) {
    // Hashes at the default cost, since none is passed: 19456 KiB of memory, two passes and one
    // lane, as the prefix shows.
    const TPasswordHash h = HashPassword(kPassword);
    EXPECT_TRUE(h.Hash.startsWith("$argon2id$v=19$m=19456,t=2,p=1$")) << h.Hash.toStdString();
    EXPECT_TRUE(VerifyPassword(kPassword, h));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("s3creto de prueba!"), h));
    EXPECT_FALSE(NeedsRehash(h));
    EXPECT_NE(HashPassword(kPassword, kTestPasswordCost).Hash,
              HashPassword(kPassword, kTestPasswordCost).Hash)
        << "salted";
}

TEST_P(StoredHashTest, VerifiesAndIsReplacedAtTheNextSuccessfulLoginOnly) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    auto peek = Peek();
    IDatabase& db = *peek;
    // Made once and kept. A second Make would draw a new salt and so never equal the stored hash.
    const TPasswordHash old = GetParam().Make();
    auto set = db.Prepare(QStringLiteral(
        "UPDATE GN_USUAR SET PWD_SALT = :s, PWD_HASH = :h, PWD_ITER = :i WHERE COD_USUA = 'DEMO'"));
    set->Bind(QStringLiteral("s"), old.Salt);
    set->Bind(QStringLiteral("h"), old.Hash);
    set->Bind(QStringLiteral("i"), old.Iterations);
    set->Execute();

    // A new server object, which did not take part in the login above.
    auto server = MakeServer();
    EXPECT_THROW(server->Login(QStringLiteral("DEMO"), QStringLiteral("otra clave")), EServerError);
    EXPECT_EQ(StoredHash(db, "DEMO").Hash, old.Hash) << "a failed login changes nothing";

    server->Login(QStringLiteral("DEMO"), kPassword);
    const TPasswordHash now = StoredHash(db, "DEMO");
    if (GetParam().Replaced) {
        EXPECT_NE(now.Hash, old.Hash);
        EXPECT_TRUE(now.Hash.startsWith("$argon2id$v=19$m=8,t=1,p=1$")) << now.Hash.toStdString();
        // The iteration count belongs to the older kind. An Argon2id hash carries its limits in
        // its own text, so the column becomes 0.
        EXPECT_EQ(now.Iterations, 0);
    } else {
        EXPECT_EQ(now.Hash, old.Hash);
    }
    EXPECT_NO_THROW(MakeServer()->Login(QStringLiteral("DEMO"), kPassword)) << "the new hash verifies";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredHashTest, ::testing::ValuesIn(kStored),
                         [](const ::testing::TestParamInfo<TStoredCase>& info) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names and needs them unique, so keep to that when adding a case.
                             return std::string(info.param.Name);
                         });
