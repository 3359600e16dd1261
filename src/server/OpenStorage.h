#pragma once
// Opening the server's two connections on whichever engine the settings name.
#include "Storage.h"

namespace knmconbp {

// The role the read-only connection uses on PostgreSQL unless its own connection string is given.
inline const QString kPgReaderRole = QStringLiteral("knmconbp_reader");

struct TStorageSettings {
    // Embedded default: one SQLite file.
    QString DatabasePath;
    // Shared: a libpq connection string; when set it wins over the file.
    QString PgConnection;
    // The read-only connection on PostgreSQL; empty: PgConnection as the role knmconbp_reader.
    QString PgReaderConnection;
    // How long one of a client's own statements may run on PostgreSQL (SQLite counts its work).
    int ClientStatementMilliseconds = 10'000;
};

struct TStorage {
    std::unique_ptr<IDatabase> ReadWrite;
    std::unique_ptr<IDatabase> ReadOnly; // statements from clients
};

// The read-write connection only (tools, tests).
std::unique_ptr<IDatabase> OpenReadWrite(const TStorageSettings& settings);

// Both connections, the schema made sure of first (created with the demo data in an empty
// database). The read-only one reads only the tables a client's query may read.
struct TDemoSettings;
TStorage OpenStorage(const TStorageSettings& settings, const TDemoSettings& demo);

} // namespace knmconbp
