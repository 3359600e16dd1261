#pragma once
// TDataSet: rows held in memory with a current row, a state, field objects, events and a change log.
//
// Event order (every "after" event runs once the state it names is reached):
//   Open     before-open (inactive), after-open (browse), after-scroll when not empty; an exception in
//            after-open skips that after-scroll and leaves the dataset open.
//   Close    before-close, after-close; pending edits are dropped.
//   First, Last, Next, Prior, MoveBy, SetRecNo, Locate: pending edits are posted (CheckBrowseMode),
//            before-scroll, the move, after-scroll. Next at the end (Prior at the start) only sets
//            Eof (Bof) and raises before-scroll; Locate raises after-scroll only when it finds a row.
//   Insert, Append: pending edits posted, before-insert, before-scroll, insert state with an empty
//            row (Insert: before the current row; Append: at the end), on-new-record, after-insert,
//            after-scroll. An exception in before-insert, before-scroll or on-new-record leaves the
//            dataset in browse state on its previous row; one in after-insert skips after-scroll and
//            keeps the insert. Values set in on-new-record do not count as a modification.
//   Edit     on an empty dataset: Insert. Otherwise before-edit, calculated fields recalculated,
//            edit state, controls told, after-edit. Nothing in edit or insert state.
//   Post     controls write pending edits, required fields checked, before-post, the row stored and
//            logged, browse state, after-post. An exception before the row is stored leaves the
//            dataset in its editing state. Nothing outside edit or insert state.
//   Cancel   outside edit or insert: nothing. Edit: before-cancel, browse, after-cancel. Insert:
//            before-cancel, before-scroll, the new row dropped and the previous row current again,
//            after-cancel, after-scroll.
//   Delete   in insert state: Cancel. On an empty dataset: EDatabaseError. Otherwise before-delete,
//            before-scroll, the row removed and logged (the next row, or the new last one, becomes
//            current), browse state, after-delete, after-scroll.
//   Refresh  pending edits posted, before-scroll, the rows fetched again (the position kept where
//            it still exists), after-scroll. Refused while the change log holds changes. Columns
//            named alike in any letter case keep the fields; other columns bind them anew (default
//            fields made again) with no state change, and the controls hear the layout change first.
//
// Calculated fields are emptied and OnCalcFields runs (state dsCalcFields meanwhile) whenever a row
// becomes current, on entering edit state, after a post or cancel, and after a data field of the
// row being edited changes. A dataset without calculated fields does not call OnCalcFields. Only
// calculated fields may be written while it runs.
//
// The values a calculation leaves are kept with the row they were computed for: a row shown
// without being current (TDisplayRecord: grids, listings) reads them, and is calculated only the
// first time it is shown. A calculation of the row as it is being edited is not kept; posting or
// cancelling calculates it again. Opening, Refresh and CancelUpdates forget every kept value (the
// rows are new); inserting and deleting keep those of the other rows.
//
// While a row is being inserted it occupies its place among the rows: RecordCount counts it and
// RecNo is its position. An unmodified inserted row is cancelled, not posted, when the dataset
// moves away from it (CheckBrowseMode).
//
// The change log records posted inserts, modifications (with the values as fetched) and deletes,
// for a client dataset to send as a delta; MergeChangeLog accepts them, CancelUpdates undoes them.
//
// Filter and Filtered are kept for the components that read them; rows are not filtered.
#include "data/DataTypes.h"
#include "data/FieldDefs.h"
#include "data/RecordStore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TField;
class TDataSource;

class TDataSet : public QObject {
    Q_OBJECT
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;

    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    int Tag = 0;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnCalcFields;

    // ---- state
    TDataSetState State() const { return FState; }
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open();
    void Close();
    // Opens with the columns of FieldDefs and no rows.
    void CreateDataSet();
    // The columns and rows the next Open of this dataset shows (a client dataset fetches its own
    // instead). Raises EDatabaseError while the dataset is open.
    void SetData(std::vector<TFieldDefData> columns, std::vector<TRowData> rows);
    void Refresh();

