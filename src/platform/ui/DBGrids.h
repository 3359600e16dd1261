#pragma once
// Data-aware grid: one row per row of a data source's dataset, one column per field (or per column
// given in Columns). The grid's current row is the dataset's current row, both ways; cell text is
// the field's display text; headings are the fields' display labels. In edit or insert state the
// user edits cells in place (typing in browse state first puts the dataset into edit state). A
// column with an ellipsis button raises OnEditButtonClick; SelectedField() is then the field of
// the grid's selected column.
#include "data/DataTypes.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>

#include "data/DataSet.h" // before DataSource.h, whose QPointer needs the complete class
#include "data/DataSource.h"
class TDataSet;
class TField;
class TDBGrid;
class QToolButton;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

struct TColumn {
    QString FieldName;
    QString Title;      // empty: the field's display label
    bool ReadOnly = false;
    bool Visible = true;
    int Width = 0;        // pixels; 0: from the heading and the values shown
    bool Stretch = false; // takes a share of the room the other columns leave
    TColumnButtonStyle ButtonStyle = TColumnButtonStyle::cbsAuto;
};

// The grid's model: rows of the dataset, drawn through TDisplayRecord.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid* grid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Reset();
    void RowChanged(int row);

private:
    TDBGrid* FGrid;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* dataSource);
    TDataSet* DataSet() const;

    // The columns shown; empty: one per visible field of the dataset.
    void SetColumns(std::vector<TColumn> columns);
    const std::vector<TColumn>& Columns() const { return FColumns; }
    int ColumnCount() const;
    // The column shown at position index (the given columns, or the dataset's visible fields).
    TColumn ColumnAt(int index) const;
    TField* ColumnField(int index) const;
    QString ColumnTitle(int index) const;
    bool ColumnReadOnly(int index) const;
    bool ColumnHasEllipsis(int index) const;

    // The selected column (from 0) and its field, nullptr when it has none.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    TField* SelectedField() const;

    bool ReadOnly = false;
    void SetRowLines(bool on);
    void SetColumnLines(bool on);
    void SetIndicator(bool on);

    std::function<void(QObject* sender)> OnEditButtonClick;
    // Raises OnEditButtonClick as the ellipsis button of the selected cell does.
    void EditButtonClick();

protected:
    // Background of a cell, nothing for the style's own (descendants colour their rows).
    virtual std::optional<QColor> CellColor(int row, int column) const;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TDBGridModel;
    void OnDataEvent(TDataEvent event, TField* field);
    void SyncCurrentFromDataSet();
    void PlaceEllipsis();
    // Measures each column (heading and values) and shares out the room that is left.
    void ApplyColumnWidths();
    void StretchColumns();
    QString IndicatorText(int row) const;

    QPointer<TDataSource> FDataSource;
    std::vector<TColumn> FColumns;
    std::vector<int> FNaturalWidths; // per shown column, as last measured
    TDBGridModel* FModel;
    QToolButton* FEllipsis;
    std::vector<QMetaObject::Connection> FConnections;
    bool FSyncing = false;
};
