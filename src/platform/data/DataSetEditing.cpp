// TDataSet: moving between rows and editing them, with their events in the documented order.
#include "data/DataSet.h"
#include "rtl/PlatformTexts.h"

#include "data/Field.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace {
[[noreturn]] void Fail(const QString& message) {
    throw EDatabaseError(message);
}
} // namespace

// ---- moving

void TDataSet::MoveTo(int row, bool bof, bool eof) {
    // Position and flags are set before the calculated fields are worked out and the controls are
    // told, so both see the new row. The caller checks the range and raises the scroll events
    // around this call.
    FCurrent = row;
    FBof = bof;
    FEof = eof;
    CalculateFields();
    Notify(TDataEvent::deDataSetScroll);
}

void TDataSet::First() {
    CheckActive();
    // Leaving edit state can add or drop a row, so the row count is read only after this.
    CheckBrowseMode();
    Raise(BeforeScroll);
    MoveTo(IsEmpty() ? -1 : 0, true, IsEmpty());
    Raise(AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Raise(BeforeScroll);
    // An empty dataset gives row -1 here, as in First(), with both flags set.
    MoveTo(RecordCount() - 1, IsEmpty(), true);
    Raise(AfterScroll);
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Returns the number of rows really moved, negative when going back, which may be fewer than asked
// for.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    Raise(BeforeScroll);
    // The methods here set both flags on an empty dataset, so it leaves at this point and never
    // reaches std::clamp with an upper bound of -1.
    if ((distance > 0 && FEof) || (distance < 0 && FBof) || distance == 0)
        return 0;
    const int last = RecordCount() - 1;
    // With 10 rows, row 7 and distance 5, last is 9, target 9 and moved 2; since 12 is beyond 9,
    // eof is set as well.
    const int target = std::clamp(FCurrent + distance, 0, last);
    const int moved = target - FCurrent;
    // Asking beyond the last (first) row leaves the row where it is and sets Eof (Bof).
    const bool eof = distance > 0 && FCurrent + distance > last;
    const bool bof = distance < 0 && FCurrent + distance < 0;
    if (moved != 0)
        MoveTo(target, bof, eof);
    else {
        // No row change, so nothing is recalculated and no scroll is notified. A loop of Next()
        // until Eof ends here: on row 9 of 10 it asks for 10 and only FEof changes.
        FBof = bof;
        FEof = eof;
    }
    Raise(AfterScroll);
    return moved;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty())
        return;
    // Record numbers count from 1, rows from 0: with 5 rows, 9 becomes record 5, row 4.
    const int target = std::clamp(recNo, 1, RecordCount()) - 1;
    if (target == FCurrent)
        return;
    Raise(BeforeScroll);
    MoveTo(target, false, false);
    Raise(AfterScroll);
}

// ---- inserting and editing

void TDataSet::Insert() {
    BeginInsert(false);
}

void TDataSet::Append() {
    BeginInsert(true);
}

// The new row goes into the store as pending at once, so it counts in RecordCount() while it is
// edited. Insert puts it before the current row; Append, or having no current row, puts it at the
// end.
void TDataSet::BeginInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    Raise(BeforeInsert);
    Raise(BeforeScroll);
    const int previous = FCurrent;
    const int at = append || FCurrent < 0 ? RecordCount() : FCurrent;
    const size_t width = static_cast<size_t>(FFieldDefs.Count());
    FStore.InsertPending(at, TRowData(width));
    // Goes with every change of row numbers in this code: 1 here, -1 when a row is removed.
    ShiftKeptCalc(at, 1);
    FRowBeforeInsert = previous;
    FCurrent = at;
    FEditBuffer.assign(width, QVariant());
    FRowEditing = true;
    FBof = FEof = false;
    // These values still belong to the row just left, and this method recalculates them only on
    // failure.
    std::fill(FCalcValues.begin(), FCalcValues.end(), QVariant());
    SetState(TDataSetState::dsInsert);
    try {
        Raise(OnNewRecord);
    } catch (...) {
        // A failing handler undoes the whole insert: the pending row goes, the old position
        // returns and the state is browse again.
        DropInsertedRow();
        try {
            CalculateFields();
        } catch (...) {
            // The error of the new-record handler is the one the caller must see.
        }
        Notify(TDataEvent::deDataSetChange);
        throw;
    }
    // With the flag clear, CheckBrowseMode() cancels an untouched new row instead of posting it.
    FModified = false; // the new row's defaults are no change of the user's
    Notify(TDataEvent::deDataSetChange);
    Raise(AfterInsert);
    Raise(AfterScroll);
}

// Needs FCurrent still on the pending row. Afterwards the row that was current before is current
// again: with an insert before row 2, row 2 moved to 3 and now moves back.
void TDataSet::DropInsertedRow() {
    FStore.RemovePending(FCurrent);
    ShiftKeptCalc(FCurrent, -1);
    FCurrent = std::min(FRowBeforeInsert, RecordCount() - 1);
    if (FCurrent < 0 && !IsEmpty())
        FCurrent = 0;
    FBof = FEof = IsEmpty();
    LeaveEditing();
}

