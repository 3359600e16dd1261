/*
 * Offers the application server over HTTP or HTTPS, with one POST address of the form
 * /server/operation. Handle borrows a worker from a pool and passes the request to Login or, for
 * the other operations, to Serve, which first resumes the session named by the bearer secret.
 * Failures travel as exceptions and Handle turns them into a status and an encoded message. A
 * worker keeps no session between requests; TLease ends it before giving the worker back. Bind
 * must be called before Run, and Stop ends Run.
 */
#include "HttpServer.h"

#include "remote/RemoteCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <sys/socket.h>
#include <vector>

namespace knmconbp {

namespace {

// A refusal that becomes an HTTP status other than the one its class implies.
class EHttpRefusal : public EServerError {
public:
    // The message goes to the client unchanged, and Handle uses Status as the HTTP status.
    EHttpRefusal(int status, const QString& message) : EServerError(message), Status(status) {}
    int Status;
};

const QString kNoSession = QStringLiteral("This request carries no session: log in first");
const QString kSessionEnded =
    QStringLiteral("The session has ended (it expired or the user logged out): log in again");

// Texts for refusals made by httplib itself, which arrive at the error handler with a status and
// no body.
QString StatusText(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("The request is malformed");
    case 404:
        return QStringLiteral("No such server or operation here");
    case 405:
        return QStringLiteral("Requests must be POST");
    case 408:
        return QStringLiteral("The request took too long to arrive");
    case 413:
        return QStringLiteral("The request is larger than this server accepts");
    case 414:
        return QStringLiteral("The request's address is too long");
    default:
        return QStringLiteral("The server cannot answer this request (HTTP %1)").arg(status);
    }
}

// The length is passed explicitly, because an encoded body is binary and may contain zero bytes.
void Answer(httplib::Response& res, int status, const QByteArray& body) {
    res.status = status;
    res.set_content(body.constData(), size_t(body.size()), RemoteOps::ContentType);
}

// The flag tells the client that the failure came from the database; Handle sets it only for
// EDatabaseError.
void Refuse(httplib::Response& res, int status, const QString& message, bool database = false) {
    Answer(res, status, RemoteCodec::Encode(TRemoteError{database, message}));
}

QByteArray Body(const httplib::Request& req) {
    return QByteArray(req.body.data(), qsizetype(req.body.size()));
}

// Returns the decoded secret, or an empty array when the header is absent, uses another scheme or
// is not valid base64url. Serve answers all of these alike, as a request without a session.
QByteArray BearerSecret(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return {};
    // Without the abort option Qt would skip characters that are not base64 and still return
    // something.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(header.substr(prefix.size())),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

struct KNmConbpHttpServer::TImpl {
    // The session store works on the database of App, so App is declared first and destroyed last.
    struct TWorker {
        std::unique_ptr<KNmConbpServer> App;
        std::unique_ptr<SessionStore> Sessions;
    };

    THttpServerSettings Settings;
    ServerLog& Log;
    std::unique_ptr<httplib::Server> Http;

    // Guards Idle and Created. PoolFree is signalled when a worker comes back or when creating one
    // has failed.
    std::mutex PoolLock;
    std::condition_variable PoolFree;
    std::vector<std::unique_ptr<TWorker>> Idle;
    // Counts the workers lent out and those still being built as well as the idle ones, so it may
    // exceed the size of Idle.
    int Created = 0;
    // Filled in by the socket option callback in Configure; Bind needs it to lengthen the queue.
    socket_t ListenSocket = INVALID_SOCKET;

    TImpl(THttpServerSettings s, ServerLog& log) : Settings(std::move(s)), Log(log) {}

    // Each worker has its own application server and database, so that requests on different
    // threads do not share them.
    std::unique_ptr<TWorker> NewWorker() {
        auto w = std::make_unique<TWorker>();
        w->App = std::make_unique<KNmConbpServer>(Settings.Server);
        w->Sessions = std::make_unique<SessionStore>(w->App->Database(), Settings.Sessions);
        return w;
    }

    // One in-process server per request at a time; at most one per thread.
    class TLease {
    public:
        // Takes an idle worker if there is one, builds a new one while fewer than Threads exist,
        // and otherwise waits.
        explicit TLease(TImpl& impl) : FImpl(impl) {
            std::unique_lock lock(impl.PoolLock);
            impl.PoolFree.wait(lock,
                               [&] { return !impl.Idle.empty() || impl.Created < impl.Settings.Threads; });
            if (!impl.Idle.empty()) {
                FWorker = std::move(impl.Idle.back());
                impl.Idle.pop_back();
                return;
            }
            // The place is counted before the lock is released. Building a worker opens a database
            // and would otherwise hold up the other threads, which must meanwhile see this place
            // as taken.
            ++impl.Created;
            lock.unlock();
            try {
                FWorker = impl.NewWorker();
            } catch (...) {
                std::lock_guard again(impl.PoolLock);
                // Gives the place back and wakes one waiting thread, which may then try to build a
                // worker itself; without this, failed starts would use up the pool.
                --impl.Created;
                impl.PoolFree.notify_one();
                throw;
            }
        }
        ~TLease() {
            // Must come before the worker is put back, since another thread may take it as soon as
            // it is in Idle.
            FWorker->App->EndSession(); // nothing of this request's session stays with the worker
            std::lock_guard lock(FImpl.PoolLock);
            FImpl.Idle.push_back(std::move(FWorker));
            FImpl.PoolFree.notify_one();
        }
        TWorker* operator->() const { return FWorker.get(); }

    private:
        TImpl& FImpl;
        std::unique_ptr<TWorker> FWorker;
    };

    // Checks the waiting time, then the password, and opens a stored session on success. The user
    // parameter is set early so that Handle can name the user in its log line even when the login
    // is refused.
    void Login(TLease& w, const httplib::Request& req, httplib::Response& res, QString& user) {
        const auto request = RemoteCodec::Decoded<TLoginRequest>(Body(req));
        // "demo " and "DEMO" become the same name, so failed attempts are counted together
        // whatever the spelling.
        user = request.User.trimmed().toUpper();
        // Asked before the password is looked at, so an attempt made too early costs no hash
        // calculation and is not counted as another failure.
        if (const double wait = w->Sessions->SecondsToWait(user); wait > 0) {
            Log.Warning(QStringLiteral("login of %1 from %2 held back after failed attempts")
                            .arg(user, QString::fromStdString(req.remote_addr)));
            // Rounded up: 2.1 seconds are reported as 3, so that a client waiting as told does not
            // come back too soon.
            throw EHttpRefusal(429,
                               QStringLiteral("Too many failed logins for user %1: try again in %2 seconds")
                                   .arg(user)
                                   .arg(int(std::ceil(wait))));
        }
        TLoginAnswer answer;
        try {
            answer.Result = w->App->Login(request.User, request.Password);
        } catch (const EServerError& e) {
            // Only an EServerError counts as a failed attempt. Another kind of exception, such as
            // a database failure, goes on to Handle and is not held against the user.
            w->Sessions->LoginFailed(user);
            Log.Warning(QStringLiteral("login of %1 from %2 refused")
                            .arg(user, QString::fromStdString(req.remote_addr)));
            throw EHttpRefusal(401, e.Message());
        }
        w->Sessions->LoginSucceeded(user);
        const TSession& session = *w->App->CurrentSession();
        // Stores the proof along with the user; Serve hands both to ResumeSession on later
        // requests.
        w->Sessions->Open(w->App->SessionSecret(), session.User, session.PasswordProof);
        answer.Secret = w->App->SessionSecret();
        Answer(res, 200, RemoteCodec::Encode(answer));
    }

    // Handles the operations that need a session. The secret is checked before the operation's
    // name, so an unknown operation gets its 404 only with a valid session and a 401 otherwise.
    void Serve(TLease& w, const std::string& op, const httplib::Request& req, httplib::Response& res,
               QString& user) {
        const QByteArray secret = BearerSecret(req);
        if (secret.isEmpty())
            throw EHttpRefusal(401, kNoSession);
        const auto found = w->Sessions->Find(secret);
        if (!found)
            throw EHttpRefusal(401, kSessionEnded);
        user = found->User;
        // Comes before ResumeSession, so closing a session needs nothing but its secret.
        if (op == RemoteOps::Logout) {
            w->Sessions->Close(secret);
            return Answer(res, 200, RemoteCodec::Encode(QVariantList{}));
        }
        // Successive requests may land on different workers, so the session is set up anew on this
        // one for the length of the request.
        w->App->ResumeSession(found->User, secret, found->Proof);
        if (op == RemoteOps::Companies)
            return Answer(res, 200, RemoteCodec::Encode(w->App->UserCompanies()));
        if (op == RemoteOps::Records) {
            const auto request = RemoteCodec::Decoded<TRecordsRequest>(Body(req));
            return Answer(res, 200, RemoteCodec::Encode(w->App->GetRecords(request)));
        }
        if (op == RemoteOps::Apply) {
            const auto request = RemoteCodec::Decoded<TApplyRequest>(Body(req));
            return Answer(res, 200, RemoteCodec::Encode(w->App->ApplyUpdates(request)));
        }
        if (op == RemoteOps::Call) {
            auto request = RemoteCodec::Decoded<TCallRequest>(Body(req));
            // Call works on the arguments in place; what it leaves in them is sent back as the
            // answer.
            w->App->Call(request.Method, request.Args);
            return Answer(res, 200, RemoteCodec::Encode(request.Args));
        }
        throw EHttpRefusal(
            404, QStringLiteral("%1 has no operation \"%2\"").arg(kServerName, QString::fromStdString(op)));
    }

    // Carries one request from address to log line. Exceptions derived from std::exception end
    // here as an encoded refusal, so the client gets a message it can decode.
    void Handle(const httplib::Request& req, httplib::Response& res) {
        QElapsedTimer timer;
        timer.start();
        const std::string server = req.matches[1];
        const std::string op = req.matches[2];
        QString user;
        try {
            // Tested before a worker is borrowed, so a wrong server name does not wait for the
            // pool. The name ignores case, whereas operations must match exactly.
            if (kServerName.compare(QString::fromStdString(server), Qt::CaseInsensitive) != 0)
                throw EHttpRefusal(404, QStringLiteral("This server serves %1, not %2")
                                            .arg(kServerName, QString::fromStdString(server)));
            // Lives inside the try block, so the worker is already back in the pool when a refusal
            // or the log line is written.
            TLease worker(*this);
            if (op == RemoteOps::Login)
                Login(worker, req, res, user);
            else
                Serve(worker, op, req, res, user);
        } catch (const EHttpRefusal& e) {
            // This class must be caught ahead of EServerError, its base, which would answer 422
            // and lose Status.
            Refuse(res, e.Status, e.Message());
        } catch (const ERemoteFormatError& e) {
            Refuse(res, 400, e.Message());
        } catch (const EAccessDenied& e) {
            Refuse(res, 403, e.Message());
        } catch (const EServerError& e) {
            Refuse(res, 422, e.Message());
        } catch (const EDatabaseError& e) {
            Refuse(res, 422, e.Message(), true);
        } catch (const std::exception& e) {
            // The exception's own text goes to the log only; the client gets a general message.
            Log.Error(QStringLiteral("%1 %2 failed: %3")
                          .arg(QString::fromStdString(req.path), user, QString::fromUtf8(e.what())));
            Refuse(
                res, 500,
                QStringLiteral("The application server failed to answer; the request was not carried out"));
        }
        // Milliseconds, including the time spent waiting for a worker.
        const auto elapsed = double(timer.nsecsElapsed()) / 1e6;
        // Logins and refusals at info; the stream of ordinary requests only at debug.
        const TLogLevel level = res.status >= 500                             ? TLogLevel::Error
                                : res.status >= 400 || op == RemoteOps::Login ? TLogLevel::Info
                                                                              : TLogLevel::Debug;
        // Tested first so that the line is not put together when its level is switched off.
        if (Log.Enabled(level))
            Log.Write(level,
                      QStringLiteral("%1 %2 %3 %4 ms%5")
                          .arg(QString::fromStdString(req.remote_addr), QString::fromStdString(req.path))
                          .arg(res.status)
                          .arg(elapsed, 0, 'f', 2)
                          .arg(user.isEmpty() ? QString() : QStringLiteral(" user ") + user));
    }

    // Builds the httplib server from the settings. Giving either TLS file asks for HTTPS, and
    // giving just one is an error instead of a quiet fall back to plain HTTP.
    void Configure() {
        const bool tls = !Settings.CertFile.isEmpty() || !Settings.KeyFile.isEmpty();
        if (tls) {
            if (Settings.CertFile.isEmpty() || Settings.KeyFile.isEmpty())
                throw EServerError(QStringLiteral("HTTPS needs both a certificate file and a key file"));
            auto ssl = std::make_unique<httplib::SSLServer>(QFile::encodeName(Settings.CertFile).constData(),
                                                            QFile::encodeName(Settings.KeyFile).constData());
            if (!ssl->is_valid())
                throw EServerError(QStringLiteral("The certificate %1 or the key %2 cannot be used")
                                       .arg(Settings.CertFile, Settings.KeyFile));
            Http = std::move(ssl);
        } else {
            Http = std::make_unique<httplib::Server>();
        }
        const int threads = std::max(1, Settings.Threads);
        // httplib takes ownership of the queue. It has as many threads as the pool may have
        // workers, so a running request seldom has to wait for one.
        Http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
        Http->set_payload_max_length(size_t(std::max<qint64>(1, Settings.MaxRequestBytes)));
        Http->set_read_timeout(Settings.ReadTimeoutSeconds);
        Http->set_write_timeout(Settings.WriteTimeoutSeconds);
        Http->set_keep_alive_timeout(Settings.KeepAliveSeconds);
        // Set high so that a busy client can keep its connection; the library's own default closes
        // it after far fewer requests.
        Http->set_keep_alive_max_count(100000);
        Http->set_tcp_nodelay(true);
        // A callback replaces httplib's own socket options, so they are applied explicitly before
        // the socket is remembered.
        Http->set_socket_options([this](socket_t sock) {
            httplib::default_socket_options(sock);
            ListenSocket = sock;
        });
        Http->Post(R"(/([^/]+)/([a-z]+))",
                   [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        // Whatever httplib refuses on its own (too large, unknown path, not a POST) still gets a
        // message in the usual form.
        Http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // A refusal written by Handle also passes through here; its body is kept.
            if (res.body.empty())
                Refuse(res, res.status, StatusText(res.status));
        });
        // The last resort for what escapes Handle, such as an exception thrown while a refusal is
        // being encoded.
        Http->set_exception_handler([this](const httplib::Request& req, httplib::Response& res,
                                           std::exception_ptr) {
            Log.Error(QStringLiteral("%1 failed unexpectedly").arg(QString::fromStdString(req.path)));
            Refuse(
                res, 500,
                QStringLiteral("The application server failed to answer; the request was not carried out"));
        });
    }
};

KNmConbpHttpServer::KNmConbpHttpServer(THttpServerSettings settings, ServerLog& log)
    : F(std::make_unique<TImpl>(std::move(settings), log)) {}

// Http is null until Configure has created it, so an object that was never bound can be destroyed
// as well.
KNmConbpHttpServer::~KNmConbpHttpServer() {
    if (F->Http)
        F->Http->stop();
}

// Configures the server, opens the first worker and binds the port, in that order, and returns the
// port in use. It throws EServerError when listening is impossible.
int KNmConbpHttpServer::Bind() {
    F->Configure();
    {
        // The first worker opens the database now, so that a wrong path or schema stops the
        // start instead of the first request.
        TImpl::TLease first(*F);
    }
    const std::string host = F->Settings.Address.toStdString();
    int port = F->Settings.Port;
    // Port 0 asks the system for a free one. A failure in either branch ends as port 0, so a
    // single test below covers both.
    if (port == 0) {
        port = F->Http->bind_to_any_port(host);
        if (port < 0)
            port = 0;
    } else if (!F->Http->bind_to_port(host, port)) {
        port = 0;
    }
    if (port <= 0)
        throw EServerError(
            QStringLiteral("Cannot listen on %1 port %2").arg(F->Settings.Address).arg(F->Settings.Port));
    // cpp-httplib listens with a queue of 5 pending connections; a burst of clients beyond that
    // (a department starting its hosts at once) would see connections reset. Listening again on
    // the same socket only lengthens the queue.
    if (F->ListenSocket != INVALID_SOCKET)
        ::listen(F->ListenSocket, SOMAXCONN);
    F->Log.Info(QStringLiteral("knmconbp-server listening on %1://%2:%3")
                    .arg(IsTls() ? QStringLiteral("https") : QStringLiteral("http"), F->Settings.Address)
                    .arg(port));
    return port;
}

// Blocks until the server is stopped. Bind must have succeeded first, because it creates Http and
// binds the socket used here.
void KNmConbpHttpServer::Run() {
    F->Http->listen_after_bind();
    F->Log.Info(QStringLiteral("knmconbp-server stopped"));
}

void KNmConbpHttpServer::Stop() {
    if (F->Http)
        F->Http->stop();
}

bool KNmConbpHttpServer::IsTls() const {
    // One file is enough to look at: Configure refuses settings in which only one of the two is
    // given.
    return !F->Settings.CertFile.isEmpty();
}

} // namespace knmconbp
