/*
 * Runs SQL on PostgreSQL through libpq for the storage interface. Preparing a statement rewrites
 * its ":name" parameters as "$n", has the server prepare and describe the text, and returns a
 * statement object that owns the description and sends its bound values when run. Ordinary
 * connections fetch a whole result at once; a connection that serves clients streams rows singly,
 * in a read-only transaction with a time limit. Statements share the connection, so they must be
 * destroyed before the database object, and a stream must be drained before the next command.
 * Server errors become one of three exception kinds, according to their SQLSTATE. To serve
 * clients, the scope writer must be set first, then serving switched on, then companies chosen.
 */
#include "PgStorage.h"
#include "Catalog.h"
#include "SqliteStorage.h" // DateTimeToText: dates travel as the same ISO text on both engines

#include <QDateTime>
#include <QRegularExpression>
#include <libpq-fe.h>

namespace knmconbp {

namespace {

// A built-in type has the same OID in every PostgreSQL database, so it needs no lookup.
constexpr Oid kByteaOid = 17;
// The longest text or blob one value of a client's statement may hold, as on SQLite.
constexpr int kClientMaxValueBytes = 16 * 1024 * 1024;
// Fail and Exec turn this SQLSTATE into EKeyViolation, so that callers can tell a duplicate key
// from other errors.
const char* const kUniqueViolation = "23505";

// Owns one libpq result and clears it on every way out, exceptions included. It may hold null,
// which PQclear accepts. Copying is disabled because two owners would clear the same result twice.
struct TResult {
    PGresult* Res = nullptr;
    explicit TResult(PGresult* res) : Res(res) {}
    ~TResult() { PQclear(Res); }
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;
};

// The engine's own words: the primary message, and the detail that names the offending key.
QString ErrorText(const PGresult* res, pg_conn* conn) {
    // Without a result, or without a primary message in it, the text comes from the connection.
    // That text describes the connection's latest command, so the result's own fields are
    // preferred: they stay right even after a ROLLBACK has been sent.
    const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary == nullptr)
        return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    QString text = QString::fromUtf8(primary);
    if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL))
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
    return text;
}

// The server reports this state both for a statement_timeout and for a cancel request. It does not
// start with "57P", so StorageProblem leaves it as a failure of the statement.
const char* const kQueryCanceled = "57014";

// A failure of the database server or of the way to it, not of the statement: the whole unit of
// work fails (the transaction is gone or must be tried again), never one row of it.
std::optional<QString> StorageProblem(const char* state, pg_conn* conn) {
    // Tested before the state, because a broken connection often leaves no SQLSTATE at all; a null
    // state becomes an empty string below and matches nothing.
    if (PQstatus(conn) == CONNECTION_BAD)
        return QStringLiteral("the connection to the database server was lost");
    const QByteArray s(state ? state : "");
    if (s.startsWith("08"))
        return QStringLiteral("the connection to the database server failed");
    if (s == "53100")
        return QStringLiteral("the database server's disk is full");
    if (s == "53200")
        return QStringLiteral("the database server is out of memory");
    if (s == "53300")
        return QStringLiteral("the database server has too many connections");
    if (s.startsWith("57P"))
        return QStringLiteral("the database server is shutting down or starting");
    if (s.startsWith("58"))
        return QStringLiteral("the database server could not read or write its files");
    if (s == "XX001" || s == "XX002")
        return QStringLiteral("the database is damaged");
    if (s == "40P01")
        return QStringLiteral("two changes waited for each other; apply again");
    if (s == "40001")
        return QStringLiteral("the change collided with another one; apply again");
    if (s == "55P03")
        return QStringLiteral("the data is locked by another connection");
    // Whatever is not listed, a syntax error or a violated constraint for instance, belongs to the
    // statement, and the caller throws EDatabaseError or EKeyViolation.
    return std::nullopt;
}

