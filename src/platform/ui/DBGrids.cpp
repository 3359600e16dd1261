/*
 * Shows a dataset as a table and keeps the view's current row and the dataset's current record in
 * step. The model holds no rows of its own: it asks the grid for columns and reads values through
 * the dataset when the view needs them. Dataset events come in through OnDataEvent, which repaints
 * a row, rebuilds the model or moves the current cell. User moves go the other way through
 * currentChanged, and typed text through edit and then setData. FSyncing marks moves made by the
 * grid itself, so that they are not sent back to the dataset. Grid rows count from 0 and record
 * numbers from 1.
 */
#include "DBGrids.h"

#include "Forms.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>

namespace {

// Insert counts as editing too, and a null dataset counts as not editing, so callers can pass
// DataSet() unchecked.
bool Editing(const TDataSet* ds) {
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

} // namespace

// ---- model

TDBGridModel::TDBGridModel(TDBGrid* grid) : QAbstractTableModel(grid), FGrid(grid) {}

// A valid parent means a child of a cell, and a table has none. A closed dataset shows no rows,
// though its columns may remain.
int TDBGridModel::rowCount(const QModelIndex& parent) const {
    const TDataSet* ds = FGrid->DataSet();
    return parent.isValid() || !ds || !ds->Active() ? 0 : ds->RecordCount();
}

int TDBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FGrid->ColumnCount(); }

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    TDataSet* ds = FGrid->DataSet();
    // The row is compared with the live record count because the view can still ask for an index
    // made before rows went away.
    if (!index.isValid() || !ds || !ds->Active() || index.row() >= ds->RecordCount())
        return {};
    if (role == Qt::BackgroundRole) {
        const auto color = FGrid->CellColor(index.row(), index.column());
        return color ? QVariant(*color) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    TField* f = FGrid->ColumnField(index.column());
    if (!f)
        return {};
    // A display record shows any row without moving the dataset; the row being edited shows its
    // pending values.
    TDisplayRecord shown(*ds, index.row() + 1);
    // Both texts have to be read while shown is in scope, since it decides which row the field
    // answers for: index row 4 is record 5.
    if (role == Qt::EditRole)
        return f->Text();
    // A fixed-width text keeps its padding in the row; shown, the blanks would only push the value
    // into an ellipsis.
    QString text = f->DisplayText();
    if (f->DataType() == TFieldType::ftFixedChar) {
        // Only blanks at the end go: "AB  " becomes "AB", a value of blanks becomes empty, and
        // leading blanks stay. The edit role has already returned above, so an editor gets the
        // untrimmed text.
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
    }
    return text;
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return FGrid->ColumnTitle(section);
    return FGrid->IndicatorText(section);
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // TDBGrid::edit reads this flag to decide whether to put the dataset into edit state, so a
    // read-only column never triggers that.
    if (index.isValid() && !FGrid->ReadOnly && !FGrid->ColumnReadOnly(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDataSet* ds = FGrid->DataSet();
    TField* f = FGrid->ColumnField(index.column());
    // The field writes to the dataset's current record, so text for another row is refused rather
    // than stored in the wrong one. Row 4 is accepted only while RecNo is 5.
    if (role != Qt::EditRole || !f || !Editing(ds) || index.row() != ds->RecNo() - 1)
        return false;
    if (value.toString() == f->Text())
        return true; // nothing typed: the field is not written (no validation, no modification)
    bool ok = false;
    // ok turns true only when SetText returns, so a value that the field refuses with an exception
    // leaves it false.
    Application()->Guard([&] {
        f->SetText(value.toString());
        ok = true;
    });
    // Repainted after a refusal as well, so the row shows what the field holds and not what was
    // typed.
    RowChanged(index.row());
    return ok;
}

void TDBGridModel::Reset() {
    // A reset makes the view drop its current index. Callers that want to keep the selected column
    // must read it first and set it again afterwards.
    beginResetModel();
    endResetModel();
}

void TDBGridModel::RowChanged(int row) {
    // Callers pass RecNo() - 1, which is -1 when there is no current record.
    if (row < 0 || row >= rowCount())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    FGrid->verticalHeader()->viewport()->update(); // the row's indicator may show another state
}

// ---- grid

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), FModel(new TDBGridModel(this)), FEllipsis(new QToolButton(viewport())) {
    setModel(FModel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // edit() tests for these same three triggers to recognise an edit begun by the user, so a
    // change here has to be made there too.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(12);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    FEllipsis->setText(QStringLiteral("…"));
    FEllipsis->setObjectName(QStringLiteral("BtnElipsis"));
    // Without this a click on the button would take the focus away from the grid.
    FEllipsis->setFocusPolicy(Qt::NoFocus);
    FEllipsis->hide();
    connect(FEllipsis, &QToolButton::clicked, this, [this] { EditButtonClick(); });
}

TDBGrid::~TDBGrid() = default;

// FDataSource is a QPointer and turns null when the source is deleted, after which the grid
// behaves as one without a dataset.
TDataSet* TDBGrid::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDBGrid::SetDataSource(TDataSource* dataSource) {
    // The old source has to be cut off first, or its events would go on driving a grid that shows
    // another dataset.
    for (const auto& c : FConnections)
        disconnect(c);
    FConnections.clear();
    FDataSource = dataSource;
    if (FDataSource)
        FConnections.push_back(connect(FDataSource, &TDataSource::DataEvent, this,
                                       [this](TDataEvent e, TField* f) { OnDataEvent(e, f); }));
    // Runs the full rebuild at once instead of waiting for the new source to report something.
    // With a null source this empties the rows.
    OnDataEvent(TDataEvent::deDataSetChange, nullptr);
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    FColumns = std::move(columns);
    OnDataEvent(TDataEvent::deLayoutChange, nullptr);
}

int TDBGrid::ColumnCount() const {
    // A given list replaces the dataset's fields even when all its columns are hidden; the count
    // is then 0, not the number of fields.
    if (!FColumns.empty())
        return int(std::count_if(FColumns.begin(), FColumns.end(), [](const TColumn& c) { return c.Visible; }));
    const TDataSet* ds = DataSet();
    if (!ds)
        return 0;
    return int(std::count_if(ds->Fields().begin(), ds->Fields().end(), [](const TField* f) { return f->Visible(); }));
}

TColumn TDBGrid::ColumnAt(int index) const {
    // i advances on visible columns only, because && stops before i++ for a hidden one. With A,
    // hidden B and C, index 1 gives C.
    int i = 0;
    if (!FColumns.empty()) {
        for (const TColumn& c : FColumns)
            if (c.Visible && i++ == index)
                return c;
        return {};
    }
    if (const TDataSet* ds = DataSet())
        for (const TField* f : ds->Fields())
            if (f->Visible() && i++ == index) {
                TColumn c;
                c.FieldName = f->FieldName();
                return c;
            }
    // An index out of range yields a column with an empty field name, which ColumnField turns into
    // nullptr.
    return {};
}

TField* TDBGrid::ColumnField(int index) const {
    const TDataSet* ds = DataSet();
    const TColumn c = ColumnAt(index);
    return ds && !c.FieldName.isEmpty() ? ds->FindField(c.FieldName) : nullptr;
}

QString TDBGrid::ColumnTitle(int index) const {
    const TColumn c = ColumnAt(index);
    if (!c.Title.isEmpty())
        return c.Title;
    const TField* f = ColumnField(index);
    // The column's own title wins, then the field's label; a column whose field is not found still
    // shows its field name.
    return f ? f->DisplayLabel() : c.FieldName;
}

bool TDBGrid::ColumnReadOnly(int index) const {
    const TField* f = ColumnField(index);
    // A column without a field counts as read-only, since there is nothing to write to.
    return ColumnAt(index).ReadOnly || !f || f->ReadOnly() || f->IsCalculated();
}

bool TDBGrid::ColumnHasEllipsis(int index) const {
    return ColumnAt(index).ButtonStyle == TColumnButtonStyle::cbsEllipsis && ColumnField(index);
}

// With no current cell the answer is 0 when columns were given and -1 otherwise, whereas
// SelectedField falls back to column 0 in both cases.
int TDBGrid::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : FColumns.empty() ? -1 : 0; }

void TDBGrid::SetSelectedIndex(int index) {
    const TDataSet* ds = DataSet();
    const int row = ds && ds->Active() ? ds->RecNo() - 1 : -1;
    // Nothing is selected unless the dataset has a current record and the column exists, so the
    // call is harmless on a closed or empty dataset.
    if (row < 0 || row >= FModel->rowCount() || index < 0 || index >= FModel->columnCount())
        return;
    FSyncing = true;
    setCurrentIndex(FModel->index(row, index));
    FSyncing = false;
    PlaceEllipsis();
}

TField* TDBGrid::SelectedField() const {
    const int i = currentIndex().isValid() ? currentIndex().column() : 0;
    return ColumnField(i);
}

void TDBGrid::SetRowLines(bool on) { setShowGrid(on); }

void TDBGrid::SetColumnLines(bool on) { setShowGrid(on); }

void TDBGrid::SetIndicator(bool on) { verticalHeader()->setVisible(on); }

void TDBGrid::EditButtonClick() {
    if (OnEditButtonClick)
        Application()->Guard([this] { OnEditButtonClick(this); });
}

std::optional<QColor> TDBGrid::CellColor(int, int) const { return std::nullopt; }

QString TDBGrid::IndicatorText(int row) const {
    const TDataSet* ds = DataSet();
    // Only the dataset's current record carries a mark; the other rows get an empty heading.
    if (!ds || row != ds->RecNo() - 1)
        return {};
    switch (ds->State()) {
    case TDataSetState::dsEdit: return QStringLiteral("I");
    case TDataSetState::dsInsert: return QStringLiteral("*");
    default: return QStringLiteral("▶");
    }
}

void TDBGrid::OnDataEvent(TDataEvent event, TField*) {
    TDataSet* ds = DataSet();
    switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deUpdateState:
        if (ds && ds->Active() && FModel->rowCount() == ds->RecordCount()) {
            // Repaints just the current row and leaves column widths and the current cell alone.
            FModel->RowChanged(ds->RecNo() - 1);
            break;
        }
        [[fallthrough]];
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange: {
        // Taken before the reset, which clears the current index. An invalid index has column -1,
        // which becomes 0.
        const int column = std::max(0, currentIndex().column());
        FSyncing = true;
        FModel->Reset();
        FSyncing = false;
        ApplyColumnWidths();
        // The old column is limited to those that now exist: column 5 in a layout of three becomes
        // 2.
        if (ds && ds->Active() && ds->RecNo() > 0)
            SetSelectedIndex(std::min(column, std::max(0, FModel->columnCount() - 1)));
        SyncCurrentFromDataSet();
        break;
    }
    case TDataEvent::deDataSetScroll: SyncCurrentFromDataSet(); break;
    case TDataEvent::deUpdateRecord:
        // Before a post: the cell being typed in writes its text now.
        if (state() == QAbstractItemView::EditingState)
            if (QWidget* editor = indexWidget(currentIndex()); editor)
                commitData(editor);
        break;
    default: break;
    }
}

