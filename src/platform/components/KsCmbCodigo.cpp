/*
 * Keeps a combo's items and codes matched by position, so the selected index yields a code and a
 * code yields the index to select.
 */
#include "KsCmbCodigo.h"

#include "rtl/SysUtils.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget* parent) : TComboBox(parent) {}

void TKsCmbCodigo::Asignar(const QStringList& items, const QStringList& codigos) {
    if (items.size() != codigos.size())
        throw Exception(QStringLiteral("La lista de códigos no corresponde a la lista de elementos"));
    clear();
    Codigos = codigos;
    addItems(items);
    SetItemIndex(-1);
}

QString TKsCmbCodigo::Codigo() const {
    const int i = ItemIndex();
    return i >= 0 && i < Codigos.size() ? Codigos.at(i) : QString();
}

bool TKsCmbCodigo::SeleccionarCodigo(const QString& codigo) {
    // The match is exact and case-sensitive; among duplicate codes the first wins.
    const qsizetype i = Codigos.indexOf(codigo);
    if (i < 0)
        return false;
    SetItemIndex(int(i));
    return true;
}
