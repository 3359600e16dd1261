// TDataSet: opening and closing, fields and their values, calculated fields, notifications and the
// change log. Moving and editing are in DataSetEditing.cpp, Locate in DataSetLocate.cpp.
#include "data/DataSet.h"
#include "rtl/PlatformTexts.h"

#include "data/DataSource.h"
#include "data/Field.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace {
// Declared noreturn so that functions such as FieldByName may end with it and need no return value
// after it.
[[noreturn]] void Fail(const QString& message) {
    throw EDatabaseError(message);
}
} // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
    // Sources can outlive the dataset, so their back pointers are cleared before anything else is
    // torn down.
    for (TDataSource* source : std::as_const(FDataSources))
        source->FDataSet = nullptr;
    // The fields go first, while the list they leave still exists.
    const QList<TField*> fields = FFields;
    FFields.clear();
    for (TField* field : fields) {
        field->FDataSet = nullptr;
        delete field;
    }
}

// ---- opening and closing

void TDataSet::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TDataSet::Open() {
    if (Active())
        return;
    // Runs while the dataset is still inactive. An exception here, in InternalOpen or in LoadRows
    // leaves it inactive, because the state changes only after the rows are loaded.
    Raise(BeforeOpen);
    std::vector<TFieldDefData> columns;
    std::vector<TRowData> rows;
    // The qualified call bypasses virtual dispatch: CreateDataSet needs the columns of FFieldDefs,
    // not whatever a descendant's InternalOpen would fetch.
    if (FCreating)
        TDataSet::InternalOpen(columns, rows);
    else
        InternalOpen(columns, rows);
    LoadRows(std::move(columns), std::move(rows));
    // The position is set before the state, because SetState notifies the data sources at once and
    // they may read the current row.
    FCurrent = IsEmpty() ? -1 : 0;
    FBof = true;
    FEof = IsEmpty();
    SetState(TDataSetState::dsBrowse);
    CalculateFields();
    Notify(TDataEvent::deDataSetChange);
    Raise(AfterOpen);
    if (!IsEmpty())
        Raise(AfterScroll);
}

void TDataSet::CreateDataSet() {
    if (Active())
        Fail(KTr("Cannot perform this operation on an open dataset"));
    // Without definitions, the persistent fields supply them. Calculated fields are left out
    // because they have no column in the rows.
    if (FFieldDefs.Count() == 0)
        for (const TField* field : std::as_const(FFields))
            if (!field->IsCalculated())
                FFieldDefs.Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    // Drops what an earlier SetData left, so that InternalOpen takes the branch that yields
    // columns and no rows.
    FHasData = false;
    FCreating = true;
    // The flag has to be cleared on both paths; left set, a later plain Open would skip the
    // descendant's InternalOpen.
    try {
        Open();
    } catch (...) {
        FCreating = false;
        throw;
    }
    FCreating = false;
}

void TDataSet::SetData(std::vector<TFieldDefData> columns, std::vector<TRowData> rows) {
    if (Active())
        Fail(KTr("Cannot perform this operation on an open dataset"));
    FDataColumns = std::move(columns);
    FDataRows = std::move(rows);
    FHasData = true;
}

void TDataSet::InternalOpen(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) {
    // The data is moved out and serves a single Open. Closing and opening again without a new
    // SetData gives the same columns, which LoadRows put into FFieldDefs, but no rows.
    if (FHasData) {
        columns = std::move(FDataColumns);
        rows = std::move(FDataRows);
        FHasData = false;
    } else {
        columns = FFieldDefs.Items();
    }
}

bool TDataSet::InternalRefresh(std::vector<TFieldDefData>&, std::vector<TRowData>&) {
    return false;
}

void TDataSet::Close() {
    if (!Active())
        return;
    Raise(BeforeClose);
    FRowEditing = false;
    FEditBuffer.clear();
    FModified = false;
    // From here ReadValue returns null for every field, so sources reacting to the state change
    // see no values although the rows are cleared only afterwards.
    SetState(TDataSetState::dsInactive);
    FStore.Clear();
    ForgetCalc();
    FLocateIndexes.clear(); // their memory goes with the rows
    FCurrent = -1;
    FBof = FEof = true;
    // Deletes the fields that Open created, so a pointer to one of them must not be kept across
    // Close. Persistent fields survive and are only unbound.
    UnbindFields();
    Raise(AfterClose);
}

