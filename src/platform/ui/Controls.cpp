/*
 * Implements thin widgets over Qt's own that report events through std::function handlers, with
 * helpers that place controls, order the focus and space labels. Handlers run inside
 * Application()->Guard, and a button may close its enclosing dialog once its handler has returned.
 * Tab numbers and container marks are dynamic properties on the widgets, so the helpers work for
 * any Qt class. Each rebuild of the tab chain reads them again, walking down from the window.
 */
#include "Controls.h"

#include "Forms.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr const char* kTabOrderProp = "kTabOrder";
constexpr const char* kContainerProp = "kTabContainer";

// The widget whose children are the controls of container (a scroll box keeps them in its content).
QWidget* ControlsParentOf(QWidget* w) {
    if (auto* box = qobject_cast<TScrollBox*>(w))
        return box->Content();
    // A widget without the mark is a leaf, which keeps the inner child widgets of composite Qt
    // controls out of the chain.
    return w->property(kContainerProp).toBool() ? w : nullptr;
}

// Depth first: a control, then the controls it holds in their tab order.
void CollectChain(QWidget* w, std::vector<QWidget*>& chain) {
    chain.push_back(w);
    QWidget* holder = ControlsParentOf(w);
    if (!holder)
        return;
    std::vector<QWidget*> kids;
    for (QObject* o : holder->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow())
            kids.push_back(c);
    // Orders 2, none, 0 become 0, 2, none. Two unnumbered controls compare equal, as do two with
    // the same number, and the stable sort then keeps their order in children().
    std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
        const int oa = KControl::TabOrder(a), ob = KControl::TabOrder(b);
        if (oa < 0 || ob < 0)
            return oa >= 0 && ob < 0; // numbered ones first, the rest keep creation order
        return oa < ob;
    });
    for (QWidget* c : kids)
        CollectChain(c, chain);
}

// Draws width nested rings and shrinks r by one pixel a side after each, so whatever the caller
// draws next with r lies inside this bevel. With bvNone r stays as it is.
void DrawBevel(QPainter& p, QRect& r, TPanelBevel bevel, int width) {
    if (bevel == TPanelBevel::bvNone)
        return;
    const QPalette& pal = QPalette();
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    const QColor topLeft = bevel == TPanelBevel::bvRaised ? light : dark;
    const QColor bottomRight = bevel == TPanelBevel::bvRaised ? dark : light;
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

namespace KControl {

void SetBounds(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
}

void SetTabOrder(QWidget* control, int order) {
    control->setProperty(kTabOrderProp, order);
    ApplyTabOrder(control);
}

int TabOrder(const QWidget* control) {
    const QVariant v = control->property(kTabOrderProp);
    return v.isValid() ? v.toInt() : -1;
}

// Turning the stop off leaves a NoFocus control alone; otherwise a TSpeedButton would start to
// take the focus on clicks.
void SetTabStop(QWidget* control, bool tabStop) {
    if (tabStop)
        control->setFocusPolicy(Qt::StrongFocus);
    else if (control->focusPolicy() != Qt::NoFocus)
        control->setFocusPolicy(Qt::ClickFocus);
}

bool TabStop(const QWidget* control) { return (control->focusPolicy() & Qt::TabFocus) != 0; }

// chain[0] is the window itself, so linking starts at index 1. A window that is neither marked as
// a container nor a scroll box gives a chain of one, and nothing is linked.
void ApplyTabOrder(QWidget* control) {
    QWidget* top = control->window();
    std::vector<QWidget*> chain;
    CollectChain(top, chain);
    for (std::size_t i = 1; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void MarkContainer(QWidget* container) { container->setProperty(kContainerProp, true); }

void SetHint(QWidget* control, const QString& hint, bool showHint) {
    control->setProperty("kHint", hint);
    control->setToolTip(showHint ? hint : QString());
}

} // namespace KControl

TPanel::TPanel(QWidget* parent) : QFrame(parent) { KControl::MarkContainer(this); }

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    FOuter = bevel;
    update();
}

void TPanel::SetBevelInner(TPanelBevel bevel) {
    FInner = bevel;
    update();
}

void TPanel::SetBevelWidth(int width) {
    FBevelWidth = std::max(1, width);
    update();
}

void TPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = rect().adjusted(0, 0, -1, -1);
    DrawBevel(p, r, FOuter, FBevelWidth);
    DrawBevel(p, r, FInner, FBevelWidth);
    if (!FCaption.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter, FCaption);
    }
}

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent), FContent(new QWidget) {
    setWidget(FContent); // the scroll area owns the content
    // The content must keep the size UpdateContentSize gives it; a resizable widget would be sized
    // by the scroll area instead.
    setWidgetResizable(false);
    setFrameShape(QFrame::StyledPanel);
    KControl::MarkContainer(FContent);
}