// Never returns. The messages are copied into QStrings before the throw, so the caller's TResult
// may free the result while the stack unwinds. The order decides the exception type: time limit,
// then storage, then duplicate key, then the rest.
[[noreturn]] void Fail(const PGresult* res, pg_conn* conn, const QString& what, int timeoutMs = 0) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // Only streamed statements pass a limit, so a cancellation elsewhere is reported in the
    // engine's words. With a limit of 2500 ms the text says 2.5 s.
    if (state != nullptr && timeoutMs > 0 && qstrcmp(state, kQueryCanceled) == 0)
        throw EDatabaseError(
            QStringLiteral("The statement was stopped: it ran longer than %1 s").arg(timeoutMs / 1000.0));
    const QString engine = ErrorText(res, conn);
    if (auto problem = StorageProblem(state, conn))
        throw EStorageFailure(QStringLiteral("%1: %2 (%3)").arg(what, *problem, engine));
    const QString message = QStringLiteral("%1: %2").arg(what, engine);
    if (state != nullptr && qstrcmp(state, kUniqueViolation) == 0)
        throw EKeyViolation(message);
    throw EDatabaseError(message);
}

// A null result, which libpq gives when it runs out of memory, counts as a failure: PQresultStatus
// answers PGRES_FATAL_ERROR for it.
bool Succeeded(const PGresult* res) {
    const ExecStatusType status = PQresultStatus(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past a dollar-quote opener "$tag$" starting at i, or -1 when there is none.
qsizetype DollarTagEnd(const QString& sql, qsizetype i) {
    qsizetype j = i + 1;
    if (j < sql.size() && sql[j].isDigit())
        return -1; // "$1": a numbered parameter
    // Stops at the first character that cannot be in a tag. "$$" gives i + 2 and "$fn$" gives i +
    // 4, while "$fn " gives -1.
    while (j < sql.size() && IsNameChar(sql[j]))
        ++j;
    return j < sql.size() && sql[j] == QLatin1Char('$') ? j + 1 : -1;
}

// Index past the quoted text, comment or dollar-quoted body that starts at i; i itself when
// nothing of the kind starts there.
qsizetype SkipQuoted(const QString& sql, qsizetype i) {
    // Unterminated text runs to the end, so nothing after an open quote or comment is taken for a
    // parameter; the server then reports the error itself. Callers must pass i below the size of
    // the text.
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // E'...' strings take backslash escapes; elsewhere a doubled quote stands for one.
        const bool escapes = c == QLatin1Char('\'') && i > 0 && sql[i - 1].toLower() == QLatin1Char('e') &&
                             (i < 2 || !IsNameChar(sql[i - 2]));
        qsizetype j = i + 1;
        while (j < n) {
            if (escapes && sql[j] == QLatin1Char('\\')) {
                // Skips the escaped character too, so the quote in E'it\'s' does not end the
                // string. A backslash at the very end takes j past n, which the loop condition and
                // the final return of n absorb.
                j += 2;
                continue;
            }
            if (sql[j] == c) {
                if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
        int depth = 0; // comments nest in PostgreSQL
        qsizetype j = i;
        while (j + 1 < n) {
            if (sql[j] == QLatin1Char('/') && sql[j + 1] == QLatin1Char('*')) {
                ++depth;
                j += 2;
            } else if (sql[j] == QLatin1Char('*') && sql[j + 1] == QLatin1Char('/')) {
                j += 2;
                if (--depth == 0)
                    return j;
            } else {
                ++j;
            }
        }
        return n;
    }
    if (c == QLatin1Char('$')) {
        const qsizetype open = DollarTagEnd(sql, i);
        if (open < 0)
            return i;
        // The tag includes both dollar signs, so a "$fn$" body ends only at the next "$fn$"; a
        // "$$" inside it is plain text.
        const QString tag = sql.mid(i, open - i);
        const qsizetype close = sql.indexOf(tag, open);
        return close < 0 ? n : close + tag.size();
    }
    return i;
}

// "2024-02-29 23:59:58.007" (and a date alone), as PostgreSQL writes timestamps in ISO style.
QDateTime PgTextToDateTime(const char* p, int n) {
    // Reads exactly count digits, or gives -1 when one is missing or is something else, so that
    // the single test at the end catches a bad field anywhere.
    auto digits = [&](int from, int count) {
        int v = 0;
        for (int k = from; k < from + count; ++k) {
            if (k >= n || p[k] < '0' || p[k] > '9')
                return -1;
            v = v * 10 + (p[k] - '0');
        }
        return v;
    };
    // The length is tested first, since the text may be too short to have a p[4] or p[7].
    // "infinity" has 8 characters and so comes back as an invalid date.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return {};
    const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
    int h = 0, mi = 0, s = 0, ms = 0;
    // Text shorter than a full time keeps the zeros, so a date alone means midnight.
    if (n >= 19) {
        h = digits(11, 2);
        mi = digits(14, 2);
        s = digits(17, 2);
        if (n > 20 && p[19] == '.') {
            // The first fraction digit is worth 100 ms, the next 10, then 1: ".5" gives 500 and
            // ".007" gives 7. Digits after the third are dropped, not rounded.
            int scale = 100;
            for (int k = 20; k < n && k < 23 && p[k] >= '0' && p[k] <= '9'; ++k, scale /= 10)
                ms += (p[k] - '0') * scale;
        }
    }
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0)
        return {};
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// One prepared statement with its bound values and its current result. In the ordinary mode
// FResult holds all rows and FRow walks through them; in the streamed mode each row is a result of
// its own and FRow stays 0. FDone keeps Next from running the statement again before Reset.
class PgStatement final : public IStatement {
public:
    // Takes ownership of the description and frees it in the destructor. Values start empty, so a
    // parameter that is never bound is sent as NULL.
    PgStatement(PgDatabase& db, QString name, const QString& sql, TNumberedSql numbered,
                PGresult* description)
        : FDb(db), FName(std::move(name)), FSql(sql), FParamNames(std::move(numbered.Names)),
          FOccurrences(std::move(numbered.Occurrences)), FDescription(description),
          FValues(size_t(FParamNames.size())), FBinary(size_t(FParamNames.size()), 0) {}
    // The stream goes first, as the connection cannot take another command while rows are pending.
    // Discard comes last: it may send the DEALLOCATE at once or leave it until the transaction has
    // ended.
    ~PgStatement() override {
        StopStream();
        PQclear(FResult);
        PQclear(FDescription);
        FDb.Discard(FName);
    }

    const QStringList& ParamNames() const override { return FParamNames; }

    bool Bind(const QString& name, const QVariant& value) override {
        for (int i = 0; i < FParamNames.size(); ++i) {
            if (FParamNames[i].compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Encode sets the flag only for bytes, so it must be cleared first, or text bound
            // after a blob would still be sent as binary.
            FBinary[size_t(i)] = 0;
            FValues[size_t(i)] = Encode(value, FBinary[size_t(i)]);
            return true;
        }
        // An unknown name is not an error here; the caller learns of it from the answer.
        return false;
    }

    // Makes the statement ready to run again under the same prepared name. All bindings go back to
    // NULL, so each run must bind anew.
    void Reset() override {
        StopStream();
        PQclear(FResult);
        FResult = nullptr;
        FRow = -1;
        FDone = false;
        std::fill(FValues.begin(), FValues.end(), std::nullopt);
    }

    int ColumnCount() const override { return PQnfields(FDescription); }
    // PostgreSQL folds the names it was not given in quotes to lower case. A result column keeps
    // the spelling SQLite gives it: as the statement writes it, else as the schema declares it.
    QString ColumnName(int column) const override {
        // Worked out once, on first use, since a spelling may need a catalog query through
        // ColumnOrigin.
        if (FColumnNames.empty())
            for (int i = 0; i < ColumnCount(); ++i)
                FColumnNames.push_back(Spelling(i));
        return FColumnNames[size_t(column)];
    }

    std::optional<TColumnOrigin> ColumnOrigin(int column) const override {
        const Oid table = PQftable(FDescription, column);
        const int attribute = PQftablecol(FDescription, column);
        // An expression has no source table, and a column number of zero or less is no declared
        // column.
        if (table == InvalidOid || attribute <= 0)
            return std::nullopt;
        return FDb.Origin(table, attribute);
    }

    bool Next() override {
        if (FDone)
            return false;
        if (FDb.ServesClients())
            return NextStreamed();
        if (FResult == nullptr)
            Run();
        // FRow starts at -1, so the first call lands on row 0. An empty result ends here at once.
        if (++FRow < PQntuples(FResult))
            return true;
        FDone = true;
        return false;
    }

    QVariant Value(int column, TFieldType type) const override {
        if (FResult == nullptr || FRow < 0 || PQgetisnull(FResult, FRow, column))
            return QVariant();
        const char* text = PQgetvalue(FResult, FRow, column);
        const int length = PQgetlength(FResult, FRow, column);
        // This wraps the result's memory without copying. It must not outlive FResult, so the
        // branches return numbers or deep copies.
        const QByteArray raw = QByteArray::fromRawData(text, length);
        switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger: {
            bool ok = false;
            // Whole numbers take this path. "2.7" fails it and goes through double, which the cast
            // cuts to 2.
            const qlonglong n = raw.toLongLong(&ok);
            // An expression (an average, a sum of numerics) may give a fraction: cut it, as SQLite does.
            return ok ? int(n) : int(raw.toDouble());
        }
        case TFieldType::ftFloat:
            return raw.toDouble();
        case TFieldType::ftDateTime: {
            const QDateTime dt = PgTextToDateTime(text, length);
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        case TFieldType::ftBlob:
            // Results are requested as text, in which a bytea arrives as hex digits after "\x":
            // "\x4142" becomes the two bytes "AB".
            if (PQftype(FResult, column) == kByteaOid && raw.startsWith("\\x"))
                return QByteArray::fromHex(raw.mid(2));
            return QByteArray(text, length);
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftUnknown:
            break;
        }
        return QString::fromUtf8(text, length);
    }

    int Execute() override {
        if (FDb.ServesClients()) {
            // Rows are read and thrown away to bring the statement to its end, so that a late
            // error is still thrown. The answer is 0 because a read-only statement changes
            // nothing.
            while (Next()) {
            }
            return 0;
        }
        Run();
        // PQcmdTuples gives an empty text for commands that count no rows, which toInt turns into
        // 0.
        const int changed = QByteArray(PQcmdTuples(FResult)).toInt();
        FDone = true;
        return changed;
    }

private:
    // A client's statement: its own read-only transaction with a time limit, and its rows one at
    // a time, so that an answer too large for the caller's limits is never held in memory whole.
    bool NextStreamed() {
        if (!FStreaming)
            StartStream();
        PQclear(FResult);
        FResult = PQgetResult(FDb.Handle());
        // In single-row mode each row comes as its own PGRES_SINGLE_TUPLE result. After the last
        // one comes an empty PGRES_TUPLES_OK, or an error, which may also follow rows already
        // delivered.
        if (FResult != nullptr && PQresultStatus(FResult) == PGRES_SINGLE_TUPLE) {
            FRow = 0;
            // Throwing here leaves FStreaming set, so Reset or the destructor still cancels the
            // query and drains the connection. A value of exactly 16777216 bytes passes.
            for (int i = 0; i < PQnfields(FResult); ++i)
                if (PQgetlength(FResult, 0, i) > kClientMaxValueBytes)
                    throw EDatabaseError(
                        QStringLiteral("The statement was stopped: a value is too big (more than %1 MB)")
                            .arg(kClientMaxValueBytes / (1024 * 1024)));
            return true;
        }
        PGresult* last = FResult;
        FResult = nullptr;
        const bool ok = last != nullptr && Succeeded(last);
        // Keeps the final result alive past FinishStream, because Fail reads its message after the
        // connection has moved on to the ROLLBACK.
        TResult guard(last);
        FinishStream();
        FDone = true;
        if (!ok)
            Fail(last, FDb.Handle(), QStringLiteral("The statement failed"), FDb.StatementMilliseconds());
        return false;
    }

    void StartStream() {
        pg_conn* conn = FDb.Handle();
        // A transaction is opened only when none is running. Inside a caller's transaction the
        // statement joins it, and neither BEGIN nor the time limit is sent.
        FOwnTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;
        if (FOwnTransaction)
            FDb.Exec(QStringLiteral("BEGIN READ ONLY; SET LOCAL statement_timeout = %1")
                         .arg(FDb.StatementMilliseconds()));
        const TParams params = Params();
        const QByteArray name = FName.toLatin1();
        if (PQsendQueryPrepared(conn, name.constData(), int(params.Values.size()), params.Values.data(),
                                params.Lengths.data(), params.Formats.data(), 0) == 0) {
            EndOwnTransaction();
            FDone = true;
            Fail(nullptr, conn, QStringLiteral("The statement failed"));
        }
        // libpq accepts this only straight after the send and before the first PQgetResult;
        // otherwise the whole answer would be collected in memory.
        PQsetSingleRowMode(conn);
        FStreaming = true;
    }

    // Drains what the server still sends and ends the statement's transaction.
    void FinishStream() {
        // libpq treats the command as finished only once PQgetResult returns null, so the draining
        // must come before the ROLLBACK.
        while (PGresult* rest = PQgetResult(FDb.Handle()))
            PQclear(rest);
        FStreaming = false;
        EndOwnTransaction();
    }

    // Ends a stream that was not read to its end. The cancel request spares receiving all the
    // remaining rows; the results must be drained in any case, whether the cancel took effect or
    // came too late.
    void StopStream() {
        if (!FStreaming)
            return;
        if (PGcancel* cancel = PQgetCancel(FDb.Handle())) {
            char why[256];
            PQcancel(cancel, why, int(sizeof why));
            PQfreeCancel(cancel);
        }
        FinishStream();
    }

    void EndOwnTransaction() {
        // A transaction the caller opened is left for the caller to end.
        if (!FOwnTransaction)
            return;
        FOwnTransaction = false;
        // Nothing was written: ending a read-only transaction either way is the same.
        TResult res(PQexec(FDb.Handle(), "ROLLBACK"));
    }

    QString Spelling(int column) const {
        const QString folded = QString::fromUtf8(PQfname(FDescription, column));
        if (folded != folded.toLower())
            return folded; // given in quotes: kept as it was
        // Unquoted only: a quoted name is the server's own spelling of a condition it added.
        const QRegularExpression word(
            QStringLiteral("(?<![\"\\w])%1(?![\"\\w])").arg(QRegularExpression::escape(folded)),
            QRegularExpression::CaseInsensitiveOption);
        if (const auto match = word.match(FSql); match.hasMatch())
            return match.captured();
        // Reached when the name does not stand in the statement, as with SELECT *. The schema's
        // declaration then gives the spelling, and the server's folded name is the last resort.
        if (const auto origin = ColumnOrigin(column))
            if (const TTableDef* table = FindTable(origin->Table))
                if (const TColumnDef* declared = table->Find(origin->Column))
                    return declared->Name;
        return folded;
    }

    static std::optional<QByteArray> Encode(const QVariant& value, int& binary) {
        if (value.isNull() || !value.isValid())
            return std::nullopt;
        switch (value.typeId()) {
        case QMetaType::Bool:
            // "1" and "0" are valid input for both boolean and integer parameters, whichever the
            // server infers.
            return QByteArray(value.toBool() ? "1" : "0");
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest text that reads back as the same double: 0.1 travels as "0.1", not as a
            // long row of digits.
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
        case QMetaType::QDateTime:
            return DateTimeToText(value.toDateTime()).toLatin1();
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate).toLatin1();
        case QMetaType::QByteArray:
            // Bytes go in binary format, because libpq takes a text value only up to its first
            // zero byte.
            binary = 1;
            return value.toByteArray();
        default:
            return value.toString().toUtf8();
        }
    }

    // The parallel arrays libpq wants. Values points into FValues without copying, so a set is
    // good only until the next Bind or Reset.
    struct TParams {
        std::vector<const char*> Values;
        std::vector<int> Lengths, Formats;
    };
    // Gives one entry per "$n", not per name. With FOccurrences {0, 0, 1} the first bound value is
    // sent twice, as $1 and $2, and the second as $3. A null pointer means SQL NULL.
    TParams Params() const {
        const size_t n = FOccurrences.size();
        TParams p;
        p.Values.resize(n);
        p.Lengths.resize(n);
        p.Formats.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const auto& value = FValues[size_t(FOccurrences[i])];
            p.Values[i] = value ? value->constData() : nullptr;
            p.Lengths[i] = value ? int(value->size()) : 0;
            p.Formats[i] = FBinary[size_t(FOccurrences[i])];
        }
        return p;
    }

    void Run() {
        PQclear(FResult);
        FResult = nullptr;
        FRow = -1;
        const TParams params = Params();
        PGresult* res = PQexecPrepared(FDb.Handle(), FName.toLatin1().constData(), int(params.Values.size()),
                                       params.Values.data(), params.Lengths.data(), params.Formats.data(), 0);
        if (!Succeeded(res)) {
            TResult guard(res);
            // Keeps a later Next from running the failed statement again; Reset clears it.
            FDone = true;
            Fail(res, FDb.Handle(), QStringLiteral("The statement failed"));
        }
        FResult = res;
    }

    PgDatabase& FDb;
    QString FName;
    QString FSql;
    mutable std::vector<QString> FColumnNames;
    // Must stay declared before FValues and FBinary: members are initialized in the order of
    // declaration, and the constructor takes the size of both from this list.
    QStringList FParamNames;
    // For each "$n" in turn, the index of its value in FValues and of its format in FBinary.
    std::vector<int> FOccurrences;
    PGresult* FDescription;
    PGresult* FResult = nullptr;
    int FRow = -1;
    bool FDone = false;
    bool FStreaming = false;
    bool FOwnTransaction = false;
    std::vector<std::optional<QByteArray>> FValues;
    std::vector<int> FBinary;
};

// Replaces libpq's default, which prints server notices to stderr.
void IgnoreNotice(void*, const char*) {}

} // namespace

// Copies the text while replacing parameters. "a = :x OR b = :X OR c = :y" becomes "a = $1 OR b =
// $2 OR c = $3", with Names {x, y} and Occurrences {0, 0, 1}.
TNumberedSql NumberParameters(const QString& sql) {
    TNumberedSql out;
    out.Sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipQuoted(sql, i);
        if (skipped > i) {
            out.Sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        // Both colons are consumed together, or the second one in "x::int" would start a parameter
        // named "int".
        if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out.Sql += QLatin1String("::");
            i += 2;
            continue;
        }
        // A colon right after a name or a digit is left alone, so the array slice a[1:n] keeps its
        // bound.
        if (c == QLatin1Char(':') && i + 1 < n && IsNameStart(sql[i + 1]) &&
            (i == 0 || !IsNameChar(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = -1;
            for (qsizetype k = 0; k < out.Names.size(); ++k)
                if (out.Names[k].compare(name, Qt::CaseInsensitive) == 0)
                    index = k;
            if (index < 0) {
                out.Names << name;
                index = out.Names.size() - 1;
            }
            out.Occurrences.push_back(int(index));
            out.Sql += QLatin1Char('$') + QString::number(out.Occurrences.size());
            i = j;
            continue;
        }
        out.Sql += c;
        ++i;
    }
    return out;
}

bool IsReadingStatement(const QString& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == QLatin1Char('(')) {
            ++i;
            continue;
        }
        const qsizetype skipped = SkipQuoted(sql, i);
        // Quoted text is no comment: it ends the search, leaves an empty word and so gives false.
        if (skipped > i && sql[i] != QLatin1Char('\'') && sql[i] != QLatin1Char('"') &&
            sql[i] != QLatin1Char('$')) {
            i = skipped; // a comment
            continue;
        }
        break;
    }
    qsizetype j = i;
    while (j < n && IsNameChar(sql[j]))
        ++j;
    const QString word = sql.mid(i, j - i).toUpper();
    return word == QLatin1String("SELECT") || word == QLatin1String("WITH") ||
           word == QLatin1String("VALUES") || word == QLatin1String("TABLE");
}

