/*
 * Opens a SQLite connection, runs SQL on it and turns the engine's values and errors into Qt types
 * and the exceptions of the storage interface. Prepare compiles a single statement into a
 * SqliteStatement, which is bound by name, stepped with Next and read with Value; Exec runs text
 * directly and also carries the transaction and savepoint calls. Statements borrow the connection
 * handle, the client guard and the wait counter, so they must not be run once the SqliteDatabase
 * is gone. OnBusy fills that counter while a lock is awaited, and Fail quotes it when the wait was
 * in vain.
 */
#include "SqliteStorage.h"
#include "SqliteClientGuard.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace knmconbp {

namespace {

// What a failure of the engine is, in words, when the storage rather than the statement failed.
std::optional<QString> StorageProblem(sqlite3* db, int code, int waitedMs)
{
    // The operating system's errno for the last failed file operation; it tells a full disk from
    // other I/O errors, which SQLite reports alike as SQLITE_IOERR.
    const int sys = sqlite3_system_errno(db);
    // Extended codes keep the primary code in the low byte, so the mask groups the variants:
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL: return QStringLiteral("the disk is full");
    case SQLITE_IOERR:
        if (sys == ENOSPC || sys == EDQUOT)
            return QStringLiteral("the disk is full");
        if (sys == EFBIG)
            return QStringLiteral("the disk is full for this file (it reached the largest size allowed)");
        return QStringLiteral("the database file could not be read or written");
    case SQLITE_READONLY: return QStringLiteral("the database is read-only");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the database is locked by another connection (waited %1 s)").arg(waitedMs / 1000.0, 0, 'f', 1);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("the database file is damaged");
    case SQLITE_CANTOPEN: return QStringLiteral("the database file cannot be opened");
    case SQLITE_NOMEM: return QStringLiteral("out of memory");
    default: break;
    }
    // Not a storage failure: Fail then raises a plain EDatabaseError, which callers can treat as
    // the fault of one statement.
    return std::nullopt;
}

// What Fail needs beyond the connection to explain an error. The defaults suit calls made outside
// a client's statement: no guard to ask and no lock wait to mention.
struct TFailContext {
    const SqliteClientGuard* Guard = nullptr;
    int WaitedMs = 0;
};

// Goes from the most specific cause to the least: repeated key, refusal by the guard, interruption
// by the guard, storage failure, then anything else. Call it before any other SQLite call on this
// connection, since code and message describe only the latest one.
[[noreturn]] void Fail(sqlite3* db, const QString& what, const TFailContext& context = {})
{
    const int code = sqlite3_extended_errcode(db);
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    // Both texts go in one arg call, so a "%1" inside the engine's message is not taken for a
    // placeholder.
    const QString message = QStringLiteral("%1: %2").arg(what, engine);
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        throw EKeyViolation(message);
    // SQLite's own text for a refused authorization is generic; the guard's denial replaces it
    // when there is one.
    if (context.Guard && code == SQLITE_AUTH && !context.Guard->Denial().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: %2").arg(what, context.Guard->Denial()));
    if (context.Guard && code == SQLITE_INTERRUPT && !context.Guard->Stop().isEmpty())
        throw EDatabaseError(context.Guard->Stop());
    if (auto problem = StorageProblem(db, code, context.WaitedMs))
        throw EStorageFailure(QStringLiteral("%1: %2 (%3)").arg(what, *problem, engine));
    throw EDatabaseError(message);
}

// The data is HR data and password hashes: the file is created readable by its owner only, and
// SQLite gives its journal, WAL and shared-memory files the permissions of the database file.
void CreatePrivately(const QString& path)
{
    // O_EXCL makes this a no-op on an existing file, whose permissions stay as they are. Other
    // failures are passed over here because sqlite3_open_v2 meets the same path next and reports
    // them. It has to run before that call, or SQLite would create the file with its own wider
    // default mode; an empty file is a valid empty database.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Files others may read are reported once per database and process, on stderr: the server
// shows no windows, and the files are left as their owner made them.
void WarnIfShared(const QString& path)
{
    QStringList shared;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat st {};
        // The mask keeps the group and other bits: 0640 & 077 is 040, so the file is listed as
        // mode 640, while 0600 gives 0 and passes. A file that does not exist, often the WAL,
        // fails stat and is skipped.
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && (st.st_mode & 077) != 0)
            shared << QStringLiteral("%1 (mode %2)").arg(file).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    if (shared.isEmpty())
        return;
    // Shared by all connections of the process, which may be opened from several threads, hence
    // the mutex around both the lookup and the insert.
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(path))
        return;
    warned.insert(path);
    qWarning("knmconbp: other users can read %s; the database holds personal data and password hashes: "
             "make it private with chmod 600",
             qPrintable(shared.join(QStringLiteral(", "))));
}

