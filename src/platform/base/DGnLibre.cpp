/*
 * Gives a client dataset new parameter values and reopens it, through one static object reached by
 * the pointer DtmGnLibre.
 */
#include "DGnLibre.h"

#include "components/ClientDataSet.h"
#include "rtl/SysUtils.h"

namespace {
TDtmGnLibre Instancia;
}

TDtmGnLibre* const DtmGnLibre = &Instancia;

void TDtmGnLibre::ReConsultar(SClientDataSet* DataSet, const QVariantList& Valores) {
    DataSet->Close();
    TParams& params = DataSet->Params();
    // Equal counts keep Valores[i] inside the list in the loop below.
    if (params.Count() != Valores.size())
        throw EDatabaseError(QStringLiteral("%1: %2 parameter values given for %3 parameters")
                                 .arg(DataSet->objectName())
                                 .arg(Valores.size())
                                 .arg(params.Count()));
    for (int i = 0; i < params.Count(); ++i)
        params[i]->SetValue(Valores[i]);
    DataSet->Open();
}