PgDatabase::PgDatabase(const QString& connection, TOpenMode mode, const QString& user) : FMode(mode) {
    // The string is expanded as a whole connection string; a user after it overrides its own.
    const QByteArray conninfo = connection.toUtf8(), role = user.toUtf8();
    // A null keyword ends the list, so without a user only the connection string is read.
    const char* keywords[] = {"dbname", user.isEmpty() ? nullptr : "user", nullptr};
    const char* values[] = {conninfo.constData(), role.constData(), nullptr};
    FConn = PQconnectdbParams(keywords, values, 1);
    if (FConn == nullptr || PQstatus(FConn) != CONNECTION_OK) {
        // The connection string may hold a password: only the engine's reason is told.
        const QString why =
            FConn ? QString::fromUtf8(PQerrorMessage(FConn)).trimmed() : QStringLiteral("out of memory");
        // The destructor does not run when a constructor throws, so the connection is closed here;
        // even a failed one must be given to PQfinish.
        PQfinish(FConn);
        FConn = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot connect to the PostgreSQL database: %1").arg(why));
    }
    PQsetNoticeProcessor(FConn, &IgnoreNotice, nullptr);
    // The rest of the code relies on these settings: texts are decoded as UTF-8, and
    // PgTextToDateTime expects year-month-day.
    Exec(QStringLiteral(
        "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET client_min_messages = warning"));
    if (mode == TOpenMode::ReadOnly)
        Exec(QStringLiteral("SET default_transaction_read_only = on"));
}

