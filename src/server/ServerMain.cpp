// knmconbp-server: the application server as a process of its own, for several hosts at once.
#include "ServerConfig.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace knmconbp;

int main(int argc, char** argv) {
    // Signals are taken by one thread of ours with sigwait, so none interrupts a request; the
    // mask is set before any other thread exists, so every thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-answer is an error of that write only

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("knmconbp"));
    const TServerCommandLine c = ParseServerCommandLine(QCoreApplication::arguments());
    if (c.Help) {
        std::fputs(c.HelpText.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!c.Error.isEmpty()) {
        std::fprintf(stderr, "knmconbp-server: %s\n(--help lists the settings)\n",
                     c.Error.toLocal8Bit().constData());
        return 2;
    }

    ServerLog log(c.LogLevel);
    KNmConbpHttpServer server(c.Settings, log);
    try {
        server.Bind();
    } catch (const Exception& e) {
        log.Error(e.Message());
        return 1;
    }
    std::thread waiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (received != SIGUSR1)
            log.Info(
                QStringLiteral("stopping on signal %1: requests in progress finish, new ones are refused")
                    .arg(received));
        server.Stop();
    });
    server.Run();
    pthread_kill(waiter.native_handle(), SIGUSR1); // ends the waiter when the server stopped by itself
    waiter.join();
    return 0;
}
