/*
 * Pairs each menu entry with a QAction: triggering the action calls Click, which runs OnClick
 * under the application object's Guard. Add makes the menu or parent item the QObject parent of
 * the new item, which thereby owns it.
 */
#include "Menus.h"

#include "Forms.h"

TMenuItem::TMenuItem(QObject* owner, const QString& caption) : QObject(owner), FAction(new QAction(caption, this)) {
    connect(FAction, &QAction::triggered, this, [this] { Click(); });
}

TMenuItem* TMenuItem::Add(TMenuItem* item) {
    // The sub-menu is created by the first Add, so an item without sub-items has none.
    if (!FSubMenu) {
        FSubMenu = std::make_unique<QMenu>(FAction->text());
        FAction->setMenu(FSubMenu.get());
    }
    item->setParent(this);
    FSubMenu->addAction(item->Action());
    FItems.push_back(item);
    return item;
}

void TMenuItem::Click() {
    if (OnClick)
        Application()->Guard([this] { OnClick(this); });
}

TMainMenu::TMainMenu(QWidget* form) : QMenuBar(form) {}

TMenuItem* TMainMenu::Add(TMenuItem* item) {
    item->setParent(this);
    addAction(item->Action());
    FItems.push_back(item);
    return item;
}

TPopupMenu::TPopupMenu(QWidget* owner) : QMenu(owner) {}

TMenuItem* TPopupMenu::Add(TMenuItem* item) {
    item->setParent(this);
    addAction(item->Action());
    FItems.push_back(item);
    return item;
}

void TPopupMenu::AttachTo(QWidget* control) {
    // This policy makes the control emit the signal connected below. Its position is relative to
    // the control, while popup expects screen coordinates.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& pos) { popup(control->mapToGlobal(pos)); });
}
