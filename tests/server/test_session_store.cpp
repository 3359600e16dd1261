// Sessions and failed logins in the database, on a clock the test moves: when a session ends,
// how seldom using one writes, and how the wait after failed logins grows.
#include "ServerTestSupport.h"
#include "SessionStore.h"

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Drives a session store whose clock is the fixture's Now, so tests move time by assigning to that
// field instead of waiting. The store works on its own connection, and SetUp touches the server's
// database first because the tables must exist by then. The policy ends a session after 600 unused
// seconds or 3600 seconds in total.
class SessionStoreTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Database(); // the schema
        FConnection = Peek();
        FPolicy.IdleSeconds = 600;
        FPolicy.MaxAgeSeconds = 3600;
        FStore = std::make_unique<SessionStore>(*FConnection, FPolicy, [this] { return Now; });
    }

    // Reads the first row only, so it suits tests with a single open session; -1 means there is
    // none.
    double LastUsed() const {
        auto stmt = FConnection->Prepare(QStringLiteral("SELECT FEC_ULTI FROM GN_SESIO"));
        return stmt->Next() ? stmt->Value(0, TFieldType::ftFloat).toDouble() : -1;
    }

    double Now = 1.8e9;
    const QByteArray Secret = QByteArray(32, 'k');
    TSessionPolicy FPolicy;
    // Declared before the store built on it, so it is destroyed after the store.
    std::unique_ptr<IDatabase> FConnection;
    std::unique_ptr<SessionStore> FStore;
};

TEST_F(SessionStoreTest, ASessionEndsWhenIdleTooLongOrTooOldHoweverOftenUsed) {
    FStore->Open(Secret, QStringLiteral("DEMO"), QByteArray("proof"));
    auto found = FStore->Find(Secret);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->User, QStringLiteral("DEMO"));
    EXPECT_EQ(found->Proof, QByteArray("proof"));
    EXPECT_FALSE(FStore->Find(QByteArray(32, 'x'))) << "another secret opens nothing";

    // Used every 5 minutes: never idle for 10, but it ends at its maximum age of an hour.
    for (Now += 300; Now < 1.8e9 + 3600; Now += 300)
        EXPECT_TRUE(FStore->Find(Secret)) << "at " << Now - 1.8e9 << " s";
    // The last use was at 3300 seconds, only 301 ago, so the idle limit of 600 cannot be what ends
    // the session here.
    Now = 1.8e9 + 3601;
    EXPECT_FALSE(FStore->Find(Secret));

    FStore->Open(Secret, QStringLiteral("DEMO"), QByteArray("proof"));
    // Reopening started a new age, now 601 seconds and far below 3600, so this time only the idle
    // limit applies.
    Now += 601;
    EXPECT_FALSE(FStore->Find(Secret)) << "ten minutes and a second unused";
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")), 0) << "an ended session is removed";
}

TEST_F(SessionStoreTest, UsingASessionWritesItsTimeAtMostOnceAMinute) {
    FStore->Open(Secret, QStringLiteral("DEMO"), QByteArray("proof"));
    const double opened = LastUsed();
    Now += 30;
    ASSERT_TRUE(FStore->Find(Secret));
    EXPECT_EQ(LastUsed(), opened);
    // This makes 61 seconds since the time was last written, just past the minute; the use at 30
    // seconds left the stored time alone.
    Now += 31;
    ASSERT_TRUE(FStore->Find(Secret));
    EXPECT_EQ(LastUsed(), Now);
}

TEST_F(SessionStoreTest, TheWaitAfterFailedLoginsDoublesUpToItsLimitAndAGoodLoginClearsIt) {
    const QString user = QStringLiteral("auxiliar");
    // The first two failures cost nothing, then the wait doubles from 1 second. The ninth failure
    // would give 64 and is held at 60.
    const double expected[] = {0, 0, 1, 2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < std::size(expected); ++i) {
        FStore->LoginFailed(user);
        // The failures are recorded in lower case and asked for in upper case, so changing the
        // case of a name does not escape the wait.
        EXPECT_EQ(FStore->SecondsToWait(QStringLiteral("AUXILIAR")), expected[i])
            << "after " << i + 1 << " failures";
    }
    Now += 30;
    EXPECT_EQ(FStore->SecondsToWait(user), 30) << "the wait counts from the last failure";
    EXPECT_EQ(FStore->SecondsToWait(QStringLiteral("DEMO")), 0) << "other users are not held back";
    FStore->LoginSucceeded(user);
    EXPECT_EQ(FStore->SecondsToWait(user), 0);
}

} // namespace
