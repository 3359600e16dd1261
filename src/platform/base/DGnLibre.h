#pragma once
// The base package's free data module: services that every module's datasets share.
#include <QVariantList>

class SClientDataSet;

class TDtmGnLibre {
public:
    // Re-queries a client dataset: closes it, gives its parameters the values in their order and
    // opens it again. A value list that does not match the parameters raises EDatabaseError and
    // leaves the dataset closed.
    void ReConsultar(SClientDataSet* DataSet, const QVariantList& Valores);
};

extern TDtmGnLibre* const DtmGnLibre;
