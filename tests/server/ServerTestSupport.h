#pragma once
// A server over a fresh demo database (a file in a temporary folder, or a schema of its own on
// PostgreSQL when the run names one), and small builders for requests.
#include "AppServer.h"
#include "SqliteStorage.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace knmconbp::test {

inline const QString kPassword = QStringLiteral("s3creto de prueba");
// libsodium's smallest Argon2id limits: the same code path at a cost a fixture can pay.
inline constexpr TPasswordCost kTestPasswordCost{1, 8192};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FDb = std::make_unique<TTestDatabase>(FDir.path());
        FServer = MakeServer();
    }

    // The SQLite file; empty on PostgreSQL.
    QString DbPath() const { return FDb->Settings().DatabasePath; }

    std::unique_ptr<KNmConbpServer> MakeServer() const
    {
        TServerSettings s;
        static_cast<TStorageSettings&>(s) = FDb->Settings();
        s.Demo.Password = kPassword;
        s.Demo.PasswordCost = kTestPasswordCost; // keeps each fixture fast
        s.PasswordCost = kTestPasswordCost;
        return std::make_unique<KNmConbpServer>(s);
    }

    // A second, independent connection to the same database, to see what was really stored.
    std::unique_ptr<IDatabase> Peek() const { return FDb->Open(); }

    int Count(const QString& sql) const
    {
        auto db = Peek();
        auto stmt = db->Prepare(sql);
        return stmt->Next() ? stmt->Value(0, TFieldType::ftInteger).toInt() : -1;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TTestDatabase> FDb;
    std::unique_ptr<KNmConbpServer> FServer;
};

inline TParamData Param(const char* name, QVariant value)
{
    return {QString::fromLatin1(name), TFieldType::ftUnknown, std::move(value)};
}

inline TRecordsRequest Request(const char* provider, std::vector<TParamData> params = {}, int company = 0)
{
    TRecordsRequest r;
    r.ProviderName = QString::fromLatin1(provider);
    r.Params = std::move(params);
    r.Company = company;
    return r;
}

inline int FieldIndex(const TDataPacket& p, const char* name)
{
    for (size_t i = 0; i < p.Fields.size(); ++i)
        if (p.Fields[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace knmconbp::test
