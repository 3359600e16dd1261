/*
 * Edits one note in a modal dialog when the button is clicked. DoClick takes the key from the
 * dataset's current row, loads the note from the process-wide store and writes it back only if the
 * user accepted a changed text. Until SetNotesStore installs another store, the default one raises
 * on every call.
 */
#include "KNotas.h"

#include "data/Field.h"
#include "ui/Forms.h"
#include "ui/Icons.h"

#include <QDialog>
#include <QPlainTextEdit>

namespace {

class TNoNotesStore : public IKNotesStore {
public:
    std::optional<QString> Load(const QString&, const QString&, const QString&, const QString&) override { Refuse(); }
    void Save(const QString&, const QString&, const QString&, const QString&, const QString&) override { Refuse(); }

private:
    [[noreturn]] static void Refuse() {
        throw Exception(QStringLiteral("Las notas no están disponibles: el servidor de aplicación no las ofrece"));
    }
};

std::unique_ptr<IKNotesStore>& StoreSlot() {
    // Built on first use, so a caller never finds the slot empty.
    static std::unique_ptr<IKNotesStore> store = std::make_unique<TNoNotesStore>();
    return store;
}

} // namespace

void SetNotesStore(std::unique_ptr<IKNotesStore> store) {
    // The previous store is destroyed here, so a reference obtained earlier from NotesStore() must
    // not be kept. Passing null brings the refusing default back.
    StoreSlot() = store ? std::move(store) : std::make_unique<TNoNotesStore>();
}

IKNotesStore& NotesStore() { return *StoreSlot(); }

TKNotas::TKNotas(QWidget* parent) : TSpeedButton(parent) { SetGlyph(KDrawIcon(TKIcon::Note)); }

void TKNotas::DoClick() {
    // Notes belong to a stored row: without one the user is told, not left wondering.
    if (!FDataSet || Campo.isEmpty())
        throw Exception(QStringLiteral("Este botón no tiene notas asignadas"));
    if (!FDataSet->Active() || FDataSet->IsEmpty())
        throw Exception(QStringLiteral("No hay un registro para anotar"));
    const QString llave = FDataSet->FieldByName(Campo)->AsString().trimmed();
    if (llave.isEmpty())
        throw Exception(QStringLiteral("El registro no tiene %1: grábelo antes de anotarlo").arg(Campo));
    // The key was copied before the dialog opens, so the save goes to the same record even if the
    // current row changes meanwhile. If loading raises, no dialog appears.
    const std::optional<QString> nota = NotesStore().Load(Forma, Campo, llave, Usuario);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("KNotas"));
    dialog.setWindowTitle(TituloForma);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("TxtNota"));
    text->setPlainText(nota.value_or(QString()));
    KControl::SetBounds(text, 8, 8, 384, 200);
    auto* ok = new TButton(&dialog);
    ok->setText(QStringLiteral("Aceptar"));
    ok->ModalResult = mrOk;
    KControl::SetBounds(ok, 232, 216, 75, 25);
    auto* cancel = new TButton(&dialog);
    cancel->setText(QStringLiteral("Cancelar"));
    cancel->ModalResult = mrCancel;
    KControl::SetBounds(cancel, 317, 216, 75, 25);
    dialog.setFixedSize(400, 249);
    // A missing note counts as empty text: accepting an untouched blank saves nothing, while
    // clearing an existing note saves an empty one.
    if (Application()->ShowModal(&dialog) == mrOk && text->toPlainText() != nota.value_or(QString()))
        NotesStore().Save(Forma, Campo, llave, Usuario, text->toPlainText());
}