PgDatabase::~PgDatabase() {
    PQfinish(FConn);
}

int PgDatabase::BackendPid() const {
    return PQbackendPID(FConn);
}

// The counter never goes back, so a name still waiting in FDiscarded cannot clash with a new
// statement.
QString PgDatabase::NextStatementName() {
    return QStringLiteral("k%1").arg(++FStatementCounter);
}

void PgDatabase::Discard(const QString& statementName) {
    FDiscarded << statementName;
    DropDiscarded();
}

void PgDatabase::DropDiscarded() {
    // Inside a transaction a failed DEALLOCATE would abort it; the names wait for the end.
    if (FDiscarded.isEmpty() || PQtransactionStatus(FConn) != PQTRANS_IDLE)
        return;
    // All waiting names go in one round trip: k1 and k2 give "DEALLOCATE k1; DEALLOCATE k2".
    const QString sql = QStringLiteral("DEALLOCATE ") + FDiscarded.join(QStringLiteral("; DEALLOCATE "));
    FDiscarded.clear();
    TResult res(PQexec(FConn, sql.toLatin1().constData()));
}

std::optional<TColumnOrigin> PgDatabase::Origin(unsigned tableOid, int column) {
    // Column numbers fit in 16 bits, so the pair makes a unique key: table 16384, column 3 gives
    // 1073741827. Answers are kept for the life of the connection.
    const quint64 key = (quint64(tableOid) << 16) | quint64(column);
    if (auto it = FOrigins.constFind(key); it != FOrigins.cend())
        return *it;
    const QByteArray oid = QByteArray::number(tableOid), attnum = QByteArray::number(column);
    const char* values[] = {oid.constData(), attnum.constData()};
    TResult res(
        PQexecParams(FConn,
                     "SELECT c.relname, a.attname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a "
                     "ON a.attrelid = c.oid WHERE c.oid = $1::oid AND a.attnum = $2::int2",
                     2, nullptr, values, nullptr, nullptr, 0));
    std::optional<TColumnOrigin> origin;
    if (PQresultStatus(res.Res) == PGRES_TUPLES_OK && PQntuples(res.Res) == 1)
        origin = TColumnOrigin{QString::fromUtf8(PQgetvalue(res.Res, 0, 0)),
                               QString::fromUtf8(PQgetvalue(res.Res, 0, 1))};
    FOrigins.insert(key, origin);
    return origin;
}

