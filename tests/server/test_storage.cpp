// The storage under the providers, on the engine the run names (SQLite, or PostgreSQL): parameters
// by name, transactions, the read-only connection, dates and bytes, key violations, the schema
// version. Plus the statement rewriting that only PostgreSQL needs.
#include "Catalog.h"
#include "PgStorage.h"
#include "Schema.h"
#include "SqliteStorage.h"
#include "TestDatabase.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Checks the storage layer on the chosen engine, with the same assertions for both and branches
// where their types or SQL differ. The fixture opens a TTestDatabase in a temporary folder and
// keeps one connection with table T; tests write through that connection and count rows through
// the helper. Members are destroyed in reverse order, so the connection closes before the helper
// and the folder go. Later tests open databases of their own to create, upgrade and refuse
// schemas, check statement rewriting as plain text, repeat the date round trip under a
// daylight-saving zone and cut a PostgreSQL connection.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FTest = std::make_unique<TTestDatabase>(FDir.path());
        FDb = FTest->Open();
        // The two engines name the date and byte types differently; TIMESTAMP(3) keeps the three
        // fraction digits, the milliseconds, that the date tests compare.
        FDb->Exec(FTest->IsPostgres()
                      ? QStringLiteral(
                            "CREATE TABLE T (A INTEGER PRIMARY KEY, B VARCHAR(10), C TIMESTAMP(3), D BYTEA)")
                      : QStringLiteral(
                            "CREATE TABLE T (A INTEGER PRIMARY KEY, B VARCHAR(10), C DATETIME, D BLOB)"));
    }
    int Rows() const { return FTest->Value(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(); }

    QTemporaryDir FDir;
    std::unique_ptr<TTestDatabase> FTest;
    std::unique_ptr<IDatabase> FDb;
};

} // namespace

TEST_F(StorageTest, ParametersBindByNameRegardlessOfCaseEverywhereTheyOccur)
{
    // The name stands twice, as :Pa and :PA, but is listed once under its first spelling. One Bind
    // fills both places, so 7 and x give A = 7 and B = x7.
    auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (A, B) VALUES (:Pa, :pb || :PA)"));
    EXPECT_EQ(insert->ParamNames(), QStringList({QStringLiteral("Pa"), QStringLiteral("pb")}));
    EXPECT_TRUE(insert->Bind(QStringLiteral("PA"), 7));
    EXPECT_TRUE(insert->Bind(QStringLiteral("PB"), QStringLiteral("x")));
    // An unknown name gives false and no exception, so a caller that ignores the result will not
    // notice a misspelt parameter.
    EXPECT_FALSE(insert->Bind(QStringLiteral("PC"), 1));
    EXPECT_EQ(insert->Execute(), 1);
    auto read = FDb->Prepare(QStringLiteral("SELECT A, B FROM T"));
    ASSERT_TRUE(read->Next());
    EXPECT_EQ(read->Value(0, TFieldType::ftInteger), QVariant(7));
    EXPECT_EQ(read->Value(1, TFieldType::ftString), QVariant(QStringLiteral("x7")));
}

