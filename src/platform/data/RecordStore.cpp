/*
 * Holds a dataset's rows together with the log needed to send or undo their changes. The rows show
 * the current state, while FEntries remembers what was fetched and what was posted, and
 * FEntryOfRow links the two by row index. Every insertion or removal of a row must therefore shift
 * that index too. Merge accepts changes by dropping log entries; CancelChanges rebuilds the
 * fetched rows from them and loads the result as new.
 */
#include "data/RecordStore.h"

#include <algorithm>

namespace {
template <class T> auto At(std::vector<T>& v, int index) {
    return v.begin() + index;
}
} // namespace

void TRecordStore::Load(std::vector<TRowData> rows) {
    ++FVersion;
    FRows.Load(std::move(rows));
    FEntryOfRow.clear();
    FEntries.clear();
    FLiveEntries = 0;
    FDeletes = 0;
}

void TRecordStore::Clear() {
    Load({});
}

// Called before a change is logged. The sizes differ when the index has not been built since the
// log was last emptied; then each row starts as unchanged.
void TRecordStore::EnsureRowIndex() {
    if (FEntryOfRow.size() != FRows.size())
        FEntryOfRow.assign(FRows.size(), -1);
}

void TRecordStore::InsertPending(int index, TRowData row) {
    ++FVersion;
    FRows.Insert(static_cast<size_t>(index), row);
    // With an empty log there is no index to shift; EnsureRowIndex() builds it at full size later.
    if (!FEntries.empty())
        FEntryOfRow.insert(At(FEntryOfRow, index), -1);
}

void TRecordStore::RemovePending(int index) {
    ++FVersion;
    FRows.Erase(static_cast<size_t>(index));
    if (!FEntries.empty())
        FEntryOfRow.erase(At(FEntryOfRow, index));
}

void TRecordStore::PostInsert(int index, TRowData values) {
    ++FVersion;
    EnsureRowIndex();
    TEntry entry;
    entry.Kind = TUpdateKind::ukInsert;
    entry.New = values;
    FRows.Set(static_cast<size_t>(index), values);
    FEntries.push_back(std::move(entry));
    FEntryOfRow[static_cast<size_t>(index)] = static_cast<int>(FEntries.size()) - 1;
    ++FLiveEntries;
}

// A second change to a row only replaces New: Old stays as fetched, and a logged insert stays an
// insert.
void TRecordStore::PostModify(int index, TRowData values) {
    ++FVersion;
    EnsureRowIndex();
    const int e = FEntryOfRow[static_cast<size_t>(index)];
    if (e >= 0) {
        FEntries[static_cast<size_t>(e)].New = values;
    } else {
        TEntry entry;
        entry.Kind = TUpdateKind::ukModify;
        entry.Old = FRows.Row(static_cast<size_t>(index));
        entry.New = values;
        FEntries.push_back(std::move(entry));
        FEntryOfRow[static_cast<size_t>(index)] = static_cast<int>(FEntries.size()) - 1;
        ++FLiveEntries;
    }
    FRows.Set(static_cast<size_t>(index), values);
}

// Logged inserts are skipped because CancelChanges() drops them, so the count is a position among
// the fetched rows alone.
int TRecordStore::FetchedRowsBefore(int index) const {
    int count = 0;
    for (int i = 0; i < index; ++i) {
        const int e = EntryOf(i);
        if (e < 0 || FEntries[static_cast<size_t>(e)].Kind != TUpdateKind::ukInsert)
            ++count;
    }
    return count;
}