// Checks the text, numbers its parameters, then has the server prepare and describe it under a
// fresh name. No parameter types are passed, so the server infers them. Errors in the SQL thus
// show here, before anything is bound or run.
std::unique_ptr<IStatement> PgDatabase::Prepare(const QString& sql) {
    if (IsReadOnly() && !IsReadingStatement(sql))
        throw EDatabaseError(
            QStringLiteral("The statement was refused: \"%1\" does not read; a client's statement may only "
                           "read (no changes, settings or transaction control)")
                .arg(sql.simplified().section(QLatin1Char(' '), 0, 0).left(20)));
    const TNumberedSql numbered = NumberParameters(sql);
    if (numbered.Sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("The statement is empty"));
    DropDiscarded();
    const QString name = NextStatementName();
    const QByteArray latinName = name.toLatin1();
    {
        // One statement per request: PostgreSQL refuses a second one in a prepared statement.
        TResult prepared(
            PQprepare(FConn, latinName.constData(), numbered.Sql.toUtf8().constData(), 0, nullptr));
        if (!Succeeded(prepared.Res))
            Fail(prepared.Res, FConn, QStringLiteral("The statement was refused"));
    }
    PGresult* description = PQdescribePrepared(FConn, latinName.constData());
    if (!Succeeded(description)) {
        TResult guard(description);
        // The prepare succeeded, so the name exists on the server and must be released. After a
        // failed prepare there is nothing to discard.
        Discard(name);
        Fail(description, FConn, QStringLiteral("The statement was refused"));
    }
    return std::make_unique<PgStatement>(*this, name, sql, numbered, description);
}

