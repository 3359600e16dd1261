// The files the server creates are private, and storage faults are named for what they are: a full
// disk, a read-only database, a lock held by another connection.
#include "ServerTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Checks the permissions of the files the server creates and the wording of storage faults, using
// real conditions: a umask, a changed file mode, a file-size limit, a held lock and a read-only
// connection. Tests log in first, so that the database exists, and most then drop the server or
// open SqliteDatabase connections beside it. The helpers here read a file's mode and digest,
// gather Qt warnings and build a delta of any size. Mode gives 0 when the file cannot be examined,
// which matches none of the modes expected.
unsigned Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// Gives an empty array when the file cannot be opened, so a digest says something about the
// content just when the file was readable.
QByteArray Digest(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Restores the process's umask however the test ends.
struct TUmask {
    explicit TUmask(mode_t mask) : Old(::umask(mask)) {}
    ~TUmask() { ::umask(Old); }
    mode_t Old;
};

// Global because Qt takes a plain function as message handler, which cannot carry state of its
// own; a test must clear it before installing the handler.
QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg)
        gWarnings << message;
}

// Builds insert rows, so the old values stay empty and the new ones follow the order of the field
// names. VAL_LLAV takes the row number, which keeps the rows distinct, and each text has 3900
// characters to make the delta large.
TDelta NotesDelta(int rows) {
    TDelta d;
    for (const char* name : {"NOM_FORM", "NOM_CAMP", "VAL_LLAV", "COD_USUA", "TXT_NOTA"}) {
        TFieldDefData f;
        f.Name = QString::fromLatin1(name);
        d.Fields.push_back(f);
    }
    const QString text(3900, QLatin1Char('n'));
    for (int i = 0; i < rows; ++i)
        d.Rows.push_back({TUpdateKind::ukInsert,
                          {},
                          {QStringLiteral("FrmNmConbp"), QStringLiteral("COD_EMPL"), QString::number(i),
                           QStringLiteral("DEMO"), text}});
    return d;
}

using StorageFaultsTest = ServerTest;

} // namespace

TEST_F(StorageFaultsTest, CreatedFolderDatabaseWalAndSharedMemoryArePrivate) {
    // Under this mask a default creation would give 0755 for the folder and 0644 for files, so the
    // modes below must be set by the server itself.
    TUmask loose(022);
    TServerSettings s;
    s.DatabasePath = FDir.filePath(QStringLiteral("datos/knmconbp.sqlite"));
    s.Demo.Password = kPassword;
    s.Demo.PasswordCost = kTestPasswordCost;
    s.PasswordCost = kTestPasswordCost;
    KNmConbpServer server(s);
    server.Login(QStringLiteral("DEMO"), kPassword);
    EXPECT_EQ(Mode(FDir.filePath(QStringLiteral("datos"))), 0700u);
    // Checked while the server is still alive, because SQLite removes the -wal and -shm files when
    // the last connection closes cleanly.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = s.DatabasePath + QLatin1String(suffix);
        ASSERT_TRUE(QFile::exists(path)) << suffix;
        EXPECT_EQ(Mode(path), 0600u) << suffix;
    }
}

TEST_F(StorageFaultsTest, AnExistingFileOthersCanReadIsReportedOnce) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    FServer.reset();
    ASSERT_EQ(::chmod(QFile::encodeName(DbPath()).constData(), 0644), 0);
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&CollectWarnings);
    // Two servers open the same file one after the other in this process, yet a single warning is
    // expected.
    for (int i = 0; i < 2; ++i)
        MakeServer()->Login(QStringLiteral("DEMO"), kPassword);
    // Put back before the assertions, since a failed ASSERT leaves the function at once and would
    // keep the collector installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(gWarnings.size(), 1) << gWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(gWarnings[0].contains(DbPath()));
    EXPECT_TRUE(gWarnings[0].contains(QLatin1String("644")));
    EXPECT_EQ(Mode(DbPath()), 0644u) << "an existing file is reported, not changed";
}

// A child process with a file-size limit applies a delta too large for it: the apply fails as a
// whole, says the disk is full, and the database file is as it was.
TEST_F(StorageFaultsTest, AFileSizeLimitMidApplyIsReportedAsDiskFullAndChangesNothing) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    FServer.reset(); // no connection may cross the fork
    const QByteArray before = Digest(DbPath());
    const int notesBefore = Count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS"));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Sent if nothing fails, so the parent's check for the disk message then fails with a
        // clear text.
        QByteArray message = "applied without error";
        try {
            auto server = MakeServer();
            server->Login(QStringLiteral("DEMO"), kPassword);
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            struct rlimit limit {};
            // The limit is 262144 bytes for a file, while 1500 notes of 3900 characters come to
            // 5850000. It is set after the login, so opening the database is not affected, and in
            // the child, so the test process keeps its own limits.
            limit.rlim_cur = limit.rlim_max = 256 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TApplyRequest r;
            r.ProviderName = QStringLiteral("DtsKNotas");
            r.MaxErrors = -1; // failing rows would be skipped: a storage fault must still stop everything
            r.Delta = NotesDelta(1500);
            const TApplyResult result = server->ApplyUpdates(r);
            if (result.ErrorCount > 0)
                message = "row error: " + result.Errors[0].Message.toUtf8();
        } catch (const Exception& e) {
            message = e.Message().toUtf8();
        }
        (void)!::write(pipeFds[1], message.constData(), size_t(message.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray message;
    char buffer[512];
    // The loop ends when no write end is open, which is why the parent closed its own first.
    // Reading before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died: " << message.toStdString();

    EXPECT_TRUE(message.contains("disk is full")) << message.toStdString();
    // The message must name the original fault, not a follow-up error about a savepoint.
    EXPECT_FALSE(message.contains("savepoint")) << message.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")), notesBefore);
    EXPECT_EQ(Digest(DbPath()), before);
    auto db = Peek();
    auto check = db->Prepare(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check->Next());
    EXPECT_EQ(check->Value(0, TFieldType::ftString).toString(), QStringLiteral("ok"));
}

TEST_F(StorageFaultsTest, ALockHeldByAnotherConnectionIsNamedWithTheWait) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    SqliteDatabase holder(DbPath(), TOpenMode::ReadWrite);
    SqliteDatabase waiter(DbPath(), TOpenMode::ReadWrite);
    waiter.SetBusyTimeout(300);
    // Begin has to take the write lock at once, because the other connection is expected to fail
    // in its own Begin, before any statement. Its 300 ms timeout is the 0.3 s in the message.
    holder.Begin();
    try {
        waiter.Begin();
        ADD_FAILURE() << "took the lock another connection holds";
    } catch (const EStorageFailure& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("locked by another connection"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("waited 0.3 s"))) << e.what();
    }
    holder.Rollback();
}

TEST_F(StorageFaultsTest, AWriteToAReadOnlyDatabaseIsNamedSo) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    // Opened after the login has created the database, so the failure comes from the write and not
    // from a missing file.
    SqliteDatabase readOnly(DbPath(), TOpenMode::ReadOnly);
    try {
        readOnly.Exec(QStringLiteral("DELETE FROM GN_NOTAS"));
        ADD_FAILURE() << "wrote through a read-only connection";
    } catch (const EStorageFailure& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("the database is read-only"))) << e.what();
    }
}
