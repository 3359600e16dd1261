#pragma once
// The providers of the remote data module "KNmConbp.KNmConbpDmr": each one's statement (held on
// the server; clients cannot replace it, except for the scratch provider whose whole purpose is
// to run a client's read-only query), the table it writes and the columns that find a row.
#include <QString>
#include <QStringList>
#include <vector>

namespace knmconbp {

// A column of another table that query-by-example may name for the provider's rows: a row
// matches when a row of Table joined to it by Join matches. Join compares columns of the related
// table (alias KREL) with the provider's row (alias KQBE).
struct TRelatedColumn {
    QString Name;   // the criterion's name and the related table's column
    QString Table;
    QString Join;
};

struct TProviderDef {
    QString Name;
    QString Statement;         // byte for byte the client datasets' text, CR LF line ends included
    QStringList Tables;        // the tables the statement reads, for the types of its columns
    QString UpdateTable;       // empty: the provider does not accept changes
    QStringList KeyColumns;    // in-key columns
    QString CompanyColumn;     // rows restricted to the request's company (or the user's companies)
    QString UserColumn;        // rows belong to one user: read and written for the session's user only
    bool ClientCommandText = false; // runs the client's statement, read-only
    // Rows whose option generates its consecutives may not repeat one (Consecutives.h).
    bool UniqueGeneratedConsecutive = false;
    std::vector<TRelatedColumn> Related; // criteria beyond the result's own columns
};

const std::vector<TProviderDef>& Providers();
const TProviderDef* FindProvider(const QString& name); // regardless of letter case

// Parameter names that name a company; their values are checked against the user's rights.
bool IsCompanyParam(const QString& name);

} // namespace knmconbp