void TRecordStore::Delete(int index) {
    ++FVersion;
    EnsureRowIndex();
    const int e = FEntryOfRow[static_cast<size_t>(index)];
    if (e >= 0 && FEntries[static_cast<size_t>(e)].Kind == TUpdateKind::ukInsert) {
        // A row inserted and deleted again leaves nothing for the server to do.
        FEntries[static_cast<size_t>(e)].Live = false;
        // The dead entry keeps its slot, since FEntryOfRow refers to entries by position; Merge()
        // or Load() removes it.
        --FLiveEntries;
    } else {
        TEntry* entry;
        if (e >= 0) {
            entry = &FEntries[static_cast<size_t>(e)];
            // A modified row that is deleted keeps its entry and its fetched Old values, so the
            // live count does not change.
            entry->New.clear();
        } else {
            FEntries.push_back(TEntry{});
            entry = &FEntries.back();
            entry->Old = FRows.Row(static_cast<size_t>(index));
            ++FLiveEntries;
        }
        entry->Kind = TUpdateKind::ukDelete;
        // Must be taken before the row leaves FRows and FEntryOfRow below.
        entry->DeletedAt = FetchedRowsBefore(index);
        entry->DeleteOrder = ++FDeletes;
    }
    FRows.Erase(static_cast<size_t>(index));
    FEntryOfRow.erase(At(FEntryOfRow, index));
}

std::vector<TDeltaRow> TRecordStore::ChangeRows() const {
    std::vector<TDeltaRow> rows;
    rows.reserve(static_cast<size_t>(FLiveEntries));
    for (const TEntry& entry : FEntries)
        if (entry.Live)
            rows.push_back(TDeltaRow{entry.Kind, entry.Old, entry.New});
    return rows;
}

// Positions count live entries only, as ChangeRows() lists them. With a modify, a dead insert and
// a delete, keep = {1} keeps the delete, which moves to slot 0, and the modified row becomes
// unchanged.
void TRecordStore::Merge(const std::vector<int>& keep) {
    std::vector<int> newIndex(FEntries.size(), -1);
    std::vector<TEntry> kept;
    int position = 0;
    for (size_t e = 0; e < FEntries.size(); ++e) {
        if (!FEntries[e].Live)
            continue;
        if (std::find(keep.begin(), keep.end(), position) != keep.end()) {
            newIndex[e] = static_cast<int>(kept.size());
            kept.push_back(std::move(FEntries[e]));
        }
        ++position;
    }
    for (int& e : FEntryOfRow)
        if (e >= 0)
            e = newIndex[static_cast<size_t>(e)];
    FEntries = std::move(kept);
    FLiveEntries = static_cast<int>(FEntries.size());
    if (FEntries.empty()) {
        FEntryOfRow.clear();
        FDeletes = 0;
    }
}

void TRecordStore::CancelChanges() {
    if (FEntries.empty())
        return;
    std::vector<TRowData> rows;
    rows.reserve(FRows.size());
    for (size_t i = 0; i < FRows.size(); ++i) {
        const int e = EntryOf(static_cast<int>(i));
        if (e < 0)
            rows.push_back(FRows.Row(i));
        else if (FEntries[static_cast<size_t>(e)].Kind == TUpdateKind::ukModify)
            rows.push_back(std::move(FEntries[static_cast<size_t>(e)].Old));
    }
    // Undone latest first, each deleted row returns among the fetched rows where it stood.
    std::vector<TEntry*> deletes;
    for (TEntry& entry : FEntries)
        if (entry.Live && entry.Kind == TUpdateKind::ukDelete)
            deletes.push_back(&entry);
    std::sort(deletes.begin(), deletes.end(),
              [](const TEntry* a, const TEntry* b) { return a->DeleteOrder > b->DeleteOrder; });
    for (TEntry* entry : deletes) {
        // With A, B, C fetched, deleting B and then A records places 1 and 0. Undoing A first
        // gives A, C; B then returns at 1, giving A, B, C.
        const size_t at = std::min(static_cast<size_t>(entry->DeletedAt), rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry->Old));
    }
    Load(std::move(rows));
}

void TRecordStore::KeepRows(const std::vector<bool>& keep) {
    FRows.Keep(keep);
    FEntryOfRow.clear();
    ++FVersion;
}
