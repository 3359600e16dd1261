#pragma once
// A module library loaded with dlopen, with every export resolved by name.
#include "KNmConbp.h"

#include <QString>

struct TModuleExports {
    decltype(&::KOpLoadDll) KOpLoadDll = nullptr;
    decltype(&::KOpLoadDllW) KOpLoadDllW = nullptr;
    decltype(&::KOpUnLoadDll) KOpUnLoadDll = nullptr;
    decltype(&::getServerGuidNet) getServerGuidNet = nullptr;
    decltype(&::getServerNameNet) getServerNameNet = nullptr;
    decltype(&::getServerPublicT) getServerPublicT = nullptr;
    decltype(&::getServerGuidNetW) getServerGuidNetW = nullptr;
    decltype(&::getServerNameNetW) getServerNameNetW = nullptr;
    decltype(&::getServerPublicTW) getServerPublicTW = nullptr;
    decltype(&::CambiarAltura) CambiarAltura = nullptr;
    decltype(&::CambiarTamano) CambiarTamano = nullptr;
    decltype(&::CambiarTamanoW) CambiarTamanoW = nullptr;
};

class TModuleLibrary {
public:
    // Loads the library and resolves the twelve exports; raises Exception naming what is missing.
    explicit TModuleLibrary(const QString& path);
    ~TModuleLibrary();
    TModuleLibrary(const TModuleLibrary&) = delete;
    TModuleLibrary& operator=(const TModuleLibrary&) = delete;
    const TModuleExports& Exports() const { return FExports; }

private:
    void* FHandle = nullptr;
    TModuleExports FExports;
};