// Sends the text as it stands, without parameters, and may hold several statements separated by
// semicolons. Rows are dropped; only the final status is looked at.
void PgDatabase::Exec(const QString& sql) {
    TResult res(PQexec(FConn, sql.toUtf8().constData()));
    if (!Succeeded(res.Res)) {
        const char* state = PQresultErrorField(res.Res, PG_DIAG_SQLSTATE);
        const QString why = ErrorText(res.Res, FConn);
        if (auto problem = StorageProblem(state, FConn))
            throw EStorageFailure(
                QStringLiteral("The database refused \"%1\": %2 (%3)").arg(sql.left(60), *problem, why));
        if (state != nullptr && qstrcmp(state, kUniqueViolation) == 0)
            throw EKeyViolation(why);
        throw EDatabaseError(QStringLiteral("The database refused \"%1\": %2").arg(sql.left(60), why));
    }
}

void PgDatabase::Begin() {
    // The last chance to free old statements before the transaction makes them wait.
    DropDiscarded();
    Exec(IsReadOnly() ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("BEGIN"));
}

void PgDatabase::Commit() {
    TResult res(PQexec(FConn, "COMMIT"));
    if (!Succeeded(res.Res))
        Fail(res.Res, FConn, QStringLiteral("The transaction could not be committed"));
    // PostgreSQL answers COMMIT of a transaction that an error aborted with a rollback, not an error.
    if (qstrcmp(PQcmdStatus(res.Res), "ROLLBACK") == 0)
        throw EDatabaseError(QStringLiteral("The transaction was rolled back: a statement in it had failed"));
    DropDiscarded();
}