void TDBGrid::SyncCurrentFromDataSet() {
    const TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->RecNo() < 1 || FModel->rowCount() == 0) {
        PlaceEllipsis();
        return;
    }
    const int row = ds->RecNo() - 1;
    if (row >= FModel->rowCount()) {
        FSyncing = true;
        FModel->Reset();
        FSyncing = false;
    }
    // The column is kept, so moving through the dataset leaves the user in the same column.
    const int column = std::max(0, currentIndex().column());
    if (currentIndex().row() != row) {
        FSyncing = true;
        setCurrentIndex(FModel->index(row, std::min(column, FModel->columnCount() - 1)));
        FSyncing = false;
    }
    // The indicator is drawn from the header data: a repaint shows it on its new row. Announcing
    // a header change instead would make the view measure every row header again on each move.
    verticalHeader()->viewport()->update();
    PlaceEllipsis();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    TDataSet* ds = DataSet();
    // FSyncing breaks the circle between grid and dataset. For a move by the user, row 7 asks for
    // record 8; a scroll event coming back finds that row already current and moves nothing.
    if (!FSyncing && ds && ds->Active() && current.isValid() && current.row() != ds->RecNo() - 1) {
        // The user moved to another row: the dataset follows (posting pending edits first); when
        // it refuses, the grid goes back to the dataset's row.
        Application()->Guard([&] { ds->SetRecNo(current.row() + 1); });
        // Comparing positions, rather than catching an error, also covers a dataset that ended on
        // another record without raising one.
        if (ds->RecNo() - 1 != current.row())
            SyncCurrentFromDataSet();
    }
    // Only the rows left and entered change: the focus colour moves, and the row entered shows what
    // its calculation just gave. Repainting the whole view on every move costs a full paint.
    for (const QModelIndex& index : {previous, current})
        if (index.isValid())
            viewport()->update(
                QRect(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row())));
    PlaceEllipsis();
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid() || !(FModel->flags(index) & Qt::ItemIsEditable))
        return QTableView::edit(index, trigger, event);
    TDataSet* ds = DataSet();
    // Edits started by other triggers go straight to the view and do not change the dataset's
    // state.
    const bool userStarts = trigger & (DoubleClicked | EditKeyPressed | AnyKeyPressed);
    if (userStarts && ds && !Editing(ds)) {
        if (!FDataSource->AutoEdit())
            return false;
        bool ok = false;
        Application()->Guard([&] {
            FDataSource->Edit();
            ok = true;
        });
        // Both tests are needed: ok catches an exception, Editing a call that returned without
        // entering edit state. The state must be right before the editor opens, because setData
        // refuses text outside it.
        if (!ok || !Editing(ds))
            return false;
    }
    const bool started = QTableView::edit(index, trigger, event);
    // The new editor is placed over the cell and would cover the button.
    if (started)
        FEllipsis->raise();
    return started;
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    // Tab moves between cells; Ctrl+Tab (Ctrl+Shift+Tab) leaves the grid, as in Qt's other views.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // QWidget's version is called by name because the item view's override would turn this
        // into a move between cells.
        QWidget::focusNextPrevChild(!back);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier) && ColumnHasEllipsis(SelectedIndex())) {
        EditButtonClick();
        return;
    }
    // While a cell editor is open, Escape belongs to it. Otherwise it cancels the pending changes
    // of the whole record. Editing() has already ruled out a null dataset.
    if (event->key() == Qt::Key_Escape && Editing(DataSet()) && state() != QAbstractItemView::EditingState) {
        Application()->Guard([this] { DataSet()->Cancel(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    PlaceEllipsis();
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A resize lays the columns out again, headings included (a form that renames its headings
    // resizes the grid to show them).
    ApplyColumnWidths();
    PlaceEllipsis();
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // The button is placed in viewport coordinates, so it has to be set on its cell again after
    // each scroll.
    PlaceEllipsis();
}

void TDBGrid::PlaceEllipsis() {
    const QModelIndex cur = currentIndex();
    // Placing asks the view for the cell's place, which lays the view out first: a hidden grid
    // places its button when it is shown.
    if (!isVisible() || !cur.isValid() || !ColumnHasEllipsis(cur.column())) {
        FEllipsis->hide();
        return;
    }
    const QRect cell = visualRect(cur);
    const int side = cell.height();
    // A square at the cell's right edge. right() is the last pixel inside, hence the + 1: a cell
    // from x 100, 80 wide and 20 high, has right() 179, and the button covers 160 to 179.
    FEllipsis->setGeometry(cell.right() - side + 1, cell.top(), side, side);
    FEllipsis->show();
    FEllipsis->raise();
}

void TDBGrid::ApplyColumnWidths() {
    // A column is as wide as its heading and the widest of the first rows' values, within the
    // grid's own width: what is wider scrolls.
    constexpr int kMeasuredRows = 100;
    constexpr int kPadding = 12;
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics titles(horizontalHeader()->font());
    TDataSet* ds = DataSet();
    const int rows = ds && ds->Active() ? std::min(ds->RecordCount(), kMeasuredRows) : 0;
    // One entry per shown column; StretchColumns relies on this size to tell whether the widths
    // still fit the layout.
    FNaturalWidths.assign(size_t(FModel->columnCount()), 0);
    std::vector<int> measured(FNaturalWidths.size(), 0);
    // Columns with a width of their own are not measured, which saves reading their values.
    // Measuring uses the display role, so trimmed blanks do not widen a column.
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < FModel->columnCount(); ++i)
            if (ColumnAt(i).Width <= 0)
                measured[size_t(i)] = std::max(
                    measured[size_t(i)],
                    cells.horizontalAdvance(FModel->data(FModel->index(r, i), Qt::DisplayRole).toString()));
    for (int i = 0; i < FModel->columnCount(); ++i) {
        const TColumn c = ColumnAt(i);
        int w = c.Width;
        if (w <= 0) {
            const TField* f = ColumnField(i);
            // Without rows the field's display width stands in for its values.
            const int values = rows > 0 ? measured[size_t(i)]
                                        : std::min(f ? f->DisplayWidth() : 10, 40) * cells.averageCharWidth();
            // Without rows, a display width of 60 counts as 40 characters; at 7 pixels each that
            // is 280, plus 12 makes 292. A heading of 100 pixels needs 112, so 292 is taken.
            w = std::max(values + kPadding, titles.horizontalAdvance(ColumnTitle(i)) + kPadding);
        }
        FNaturalWidths[size_t(i)] = w;
    }
    StretchColumns();
}

void TDBGrid::StretchColumns() {
    // Widths measured for another number of columns are not applied.
    if (int(FNaturalWidths.size()) != FModel->columnCount())
        return;
    int used = 0, stretching = 0;
    for (int i = 0; i < int(FNaturalWidths.size()); ++i) {
        used += FNaturalWidths[size_t(i)];
        stretching += ColumnAt(i).Stretch ? 1 : 0;
    }
    // Never negative: when the columns already fill the viewport, stretching ones get nothing
    // extra.
    const int left = std::max(0, viewport()->width() - used - 1);
    const int room = std::max(viewport()->width() - 2, 40);
    int given = 0, seen = 0;
    for (int i = 0; i < int(FNaturalWidths.size()); ++i) {
        // A width set by the caller is kept even if it exceeds the viewport; a measured one is cut
        // to the room there is, which is at least 40 pixels.
        int w = ColumnAt(i).Width > 0 ? FNaturalWidths[size_t(i)] : std::min(FNaturalWidths[size_t(i)], room);
        if (ColumnAt(i).Stretch && stretching > 0) {
            ++seen;
            // The last stretching column takes what integer division leaves over, so the shares
            // add up exactly: 100 pixels among three give 33, 33 and 34.
            const int share = seen == stretching ? left - given : left / stretching;
            given += share;
            w += share;
        }
        setColumnWidth(i, w);
    }
}
