#pragma once
// The data a new database starts with, and the large data sets for benchmarks.
#include "Schema.h"

namespace knmconbp {

// A few companies, tens of employees with one or more contracts, certificate types with and
// without generated series for "BP", "SB" and "MM", some register rows, the demo users
// ("DEMO" on every company, "AUXILIAR" on one), program locations.
void InsertDemoData(IDatabase& db, const TDemoSettings& settings);

struct TBulkSettings {
    int Companies = 3;
    int RegisterRows = 100000;
};

// Adds RegisterRows register rows spread over the first Companies companies (created when
// missing), with as many employees and contracts as the rows need. Runs in one transaction.
void InsertBulkData(IDatabase& db, const TBulkSettings& settings);

} // namespace knmconbp
