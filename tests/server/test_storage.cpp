// The SQLite storage under the providers: parameters by name, transactions, the read-only
// connection, date text, the schema version.
#include "Schema.h"
#include "SqliteStorage.h"

#include <QDateTime>
#include <QTemporaryDir>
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
