// One clerk numbering certificates as fast as it can: the maximum, a moment's thought, the insert
// of the proposed number; a refusal is counted and the next round starts. Run as a process of its
// own beside another, on one database file.
//   race_worker <database file | --pg=<connection string>> <worker number> <rounds>
#include "ConsecutiveSupport.h"

#include <QCoreApplication>
#include <cstdio>
#include <thread>

using namespace knmconbp;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: race_worker <database> <worker> <rounds>\n");
        return 2;
    }
    TServerSettings s;
    const QString target = QString::fromLocal8Bit(argv[1]);
    if (target.startsWith(QLatin1String("--pg=")))
        s.PgConnection = target.mid(5);
    else
        s.DatabasePath = target;
    const int worker = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    try {
        KNmConbpServer server(s);
        server.Login(QStringLiteral("DEMO"), QString::fromLocal8Bit(qgetenv("KNMCONBP_DEMO_PASSWORD")));
        int refused = 0;
        for (int i = 0; i < rounds; ++i) {
            const int next = test::StoredMaximum(server, 1, QStringLiteral("BP")) + 1;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(1)); // long enough for the other clerk to draw too
            const QString why =
                test::InsertCertificate(server, 1, 90000000.0 + worker * 10000 + i,
                                        QStringLiteral("R-%1").arg(worker), QStringLiteral("BP"), next);
            if (!why.isEmpty())
                ++refused;
        }
        std::printf("refused %d\n", refused);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "race_worker: %s\n", e.what());
        return 1;
    }
    return 0;
}
