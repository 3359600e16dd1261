#pragma once
// Plain types shared by datasets, fields and the remote protocol: column types, provider flags,
// rows, change-log rows, dataset states and the notifications a dataset sends to its controls.
// The remote layer includes this header, so nothing here may reach above Qt Core.
#include <QString>
#include <QVariant>
#include <vector>

enum class TFieldType {
    ftUnknown,
    ftString,
    ftFixedChar,
    ftSmallint,
    ftInteger,
    ftFloat,
    ftDateTime,
    ftBlob
};

// Provider flags of a column: which columns an apply may write, compare and use as the key.
enum TProviderFlag : unsigned { pfInUpdate = 1u, pfInWhere = 2u, pfInKey = 4u, pfHidden = 8u };
using TProviderFlags = unsigned;
constexpr TProviderFlags pfDefault = pfInUpdate | pfInWhere;

// One column of a data packet, and one field definition of a dataset.
struct TFieldDefData {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters for text columns, 0 otherwise
    bool Required = false;
    TProviderFlags ProviderFlags = pfDefault;
};

// One row: a value per column, in column order; a null QVariant for a null cell.
using TRowData = std::vector<QVariant>;

enum class TUpdateKind { ukModify, ukInsert, ukDelete };

// One row of the change log. OldValues: the row as fetched (modify, delete); NewValues: the row
// as posted (modify, insert). Both have one value per column, in column order.
struct TDeltaRow {
    TUpdateKind UpdateKind = TUpdateKind::ukModify;
    TRowData OldValues;
    TRowData NewValues;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum class TFieldKind { fkData, fkCalculated };

enum TLocateOption : unsigned { loCaseInsensitive = 1u, loPartialKey = 2u };
using TLocateOptions = unsigned;

enum TIndexOption : unsigned { ixPrimary = 1u, ixUnique = 2u, ixDescending = 4u, ixCaseInsensitive = 8u };
using TIndexOptions = unsigned;

// What a dataset tells the data sources bound to it (and through them the controls).
enum class TDataEvent {
    deFieldChange,     // a field of the current row changed; the field is given
    deRecordChange,    // the current row's values changed as a whole (edit started, post, cancel)
    deDataSetChange,   // rows were added, removed or reloaded: redraw everything
    deDataSetScroll,   // the current row moved
    deLayoutChange,    // fields were added, removed or reordered
    deUpdateRecord,    // controls: write pending edits into the fields now (before a post)
    deUpdateState,     // the dataset's state changed
    deCheckBrowseMode, // the dataset is about to leave edit or insert state
    deFocusControl,    // move the focus to the control of the given field
};