void TDataSet::LeaveEditing() {
    FRowEditing = false;
    // After a post the buffer has been moved from; clearing gives it a definite empty state.
    FEditBuffer.clear();
    FModified = false;
    SetState(TDataSetState::dsBrowse);
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    Raise(BeforeEdit);
    // Edits go to a copy; the store keeps the old row until PostModify(), so Cancel() only has to
    // drop the buffer.
    FEditBuffer = FStore.Row(FCurrent);
    FRowEditing = true;
    FModified = false;
    try {
        CalculateFields();
    } catch (...) {
        // The state is still browse here, so only the flag and the buffer need undoing.
        FRowEditing = false;
        FEditBuffer.clear();
        throw;
    }
    SetState(TDataSetState::dsEdit);
    Notify(TDataEvent::deRecordChange);
    Raise(AfterEdit);
}

void TDataSet::UpdateRecord() {
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Notify(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : std::as_const(FFields))
        if (field->Required() && !field->ReadOnly() && !field->IsCalculated() && field->IsNull()) {
            // The focus moves before the exception, so the user lands on the first field that
            // lacks a value.
            field->FocusControl();
            Fail(KTr("Field '%1' must have a value").arg(field->DisplayLabel()));
        }
}

void TDataSet::Post() {
    CheckActive();
    // Text still held in controls must reach the fields before the required ones are checked.
    UpdateRecord();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    Notify(TDataEvent::deCheckBrowseMode);
    CheckRequiredFields();
    Raise(BeforePost);
    // Read now, because LeaveEditing() resets the state.
    const bool inserted = FState == TDataSetState::dsInsert;
    if (inserted)
        FStore.PostInsert(FCurrent, std::move(FEditBuffer));
    else
        FStore.PostModify(FCurrent, std::move(FEditBuffer));
    LeaveEditing();
    CalculateFields();
    Notify(inserted ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
    Raise(AfterPost);
}

void TDataSet::Cancel() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    const bool inserted = FState == TDataSetState::dsInsert;
    Notify(TDataEvent::deCheckBrowseMode);
    Raise(BeforeCancel);
    if (inserted) {
        // Only a cancelled insert changes the current row, so only then are scroll events raised.
        Raise(BeforeScroll);
        DropInsertedRow();
    } else {
        LeaveEditing();
    }
    CalculateFields();
    Notify(inserted ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
    Raise(AfterCancel);
    if (inserted)
        Raise(AfterScroll);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    // Comes before the test of FModified, since writing the controls' text may set it. An
    // exception from Post() passes on to the caller, whose move then does not happen.
    UpdateRecord();
    if (FModified)
        Post();
    else
        Cancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A row never posted needs no delete; dropping it is enough.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        Fail(KTr("Cannot perform this operation on an empty dataset"));
    Notify(TDataEvent::deCheckBrowseMode);
    Raise(BeforeDelete);
    Raise(BeforeScroll);
    // In edit state the row's pending values go with it; the log keeps the row as fetched.
    FStore.Delete(FCurrent);
    ShiftKeptCalc(FCurrent, -1);
    if (FRowEditing)
        LeaveEditing();
    // The next row takes the deleted one's number. Deleting row 4 of 5 leads to row 3, deleting
    // the sole row to -1.
    FCurrent = std::min(FCurrent, RecordCount() - 1);
    FBof = FEof = IsEmpty();
    CalculateFields();
    Notify(TDataEvent::deDataSetChange);
    Raise(AfterDelete);
    Raise(AfterScroll);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    // Tested after CheckBrowseMode(), because a post there can itself add a change.
    if (ChangeCount() > 0)
        Fail(KTr("Must apply updates before refreshing data"));
    Raise(BeforeScroll);
    std::vector<TFieldDefData> columns;
    std::vector<TRowData> rows;
    if (InternalRefresh(columns, rows)) {
        // Fields bind to columns by name in any letter case: a packet that only spells the names
        // otherwise has the same layout, and the fields (and everything holding them) stay.
        const bool sameColumns = std::equal(
            columns.begin(), columns.end(), FFieldDefs.begin(), FFieldDefs.end(),
            [](const TFieldDefData& a, const TFieldDefData& b) {
                return a.Name.compare(b.Name, Qt::CaseInsensitive) == 0 && a.DataType == b.DataType;
            });
        if (sameColumns) {
            // Done while the old definitions and rows are still in place; the size must also be
            // read before columns is moved from.
            CheckRowWidths(rows, columns.size());
            FFieldDefs.Assign(std::move(columns));
            FStore.Load(std::move(rows));
            ForgetCalc();
        } else {
            // Other columns: the fields are bound anew (default ones made again) as on opening,
            // which needs the dataset closed. The controls hear nothing meanwhile (they would read
            // fields that are going) and are told of the new layout before anything else.
            const TDataSetState state = FState;
            FState = TDataSetState::dsInactive;
            try {
                UnbindFields();
                LoadRows(std::move(columns), std::move(rows));
            } catch (...) {
                // The old state returns first, so that Close() does not meet a dataset already
                // marked inactive.
                FState = state;
                Close();
                throw;
            }
            FState = state;
            Notify(TDataEvent::deLayoutChange);
        }
    }
    // The row number is kept, not the record: row 7 becomes row 4 if only 5 rows came back.
    FCurrent = IsEmpty() ? -1 : std::clamp(FCurrent, 0, RecordCount() - 1);
    FBof = FEof = IsEmpty();
    CalculateFields();
    Notify(TDataEvent::deDataSetChange);
    Raise(AfterScroll);
}
