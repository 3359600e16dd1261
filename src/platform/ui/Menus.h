#pragma once
// Menus: a form's main menu with its items, pop-up menus, and the items' click handlers.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <functional>
#include <memory>

// One menu entry. An item with sub-items is a sub-menu; an item without them raises OnClick.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner, const QString& caption = {});
    QAction* Action() const { return FAction; }
    QString Caption() const { return FAction->text(); }
    void SetCaption(const QString& caption) { FAction->setText(caption); }
    void SetEnabled(bool enabled) { FAction->setEnabled(enabled); }
    bool Enabled() const { return FAction->isEnabled(); }
    void SetVisible(bool visible) { FAction->setVisible(visible); }
    void SetShortCut(const QKeySequence& keys) { FAction->setShortcut(keys); }
    // Adds a sub-item; the item becomes a sub-menu.
    TMenuItem* Add(TMenuItem* item);
    QMenu* SubMenu() const { return FSubMenu.get(); }
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index); }
    std::function<void(QObject* sender)> OnClick;
    // Runs the click as the user's choice does; errors go to the application object.
    void Click();

private:
    QAction* FAction;
    std::unique_ptr<QMenu> FSubMenu; // a widget cannot have a non-widget parent
    std::vector<TMenuItem*> FItems;
};

// A form's menu bar: its top-level items are sub-menus.
class TMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* form);
    TMenuItem* Add(TMenuItem* item);
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index); }

private:
    std::vector<TMenuItem*> FItems;
};

// A menu that pops up over a control (a grid's context menu).
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* owner);
    TMenuItem* Add(TMenuItem* item);
    // Shows the menu for control on a right click.
    void AttachTo(QWidget* control);
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index); }

private:
    std::vector<TMenuItem*> FItems;
};
