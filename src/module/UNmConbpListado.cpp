// The window's listing commands.
#include "DNmConbp.h"
#include "UNmConbp.h"

// The two buttons and two menu items share one handler, which tells them apart by Sender alone.
void TFrmNmConbp::EnlazarListado() {
    const auto click = [this](QObject* s) { BtnReporteClick(s); };
    spbPreview->OnClick = click;
    spbReporte->OnClick = click;
    Imprimir1->OnClick = click;
    Imprimir3->OnClick = click;
}

void TFrmNmConbp::BtnReporteClick(QObject* Sender) {
    if (Sender == spbPreview || Sender == Imprimir1)
        DtmNmConbp->FrxNmConbp->ShowReport(true);
    if (Sender == spbReporte || Sender == Imprimir3) {
        // Print works on prepared pages, so the report has to be prepared first.
        DtmNmConbp->FrxNmConbp->PrepareReport(true);
        DtmNmConbp->FrxNmConbp->Print();
    }
}
