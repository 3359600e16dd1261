#include "DBCtrls.h"

#include <QApplication>

#include "Forms.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"

#include <QKeyEvent>
#include <QTimer>

TDBEdit::TDBEdit(QWidget* parent) : TEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { FModified = true; });
    connect(this, &QLineEdit::returnPressed, this, [this] { TryUpdateRecord(); });
    ShowField();
}

void TDBEdit::SetDataSource(TDataSource* dataSource) {
    FDataSource = dataSource;
    Reconnect();
    ShowField();
}

void TDBEdit::SetDataField(const QString& fieldName) {
    FDataField = fieldName;
    ShowField();
}

void TDBEdit::Reconnect() {
    for (const auto& c : FConnections)
        disconnect(c);
    FConnections.clear();
    if (!FDataSource)
        return;
    FConnections.push_back(connect(FDataSource, &TDataSource::DataChange, this, [this](TField* field) {
        if (!field || field == Field())
            ShowField();
    }));
    FConnections.push_back(connect(FDataSource, &TDataSource::StateChange, this, [this] { ShowField(); }));
    // Before a post the typed text must be in the field; a refusal stops the post.
    FConnections.push_back(connect(FDataSource, &TDataSource::UpdateData, this, [this] { UpdateRecord(); }));
    FConnections.push_back(connect(FDataSource, &TDataSource::FocusField, this, [this](TField* field) {
        if (field && field == Field() && isEnabled())
            setFocus();
    }));
}

TField* TDBEdit::Field() const {
    if (!FDataSource || !FDataSource->DataSet() || FDataField.isEmpty())
        return nullptr;
    return FDataSource->DataSet()->FindField(FDataField);
}

void TDBEdit::SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    ShowField();
}

bool TDBEdit::Editing() const {
    if (!FDataSource)
        return false;
    const TDataSetState s = FDataSource->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

bool TDBEdit::CanModify() const {
    const TField* f = Field();
    return f && !FReadOnly && !f->ReadOnly() && !f->IsCalculated() && FDataSource->State() != TDataSetState::dsInactive;
}

void TDBEdit::ShowField() {
    // Laying out text costs more than anything else a row change does; an edit nobody can see
    // (the other view, a window not shown) takes its text when it is shown.
    if (!isVisible()) {
        FStale = true;
        FModified = false;
        return;
    }
    FStale = false;
    QLineEdit::setReadOnly(!CanModify());
    const TField* f = Field();
    // An edit nobody may ever type into (its own setting, a read-only or calculated field) looks
    // it: the panel's colour instead of the white of an edit that takes typing.
    const bool fixed = FReadOnly || (f && (f->ReadOnly() || f->IsCalculated()));
    const QPalette::ColorRole base = fixed ? QPalette::Window : QPalette::Base;
    if (palette().color(QPalette::Base) != QApplication::palette(this).color(base)) {
        QPalette p = palette();
        p.setColor(QPalette::Base, QApplication::palette(this).color(base));
        setPalette(p);
    }
    QString text;
    if (f && f->DataSet()->Active())
        text = hasFocus() && CanModify() ? f->Text() : f->DisplayText();
    // Setting the limit re-sets the text (losing the selection): only when it changes.
    const int limit = f && f->Size() > 0 ? std::max(f->Size(), int(text.size())) : 32767;
    if (limit != maxLength())
        setMaxLength(limit);
    // The same text is not set again: that would lose the user's selection and cursor (the edit
    // hears the dataset enter edit state while the user's first key is on its way).
    if (text != this->text()) {
        FShowing = true;
        setText(text);
        FShowing = false;
    }
    FModified = false;
}

void TDBEdit::showEvent(QShowEvent* event) {
    TEdit::showEvent(event);
    if (FStale)
        ShowField();
}

void TDBEdit::UpdateRecord() {
    if (!FModified)
        return;
    TField* f = Field();
    if (!f || !Editing())
        return;
    const QString typed = text();
    FModified = false;
    try {
        f->SetText(typed);
    } catch (...) {
        FModified = true; // refused: the typed text stays for the user to correct (Esc restores)
        throw;
    }
}

bool TDBEdit::TryUpdateRecord() {
    try {
        UpdateRecord();
        return true;
    } catch (const std::exception& e) {
        Application()->HandleException(e);
        // The user goes back to the value that was refused. Leaving the edit is already under way
        // when this runs from a focus change, so the focus comes back once that change is done.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isEnabled()) {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            }
        });
        return false;
    }
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    const bool chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool typing = !chord && !event->text().isEmpty() && event->text().at(0).isPrint();
    const bool changesText = typing || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                             event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste);
    if (event->key() == Qt::Key_Escape && FModified) {
        ShowField();
        selectAll();
        return;
    }
    if (changesText) {
        if (!CanModify())
            return;
        if (!Editing()) {
            bool ok = true;
            Application()->Guard([&] {
                ok = false;
                FDataSource->Edit();
                ok = true;
            });
            if (!ok || !Editing())
                return; // the dataset refused to edit (or the data source does not auto-edit)
        }
    }
    TEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    TEdit::focusInEvent(event);
    if (!FModified)
        ShowField(); // the edit text, not the display text, while the user is in the edit
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    TEdit::focusOutEvent(event);
    if (FModified)
        TryUpdateRecord();
    if (!FModified)
        ShowField();
}