// The content is never made smaller than the viewport. With a viewport 200 wide, a child whose
// right() is 299 makes it 300 wide and it scrolls; without children it takes the viewport's size.
void TScrollBox::UpdateContentSize() {
    QRect extent;
    for (QObject* o : FContent->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            extent = extent.united(w->geometry());
    const QSize viewportSize = viewport()->size();
    FContent->resize(std::max(extent.right() + 1, viewportSize.width()),
                     std::max(extent.bottom() + 1, viewportSize.height()));
}

// Plain text keeps a caption that contains markup characters from being rendered as rich text.
TLabel::TLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TLabel::SetCaption(const QString& caption) { setText(caption); }

void TLabel::SetFocusControl(QWidget* control) {
    FFocusControl = control;
    setBuddy(control);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (OnMouseDown) {
        const QPoint pos = event->position().toPoint();
        const Qt::MouseButton button = event->button();
        const Qt::KeyboardModifiers mods = event->modifiers();
        Application()->Guard([&] { OnMouseDown(this, button, mods, pos.x(), pos.y()); });
    }
}

// textChanged also fires when code changes the text, so unlike TComboBox an edit raises OnChange
// for SetText too.
TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            Application()->Guard([this] { OnChange(this); });
    });
}

void KCloseModalWith(QWidget* control, int result) {
    if (result == mrNone)
        return;
    // Starts at control itself and stops at the first QDialog upwards, so only the innermost
    // dialog closes; without one nothing happens.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->done(result);
            return;
        }
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Inside a dialog Qt makes push buttons auto-default, and Enter would then press the focused
    // one rather than the button chosen with setDefault.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

// ModalResult is read after OnClick, so a handler can set or clear it to decide whether the dialog
// closes. An exception from the handler skips the close and the dialog stays open.
void TButton::Click() {
    Application()->Guard([this] {
        if (OnClick)
            OnClick(this);
        KCloseModalWith(this, ModalResult);
    });
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TSpeedButton::DoClick() {}

void TSpeedButton::Click() {
    Application()->Guard([this] {
        DoClick();
        if (OnClick)
            OnClick(this);
        KCloseModalWith(this, ModalResult);
    });
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    // Only the user's choice raises OnChange; filling the list or setting the index does not.
    connect(this, &QComboBox::activated, this, [this] {
        // activated also arrives when the user picks the current item again, so OnChange may run
        // with the index unchanged.
        if (OnChange)
            Application()->Guard([this] { OnChange(this); });
    });
}

void TComboBox::SetItemIndex(int index) { setCurrentIndex(index); }

TLabel* KControl::NewLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new TLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->SetCaption(caption);
    // The size must be fitted to the caption first, because SetBounds is given the resulting width
    // and height.
    l->adjustSize();
    SetBounds(l, left, top, l->width(), l->height());
    return l;
}

void KControl::SpaceLabels(QWidget* parent, int gap) {
    QList<TLabel*> labels = parent->findChildren<TLabel*>(Qt::FindDirectChildrenOnly);
    // Sorting by row and then by x makes neighbours adjacent, left to right, so a label moved in
    // one step is measured at its new place in the next.
    std::stable_sort(labels.begin(), labels.end(), [](const TLabel* a, const TLabel* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
        TLabel* left = labels[i];
        TLabel* right = labels[i + 1];
        if (left->y() != right->y())
            continue;
        const int overlap = left->geometry().right() + 1 + gap - right->x();
        if (overlap <= 0)
            continue;
        const QWidget* under = right->FocusControl();
        const int room = under ? under->geometry().right() + 1 - (right->geometry().right() + 1) : 0;
        // With gap 4, a left label spanning 8 to 68 and a right one at 65, overlap is 68 + 4 - 65
        // = 7. If the focus control ends 5 pixels beyond the right label, move is 5, and the left
        // label is cut to 70 - 4 - 8 = 58. A negative room, or no focus control, means no move at
        // all.
        const int move = std::clamp(room, 0, overlap);
        right->move(right->x() + move, right->y());
        if (move == overlap)
            continue;
        const int width = std::max(0, right->x() - gap - left->x());
        // The tool tip must take the full text before setText replaces it with the elided one.
        left->setToolTip(left->text());
        left->setText(left->fontMetrics().elidedText(left->text(), Qt::ElideRight, width));
        left->resize(width, left->height());
    }
}
