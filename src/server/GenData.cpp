// knmconbp-gendata: fills a database with the demo data and a large register for benchmarks.
//   knmconbp-gendata <file> [register-rows] [companies]
//   knmconbp-gendata --pg <libpq connection string> [register-rows] [companies]
#include "DemoData.h"
#include "OpenStorage.h"
#include "rtl/LocalTime.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exit codes: 0 on success, 1 when the file exists or the work fails, 2 for wrong arguments.
int main(int argc, char** argv) {
    PinLocalTimeZone();
    const bool postgres = argc > 1 && std::strcmp(argv[1], "--pg") == 0;
    // Index of the target; the row and company counts follow it in both forms of the command.
    const int first = postgres ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr,
                     "usage: %s <database file> [register rows, 100000] [companies, 3]\n"
                     "       %s --pg <connection string> [register rows, 100000] [companies, 3]\n",
                     argv[0], argv[0]);
        return 2;
    }
    knmconbp::TStorageSettings storage;
    const QString target = QString::fromLocal8Bit(argv[first]);
    (postgres ? storage.PgConnection : storage.DatabasePath) = target;
    knmconbp::TBulkSettings bulk;
    // Text without digits becomes 0, which is accepted here and means no register rows; as a
    // company count the check below refuses it.
    if (argc > first + 1)
        bulk.RegisterRows = std::atoi(argv[first + 1]);
    if (argc > first + 2)
        bulk.Companies = std::atoi(argv[first + 2]);
    if (bulk.RegisterRows < 0 || bulk.Companies < 1 || bulk.Companies > 32000) {
        std::fprintf(stderr, "register rows must be >= 0 and companies between 1 and 32000\n");
        return 2;
    }
    // The bulk rows get the same keys on each run, so a used file is turned away. A PostgreSQL
    // target is not checked here.
    if (!postgres && QFile::exists(target)) {
        std::fprintf(stderr, "%s exists already; remove it first\n", argv[first]);
        return 1;
    }
    try {
        auto db = knmconbp::OpenReadWrite(storage);
        knmconbp::TDemoSettings demo;
        // Without this variable the password preset in TDemoSettings stays in force.
        const QByteArray password = qgetenv("KNMCONBP_DEMO_PASSWORD");
        if (!password.isEmpty())
            demo.Password = QString::fromLocal8Bit(password);
        // The tables must exist before the bulk rows are written.
        knmconbp::EnsureSchema(*db, demo);
        knmconbp::InsertBulkData(*db, bulk);
        // Run after the load, so that the planner's statistics describe the full tables.
        db->Exec(QStringLiteral("ANALYZE"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knmconbp-gendata: %s\n", e.what());
        return 1;
    }
    // The connection string may hold a password: it is not echoed.
    std::printf("%s: %d register rows over %d companies\n", postgres ? "PostgreSQL" : argv[first],
                bulk.RegisterRows, bulk.Companies);
    return 0;
}
