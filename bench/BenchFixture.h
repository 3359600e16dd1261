#pragma once
// Databases and connections the dataset benchmarks share: one SQLite file per register size,
// written once at start-up in a temporary folder through the server's own storage, and a logged-in
// connection per file through the real "local" transport.
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class SDCOMConnection;
struct TRecordsRequest;
struct sqlite3;

namespace bench {

// The register sizes measured.
inline constexpr int kRegisterSizes[] = {1000, 10000, 100000};

// The company every generated register row belongs to, so that the register the client opens
// (which is always one company's) holds exactly the generated rows.
inline constexpr int kCompany = 1;

struct TEmployeeKey {
    int Company = 0;
    double Employee = 0;
    QString Contract;
};

class TRegisterDb {
public:
    TRegisterDb(const QString& path, int rows);
    ~TRegisterDb();
    TRegisterDb(const TRegisterDb&) = delete;
    TRegisterDb& operator=(const TRegisterDb&) = delete;

    const QString& Path() const { return FPath; }
    int Rows() const { return FRows; }
    // A plain read-only sqlite3 handle on the same file, for the bare statements.
    sqlite3* Bare() const { return FBare; }
    // A connection to the in-process application server on this file, logged in as DEMO.
    SDCOMConnection& Connection();
    // An employee with a contract in the generated data (the middle one).
    TEmployeeKey SomeEmployee() const;

private:
    QString FPath;
    int FRows;
    sqlite3* FBare = nullptr;
    std::unique_ptr<SDCOMConnection> FConnection;
};

// The employee re-query as the module sends it (provider DtsPEmpleado, its statement and the three
// typed parameters) for one employee.
TRecordsRequest EmployeeRequest(const TEmployeeKey& key);

// The database with `rows` register rows; created on first use.
TRegisterDb& RegisterDb(int rows);

// Closes every connection and database (before the application object goes).
void DropDatabases();

// The demo password the databases are created with and the connections log in with.
QString DemoPassword();

// Mean wall time per call of fn, over at least minRuns calls and at least minSeconds.
double MeasureSecondsPerCall(const std::function<void()>& fn, int minRuns, double minSeconds);

} // namespace bench
