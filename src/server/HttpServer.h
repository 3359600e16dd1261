#pragma once
// knmconbp-server's core: the remote data module "KNmConbp.KNmConbpDmr" served over HTTP/1.1
// with keep-alive (HTTPS when a certificate and key are given). Every request borrows one of a
// bounded set of in-process servers (each with its own database connections), continues the
// session its secret names, and gives the server back however the request ends.
#include "AppServer.h"
#include "ServerLog.h"
#include "SessionStore.h"

#include <memory>

namespace knmconbp {

struct THttpServerSettings {
    TServerSettings Server; // the database and its demo data
    QString Address = QStringLiteral("127.0.0.1");
    int Port = 8080;  // 0: any free port (tests)
    QString CertFile; // both set: HTTPS
    QString KeyFile;
    int Threads = 64;                  // connections served at once (each keep-alive one holds a thread)
    qint64 MaxRequestBytes = 64 << 20; // larger bodies are refused with 413
    int ReadTimeoutSeconds = 30;
    int WriteTimeoutSeconds = 30;
    int KeepAliveSeconds = 30; // an idle connection is closed after this
    TSessionPolicy Sessions;
};

class KNmConbpHttpServer {
public:
    KNmConbpHttpServer(THttpServerSettings settings, ServerLog& log);
    ~KNmConbpHttpServer();
    KNmConbpHttpServer(const KNmConbpHttpServer&) = delete;
    KNmConbpHttpServer& operator=(const KNmConbpHttpServer&) = delete;

    // Opens the database (creating it on first use) and binds the listening socket; returns the
    // port. EServerError when either fails.
    int Bind();
    // Serves until Stop; requests in progress finish first.
    void Run();
    // Stops accepting and ends Run; safe from any thread, more than once.
    void Stop();
    bool IsTls() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace knmconbp