    // ---- navigation; RecNo counts from 1, 0 when there is no current row
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to distance rows (negative: backwards); returns the rows actually moved.
    int MoveBy(int distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int RecNo() const { return FCurrent + 1; }
    void SetRecNo(int recNo);
    int RecordCount() const { return FStore.RowCount(); }
    // Bytes the open rows' arrays hold (texts' own storage not counted), for the benchmarks.
    size_t RowBytes() const { return FStore.ArrayBytes(); }
    bool IsEmpty() const { return FStore.RowCount() == 0; }
    // Finds the first row whose keyFields ("A;B") equal keyValues (one value, or a QVariantList
    // with one value per key field) and makes it current. For text fields loCaseInsensitive ignores
    // letter case and loPartialKey accepts a row whose value begins with the one given; numbers and
    // dates always compare by value. Returns whether a row was found.
    //
    // A search on one text or number field goes through an ordered index of that field's column
    // (text folded to one letter case when loCaseInsensitive), built at the first such search and
    // kept until the rows change: repeated searches (a search as the user types) cost a binary search
    // instead of a pass over the rows. The row found is the same as the pass would find.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
    // Keeps only the rows for which keep returns true, in one pass; keep reads each row through the
    // fields (data fields only: calculated fields are not calculated for it). No event runs and
    // nothing is logged: a narrowing of what was fetched, not deletes. Pending edits are posted
    // first; refused while the change log holds changes. The first row left becomes current and
    // the controls are told.
    void KeepRows(const std::function<bool()>& keep);

    // ---- editing
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Whether a data field of the row being edited was written since editing started.
    bool Modified() const { return FModified; }
    // Edit or insert state: posts the row when modified, cancels it otherwise.
    void CheckBrowseMode();
    // Asks the controls to write their pending edits into the fields.
    void UpdateRecord();

    // ---- fields
    const QList<TField*>& Fields() const { return FFields; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    // The field named name, letter case ignored; nullptr when there is none.
    TField* FindField(QStringView name) const;
    TField* FindField(const QString& name) const { return FindField(QStringView(name)); }
    // As FindField, but raises EDatabaseError "Field 'name' not found" when there is none.
    TField* FieldByName(QStringView name) const;
    TField* FieldByName(const QString& name) const { return FieldByName(QStringView(name)); }
    // The columns of the open dataset; before opening, the definitions CreateDataSet uses.
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    TIndexDefs& IndexDefs() { return FIndexDefs; }
    const TIndexDefs& IndexDefs() const { return FIndexDefs; }

    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool filtered) { FFiltered = filtered; }

    // ---- controls: while disabled, data sources hear nothing; enabling tells them everything changed
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // ---- change log
    int ChangeCount() const { return FStore.ChangeCount(); }
    // Whether the current row was inserted or modified since it was fetched and the change is
    // still in the log (a row being inserted counts only once it is posted).
    bool RecordChanged() const {
        return FCurrent >= 0 && FCurrent < RecordCount() && FStore.Changed(FCurrent);
    }
    // Whether the current row is new: being inserted, or inserted and posted but still in the log
    // (not stored yet, a row the server refused for instance).
    bool RecordInserted() const {
        return FState == TDataSetState::dsInsert ||
               (FCurrent >= 0 && FCurrent < RecordCount() && FStore.Inserted(FCurrent));
    }
    // The logged changes in the order they were first made, one per row.
    std::vector<TDeltaRow> ChangeRows() const { return FStore.ChangeRows(); }
    void MergeChangeLog();
    // Undoes every logged change: modified rows get their fetched values back, inserted rows go,
    // deleted rows return to their places. Pending edits are cancelled first; when there was
    // something to undo, before-scroll and after-scroll surround it (the current row may change).
    void CancelUpdates();

protected:
    // Fills the columns and rows for Open. The default takes what SetData left, else the columns of
    // FieldDefs and no rows. Rows must have one value per column.
    virtual void InternalOpen(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows);
    // Fetches the rows again for Refresh; returns false when the dataset has no source to ask
    // (the default), and then the rows stay as they are.
    virtual bool InternalRefresh(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows);
    // Merges the logged changes except those at the given positions of ChangeRows().
    void MergeChangeLogExcept(const std::vector<int>& keep);
    void CheckActive() const;

private:
    friend class TField;
    friend class TDataSource;
    friend class TDisplayRecord;

    // field access
    QVariant ReadValue(const TField* field) const;
    // isText: value is text as typed (TField::ParseText), else a value (TField::ConvertValue).
    void WriteValue(TField* field, const QVariant& value, bool isText);
    void AddField(TField* field);
    void RemoveField(TField* field);
    void MoveField(TField* field, int index);

    // opening and binding
    static void CheckRowWidths(const std::vector<TRowData>& rows, size_t width);
    void LoadRows(std::vector<TFieldDefData> columns, std::vector<TRowData> rows);
    void BindFields();
    void UnbindFields();

    // moving and editing
    void MoveTo(int row, bool bof, bool eof);
    void BeginInsert(bool append);
    void DropInsertedRow();
    void LeaveEditing();
    void CheckRequiredFields();
    int FindRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) const;
    struct TLocateIndex;
    const TLocateIndex* LocateIndex(int column, int kind) const;
    void CalculateFields();
    // Kept calculated values (see above): row indexes follow inserts and deletes.
    const TRowData* KeptCalc(int row) const;
    void KeepCalc(int row);
    void ForgetCalc() { FKeptCalc.clear(); }
    void ShiftKeptCalc(int from, int by);
    void Notify(TDataEvent event, TField* field = nullptr);
    void SetState(TDataSetState state);
    void Raise(const TDataSetNotifyEvent& event) {
        if (event)
            event(this);
    }
    int ActiveRow() const { return FShowing ? FShownRow : FCurrent; }
    bool EditingActiveRow() const;

