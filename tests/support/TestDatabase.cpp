/*
 * Gives each test a private store, in SQLite or PostgreSQL, and direct SQL access to it. The
 * constructor picks the engine from the environment and fills the settings that the other methods
 * read; a non-empty PostgreSQL connection string there selects the branch from then on. Exec and
 * Value open a short-lived connection per call, so they share no session state with each other or
 * with a server under test. The destructor drops the schema, if one was created.
 */
#include "TestDatabase.h"
#include "PgStorage.h"
#include "SqliteStorage.h"

#include <QDir>
#include <QUuid>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace knmconbp::test {

namespace {

QString BaseConnection() {
    return qEnvironmentVariable("KNMCONBP_TEST_PG");
}

struct TPg {
    PGconn* Conn;
    explicit TPg(const QString& connection) : Conn(PQconnectdb(connection.toUtf8().constData())) {
        if (PQstatus(Conn) != CONNECTION_OK)
            throw EDatabaseError(
                QStringLiteral("test database: %1").arg(QString::fromUtf8(PQerrorMessage(Conn))));
        // Hides notices, such as those DROP SCHEMA ... CASCADE raises for dependent objects, which
        // libpq would print to stderr.
        PQexec(Conn, "SET client_min_messages = warning");
    }
    ~TPg() { PQfinish(Conn); }
    // A returned result belongs to the caller. On failure the message is copied before PQclear,
    // which frees the memory it points to.
    PGresult* Run(const QString& sql) const {
        PGresult* res = PQexec(Conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString why = QString::fromUtf8(PQresultErrorMessage(res));
            PQclear(res);
            throw EDatabaseError(QStringLiteral("test database: %1\n%2").arg(why, sql));
        }
        return res;
    }
};

struct TLite {
    sqlite3* Db = nullptr;
    explicit TLite(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &Db) != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("test database: cannot open %1").arg(path));
        // Waits up to 5000 ms for a lock held by another connection, such as a server's, before
        // reporting the database as busy.
        sqlite3_busy_timeout(Db, 5000);
    }
    ~TLite() { sqlite3_close(Db); }
};

} // namespace

bool TTestDatabase::UsePostgres() {
    return !BaseConnection().isEmpty();
}

TTestDatabase::TTestDatabase(const QString& folder) {
    if (!UsePostgres()) {
        FSettings.DatabasePath = QDir(folder).filePath(QStringLiteral("knmconbp.sqlite"));
        return;
    }
    // Id128 yields 32 hex digits without braces or hyphens, so the name needs no quoting in SQL or
    // in the search path.
    FSchema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    TPg(BaseConnection()).Run(QStringLiteral("CREATE SCHEMA %1").arg(FSchema));
    // The search path makes unqualified table names resolve to this schema. The option is appended
    // after a space, so the base must be in keyword=value form, not a URI.
    FSettings.PgConnection = BaseConnection() + QStringLiteral(" options='-csearch_path=%1'").arg(FSchema);
    // A runaway statement of a client's is stopped sooner than in use, so the suite stays quick.
    FSettings.ClientStatementMilliseconds = 2000;
}

TTestDatabase::~TTestDatabase() {
    if (FSchema.isEmpty())
        return;
    try {
        TPg pg(BaseConnection());
        PQclear(pg.Run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(FSchema)));
    } catch (const EDatabaseError&) {
        // The cluster is thrown away after the run; a schema left behind harms no other test.
    }
}

void TTestDatabase::Export() const {
    if (IsPostgres()) {
        qputenv("KNMCONBP_PG", FSettings.PgConnection.toUtf8());
        // Clears the other engine's variable, which an earlier test in the same process may have
        // set.
        qunsetenv("KNMCONBP_DB");
    } else {
        qputenv("KNMCONBP_DB", QFile::encodeName(FSettings.DatabasePath));
        qunsetenv("KNMCONBP_PG");
    }
}

std::unique_ptr<IDatabase> TTestDatabase::Open() const {
    return OpenReadWrite(FSettings);
}

void TTestDatabase::Exec(const QString& statements) const {
    // PostgreSQL runs the whole string as one transaction unless it contains its own transaction
    // commands; SQLite commits statement by statement, so those before a failing one stay applied.
    if (IsPostgres()) {
        PQclear(TPg(FSettings.PgConnection).Run(statements));
        return;
    }
    TLite db(FSettings.DatabasePath);
    char* error = nullptr;
    if (sqlite3_exec(db.Db, statements.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(QStringLiteral("test database: %1\n%2").arg(why, statements));
    }
}

QVariant TTestDatabase::Value(const QString& query) const {
    if (IsPostgres()) {
        TPg pg(FSettings.PgConnection);
        PGresult* res = pg.Run(query);
        QVariant result;
        // No row and an SQL NULL both leave the result an invalid QVariant.
        if (PQntuples(res) > 0 && !PQgetisnull(res, 0, 0)) {
            const QByteArray text = PQgetvalue(res, 0, 0);
            switch (PQftype(res, 0)) {
            case 20:
            case 21:
            case 23:
                result = text.toLongLong();
                break; // int8, int2, int4
            case 700:
            case 701:
            case 1700:
                result = text.toDouble();
                break; // float4, float8, numeric
            default:
                // Booleans land here: SELECT 1 = 1 gives the text "t", whereas SQLite gives the
                // integer 1.
                result = QString::fromUtf8(text);
            }
        }
        PQclear(res);
        return result;
    }
    TLite db(FSettings.DatabasePath);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.Db, query.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw EDatabaseError(
            QStringLiteral("test database: %1\n%2").arg(QString::fromUtf8(sqlite3_errmsg(db.Db)), query));
    QVariant result;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite types each value rather than the column, so the result follows what is stored in
        // this row.
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
            result = qlonglong(sqlite3_column_int64(stmt, 0));
            break;
        case SQLITE_FLOAT:
            result = sqlite3_column_double(stmt, 0);
            break;
        case SQLITE_NULL:
            break;
        default:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    // Must precede the closing of db, since sqlite3_close refuses while a statement is
    // unfinalized.
    sqlite3_finalize(stmt);
    return result;
}

} // namespace knmconbp::test
