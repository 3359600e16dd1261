/*
 * Carries the calls of IAppServer to a server process as HTTP POST requests. Each method encodes
 * its arguments, sends them through Post and decodes the answer, and Post alone turns failures
 * into exceptions. The session lives in FSecret: Login sets it, Post sends it with each request
 * while it is set, and Logout or a 401 answer clears it.
 */
#include "remote/HttpTransport.h"
#include "rtl/PlatformTexts.h"

#include "remote/LocalTransport.h"
#include "remote/RemoteCodec.h"
#include "rtl/SysUtils.h"

#include <QFile>
#include <httplib.h>

namespace {

constexpr int kDefaultHttpPort = 8080;
constexpr time_t kConnectSeconds = 5;
constexpr time_t kAnswerSeconds = 120; // a large apply or open may take a while on the server

struct TAddress {
    std::string Host;
    int Port = kDefaultHttpPort;
};

// Splits host and port: "server:9000" gives port 9000, and "server" keeps the default. Whatever
// does not fit ends in the one check below, mostly by way of an emptied host.
TAddress ParseAddress(const QString& address) {
    const QString text = address.trimmed();
    TAddress a;
    QString host = text;
    QString port;
    // An IPv6 address contains colons itself, so the brackets are needed to tell where the port
    // begins.
    if (text.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            host.clear();
        else {
            host = text.mid(1, close - 1);
            if (text.size() > close + 1) {
                if (text[close + 1] != QLatin1Char(':'))
                    host.clear();
                port = text.mid(close + 2);
            }
        }
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = true;
    // A null port means that no colon was given. A port that is present but not a number clears ok
    // and is refused.
    if (!port.isNull())
        a.Port = port.toInt(&ok);
    // The slash test catches a whole URL entered as the address: with a port at its end, the split
    // leaves the scheme and slashes in the host.
    if (host.isEmpty() || !ok || a.Port <= 0 || a.Port > 65535 || host.contains(QLatin1Char('/')))
        throw EServerError(QStringLiteral("\"%1\" is not a server address (host:port)").arg(address));
    a.Host = host.toStdString();
    return a;
}

// One connection to one server. FClient is the common base class of httplib's plain and TLS
// clients, so only the constructor distinguishes them.
class HttpAppServer final : public IAppServer {
public:
    HttpAppServer(const TConnectionTarget& target, bool tls)
        : FTarget(target), FPathPrefix("/" + target.ServerName.toStdString() + "/") {
        // Parsed first, so a bad address throws before a client is created. No connection is made
        // here; an unreachable server shows up at the first request.
        const TAddress a = ParseAddress(target.Address);
        FWhere = QStringLiteral("%1://%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                               target.Address.trimmed());
        if (tls) {
            auto ssl = std::make_unique<httplib::SSLClient>(a.Host, a.Port);
            ssl->enable_server_certificate_verification(true);
            const QByteArray ca = qgetenv("KNMCONBP_TLS_CA");
            if (!ca.isEmpty())
                ssl->set_ca_cert_path(ca.toStdString());
            FClient = std::move(ssl);
        } else {
            FClient = std::make_unique<httplib::ClientImpl>(a.Host, a.Port);
        }
        FClient->set_keep_alive(true);
        // Requests are small and each waits for its answer, so they should leave at once and not
        // be held back to be joined with later data.
        FClient->set_tcp_nodelay(true);
        FClient->set_connection_timeout(kConnectSeconds);
        FClient->set_read_timeout(kAnswerSeconds);
        FClient->set_write_timeout(kAnswerSeconds);
    }

    ~HttpAppServer() override {
        // Closing must not wait the full answer time for a server that has gone, so the farewell
        // request gets much shorter limits.
        FClient->set_connection_timeout(1);
        FClient->set_read_timeout(2);
        Logout();
    }

    TLoginResult Login(const QString& user, const QString& password) override {
        Logout(); // a new login replaces this connection's session, it does not leave it behind
        const auto answer = RemoteCodec::Decoded<TLoginAnswer>(
            Post(RemoteOps::Login, RemoteCodec::Encode(TLoginRequest{user, password})));
        // Set only once the answer has been decoded: after a failed login there is no session, as
        // the previous one was ended above.
        FSecret = answer.Secret;
        return answer.Result;
    }

    std::vector<TCompanyItem> UserCompanies() override {
        return RemoteCodec::Decoded<std::vector<TCompanyItem>>(
            Post(RemoteOps::Companies, RemoteCodec::Encode(QVariantList{})));
    }

    TDataPacket GetRecords(const TRecordsRequest& request) override {
        return RemoteCodec::Decoded<TDataPacket>(Post(RemoteOps::Records, RemoteCodec::Encode(request)));
    }

    TApplyResult ApplyUpdates(const TApplyRequest& request) override {
        return RemoteCodec::Decoded<TApplyResult>(Post(RemoteOps::Apply, RemoteCodec::Encode(request)));
    }

    // The arguments come back as a whole list, so a method can change any of them. The caller's
    // list is replaced only after the count is found to match; on an exception it keeps its old
    // values.
    void Call(const QString& method, QVariantList& args) override {
        auto answer = RemoteCodec::Decoded<QVariantList>(
            Post(RemoteOps::Call, RemoteCodec::Encode(TCallRequest{method, args})));
        if (answer.size() != args.size())
            throw EServerError(QStringLiteral("%1: the server answered %2 arguments for %3")
                                   .arg(method)
                                   .arg(answer.size())
                                   .arg(args.size()));
        args = std::move(answer);
    }

private:
    // Ends the session on the server; a server that is gone ends it by expiry instead.
    void Logout() noexcept {
        if (FSecret.isEmpty())
            return;
        try {
            Post(RemoteOps::Logout, RemoteCodec::Encode(QVariantList{}));
        } catch (...) {
        }
        FSecret.clear();
    }

    // Returns the body of a 200 answer and throws for everything else: EConnectionLost when no
    // answer came, EDatabaseError when the server marked the error as one of its database, and
    // EServerError otherwise.
    QByteArray Post(const char* operation, const QByteArray& body) {
        httplib::Headers headers;
        if (!FSecret.isEmpty())
            headers.emplace(
                "Authorization",
                "Bearer " + FSecret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                .toStdString());
        auto result = FClient->Post(FPathPrefix + operation, headers, body.constData(), size_t(body.size()),
                                    RemoteOps::ContentType);
        if (!result)
            throw EConnectionLost(TransportFailure(result.error())); // no answer: the window says so
        const QByteArray answer = QByteArray::fromStdString(result->body);
        if (result->status == 200)
            return answer;
        TRemoteError error;
        try {
            // An answer that is not in the server's own error format, such as a page from a proxy
            // in between, is reported by its HTTP status.
            RemoteCodec::Decode(answer, error);
        } catch (const ERemoteFormatError&) {
            error.Message = QStringLiteral("The application server at %1 answered HTTP %2")
                                .arg(FWhere)
                                .arg(result->status);
        }
        // Later requests then go out without the Authorization header. A refused login has no
        // secret to clear.
        if (result->status == 401 && !FSecret.isEmpty())
            FSecret.clear(); // the session is gone; only a new login helps
        if (error.Database)
            throw EDatabaseError(error.Message);
        // The flag travels in the message because the server's exception class cannot cross the
        // wire; callers can still catch database errors separately.
        throw EServerError(error.Message);
    }

    // The texts differ in what the user may conclude. Without a connection the request never left;
    // after a read or write error the server may already have carried it out, so the user is told
    // to read the data again before repeating anything.
    QString TransportFailure(httplib::Error error) const {
        switch (error) {
        case httplib::Error::Connection:
            return KTr("The application server at %1 cannot be reached (it may be stopped or restarting). "
                       "Nothing was sent; unsaved changes are kept: try again when it is back.")
                .arg(FWhere);
        case httplib::Error::Read:
        case httplib::Error::Write:
            return KTr("The connection to the application server at %1 was lost before it answered. "
                       "Unsaved changes are kept: read the data again to see what was stored, then try "
                       "again. (%2)")
                .arg(FWhere, QString::fromStdString(httplib::to_string(error)));
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification:
            return KTr("The secure connection to the application server at %1 failed: its certificate is not "
                       "trusted or does not name it (%2)")
                .arg(FWhere, QString::fromStdString(httplib::to_string(error)));
        default:
            return KTr("The request to the application server at %1 failed: %2")
                .arg(FWhere, QString::fromStdString(httplib::to_string(error)));
        }
    }

    TConnectionTarget FTarget;
    std::string FPathPrefix;
    QString FWhere;
    std::unique_ptr<httplib::ClientImpl> FClient;
    QByteArray FSecret;
};

} // namespace

// Checked before the constructor puts the name into FPathPrefix.
std::unique_ptr<IAppServer> ConnectHttpServer(const TConnectionTarget& target, bool tls) {
    // The name becomes part of the request's path: a name, never a path of its own.
    if (!IsValidLocalServerName(target.ServerName))
        throw EServerError(QStringLiteral("Invalid application server name \"%1\"").arg(target.ServerName));
    return std::make_unique<HttpAppServer>(target, tls);
}