void PgDatabase::Rollback() {
    // With no transaction open this sends nothing, so it may follow a Commit that already ended in
    // a rollback. On a lost connection the status is not idle, so Exec runs and throws
    // EStorageFailure.
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE)
        Exec(QStringLiteral("ROLLBACK"));
    DropDiscarded();
}

// Returns SQL text, not a value; the expression is inserted as it stands. For "É" the server
// lowers it to "é", splits that into "e" and U+0301, and drops the mark, leaving "e".
QString PgDatabase::Folded(const QString& sqlExpression) const {
    // As FoldText does on SQLite: compatibility-decomposed, combining marks dropped, lower case.
    return QStringLiteral(
               "regexp_replace(normalize(lower((%1)::text), NFKD), "
               "'[\\u0300-\\u036f\\u1ab0-\\u1aff\\u1dc0-\\u1dff\\u20d0-\\u20ff\\ufe20-\\ufe2f]', '', 'g')")
        .arg(sqlExpression);
}

// The owner is borrowed, not owned: it must outlive its use here, as each change of companies is
// written through it.
void PgDatabase::SetScopeWriter(IDatabase& owner, int statementMilliseconds) {
    FScopeWriter = &owner;
    FStatementMs = statementMilliseconds;
}

void PgDatabase::ServeClientStatements(const QStringList& companyTables) {
    Q_UNUSED(companyTables); // their row security is part of the schema
    if (!IsReadOnly() || FScopeWriter == nullptr)
        throw EDatabaseError(
            QStringLiteral("Clients' statements run on the read-only connection of the clients' role only"));
    // A row left by an earlier backend with the same process number must not lend its companies.
    WriteScope({});
    // Set only after the empty scope has been written, so a failed write leaves the connection
    // refusing to serve.
    FServesClients = true;
}

