// knmconbp-gendata: writes a large database file for benchmarks.
//   knmconbp-gendata <file> [register-rows] [companies]
#include "DemoData.h"
#include "SqliteStorage.h"
#include "rtl/LocalTime.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database file> [register rows, 100000] [companies, 3]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    knmconbp::TBulkSettings bulk;
    if (argc > 2)
        bulk.RegisterRows = std::atoi(argv[2]);
    if (argc > 3)
        bulk.Companies = std::atoi(argv[3]);
    if (bulk.RegisterRows < 0 || bulk.Companies < 1 || bulk.Companies > 32000) {
        std::fprintf(stderr, "register rows must be >= 0 and companies between 1 and 32000\n");
        return 2;
    }
    if (QFile::exists(path)) {
        std::fprintf(stderr, "%s exists already; remove it first\n", argv[1]);
        return 1;
    }
    try {
        knmconbp::SqliteDatabase db(path, knmconbp::TOpenMode::ReadWrite);
        knmconbp::TDemoSettings demo;
        const QByteArray password = qgetenv("KNMCONBP_DEMO_PASSWORD");
        if (!password.isEmpty())
            demo.Password = QString::fromLocal8Bit(password);
        knmconbp::EnsureSchema(db, demo);
        knmconbp::InsertBulkData(db, bulk);
        db.Exec(QStringLiteral("ANALYZE"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knmconbp-gendata: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d register rows over %d companies\n", argv[1], bulk.RegisterRows, bulk.Companies);
    return 0;
}
