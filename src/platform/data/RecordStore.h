#pragma once
// The rows of a dataset and its change log; used by TDataSet only.
//
// Rows are kept packed column by column (TPackedRows); a data packet's rows are packed as they are
// loaded and freed one by one. The log
// has one entry per changed row: an insert, a modification (with the values as fetched) or a
// delete. An entry's index per row is kept beside the rows only once the first change is made, so
// loading and browsing cost nothing for it.
#include "data/DataTypes.h"
#include "data/PackedRows.h"

#include <vector>

class TRecordStore {
public:
    // Replaces the rows and empties the log.
    void Load(std::vector<TRowData> rows);
    void Clear();
    int RowCount() const { return static_cast<int>(FRows.size()); }
    TRowData Row(int index) const { return FRows.Row(static_cast<size_t>(index)); }
    QVariant Value(int index, int column) const {
        return FRows.Value(static_cast<size_t>(index), static_cast<size_t>(column));
    }
    // Bytes the rows' arrays hold (texts' own storage not counted), for the benchmarks.
    size_t ArrayBytes() const { return FRows.ArrayBytes(); }

    // A row being inserted: it takes its place among the rows before it is posted, unlogged.
    void InsertPending(int index, TRowData row);
    void RemovePending(int index);

    // Logged changes.
    void PostInsert(int index, TRowData values); // the pending row at index is posted
    void PostModify(int index, TRowData values);
    void Delete(int index);

    int ChangeCount() const { return FLiveEntries; }
    // Whether the row at index carries a logged insert or modification.
    bool Changed(int index) const {
        const int e = EntryOf(index);
        return e >= 0 && FEntries[static_cast<size_t>(e)].Live;
    }
    // Whether the row at index is a logged insert: a new row the server has not stored yet.
    bool Inserted(int index) const {
        const int e = EntryOf(index);
        return e >= 0 && FEntries[static_cast<size_t>(e)].Live &&
               FEntries[static_cast<size_t>(e)].Kind == TUpdateKind::ukInsert;
    }
    std::vector<TDeltaRow> ChangeRows() const;
    // Accepts every change but those at the given positions of ChangeRows().
    void Merge(const std::vector<int>& keep = {});
    // Undoes every change: see TDataSet::CancelUpdates.
    void CancelChanges();
    // Keeps the rows for which keep[index] is true, in their order, in one pass. Only while the log
    // is empty: the dropped rows are no deletes.
    void KeepRows(const std::vector<bool>& keep);

    // Changes with every change of the rows (what indexes over them check).
    unsigned Version() const { return FVersion; }

private:
    struct TEntry {
        TUpdateKind Kind = TUpdateKind::ukModify;
        TRowData Old;        // modify, delete: the row as fetched
        TRowData New;        // modify, insert: the row as posted
        bool Live = true;    // false once an inserted row was deleted again
        int DeletedAt = 0;   // delete: fetched rows before it when it was deleted
        int DeleteOrder = 0; // delete: when, among the deletes
    };
    void EnsureRowIndex();
    int EntryOf(int index) const {
        return FEntryOfRow.empty() ? -1 : FEntryOfRow[static_cast<size_t>(index)];
    }
    int FetchedRowsBefore(int index) const;

    TPackedRows FRows;
    std::vector<int> FEntryOfRow; // beside FRows once the log has been used; -1: unchanged row
    std::vector<TEntry> FEntries; // in the order of each row's first change
    int FLiveEntries = 0;
    int FDeletes = 0;
    unsigned FVersion = 0;
};