TEST_F(StorageTest, TransactionRollsBackUnlessCommitted)
{
    {
        // The inner braces matter: tx is destroyed at the closing one without Commit, which undoes
        // the insert.
        Transaction tx(*FDb);
        FDb->Exec(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
    }
    EXPECT_EQ(Rows(), 0);
    {
        Transaction tx(*FDb);
        FDb->Exec(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
        tx.Commit();
    }
    EXPECT_EQ(Rows(), 1);
}

TEST_F(StorageTest, ARepeatedKeyIsAKeyViolationAndASavepointKeepsTheRest) {
    Transaction tx(*FDb);
    FDb->Exec(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
    // After a failed statement PostgreSQL refuses the rest of the transaction until it goes back
    // to a savepoint. Marking the place before the repeated key keeps row 1 and lets row 2 follow.
    FDb->Savepoint(QStringLiteral("S"));
    auto again = FDb->Prepare(QStringLiteral("INSERT INTO T (A) VALUES (:a)"));
    again->Bind(QStringLiteral("a"), 1);
    EXPECT_THROW(again->Execute(), EKeyViolation);
    FDb->RollbackTo(QStringLiteral("S"));
    FDb->Exec(QStringLiteral("INSERT INTO T (A) VALUES (2)"));
    tx.Commit();
    EXPECT_EQ(Rows(), 2);
}

TEST_F(StorageTest, ReadOnlyConnectionRefusesWritesItself)
{
    TDemoSettings demo;
    demo.WithDemoData = false;
    TStorage storage = OpenStorage(FTest->Settings(), demo);
    FDb->Exec(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
    for (const char* sql :
         {"INSERT INTO T (A) VALUES (2)", "DELETE FROM T", "DROP TABLE T",
          "PRAGMA query_only=0; DELETE FROM T", "WITH d AS (DELETE FROM T RETURNING A) SELECT * FROM d",
          "SELECT set_config('default_transaction_read_only', 'off', false)",
          "SET default_transaction_read_only = off", "SELECT * FROM GN_USUAR"}) {
        // A database error from any of the four calls passes. The trailing DELETE covers texts
        // that may run by themselves, such as a changed setting: whatever they did, the connection
        // must still refuse a write.
        EXPECT_THROW(
            {
                auto s = storage.ReadOnly->Prepare(QString::fromLatin1(sql));
                s->Execute();
                auto d = storage.ReadOnly->Prepare(QStringLiteral("DELETE FROM T"));
                d->Execute();
            },
            EDatabaseError)
            << sql;
    }
    EXPECT_EQ(Rows(), 1);
}

TEST_F(StorageTest, DatesRoundTripWithMilliseconds)
{
    // A leap day with 7 ms: the fraction needs its leading zeros, .007, or it would read as 700
    // ms.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (A, C) VALUES (1, :c)"));
    insert->Bind(QStringLiteral("c"), when);
    insert->Execute();
    auto read = FDb->Prepare(QStringLiteral("SELECT C FROM T WHERE C = :c"));
    read->Bind(QStringLiteral("c"), when);
    ASSERT_TRUE(read->Next()) << "the stored moment compares equal to the one bound";
    EXPECT_EQ(read->Value(0, TFieldType::ftDateTime).toDateTime(), when);
    EXPECT_EQ(DateTimeToText(when), QStringLiteral("2024-02-29 23:59:58.007"));
    // SQLite gives a DATETIME column numeric affinity, which leaves text that does not look like a
    // number as text, so the moment must be stored as the string itself.
    if (!FTest->IsPostgres()) {
        EXPECT_EQ(FTest->Value(QStringLiteral("SELECT typeof(C) FROM T")).toString(), QStringLiteral("text"));
    }
}

TEST_F(StorageTest, BytesAndNumbersRoundTripExactly) {
    // The length is given because the leading zero byte would end a plain C string at once. Seven
    // bytes are written out; the eighth is the literal's own terminator.
    const QByteArray bytes("\x00\x01\xff\\x'\"", 8);
    auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (A, D, B) VALUES (:a, :d, :b)"));
    insert->Bind(QStringLiteral("a"), 2147483647);
    insert->Bind(QStringLiteral("d"), bytes);
    insert->Bind(QStringLiteral("b"), QStringLiteral("ñandú"));
    insert->Execute();
    auto read = FDb->Prepare(QStringLiteral("SELECT A, D, B, :r AS R FROM T"));
    // As a double this is 0.30000000000000004; a passage through text with fewer than 17
    // significant digits could return 0.3 and fail the exact comparison.
    read->Bind(QStringLiteral("r"), 0.1 + 0.2);
    ASSERT_TRUE(read->Next());
    EXPECT_EQ(read->Value(0, TFieldType::ftInteger).toInt(), 2147483647);
    EXPECT_EQ(read->Value(1, TFieldType::ftBlob).toByteArray(), bytes);
    EXPECT_EQ(read->Value(2, TFieldType::ftString).toString(), QStringLiteral("ñandú"))
        << "widths count characters";
    EXPECT_EQ(read->Value(3, TFieldType::ftFloat).toDouble(), 0.1 + 0.2);
}

TEST(Schema, IsCreatedOnceAndAnotherVersionIsRefused)
{
    QTemporaryDir dir;
    TTestDatabase test(dir.path());
    TDemoSettings demo;
    demo.WithDemoData = false;
    {
        // The block closes the first connection, so the refusal after it rests on the stored
        // version number and not on anything that connection remembers.
        auto db = test.Open();
        EnsureSchema(*db, demo);
        EnsureSchema(*db, demo); // a second open finds the schema and leaves it
        db->Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = NUM_VERS + 1"));
    }
    auto db = test.Open();
    EXPECT_THROW(EnsureSchema(*db, demo), EServerError);
}

// A file of the first release (before sessions and the generated numbers' register) opens with
// its rows and is brought to the current version: a desk's register is never refused for its age.
TEST(Schema, AFileOfTheFirstVersionIsUpgradedWithItsRows)
{
    QTemporaryDir dir;
    TTestDatabase test(dir.path());
    TDemoSettings demo;
    demo.PasswordCost = TPasswordCost{1, 8 * 1024};
    int rows = 0;
    {
        auto db = test.Open();
        EnsureSchema(*db, demo);
        // On PostgreSQL the trigger goes before its function, which the server will not drop while
        // a trigger depends on it.
        db->Exec(QLatin1String(test.IsPostgres() ? "DROP TRIGGER NM_CONBP_COGEN ON NM_CONBP; DROP FUNCTION KSRV_COGEN();"
                                                 : "DROP TRIGGER NM_CONBP_COGEN_INS; DROP TRIGGER NM_CONBP_COGEN_DEL; "
                                                   "DROP TRIGGER NM_CONBP_COGEN_NUM; DROP TRIGGER NM_CONBP_COGEN_KEY;"));
        db->Exec(QStringLiteral("DROP TABLE NM_COGEN"));
        db->Exec(QStringLiteral("DROP TABLE GN_SESIO"));
        db->Exec(QStringLiteral("DROP TABLE GN_INTEN"));
        // The stored number, not the missing tables alone, marks the database as old for the next
        // EnsureSchema.
        db->Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = 1"));
        auto count = db->Prepare(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP"));
        ASSERT_TRUE(count->Next());
        rows = count->Value(0, TFieldType::ftInteger).toInt();
        // With no rows the later comparison would be 0 against 0 and prove nothing.
        ASSERT_GT(rows, 0);
    }
    auto db = test.Open();
    ASSERT_NO_THROW(EnsureSchema(*db, demo));
    // Running without an error already shows that a table exists, which is all that is asked of
    // GN_SESIO and GN_INTEN; the other three also have their value checked.
    for (const char* sql : {"SELECT NUM_VERS FROM GN_VERSI", "SELECT COUNT(*) FROM NM_CONBP",
                            "SELECT COUNT(*) FROM GN_SESIO", "SELECT COUNT(*) FROM GN_INTEN",
                            "SELECT COUNT(*) FROM NM_COGEN"}) {
        auto stmt = db->Prepare(QLatin1String(sql));
        ASSERT_TRUE(stmt->Next()) << sql;
        const int value = stmt->Value(0, TFieldType::ftInteger).toInt();
        if (QLatin1String(sql).contains(QLatin1String("NUM_VERS"))) {
            EXPECT_EQ(value, kSchemaVersion);
        } else if (QLatin1String(sql).contains(QLatin1String("NM_CONBP"))) {
            EXPECT_EQ(value, rows) << "every register row kept";
        } else if (QLatin1String(sql).contains(QLatin1String("NM_COGEN"))) {
            EXPECT_GT(value, 0) << "the generated numbers are registered";
        }
    }
}

// One rewriting case: Sql goes in, Numbered and Names are expected out. Name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct TNumberingCase {
    const char* Name;
    const char* Sql;
    const char* Numbered;
    QStringList Names;
};

class PgParameters : public ::testing::TestWithParam<TNumberingCase> {};

TEST_P(PgParameters, AreNumberedOutsideQuotesCommentsAndCasts) {
    const TNumberedSql out = NumberParameters(QString::fromUtf8(GetParam().Sql));
    EXPECT_EQ(out.Sql.toStdString(), std::string(GetParam().Numbered));
    EXPECT_EQ(out.Names, GetParam().Names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgParameters,
    ::testing::Values(
        TNumberingCase{"SameNameInAnyCaseIsOneParameter",
                       "a = :Pa and b = :pb or c = :PA",
                       "a = $1 and b = $2 or c = $3",
                       {QStringLiteral("Pa"), QStringLiteral("pb")}},
        TNumberingCase{
            "NoSpaceBeforeTheName", "COD_EMPR =:PCODEMPR", "COD_EMPR =$1", {QStringLiteral("PCODEMPR")}},
        TNumberingCase{"CastIsNotAParameter", "x::int = :p", "x::int = $1", {QStringLiteral("p")}},
        TNumberingCase{"InsideQuotesNothingChanges",
                       "'a :b' = \":c\" and 'it''s :d' = :e",
                       "'a :b' = \":c\" and 'it''s :d' = $1",
                       {QStringLiteral("e")}},
        TNumberingCase{"InsideCommentsNothingChanges",
                       "-- :a\n/* :b /* :c */ */ :d",
                       "-- :a\n/* :b /* :c */ */ $1",
                       {QStringLiteral("d")}},
        TNumberingCase{
            "DollarQuotedBodyIsKept", "$f$ :a $f$ || :b", "$f$ :a $f$ || $1", {QStringLiteral("b")}},
        TNumberingCase{"EscapedStringIsKept", "E'\\' :a' || :b", "E'\\' :a' || $1", {QStringLiteral("b")}}),
    [](const ::testing::TestParamInfo<TNumberingCase>& info) { return std::string(info.param.Name); });

TEST(PgStatements, OnlyQueriesThatReadCountAsReading) {
    for (const char* sql :
         {"SELECT 1", "  (select 1)", "-- note\nWITH a AS (SELECT 1) SELECT * FROM a", "/* x */ VALUES (1)"})
        EXPECT_TRUE(IsReadingStatement(QString::fromLatin1(sql))) << sql;
    // A quoted 'SELECT' is a string, not a keyword, and EXPLAIN ANALYZE really runs the statement
    // it explains, so its DELETE would remove rows.
    for (const char* sql :
         {"DELETE FROM T", "SET role = none", "COMMIT", "'SELECT'", "", "EXPLAIN ANALYZE DELETE FROM T"})
        EXPECT_FALSE(IsReadingStatement(QString::fromLatin1(sql))) << sql;
}

// PostgreSQL answers COMMIT in a failed transaction with a rollback and no error. A Commit that
// looked just for errors would report success while the rows are lost, so an exception is required
// here.
TEST(PgStorage, ACommitAfterAFailedStatementIsAnErrorNotASilentRollback) {
    QTemporaryDir dir;
    TTestDatabase test(dir.path());
    if (!test.IsPostgres())
        GTEST_SKIP() << "PostgreSQL only: set KNMCONBP_TEST_PG (scripts/pg-cluster)";
    auto db = test.Open();
    db->Exec(QStringLiteral("CREATE TABLE U (A INTEGER PRIMARY KEY)"));
    db->Begin();
    db->Exec(QStringLiteral("INSERT INTO U VALUES (1)"));
    EXPECT_THROW(db->Exec(QStringLiteral("INSERT INTO U VALUES (1)")), EKeyViolation);
    EXPECT_THROW(db->Commit(), EDatabaseError);
    EXPECT_EQ(test.Value(QStringLiteral("SELECT COUNT(*) FROM U")).toInt(), 0);
}

namespace {

// Runs with TZ set to a zone with daylight-saving time (central Europe, rules inline, so no zone
// file is needed) and puts the previous value back.
class DaylightSavingStorage : public StorageTest {
protected:
    // The zone is set before the base SetUp opens the database. The old value is copied first,
    // since setenv may invalidate the pointer from getenv, and tzset makes the C library read the
    // new one.
    void SetUp() override
    {
        const char* previous = std::getenv("TZ");
        FHadTz = previous != nullptr;
        FPreviousTz = FHadTz ? previous : "";
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        StorageTest::SetUp();
    }
    // TZ belongs to the whole process; left changed, it would shift local times in tests that run
    // later.
    void TearDown() override
    {
        if (FHadTz)
            setenv("TZ", FPreviousTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Tells a TZ that was not set from one that was, so TearDown can remove the variable again.
    bool FHadTz = false;
    std::string FPreviousTz;
};

} // namespace

TEST_F(DaylightSavingStorage, DatesRoundTripExactlyAcrossBothChangesOfTheClock)
{
    // Every 7 min 13.457 s through the days the clock goes forward (31 March 2024, 02:00 -> 03:00)
    // and back (27 October 2024, 03:00 -> 02:00), as instants; stored as local time texts.
    std::vector<QDateTime> instants;
    // Each pass covers 24 hours from 12:00 UTC, with the change at 01:00 UTC, 13 hours in. That
    // gives 200 instants, 108 before the change and 92 after. Stepping in UTC milliseconds stays
    // even where local time jumps.
    for (const QDate day : {QDate(2024, 3, 30), QDate(2024, 10, 26)}) {
        const qint64 start = QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        for (qint64 ms = 0; ms < 24 * 3600 * 1000; ms += 433457)
            instants.push_back(QDateTime::fromMSecsSinceEpoch(start + ms, Qt::LocalTime));
    }
    for (size_t i = 0; i < instants.size(); ++i) {
        auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (A, C) VALUES (:a, :c)"));
        insert->Bind(QStringLiteral("a"), static_cast<int>(i));
        insert->Bind(QStringLiteral("c"), instants[i]);
        insert->Execute();
    }
    // C is selected twice so that one row yields both the date and its text; A is the index of the
    // instant it was written from.
    auto read = FDb->Prepare(QStringLiteral("SELECT A, C, C FROM T ORDER BY A"));
    int offsets[2] = {0, 0}; // rows read in winter and in summer time
    size_t rows = 0;
    while (read->Next()) {
        const QDateTime& written = instants[static_cast<size_t>(read->Value(0, TFieldType::ftInteger).toInt())];
        const QString text = read->Value(2, TFieldType::ftString).toString();
        const QDateTime back = read->Value(1, TFieldType::ftDateTime).toDateTime();
        // SQLite keeps the moment as that text; PostgreSQL as a timestamp, which it writes
        // without trailing zeros of the fraction.
        if (!FTest->IsPostgres()) {
            EXPECT_EQ(text, written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            EXPECT_EQ(DateTimeToText(back), text);
        }
        // The hour the clock goes back shows twice on the clock; its text names either instant.
        const bool repeated = text.startsWith(QLatin1String("2024-10-27 02:"));
        // On 27 October 02:30 is 00:30 UTC in summer time and 01:30 UTC in winter time, and the
        // text carries no offset. Such rows are counted but not held to the exact instant.
        if (!repeated) {
            EXPECT_EQ(back.toMSecsSinceEpoch(), written.toMSecsSinceEpoch()) << text.toStdString();
            EXPECT_EQ(back.offsetFromUtc(), written.offsetFromUtc()) << text.toStdString();
        }
        ++offsets[back.offsetFromUtc() == 7200 ? 1 : 0];
        ++rows;
    }
    EXPECT_EQ(rows, instants.size());
    // About 200 rows fall on each side, give or take the repeated hour. A zone that had not taken
    // effect would leave one side empty.
    EXPECT_GT(offsets[0], 50);
    EXPECT_GT(offsets[1], 50);
}

TEST(PgStorage, ALostConnectionIsAStorageFailureNotARefusedStatement)
{
    QTemporaryDir dir;
    TTestDatabase test(dir.path());
    if (!test.IsPostgres())
        GTEST_SKIP() << "PostgreSQL only: set KNMCONBP_TEST_PG (scripts/pg-cluster)";
    auto db = test.Open();
    // Prepared while the connection is alive, so the loss shows when the statement runs.
    auto stmt = db->Prepare(QStringLiteral("SELECT 1 AS A"));
    const int pid = static_cast<PgDatabase&>(*db).BackendPid();
    test.Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    try {
        stmt->Next();
        // Without this line a statement that did not throw would pass the test.
        ADD_FAILURE() << "the statement ran on a connection that is gone";
    } catch (const EStorageFailure& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("connection"))) << e.what();
    }
}
