#pragma once
// Data-aware edit: shows a field of a data source's current row and writes what the user typed.
//
// The edit shows the field's display text (its OnGetText with the display flag) and, while it has
// the focus, the field's edit text. Typing in browse state first puts the dataset into edit state
// (through the data source's AutoEdit). The typed text reaches the field when the user leaves the
// edit or presses Enter, and before the dataset posts; a value the field refuses is shown through
// the application object's error handler, the typed text stays and the focus returns to the edit
// for the user to correct it (Esc shows the field's value again).
#include "Controls.h"

#include <QPointer>

#include "data/DataSet.h" // before DataSource.h, whose QPointer needs the complete class
#include "data/DataSource.h"
class TField;

class TDBEdit : public TEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* dataSource);
    QString DataField() const { return FDataField; }
    void SetDataField(const QString& fieldName);
    // The bound field of the data source's dataset, looked up now (fields come and go with opens).
    TField* Field() const;
    // The edit's own read-only setting; the field's read-only setting also applies.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return FReadOnly; }
    // Text typed and not yet written to the field.
    bool Modified() const { return FModified; }
    // Writes the typed text to the field now; errors pass on to the caller.
    void UpdateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowField();
    bool Editing() const;
    bool CanModify() const;
    // Writes the typed text; an error goes to the application object, the typed text stays and the
    // focus comes back here.
    bool TryUpdateRecord();
    void Reconnect();

    QPointer<TDataSource> FDataSource;
    QString FDataField;
    bool FReadOnly = false;
    bool FModified = false;
    bool FShowing = false; // setText from the field, not the user
    bool FStale = true;    // hidden while its field changed: shown anew when it is shown
    std::vector<QMetaObject::Connection> FConnections;
};
