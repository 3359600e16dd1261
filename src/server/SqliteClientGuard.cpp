#include "SqliteClientGuard.h"
#include "rtl/SysUtils.h"

#include <QRandomGenerator>
#include <sqlite3.h>

namespace knmconbp {

namespace {

const QString kScopeTable = QStringLiteral("KSRV_SCOPE");

// Functions a lookup or the numbering's maximum may call. Everything else is refused: the
// two-argument fts3_tokenizer hands the engine a pointer chosen by the caller, load_extension runs
// code from a file, randomblob and zeroblob build values of any size in one step.
const QSet<QString>& AllowedFunctions() {
    static const QSet<QString> names = {
        QStringLiteral("abs"),          QStringLiteral("avg"),        QStringLiteral("char"),
        QStringLiteral("coalesce"),     QStringLiteral("concat"),     QStringLiteral("concat_ws"),
        QStringLiteral("count"),        QStringLiteral("date"),       QStringLiteral("datetime"),
        QStringLiteral("dense_rank"),   QStringLiteral("format"),     QStringLiteral("glob"),
        QStringLiteral("group_concat"), QStringLiteral("hex"),        QStringLiteral("ifnull"),
        QStringLiteral("iif"),          QStringLiteral("instr"),      QStringLiteral("julianday"),
        QStringLiteral("kfold"),        QStringLiteral("length"),     QStringLiteral("like"),
        QStringLiteral("lower"),        QStringLiteral("ltrim"),      QStringLiteral("max"),
        QStringLiteral("min"),          QStringLiteral("nullif"),     QStringLiteral("printf"),
        QStringLiteral("quote"),        QStringLiteral("rank"),       QStringLiteral("replace"),
        QStringLiteral("round"),        QStringLiteral("row_number"), QStringLiteral("rtrim"),
        QStringLiteral("sign"),         QStringLiteral("strftime"),   QStringLiteral("string_agg"),
        QStringLiteral("substr"),       QStringLiteral("substring"),  QStringLiteral("sum"),
        QStringLiteral("time"),         QStringLiteral("total"),      QStringLiteral("trim"),
        QStringLiteral("typeof"),       QStringLiteral("unicode"),    QStringLiteral("unixepoch"),
        QStringLiteral("upper"),
    };
    return names;
}

QString ActionName(int action) {
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("transaction control");
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA");
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return QStringLiteral("ATTACH and DETACH");
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return QStringLiteral("changing rows");
    default:
        break;
    }
    return QStringLiteral("creating, dropping or altering objects");
}

} // namespace

SqliteClientGuard::SqliteClientGuard(sqlite3* db) : FDb(db) {
    // A random prefix for the views that read the real tables: the authorizer recognises them by
    // name, and a client could give a common table expression any name it can guess.
    FPrefix = QStringLiteral("KSRV_%1_")
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                  .toUpper();
    sqlite3_set_authorizer(FDb, &SqliteClientGuard::Authorize, this);
    // The progress handler runs every 1000 virtual machine steps.
    sqlite3_progress_handler(FDb, 1000, &SqliteClientGuard::Progress, this);
    sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(FDb, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    sqlite3_limit(FDb, SQLITE_LIMIT_ATTACHED, 0);
}

SqliteClientGuard::~SqliteClientGuard() {
    sqlite3_set_authorizer(FDb, nullptr, nullptr);
    sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
}

void SqliteClientGuard::ExecTrusted(const QString& sql) {
    FTrusted = true;
    char* error = nullptr;
    const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &error);
    FTrusted = false;
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(
            QStringLiteral("Cannot prepare the connection for clients' statements: %1").arg(why));
    }
}

