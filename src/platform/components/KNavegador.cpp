/*
 * Builds a row of ten buttons and ties them to the dataset behind one data source. A click reaches
 * Act, which lets BeforeAction take over, calls the matching dataset method and then tells
 * OnClick. The data source's StateChange and DataChange signals lead back to UpdateButtons, which
 * works out afresh from the dataset which buttons are enabled. Arrange is separate from that: it
 * shares the width among the buttons chosen in FVisible.
 */
#include "KNavegador.h"

#include "data/Field.h"

#include "ui/Forms.h"
#include "ui/Icons.h"

namespace {

struct TButtonInfo {
    TKIcon Icon;
    const char* Name;
    const char* Hint;
};

// The rows must stay in the order of TNavigateBtn, because the constructor casts the row index to
// that enum and the same number indexes FButtons and picks the bit in FVisible. Row 5, BtnBorrar,
// is nbDelete and bit 32.
const TButtonInfo kButtons[10] = {
    {TKIcon::First, "BtnPrimero", "Primer registro"},  {TKIcon::Prior, "BtnAnterior", "Registro anterior"},
    {TKIcon::Next, "BtnSiguiente", "Registro siguiente"}, {TKIcon::Last, "BtnUltimo", "Último registro"},
    {TKIcon::Insert, "BtnInsertar", "Insertar registro"}, {TKIcon::Delete, "BtnBorrar", "Borrar registro"},
    {TKIcon::Edit, "BtnEditar", "Editar registro"},      {TKIcon::Post, "BtnGrabar", "Grabar cambios"},
    {TKIcon::Cancel, "BtnCancelar", "Cancelar cambios"}, {TKIcon::Refresh, "BtnRefrescar", "Refrescar datos"},
};

} // namespace

TKNavegador::TKNavegador(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < 10; ++i) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].Name));
        b->SetGlyph(KDrawIcon(kButtons[i].Icon));
        KControl::SetHint(b, QString::fromUtf8(kButtons[i].Hint), true);
        const auto which = TNavigateBtn(i);
        // The button's own Guard shows what the action raises.
        b->OnClick = [this, which](QObject*) { Act(which); };
        FButtons[size_t(i)] = b;
    }
    Arrange();
    UpdateButtons();
}

void TKNavegador::SetDataSource(TDataSource* dataSource) {
    // The former source's connections go first, or its signals would keep triggering updates here.
    // With a null source the list stays empty and the last call disables every button.
    for (const auto& c : FConnections)
        disconnect(c);
    FConnections.clear();
    FDataSource = dataSource;
    if (dataSource) {
        FConnections.push_back(connect(dataSource, &TDataSource::StateChange, this, [this] { UpdateButtons(); }));
        FConnections.push_back(connect(dataSource, &TDataSource::DataChange, this, [this] { UpdateButtons(); }));
    }
    UpdateButtons();
}

void TKNavegador::SetVisibleButtons(TNavButtonSet buttons) {
    FVisible = buttons;
    Arrange();
}

void TKNavegador::BtnClick(TNavigateBtn button) {
    TSpeedButton* b = Button(button);
    // isVisibleTo asks only whether the button is hidden within the navigator, so this also works
    // while the window itself is not on screen.
    if (b->isVisibleTo(this) && b->isEnabled())
        b->Click();
}

void TKNavegador::Act(TNavigateBtn button) {
    if (BeforeAction) {
        bool handled = false;
        BeforeAction(this, button, handled);
        // Returning here skips OnClick as well as the dataset call.
        if (handled)
            return;
    }
    TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
    if (ds) {
        switch (button) {
        case TNavigateBtn::nbFirst: ds->First(); break;
        case TNavigateBtn::nbPrior: ds->Prior(); break;
        case TNavigateBtn::nbNext: ds->Next(); break;
        case TNavigateBtn::nbLast: ds->Last(); break;
        case TNavigateBtn::nbInsert: ds->Insert(); break;
        case TNavigateBtn::nbDelete:
            // With ConfirmDelete off the left side is already true and no dialog opens.
            if (!ConfirmDelete || Application()->MessageDlg(QStringLiteral("¿Borrar el registro?"),
                                                            TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
                ds->Delete();
            break;
        case TNavigateBtn::nbEdit: ds->Edit(); break;
        case TNavigateBtn::nbPost: ds->Post(); break;
        case TNavigateBtn::nbCancel:
            ds->Cancel();
            if (ds->RecordChanged()) {
                // A posted row still in the log (the server refused it) is given up with the
                // other waiting changes, and the rows are fetched again: the window shows what
                // is stored, also when another user's change was the reason for the refusal.
                ds->CancelUpdates();
                ds->Refresh();
            }
            break;
        case TNavigateBtn::nbRefresh: ds->Refresh(); break;
        }
    }
    // Reached also without a dataset and after a declined delete, but not when the dataset call
    // raises.
    if (OnClick)
        OnClick(this, button);
}

void TKNavegador::UpdateButtons() {
    const TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
    // A non-null ds implies a data source, so Enabled() is reached only when there is one.
    const bool active = ds && ds->Active() && FDataSource->Enabled();
    const bool editing = active && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    const bool browsing = active && !editing;
    const bool hasRows = active && !ds->IsEmpty();
    // Rows count from 1: on row 1 of 5 only the forward pair is enabled, on row 5 only the
    // backward pair.
    const bool canBack = browsing && hasRows && ds->RecNo() > 1;
    const bool canForward = browsing && hasRows && ds->RecNo() < ds->RecordCount();
    Button(TNavigateBtn::nbFirst)->setEnabled(canBack);
    Button(TNavigateBtn::nbPrior)->setEnabled(canBack);
    Button(TNavigateBtn::nbNext)->setEnabled(canForward);
    Button(TNavigateBtn::nbLast)->setEnabled(canForward);
    Button(TNavigateBtn::nbInsert)->setEnabled(browsing);
    // Unlike insert and edit, delete stays enabled while a row is being edited.
    Button(TNavigateBtn::nbDelete)->setEnabled(active && hasRows);
    Button(TNavigateBtn::nbEdit)->setEnabled(browsing);
    Button(TNavigateBtn::nbPost)->setEnabled(editing);
    // A posted row the server refused can be given up as well.
    Button(TNavigateBtn::nbCancel)->setEnabled(editing || (active && ds->RecordChanged()));
    Button(TNavigateBtn::nbRefresh)->setEnabled(browsing);
}

void TKNavegador::Arrange() {
    std::vector<TSpeedButton*> shown;
    for (int i = 0; i < 10; ++i) {
        const bool visible = FVisible & (1u << unsigned(i));
        FButtons[size_t(i)]->setVisible(visible);
        if (visible)
            shown.push_back(FButtons[size_t(i)]);
    }
    // Also keeps the division below from dividing by zero.
    if (shown.empty())
        return;
    // Integer division: a width of 205 with ten buttons gives 20 each and leaves 5 pixels free at
    // the right. The minimum of 1 applies when there are more buttons than pixels.
    const int w = std::max(1, width() / int(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i)
        KControl::SetBounds(shown[i], int(i) * w, 0, w, height());
}

void TKNavegador::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}
