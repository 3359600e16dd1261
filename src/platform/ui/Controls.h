#pragma once
// Plain controls of the toolkit: panels, scroll boxes, labels, edits, buttons, combos.
//
// Controls are placed in pixels at 96 dpi, as the forms describe them (Qt's high-dpi scaling takes
// care of other screens). Focus moves with the tab key in each parent's tab order; a control
// without a tab stop can still be clicked into, but the tab key passes it by.
#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <functional>

// Placement and focus helpers shared by every control, whatever Qt class it derives from.
namespace KControl {
void SetBounds(QWidget* control, int left, int top, int width, int height);
// Position among the parent's controls when the tab key moves the focus; -1 means "not given"
// (such controls follow the numbered ones in creation order).
void SetTabOrder(QWidget* control, int order);
int TabOrder(const QWidget* control);
// A control without a tab stop keeps click focus only.
void SetTabStop(QWidget* control, bool tabStop);
bool TabStop(const QWidget* control);
// Rebuilds the tab chain of the whole window that holds control, parent by parent.
void ApplyTabOrder(QWidget* control);
// Marks a widget whose children take part in the tab order (panels, scroll box contents, forms).
void MarkContainer(QWidget* container);
// Hint shown when ShowHint is on (the hint is kept either way).
void SetHint(QWidget* control, const QString& hint, bool showHint);
} // namespace KControl

class TLabel;
namespace KControl {
// A label sized to its caption, placed at left, top (as form descriptions place labels).
TLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
// Keeps at least gap pixels between neighbouring labels of one row (same top) in parent, for a
// font wider than the one the places were given for: the right-hand label moves right as far as
// it stays over its focus control, and where that is not enough the left-hand caption is elided
// (its whole text in the tool tip).
void SpaceLabels(QWidget* parent, int gap);
} // namespace KControl

enum class TPanelBevel { bvNone, bvLowered, bvRaised };

// A container with an outer and an inner bevel, drawn as the original toolkit draws them.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    void SetBevelOuter(TPanelBevel bevel);
    void SetBevelInner(TPanelBevel bevel);
    TPanelBevel BevelOuter() const { return FOuter; }
    TPanelBevel BevelInner() const { return FInner; }
    void SetBevelWidth(int width);
    void SetCaption(const QString& caption);
    QString Caption() const { return FCaption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPanelBevel FOuter = TPanelBevel::bvRaised;
    TPanelBevel FInner = TPanelBevel::bvNone;
    int FBevelWidth = 1;
    QString FCaption;
};

// A scroll box: controls go into Content(), which grows to hold them; scroll bars appear when the
// box is smaller than its contents.
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    QWidget* Content() const { return FContent; }
    // Grows the content to the extent of its children (call after placing them).
    void UpdateContentSize();

private:
    QWidget* FContent;
};

// A label; its accelerator (when the caption has one) focuses FocusControl.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
    void SetFocusControl(QWidget* control);
    QWidget* FocusControl() const { return FFocusControl; }
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
        OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* FFocusControl = nullptr;
};

// A plain one-line edit.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    std::function<void(QObject* sender)> OnChange;
};

// A push button; a non-zero ModalResult closes its modal dialog with that result.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    int ModalResult = 0;
    std::function<void(QObject* sender)> OnClick;
    // Runs the click as a user's click does.
    virtual void Click();
};

// A flat tool button with an image and a hint; it never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    void SetGlyph(const QIcon& glyph) { setIcon(glyph); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    void SetCaption(const QString& caption) { setText(caption); }
    int ModalResult = 0;
    std::function<void(QObject* sender)> OnClick;
    // Runs the click as a user's click does: the handler runs, errors go to the application object.
    virtual void Click();

protected:
    // The button's own work before OnClick (components override this).
    virtual void DoClick();
};

// A combo box of texts.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    int ItemIndex() const { return currentIndex(); }
    // Setting the index from code does not raise OnChange (only the user's choice does).
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    std::function<void(QObject* sender)> OnChange;
};

// Finds the dialog that holds a control and closes it with result when result is not zero.
void KCloseModalWith(QWidget* control, int result);