// The SQL side of FoldText. NULL stays NULL, so comparisons with it keep their SQL meaning instead
// of matching an empty text.
void FoldFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: the call may convert the value to UTF-8, and
    // sqlite3_value_bytes must count the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = FoldText(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since folded is destroyed on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Reads exactly n characters with no bounds check of its own, so the caller must know they exist.
// One non-digit makes the whole result -1, which cannot be confused with a number: "07" gives 7,
// "7 " gives -1.
int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Owns the compiled statement and finalizes it; the other pointers are borrowed from the
// SqliteDatabase. A run goes Bind, Next until false, then Reset before the next Bind, because
// SQLite refuses to bind a statement that has been stepped and not reset.
class SqliteStatement final : public IStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteClientGuard* guard, int* waitedMs)
        : FDb(db), FStmt(stmt), FGuard(guard), FWaitedMs(waitedMs)
    {
        const int n = sqlite3_bind_parameter_count(FStmt);
        FParamIndex.reserve(n);
        // SQLite numbers parameters from 1, and a name includes its prefix character, skipped by
        // raw + 1. It tells names apart by case, so :Emp and :EMP take two indexes here but one
        // entry in FParamNames.
        for (int i = 1; i <= n; ++i) {
            const char* raw = sqlite3_bind_parameter_name(FStmt, i);
            // Nameless ("?") parameters cannot be bound by name; they stay null.
            const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
            FParamIndex.push_back(name);
            if (!name.isEmpty() && !FParamNames.contains(name, Qt::CaseInsensitive))
                FParamNames << name;
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(FStmt); }

    const QStringList& ParamNames() const override { return FParamNames; }

    bool Bind(const QString& name, const QVariant& value) override
    {
        bool found = false;
        // No early exit: names that differ only in case hold separate indexes, and each needs the
        // value.
        for (int i = 0; i < int(FParamIndex.size()); ++i) {
            if (FParamIndex[i].compare(name, Qt::CaseInsensitive) == 0) {
                BindIndex(i + 1, value);
                found = true;
            }
        }
        return found;
    }

    void Reset() override
    {
        // The result is ignored because sqlite3_reset only repeats the error of the last step,
        // already thrown by Next. Resetting alone keeps the bound values, so they are cleared
        // separately.
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        FDone = false;
        FStarted = false;
    }

    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    QString ColumnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(FStmt, column)); }

    // Gives the real table and column behind aliases: for "SELECT e.NAME AS N FROM EMP e"
    // ColumnName says N while this says EMP and NAME.
    std::optional<TColumnOrigin> ColumnOrigin(int column) const override
    {
        const char* table = sqlite3_column_table_name(FStmt, column);
        const char* origin = sqlite3_column_origin_name(FStmt, column);
        if (table == nullptr || origin == nullptr)
            return std::nullopt;
        return TColumnOrigin{QString::fromUtf8(table), QString::fromUtf8(origin)};
    }

    bool Next() override
    {
        // Without this check another sqlite3_step after the end would run the statement again from
        // the start.
        if (FDone)
            return false;
        // Done once per run and not per row, so the wait counter and the guard cover the run as a
        // whole.
        if (!FStarted) {
            FStarted = true;
            *FWaitedMs = 0;
            if (FGuard)
                FGuard->Start();
        }
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        FDone = true;
        if (rc != SQLITE_DONE) {
            // The error is read before the reset, which leaves the statement ready to run again.
            try {
                Fail(FDb, QStringLiteral("The statement failed"), {FGuard, *FWaitedMs});
            } catch (...) {
                // FDone stays true, so after an error Next returns false until Reset is called.
                sqlite3_reset(FStmt);
                throw;
            }
        }
        return false;
    }

    QVariant Value(int column, TFieldType type) const override
    {
        // The storage class is read before any text conversion, after which SQLite no longer
        // guarantees what sqlite3_column_type returns.
        const int storage = sqlite3_column_type(FStmt, column);
        if (storage == SQLITE_NULL)
            return QVariant();
        switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
            return IntegerValue(column, storage, type);
        case TFieldType::ftFloat:
            // sqlite3_column_double would turn a text such as 'doce' into 0. Integers pass, as
            // they convert to a double naturally.
            if (storage == SQLITE_TEXT || storage == SQLITE_BLOB)
                RefuseValue(column, QStringLiteral("is not a number"));
            return sqlite3_column_double(FStmt, column);
        case TFieldType::ftDateTime: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
            // Converted afresh: with the zone pinned at start-up a conversion costs less than
            // remembering conversions did, now that change times differ on every row.
            const QDateTime dt = TextToDateTime(text, sqlite3_column_bytes(FStmt, column));
            // Text that does not parse as a date comes out as a null value, the same as an empty
            // cell, and not as an error.
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        case TFieldType::ftBlob: {
            // A zero-length blob comes back as a null pointer with 0 bytes and becomes an empty
            // array, distinct from the invalid QVariant of a NULL cell.
            const void* data = sqlite3_column_blob(FStmt, column);
            return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(FStmt, column));
        }
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftUnknown: break;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column));
    }

    // Steps past any rows the statement yields. The count is that of the connection's latest
    // INSERT, UPDATE or DELETE, so it says nothing about a statement of another kind.
    int Execute() override
    {
        while (Next()) {
        }
        return sqlite3_changes(FDb);
    }

