#include "DLLUFORM.h"

TCaptura* Captura = nullptr;

TCaptura::TCaptura(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Captura"));
    setModal(true);
}

TCaptura::~TCaptura() {
    if (Captura == this)
        Captura = nullptr;
}