void SqliteClientGuard::Protect(const QStringList& companyTables) {
    QStringList ddl;
    ddl << QStringLiteral("CREATE TEMP TABLE %1 (COD_EMPR INTEGER PRIMARY KEY)").arg(kScopeTable);
    for (const QString& t : companyTables) {
        const QString table = t.toUpper();
        const QString inner = FPrefix + table;
        ddl << QStringLiteral("CREATE TEMP VIEW \"%1\" AS SELECT * FROM main.\"%2\" WHERE COD_EMPR IN "
                              "(SELECT COD_EMPR FROM temp.%3)")
                   .arg(inner, table, kScopeTable);
        // Temporary objects come first in name lookup: the client's "NM_CONBP" is this view.
        ddl << QStringLiteral("CREATE TEMP VIEW \"%1\" AS SELECT * FROM temp.\"%2\"").arg(table, inner);
        FTables.insert(table);
        FViews.insert(table);
        FViews.insert(inner);
    }
    ExecTrusted(ddl.join(QLatin1Char(';')));
}

void SqliteClientGuard::SetCompanies(const std::vector<int>& companies) {
    QStringList sql{QStringLiteral("DELETE FROM temp.%1").arg(kScopeTable)};
    for (int c : companies)
        sql << QStringLiteral("INSERT OR IGNORE INTO temp.%1 VALUES (%2)").arg(kScopeTable).arg(c);
    ExecTrusted(sql.join(QLatin1Char(';')));
}

void SqliteClientGuard::Start() {
    FStop.clear();
    FDenial.clear();
    FTicks = 0;
    FClock.start();
    // Nothing a client sends can open a transaction here; should one still be open, its old
    // snapshot would hide rows committed since (a stale maximum proposes a number already used).
    if (!sqlite3_get_autocommit(FDb))
        ExecTrusted(QStringLiteral("ROLLBACK"));
}

int SqliteClientGuard::Authorize(void* self, int action, const char* arg1, const char* arg2, const char* db,
                                 const char* context) {
    return static_cast<SqliteClientGuard*>(self)->Decide(action, arg1, arg2, db, context);
}

int SqliteClientGuard::Decide(int action, const char* arg1, const char* arg2, const char* db,
                              const char* context) {
    if (FTrusted)
        return SQLITE_OK;
    const QString schema = QString::fromUtf8(db ? db : "");
    const QString table = QString::fromUtf8(arg1 ? arg1 : "").toUpper();
    const QString inside = QString::fromUtf8(context ? context : "").toUpper();
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // The real table only from inside its own filtered view; the views themselves (already
        // filtered) from anywhere; the scope table only from inside the views.
        if (schema == QLatin1String("main") && FTables.contains(table) && inside == FPrefix + table)
            return SQLITE_OK;
        if (schema == QLatin1String("temp") && FViews.contains(table))
            return SQLITE_OK;
        if (schema == QLatin1String("temp") && table == kScopeTable && inside.startsWith(FPrefix))
            return SQLITE_OK;
        FDenial = QStringLiteral("the table %1 cannot be read here").arg(QString::fromUtf8(arg1 ? arg1 : ""));
        return SQLITE_DENY;
    case SQLITE_FUNCTION: {
        const QString name = QString::fromUtf8(arg2 ? arg2 : "").toLower();
        if (AllowedFunctions().contains(name))
            return SQLITE_OK;
        FDenial = QStringLiteral("the function %1 is not allowed").arg(name);
        return SQLITE_DENY;
    }
    default:
        break;
    }
    FDenial = QStringLiteral("%1 is not allowed; only queries are").arg(ActionName(action));
    return SQLITE_DENY;
}

int SqliteClientGuard::Progress(void* self) {
    auto* guard = static_cast<SqliteClientGuard*>(self);
    if (guard->FTrusted)
        return 0;
    ++guard->FTicks;
    if (guard->FTicks * 1000 > kWorkSteps)
        guard->FStop =
            QStringLiteral("The statement was stopped: it needed more than %1 million steps of work")
                .arg(kWorkSteps / 1'000'000);
    else if ((guard->FTicks & 63) == 0 && guard->FClock.isValid() &&
             guard->FClock.elapsed() > kWorkMilliseconds)
        guard->FStop = QStringLiteral("The statement was stopped: it ran for more than %1 seconds")
                           .arg(kWorkMilliseconds / 1000);
    return guard->FStop.isEmpty() ? 0 : 1;
}

} // namespace knmconbp