void TDataSet::CheckActive() const {
    if (!Active())
        Fail(KTr("Cannot perform this operation on a closed dataset"));
}

// Values are later addressed by column number, so a row of the wrong width must be refused before
// it is stored. The message counts rows from 1.
void TDataSet::CheckRowWidths(const std::vector<TRowData>& rows, size_t width) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].size() != width)
            Fail(QStringLiteral("Row %1 of the data has %2 values for %3 columns")
                     .arg(i + 1)
                     .arg(rows[i].size())
                     .arg(width));
}

void TDataSet::LoadRows(std::vector<TFieldDefData> columns, std::vector<TRowData> rows) {
    // Checked first, so that badly shaped data leaves the definitions and the store as they were.
    CheckRowWidths(rows, columns.size());
    FFieldDefs.Assign(std::move(columns));
    FStore.Load(std::move(rows));
    ForgetCalc();
    try {
        BindFields();
    } catch (...) {
        // Binding fails when a persistent field has no column; the rows go again, so an inactive
        // dataset does not report a row count.
        FStore.Clear();
        throw;
    }
}

// Persistent fields bind to the columns of their names; without any, every column gets a field.
// Columns without a field stay in the rows (so changes carry them) but are not exposed.
void TDataSet::BindFields() {
    if (FFields.isEmpty()) {
        for (const TFieldDefData& def : FFieldDefs)
            CreateField(this, def);
        FDefaultFields = true;
    }
    // Calculated fields get consecutive slots in FCalcValues, data fields a column number; the
    // other number is -1. With fields A, X, B, Y of which X and Y are calculated, X gets slot 0
    // and Y slot 1, while A and B get the columns of their names.
    int calculated = 0;
    for (TField* field : std::as_const(FFields)) {
        if (field->IsCalculated()) {
            field->FFieldNo = -1;
            field->FCalcNo = calculated++;
            continue;
        }
        const int column = FFieldDefs.IndexOf(field->FieldName());
        if (column < 0) {
            // Copied before UnbindFields, which may delete the field the name comes from.
            const QString name = field->FieldName();
            UnbindFields();
            Fail(KTr("Field '%1' not found").arg(name));
        }
        field->FFieldNo = column;
        field->FCalcNo = -1;
        const TFieldDefData& def = FFieldDefs[column];
        // A size set on the field beforehand wins over the column's size.
        if (field->Size() == 0)
            field->SetSize(def.Size);
        if (def.DataType == TFieldType::ftFixedChar)
            if (auto* text = qobject_cast<TStringField*>(field))
                text->SetFixedChar(true);
    }
    FCalcFieldCount = calculated;
    FCalcValues.assign(static_cast<size_t>(calculated), QVariant());
    ForgetCalc();
}

void TDataSet::UnbindFields() {
    if (FDefaultFields) {
        // The list is emptied before the deletes, so that it does not hold a deleted field at any
        // moment.
        const QList<TField*> fields = FFields;
        FFields.clear();
        FDefaultFields = false;
        for (TField* field : fields) {
            field->FDataSet = nullptr;
            delete field;
        }
    }
    for (TField* field : std::as_const(FFields))
        field->FFieldNo = field->FCalcNo = -1;
    FCalcFieldCount = 0;
    FCalcValues.clear();
    ForgetCalc();
}

// ---- fields

void TDataSet::AddField(TField* field) {
    if (Active())
        Fail(KTr("Cannot perform this operation on an open dataset"));
    FFields.append(field);
}

