#pragma once
// The database a test runs against: a fresh SQLite file in the test's folder, or, when
// $KNMCONBP_TEST_PG holds a connection string (scripts/pg-cluster prints one), a fresh schema of
// its own in that PostgreSQL database, dropped again when the test ends. The same suites so run
// on both engines.
#include "OpenStorage.h"

#include <QString>
#include <QVariant>

namespace knmconbp::test {

class TTestDatabase {
public:
    // folder: where the SQLite file goes (a test's temporary folder).
    explicit TTestDatabase(const QString& folder);
    ~TTestDatabase();
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    static bool UsePostgres();
    bool IsPostgres() const { return !FSettings.PgConnection.isEmpty(); }

    // What a server is given to reach this database.
    const TStorageSettings& Settings() const { return FSettings; }
    // The same, through the environment of the in-process server ($KNMCONBP_DB or $KNMCONBP_PG).
    void Export() const;

    // A read-write connection of the test's own, to look or to change behind the server's back.
    std::unique_ptr<IDatabase> Open() const;
    // Runs one or more statements separated by ';'. Raises EDatabaseError.
    void Exec(const QString& statements) const;
    // The first column of the first row, as the engine typed it: integer (qlonglong), real
    // (double) or text; null when there is no row.
    QVariant Value(const QString& query) const;

private:
    TStorageSettings FSettings;
    QString FSchema;
};

} // namespace knmconbp::test