private:
    // SQLite keeps whatever a cell was given, so a number column may hold a value its field cannot:
    // one beyond its range, a fraction, a text. Reading such a cell as an integer would wrap it or
    // give 0 without a word (4294967397 read as 101, 'doce' as 0); it is refused instead.
    QVariant IntegerValue(int column, int storage, TFieldType type) const {
        const qint64 low = type == TFieldType::ftSmallint ? std::numeric_limits<qint16>::min()
                                                          : std::numeric_limits<qint32>::min();
        const qint64 high = type == TFieldType::ftSmallint ? std::numeric_limits<qint16>::max()
                                                           : std::numeric_limits<qint32>::max();
        qint64 value = 0;
        if (storage == SQLITE_INTEGER) {
            value = sqlite3_column_int64(FStmt, column);
        } else if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(FStmt, column);
            // Range first, so that the cast to qint64 below is defined; the negated form also
            // rejects NaN, for which both comparisons are false. 3.0 is accepted as 3, while 3.5
            // is refused.
            if (!(d >= double(low) && d <= double(high)) || d != std::trunc(d))
                RefuseValue(column, QStringLiteral("is not an integer of the column's range"));
            value = qint64(d);
        } else {
            RefuseValue(column, QStringLiteral("is not an integer"));
        }
        // Catches integers SQLite stored in its 64 bits: 70000 fits an ftInteger but is refused
        // for an ftSmallint, whose upper limit is 32767.
        if (value < low || value > high)
            RefuseValue(column, QStringLiteral("is outside the range %1 to %2").arg(low).arg(high));
        return int(value);
    }

    // Quotes the cell so that it can be found and corrected: at most 40 characters of a text, and
    // only the size of a blob.
    [[noreturn]] void RefuseValue(int column, const QString& why) const {
        QString value;
        if (sqlite3_column_type(FStmt, column) == SQLITE_BLOB) {
            value = QStringLiteral("(%1 bytes)").arg(sqlite3_column_bytes(FStmt, column));
        } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
            value = QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column)).left(40);
        }
        throw EDatabaseError(QStringLiteral("The stored value '%1' of column %2 %3")
                                 .arg(value, QString::fromUtf8(sqlite3_column_name(FStmt, column)), why));
    }

    void BindIndex(int index, const QVariant& value)
    {
        int rc = SQLITE_OK;
        // Only a null variant becomes NULL. In Qt 6 a variant holding a null QString is not null
        // itself, so it is bound as an empty text.
        if (value.isNull() || !value.isValid()) {
            rc = sqlite3_bind_null(FStmt, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar: rc = sqlite3_bind_int64(FStmt, index, value.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(FStmt, index, value.toDouble()); break;
            case QMetaType::QDateTime: {
                const QByteArray text = DateTimeToText(value.toDateTime()).toUtf8();
                // The converted bytes live only within this case, so SQLite has to take its own
                // copy; the same holds for the blob and text below.
                rc = sqlite3_bind_text(FStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(FStmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(FStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            Fail(FDb, QStringLiteral("Cannot bind parameter %1").arg(FParamIndex[index - 1]));
    }

    sqlite3* FDb;
    sqlite3_stmt* FStmt;
    SqliteClientGuard* FGuard; // null on the server's own connection
    int* FWaitedMs;
    bool FStarted = false;
    std::vector<QString> FParamIndex; // by parameter index - 1
    QStringList FParamNames;
    bool FDone = false;
};

} // namespace

// Values in other zones are converted to local time first. TextToDateTime reads this layout by
// character position, so the two must change together.
QString DateTimeToText(const QDateTime& value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// "Gómez" decomposes to "Go", a combining acute and "mez"; dropping the mark and folding gives
// "gomez". KD also unifies compatibility forms, so "²" folds to "2". An index built on KFOLD
// stores these results and must be rebuilt if the folding changes.
QString FoldText(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            bare.append(c);
    return bare.toCaseFolded();
}

QDateTime TextToDateTime(const char* p, int n)
{
    // Hand-parsed: this runs for every date cell of every row fetched.
    if (p == nullptr || n < 10 || p[4] != '-' || p[7] != '-')
        return {};
    // In "2024-03-15 08:30:00.250" the time fields start at 11, 14 and 17 and the milliseconds at
    // 20. Texts shorter than 19 characters give midnight, and the length tests keep Digits inside
    // the buffer.
    const int y = Digits(p, 4), mo = Digits(p + 5, 2), d = Digits(p + 8, 2);
    int h = 0, mi = 0, s = 0, ms = 0;
    if (n >= 19) {
        h = Digits(p + 11, 2);
        mi = Digits(p + 14, 2);
        s = Digits(p + 17, 2);
        if (n >= 23 && p[19] == '.')
            ms = Digits(p + 20, 3);
    }
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || ms < 0)
        return {};
    // Digits alone do not make a date: 2024-02-30 gets this far and yields an invalid QDateTime,
    // which Value turns into null.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

SqliteDatabase::SqliteDatabase(const QString& path, TOpenMode mode) : FPath(path), FMode(mode)
{
    if (mode == TOpenMode::ReadWrite)
        CreatePrivately(path);
    WarnIfShared(path);
    const int flags = mode == TOpenMode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread at a time may
    // use this object and its statements.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QStringLiteral("out of memory");
        // A failed open usually still returns a handle, which carries the message and must be
        // closed. The destructor does not run when the constructor throws.
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot open database %1: %2").arg(path, why));
    }
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_handler(FDb, &SqliteDatabase::OnBusy, this);
    // Deterministic and innocuous: it reads nothing but its argument, so it is safe in the
    // statements of clients and in indexes alike.
    sqlite3_create_function_v2(FDb, "KFOLD", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &FoldFunction, nullptr, nullptr, nullptr);
    // Nothing here needs the schema to write itself, a tokenizer pointer from SQL, extensions or
    // functions with side effects called from views: all are off, whoever sends the statement.
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (mode == TOpenMode::ReadWrite)
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // here on every open.
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

SqliteDatabase::~SqliteDatabase()
{
    // The guard was built on FDb, so it goes while the handle is open; as a member it would
    // otherwise outlive this body. sqlite3_close_v2 postpones the real close until remaining
    // statements are finalized.
    FGuard.reset();
    sqlite3_close_v2(FDb);
}

// Waits for another connection's lock like sqlite3_busy_timeout, but remembers how long it
// waited, so that a failure can say so.
int SqliteDatabase::OnBusy(void* self, int count)
{
    auto* db = static_cast<SqliteDatabase*>(self);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // SQLite restarts the count at 0 for each new lock it meets, which marks the beginning of a
    // wait.
    if (count == 0)
        db->FBusySince = now;
    db->FWaitedMs = int(now - db->FBusySince);
    // Returning 0 makes SQLite give up with SQLITE_BUSY; FWaitedMs keeps the time for Fail.
    if (db->FWaitedMs >= db->FBusyTimeoutMs)
        return 0;
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Short sleeps first, 100 ms once the table is used up. The last is cut to the time left:
    // after 4960 of 5000 ms it lasts 40.
    const int delay = count < int(std::size(kDelays)) ? kDelays[count] : 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delay, db->FBusyTimeoutMs - db->FWaitedMs)));
    return 1;
}

// Starts with an empty company list in both the guard and FCompanies, which must agree because
// RestrictToCompanies skips the guard when its list equals FCompanies.
void SqliteDatabase::ServeClientStatements(const QStringList& companyTables)
{
    if (!IsReadOnly())
        throw EDatabaseError(QStringLiteral("Clients' statements run on a read-only connection only"));
    FGuard = std::make_unique<SqliteClientGuard>(FDb);
    FGuard->Protect(companyTables);
    FGuard->SetCompanies({});
    FCompanies.clear();
}

void SqliteDatabase::RestrictToCompanies(const std::vector<int>& companies)
{
    if (!FGuard)
        throw EDatabaseError(QStringLiteral("This connection does not serve clients' statements"));
    if (companies == FCompanies)
        return;
    // FCompanies follows only after the guard has accepted the list, so a throw does not record it
    // as applied. The comparison above heeds order: {2,1} after {1,2} is applied again.
    FGuard->SetCompanies(companies);
    FCompanies = companies;
}

std::unique_ptr<IStatement> SqliteDatabase::Prepare(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (FGuard)
        FGuard->Start();
    // tail points into utf8, which therefore has to outlive the loop below. PERSISTENT tells
    // SQLite that the statement is likely to be kept and reused.
    if (sqlite3_prepare_v3(FDb, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK)
        Fail(FDb, QStringLiteral("The statement was refused"), {FGuard.get(), FWaitedMs});
    // Blank text or a lone comment compiles without error but to no statement.
    if (stmt == nullptr)
        throw EDatabaseError(QStringLiteral("The statement is empty"));
    // One statement per request: a second one after a ';' would otherwise be silently dropped.
    for (; tail && *tail; ++tail) {
        // "SELECT 1; ;" passes, while "SELECT 1; SELECT 2" is refused, as is a comment after the
        // ';'.
        if (!QChar::isSpace(uchar(*tail)) && *tail != ';') {
            sqlite3_finalize(stmt);
            throw EDatabaseError(QStringLiteral("The statement was refused: only one statement may be sent"));
        }
    }
    return std::make_unique<SqliteStatement>(FDb, stmt, FGuard.get(), &FWaitedMs);
}

// Runs each statement of the text in turn and stops at the first that fails; the earlier ones keep
// their effect unless a transaction is open.
void SqliteDatabase::Exec(const QString& sql)
{
    FWaitedMs = 0;
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        const int code = sqlite3_extended_errcode(FDb);
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            throw EKeyViolation(why);
        Fail(FDb, QStringLiteral("The database refused \"%1\"").arg(sql.left(60)), {FGuard.get(), FWaitedMs});
    }
}

// A writer takes the write lock at once: a deferred transaction that reads first and writes later
// can fail with "database is locked" without the busy timeout ever being waited for.
void SqliteDatabase::Begin() { Exec(IsReadOnly() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")); }
// If this throws, Transaction has not marked itself done, and its destructor rolls back.
void SqliteDatabase::Commit() { Exec(QStringLiteral("COMMIT")); }
void SqliteDatabase::Rollback()
{
    // SQLite may already have rolled back by itself, on a full disk for instance; a ROLLBACK
    // without an open transaction would then raise an error of its own.
    if (!sqlite3_get_autocommit(FDb))
        Exec(QStringLiteral("ROLLBACK"));
}
QString SqliteDatabase::Folded(const QString& sqlExpression) const
{
    return QStringLiteral("KFOLD(%1)").arg(sqlExpression);
}

// The name is joined to the SQL as it stands, so it must be a plain identifier. Outside a
// transaction SQLite lets a savepoint open one, and releasing it commits.
void SqliteDatabase::Savepoint(const QString& name) { Exec(QStringLiteral("SAVEPOINT ") + name); }
void SqliteDatabase::Release(const QString& name) { Exec(QStringLiteral("RELEASE ") + name); }
void SqliteDatabase::RollbackTo(const QString& name)
{
    Exec(QStringLiteral("ROLLBACK TO ") + name);
    // ROLLBACK TO undoes the changes but leaves the savepoint open; releasing it keeps them from
    // piling up row after row.
    Exec(QStringLiteral("RELEASE ") + name);
}

} // namespace knmconbp