void TDataSet::RemoveField(TField* field) {
    FFields.removeOne(field);
    if (!Active() || !field->IsCalculated())
        return;
    // Closes the gap in the slots: with slots 0, 1 and 2, removing the middle field moves the last
    // one to 1. A removed data field needs no such step, since column numbers refer to the stored
    // rows.
    int calculated = 0;
    for (TField* other : std::as_const(FFields))
        if (other->IsCalculated())
            other->FCalcNo = calculated++;
    FCalcFieldCount = calculated;
    // Values laid out for the old slots no longer fit, so both the active and the kept ones are
    // dropped; the fields read null until the next calculation.
    FCalcValues.assign(static_cast<size_t>(calculated), QVariant());
    ForgetCalc();
    Notify(TDataEvent::deLayoutChange);
}

void TDataSet::MoveField(TField* field, int index) {
    const qsizetype from = FFields.indexOf(field);
    const qsizetype to = std::clamp<qsizetype>(index, 0, FFields.size() - 1);
    if (from < 0 || from == to)
        return;
    // Only the order changes: each field carries its own column or slot number, so nothing is
    // bound again.
    FFields.move(from, to);
    if (Active())
        Notify(TDataEvent::deLayoutChange);
}

TField* TDataSet::FindField(QStringView name) const {
    for (TField* field : FFields)
        if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

TField* TDataSet::FieldByName(QStringView name) const {
    if (TField* field = FindField(name))
        return field;
    Fail(KTr("Field '%1' not found").arg(name));
}

bool TDataSet::EditingActiveRow() const {
    // FRowEditing is tested instead of FState because the state reads dsCalcFields while
    // OnCalcFields runs. The row comparison makes this false while a TDisplayRecord shows some
    // other row.
    return FRowEditing && ActiveRow() == FCurrent;
}

QVariant TDataSet::ReadValue(const TField* field) const {
    static const QVariant null;
    // The sources are tried in order: the value under validation, the calculated slot, the edit
    // buffer, then the stored row.
    if (field->FEntering)
        return *field->FEntering;
    if (!Active())
        return null;
    if (field->IsCalculated())
        return field->FCalcNo >= 0 ? FCalcValues[static_cast<size_t>(field->FCalcNo)] : null;
    if (field->FFieldNo < 0)
        return null;
    if (EditingActiveRow())
        return FEditBuffer[static_cast<size_t>(field->FFieldNo)];
    const int row = ActiveRow();
    return row < 0 ? null : FStore.Value(row, field->FFieldNo);
}

void TDataSet::WriteValue(TField* field, const QVariant& value, bool isText) {
    const auto editing = [this] {
        return FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert;
    };
    const auto convert = [&] {
        return isText ? field->ParseText(value.toString()) : field->ConvertValue(value);
    };
    const QString notEditing = QStringLiteral("Dataset not in edit or insert mode");
    if (field->IsCalculated()) {
        // Calculated fields may be written during a calculation or while editing. Data fields pass
        // only the stricter check below, which fails during OnCalcFields because the state is then
        // dsCalcFields.
        if (FState != TDataSetState::dsCalcFields && !editing())
            Fail(notEditing);
        if (field->FCalcNo < 0)
            return;
        FCalcValues[static_cast<size_t>(field->FCalcNo)] = convert();
        // During a calculation the controls are not told of each slot; whoever started the
        // calculation notifies them afterwards.
        if (FState != TDataSetState::dsCalcFields)
            Notify(TDataEvent::deFieldChange, field);
        return;
    }
    if (!editing())
        Fail(notEditing);
    if (field->ReadOnly())
        Fail(KTr("Field '%1' cannot be modified").arg(field->DisplayLabel()));
    QVariant entered = convert();
    if (field->OnValidate) {
        // The validation sees the value being entered, not the stored one.
        struct TEntering {
            // Puts the previous pointer back even when the handler throws, so that FEntering does
            // not outlive the local value it points to and a nested write of the same field
            // returns to the outer value.
            TField* Field;
            const QVariant* Outer;
            ~TEntering() { Field->FEntering = Outer; }
        } scope{field, field->FEntering};
        field->FEntering = &entered;
        field->OnValidate(field);
    }
    if (!editing()) // the handler posted or cancelled the row
        Fail(notEditing);
    // Reached only when conversion and validation succeeded, so a rejected value leaves the buffer
    // and FModified unchanged. OnChange comes last and sees the new value with the calculated
    // fields already up to date.
    FEditBuffer[static_cast<size_t>(field->FFieldNo)] = std::move(entered);
    FModified = true;
    CalculateFields();
    Notify(TDataEvent::deFieldChange, field);
    // The calculation may have changed every calculated field: their controls show them anew.
    for (TField* calculated : FFields)
        if (calculated->IsCalculated())
            Notify(TDataEvent::deFieldChange, calculated);
    if (field->OnChange)
        field->OnChange(field);
}

// ---- calculated fields and notifications

void TDataSet::CalculateFields() {
    if (FCalcFieldCount == 0)
        return;
    // Emptied first, so a slot the handler does not write reads null instead of showing another
    // row's value.
    std::fill(FCalcValues.begin(), FCalcValues.end(), QVariant());
    const int row = ActiveRow();
    if (row < 0)
        return;
    if (EditingActiveRow())
        FKeptCalc.erase(row); // the pending values are no calculation of the row as it is stored
    if (!OnCalcFields) {
        if (!EditingActiveRow())
            KeepCalc(row);
        return;
    }
    {
        struct TRestore {
            TDataSet* DataSet;
            TDataSetState State;
            ~TRestore() { DataSet->FState = State; }
        } restore{this, FState};
        // Assigned directly, not through SetState, so that controls hear nothing of this passing
        // state. TRestore resets it the same way, also after an exception.
        FState = TDataSetState::dsCalcFields;
        OnCalcFields(this);
    }
    // If the handler left another row active, the values cannot be filed under this one.
    if (!EditingActiveRow() && ActiveRow() == row)
        KeepCalc(row);
}

const TRowData* TDataSet::KeptCalc(int row) const {
    const auto it = FKeptCalc.find(row);
    return it == FKeptCalc.end() ? nullptr : &it->second;
}

void TDataSet::KeepCalc(int row) {
    // Bounded: a listing of every row keeps no more than a window's worth of screens.
    constexpr size_t kKeptRows = 4096;
    // When full, the whole map is emptied instead of evicting single rows. With 4096 rows kept,
    // recalculating one of them just replaces its entry, while a new row starts the map afresh.
    if (FKeptCalc.size() >= kKeptRows && !FKeptCalc.count(row))
        FKeptCalc.clear();
    FKeptCalc[row] = FCalcValues;
}

// Renumbers kept rows after an insert (by positive) or a delete (by negative). From 3 by 1, row 3
// becomes 4 and rows 0 to 2 stay. From 3 by -1, row 3 is dropped and row 4 becomes 3. Order is
// preserved, which is why the end is the right hint.
void TDataSet::ShiftKeptCalc(int from, int by) {
    if (FKeptCalc.empty())
        return;
    std::map<int, TRowData> shifted;
    for (auto& [row, values] : FKeptCalc) {
        if (row < from)
            shifted.emplace_hint(shifted.end(), row, std::move(values));
        else if (by > 0 || row >= from - by)
            shifted.emplace_hint(shifted.end(), row + by, std::move(values));
    }
    FKeptCalc = std::move(shifted);
}

void TDataSet::Notify(TDataEvent event, TField* field) {
    // Events are dropped here, not queued; EnableControls makes up for them with general
    // notifications.
    if (FDisableCount > 0)
        return;
    // By index: a source may leave the list while it handles the event.
    for (qsizetype i = 0; i < FDataSources.size(); ++i)
        FDataSources[i]->Dispatch(event, field);
}

void TDataSet::SetState(TDataSetState state) {
    if (FState == state)
        return;
    FState = state;
    Notify(TDataEvent::deUpdateState);
}

void TDataSet::DisableControls() {
    // Calls nest, and only the outermost one records the state to compare with later.
    if (FDisableCount++ == 0)
        FDisableState = FState;
}

void TDataSet::EnableControls() {
    // A surplus call is ignored. After two DisableControls, the first call here takes the count
    // from 2 to 1 silently and the second reaches 0 and notifies.
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    if (FDisableState != FState)
        Notify(TDataEvent::deUpdateState);
    if (Active())
        Notify(TDataEvent::deDataSetChange);
}

// ---- change log

void TDataSet::MergeChangeLog() {
    FStore.Merge();
}

void TDataSet::MergeChangeLogExcept(const std::vector<int>& keep) {
    FStore.Merge(keep);
}

void TDataSet::CancelUpdates() {
    if (!Active())
        return;
    // Comes before the count is tested, so a row still being inserted is gone even when nothing
    // was logged.
    Cancel();
    if (ChangeCount() == 0)
        return;
    Raise(BeforeScroll);
    FStore.CancelChanges();
    ForgetCalc();
    // Keeps the position within the remaining rows: index 7 with 5 rows left becomes 4, -1 with
    // rows restored becomes 0, and no rows at all gives -1.
    FCurrent = std::min(std::max(FCurrent, 0), RecordCount() - 1);
    FBof = FEof = IsEmpty();
    CalculateFields();
    Notify(TDataEvent::deDataSetChange);
    Raise(AfterScroll);
}

// ---- narrowing

void TDataSet::KeepRows(const std::function<bool()>& keep) {
    CheckActive();
    CheckBrowseMode();
    // Tested after CheckBrowseMode, because a row posted there enters the log as well.
    if (ChangeCount() > 0)
        Fail(QStringLiteral("Must apply updates before narrowing the rows"));
    // The verdicts are collected first and applied in one step, so an exception from keep leaves
    // the rows as they were.
    std::vector<bool> kept(static_cast<size_t>(RecordCount()));
    {
        struct TRestore {
            TDataSet* DataSet;
            bool Showing;
            int Row;
            ~TRestore() {
                DataSet->FShowing = Showing;
                DataSet->FShownRow = Row;
            }
        } restore{this, FShowing, FShownRow};
        // Field reads follow FShownRow, so keep sees each row without FCurrent moving or a scroll
        // event being raised.
        FShowing = true;
        for (int row = 0; row < RecordCount(); ++row) {
            FShownRow = row;
            kept[static_cast<size_t>(row)] = keep();
        }
    }
    FStore.KeepRows(kept);
    ForgetCalc();
    FCurrent = IsEmpty() ? -1 : 0;
    FBof = true;
    FEof = IsEmpty();
    CalculateFields();
    Notify(TDataEvent::deDataSetChange);
}

// ---- TDisplayRecord

TDisplayRecord::TDisplayRecord(TDataSet& dataSet, int recNo)
    : FDataSet(dataSet), FSavedShowing(dataSet.FShowing), FSavedRow(dataSet.FShownRow),
      FSavedCalc(dataSet.FCalcValues) {
    // Record 1 is index 0. A number outside 1 to RecordCount gives -1, for which data fields read
    // null.
    const int row = recNo >= 1 && recNo <= FDataSet.RecordCount() ? recNo - 1 : -1;
    const int outer = FDataSet.ActiveRow();
    FDataSet.FShowing = true;
    FDataSet.FShownRow = row;
    // Compared with the row active before, which inside another TDisplayRecord is that record's
    // row and not the current one.
    if (FDataSet.FCalcFieldCount == 0 || (row == outer && row >= 0))
        return; // the values of the row already active are the ones to show
    // Kept values describe the row as stored, so a row with pending edits is calculated from its
    // buffer instead.
    if (const TRowData* kept = FDataSet.EditingActiveRow() ? nullptr : FDataSet.KeptCalc(row)) {
        FDataSet.FCalcValues = *kept;
        return;
    }
    // A constructor that throws gets no destructor call, so the dataset has to be put back here.
    try {
        FDataSet.CalculateFields();
    } catch (...) {
        Restore();
        throw;
    }
}

TDisplayRecord::~TDisplayRecord() {
    Restore();
}

void TDisplayRecord::Restore() {
    FDataSet.FShowing = FSavedShowing;
    FDataSet.FShownRow = FSavedRow;
    // The saved values are moved out, so this may run only once per object; the failed constructor
    // and the destructor exclude each other. Nested records must end in reverse order, since each
    // puts back what it found.
    FDataSet.FCalcValues = std::move(FSavedCalc);
}
