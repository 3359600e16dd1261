// The SQLite storage under the providers: parameters by name, transactions, the read-only
// connection, date text, the schema version.
#include "Schema.h"
#include "SqliteStorage.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace knmconbp;

namespace {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FDb = std::make_unique<SqliteDatabase>(Path(), TOpenMode::ReadWrite);
        FDb->Exec(QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(10), C DATETIME)"));
    }
    QString Path() const { return FDir.filePath(QStringLiteral("t.sqlite")); }
    int Rows() const
    {
        SqliteDatabase peek(Path(), TOpenMode::ReadOnly);
        auto s = peek.Prepare(QStringLiteral("SELECT COUNT(*) FROM T"));
        return s->Next() ? s->Value(0, TFieldType::ftInteger).toInt() : -1;
    }

    QTemporaryDir FDir;
    std::unique_ptr<SqliteDatabase> FDb;
};

} // namespace

TEST_F(StorageTest, ParametersBindByNameRegardlessOfCaseEverywhereTheyOccur)
{
    auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (A, B) VALUES (:Pa, :pb || :PA)"));
    EXPECT_EQ(insert->ParamNames(), QStringList({QStringLiteral("Pa"), QStringLiteral("pb")}));
    EXPECT_TRUE(insert->Bind(QStringLiteral("PA"), 7));
    EXPECT_TRUE(insert->Bind(QStringLiteral("PB"), QStringLiteral("x")));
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

TEST_F(StorageTest, ReadOnlyConnectionRefusesWritesItself)
{
    SqliteDatabase ro(Path(), TOpenMode::ReadOnly);
    for (const char* sql : {"INSERT INTO T (A) VALUES (1)", "DELETE FROM T", "DROP TABLE T", "PRAGMA query_only=0; DELETE FROM T"}) {
        EXPECT_THROW(
            {
                auto s = ro.Prepare(QString::fromLatin1(sql));
                s->Execute();
            },
            EDatabaseError)
            << sql;
    }
    EXPECT_EQ(Rows(), 0);
}

TEST_F(StorageTest, DatesRoundTripWithMilliseconds)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    auto insert = FDb->Prepare(QStringLiteral("INSERT INTO T (C) VALUES (:c)"));
    insert->Bind(QStringLiteral("c"), when);
    insert->Execute();
    auto read = FDb->Prepare(QStringLiteral("SELECT C, typeof(C) FROM T"));
    ASSERT_TRUE(read->Next());
    EXPECT_EQ(read->Value(0, TFieldType::ftDateTime).toDateTime(), when);
    EXPECT_EQ(read->Value(1, TFieldType::ftString).toString(), QStringLiteral("text"));
    EXPECT_EQ(DateTimeToText(when), QStringLiteral("2024-02-29 23:59:58.007"));
}

TEST(Schema, IsCreatedOnceAndAnotherVersionIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.sqlite"));
    TDemoSettings demo;
    demo.WithDemoData = false;
    {
        SqliteDatabase db(path, TOpenMode::ReadWrite);
        EnsureSchema(db, demo);
        EnsureSchema(db, demo); // a second open finds the schema and leaves it
        db.Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = NUM_VERS + 1"));
    }
    SqliteDatabase db(path, TOpenMode::ReadWrite);
    EXPECT_THROW(EnsureSchema(db, demo), EServerError);
}

namespace {

// Runs with TZ set to a zone with daylight-saving time (central Europe, rules inline, so no zone
// file is needed) and puts the previous value back.
class DaylightSavingStorage : public StorageTest {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TZ");
        FHadTz = previous != nullptr;
        FPreviousTz = FHadTz ? previous : "";
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        StorageTest::SetUp();
    }
    void TearDown() override
    {
        if (FHadTz)
            setenv("TZ", FPreviousTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool FHadTz = false;
    std::string FPreviousTz;
};

} // namespace

TEST_F(DaylightSavingStorage, DatesRoundTripExactlyAcrossBothChangesOfTheClock)
{
    // Every 7 min 13.457 s through the days the clock goes forward (31 March 2024, 02:00 -> 03:00)
    // and back (27 October 2024, 03:00 -> 02:00), as instants; stored as local time texts.
    std::vector<QDateTime> instants;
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
    auto read = FDb->Prepare(QStringLiteral("SELECT A, C, C FROM T ORDER BY A"));
    int offsets[2] = {0, 0}; // rows read in winter and in summer time
    size_t rows = 0;
    while (read->Next()) {
        const QDateTime& written = instants[static_cast<size_t>(read->Value(0, TFieldType::ftInteger).toInt())];
        const QString text = read->Value(2, TFieldType::ftString).toString();
        const QDateTime back = read->Value(1, TFieldType::ftDateTime).toDateTime();
        EXPECT_EQ(text, written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        EXPECT_EQ(DateTimeToText(back), text);
        // The hour the clock goes back shows twice on the clock; its text names either instant.
        const bool repeated = text.startsWith(QLatin1String("2024-10-27 02:"));
        if (!repeated) {
            EXPECT_EQ(back.toMSecsSinceEpoch(), written.toMSecsSinceEpoch()) << text.toStdString();
            EXPECT_EQ(back.offsetFromUtc(), written.offsetFromUtc()) << text.toStdString();
        }
        ++offsets[back.offsetFromUtc() == 7200 ? 1 : 0];
        ++rows;
    }
    EXPECT_EQ(rows, instants.size());
    EXPECT_GT(offsets[0], 50);
    EXPECT_GT(offsets[1], 50);
}