    TDataSetState FState = TDataSetState::dsInactive;
    TRecordStore FStore;
    int FCurrent = -1; // index of the current row, -1 when empty
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    bool FRowEditing = false;          // the current row is being edited or inserted (also while calculating)
    bool FCreating = false;            // CreateDataSet is opening
    TRowData FEditBuffer;              // values of the row being edited or inserted
    int FRowBeforeInsert = -1;         // the current row before Insert/Append, for Cancel
    TRowData FCalcValues;              // calculated fields of the active row, one slot per calculated field
    std::map<int, TRowData> FKeptCalc; // calculated values by row index, rows calculated so far
    bool FShowing = false;             // a TDisplayRecord shows another row
    int FShownRow = -1;
    // Locate's indexes by column and kind; each knows the store version it was built on.
    mutable std::map<std::pair<int, int>, std::shared_ptr<TLocateIndex>> FLocateIndexes;
    QList<TField*> FFields;
    bool FDefaultFields = false; // the fields were created by Open and go with Close
    int FCalcFieldCount = 0;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    QString FFilter;
    bool FFiltered = false;
    int FDisableCount = 0;
    TDataSetState FDisableState = TDataSetState::dsInactive;
    QList<TDataSource*> FDataSources;
    bool FHasData = false; // SetData left columns and rows for the next Open
    std::vector<TFieldDefData> FDataColumns;
    std::vector<TRowData> FDataRows;
};

// For its lifetime, field reads of the dataset see row recNo (from 1) with its calculated fields:
// those kept for the row, else computed now (OnCalcFields runs) and kept; the current row, the
// state and the other events stay as they are.
// For grids and printouts that draw rows other than the current one. The row being edited shows
// its pending values.
class TDisplayRecord {
public:
    TDisplayRecord(TDataSet& dataSet, int recNo);
    ~TDisplayRecord();
    TDisplayRecord(const TDisplayRecord&) = delete;
    TDisplayRecord& operator=(const TDisplayRecord&) = delete;

private:
    void Restore();
    TDataSet& FDataSet;
    bool FSavedShowing;
    int FSavedRow;
    TRowData FSavedCalc;
};
