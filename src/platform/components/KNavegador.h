#pragma once
// The navigator: buttons that move through, edit and refresh the dataset of a data source. Each
// button runs through the application object, so a refusal (a validation, the server) is shown in
// a message box; deleting asks first.
#include "data/DataSet.h" // before DataSource.h, whose QPointer needs the complete class
#include "data/DataSource.h"
#include "ui/Controls.h"

#include <QPointer>
#include <array>

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TNavButtonSet = unsigned; // bit (1 << int(TNavigateBtn))

constexpr TNavButtonSet NavButton(TNavigateBtn b) { return 1u << unsigned(b); }
constexpr TNavButtonSet kAllNavButtons = (1u << 10) - 1;

class TKNavegador : public QWidget {
    Q_OBJECT
public:
    explicit TKNavegador(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* dataSource);
    TNavButtonSet VisibleButtons() const { return FVisible; }
    void SetVisibleButtons(TNavButtonSet buttons);
    // Asks "¿Borrar el registro?" before deleting.
    bool ConfirmDelete = true;
    TSpeedButton* Button(TNavigateBtn button) const { return FButtons[size_t(button)]; }
    // Runs a button as the user's click does (only when it is visible and enabled).
    void BtnClick(TNavigateBtn button);
    // Called before a button's action; setting handled skips the navigator's own action.
    std::function<void(QObject* sender, TNavigateBtn button, bool& handled)> BeforeAction;
    std::function<void(QObject* sender, TNavigateBtn button)> OnClick;
    // Enables the buttons for the dataset's state now (the navigator follows the data source's
    // notices by itself; a change log merged without one needs this).
    void UpdateButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Act(TNavigateBtn button);
    void Arrange();

    QPointer<TDataSource> FDataSource;
    std::array<TSpeedButton*, 10> FButtons{};
    TNavButtonSet FVisible = kAllNavButtons;
    std::vector<QMetaObject::Connection> FConnections;
};
