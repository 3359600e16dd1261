#pragma once
// Turns a template and its datasets into prepared pages.
//
// Bands print in this order: the page header at the top of every page; the master data band once
// per row of its dataset, in the dataset's order; the report summary once after the last row; the
// page footer at the bottom of every page. A band that no longer fits above the footer closes the
// page (footer) and goes to a new one (header first). A band that may stretch grows with the texts
// of its stretching objects.
//
// Bracketed expressions in texts: [Data."FIELD"] (or [Data.FIELD]) the field's display text,
// [PAGE#] the page number, [DATE] and [TIME] when the run started, [COUNT(Band)] the rows that band
// has printed so far, and any other name a report variable: the value event is asked first, and a
// value it leaves unset is the variable's own (a declared variable without one prints empty; an
// undeclared name is an error).
#include "PreparedPages.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QVariant>
#include <functional>
#include <vector>

class TfrxDBDataset;

using TReportValueEvent = std::function<void(const QString& varName, QVariant& value)>;

struct TRenderResult {
    TPreparedPages Pages;
    // Rows each master band printed, by band name.
    std::vector<std::pair<QString, int>> Counts;
};

TRenderResult RenderReport(const TReportTemplate& layout, const std::vector<TfrxDBDataset*>& dataSets,
                           const TReportValueEvent& onGetValue, const QDateTime& started);

// The text a value prints as: numbers in the general format, dates in the short date format.
QString ReportValueText(const QVariant& value);
