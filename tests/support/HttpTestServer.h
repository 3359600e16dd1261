#pragma once
// A real network server on an ephemeral loopback port, serving in a thread of the test process
// and always stopped when the object goes; and the target that reaches it.
#include "HttpServer.h"

#include <thread>

namespace knmconbp::test {

class THttpTestServer {
public:
    explicit THttpTestServer(THttpServerSettings settings, ServerLog* log = nullptr)
        : FLog(log ? nullptr : std::make_unique<ServerLog>(TLogLevel::Warning)),
          FServer(Prepare(settings), log ? *log : *FLog) {
        Port = FServer.Bind();
        FThread = std::thread([this] { FServer.Run(); });
    }
    ~THttpTestServer() {
        FServer.Stop();
        FThread.join();
    }

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    TConnectionTarget Target(const char* protocol = "http") const {
        TConnectionTarget t;
        t.Protocol = QString::fromLatin1(protocol);
        t.ServerName = QStringLiteral("KNmConbp.KNmConbpDmr");
        t.Address = Address();
        return t;
    }

    int Port = 0;

private:
    static THttpServerSettings Prepare(THttpServerSettings s) {
        s.Address = QStringLiteral("127.0.0.1");
        s.Port = 0;
        if (s.Threads > 16)
            s.Threads = 16;
        return s;
    }

    std::unique_ptr<ServerLog> FLog;
    KNmConbpHttpServer FServer;
    std::thread FThread;
};

} // namespace knmconbp::test