void PgDatabase::RestrictToCompanies(const std::vector<int>& companies) {
    if (!FServesClients)
        throw EDatabaseError(QStringLiteral("This connection does not serve clients' statements"));
    // Saves a write when nothing changed. The order counts: {1, 2} after {2, 1} is written again.
    if (FCompanies && *FCompanies == companies)
        return;
    WriteScope(companies);
}

// Stores the list as a PostgreSQL array literal under this connection's backend number: {3, 7}
// becomes "{3,7}" and no companies become "{}". It goes through the owner's connection because
// this one is read-only.
void PgDatabase::WriteScope(const std::vector<int>& companies) {
    QStringList list;
    for (const int c : companies)
        list << QString::number(c);
    auto upsert = FScopeWriter->Prepare(
        QStringLiteral("INSERT INTO KSRV_SCOPE (PID, COMPANIES) VALUES (:pid, :companies) "
                       "ON CONFLICT (PID) DO UPDATE SET COMPANIES = EXCLUDED.COMPANIES"));
    upsert->Bind(QStringLiteral("pid"), BackendPid());
    upsert->Bind(QStringLiteral("companies"), QStringLiteral("{%1}").arg(list.join(QLatin1Char(','))));
    upsert->Execute();
    // Remembered only after the write went through; if it throws, the next call compares with the
    // former list.
    FCompanies = companies;
}

// The name goes into the SQL without quotes, here and in the two methods below, so it must be a
// plain identifier.
void PgDatabase::Savepoint(const QString& name) {
    Exec(QStringLiteral("SAVEPOINT ") + name);
}
void PgDatabase::Release(const QString& name) {
    Exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
}
void PgDatabase::RollbackTo(const QString& name) {
    Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    // ROLLBACK TO undoes the changes but keeps the savepoint itself; releasing it leaves the
    // transaction as it was before Savepoint.
    Exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

} // namespace knmconbp
