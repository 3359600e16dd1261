/*
 * Opens a shared library at run time and fills FExports with its entry points, all inside the
 * constructor. A failed load or lookup throws, so a constructed object holds no null pointer in
 * that table.
 */
#include "ModuleLibrary.h"

#include "rtl/SysUtils.h"

#include <dlfcn.h>

namespace {
template <class F> void Resolve(void* handle, const char* name, F& target) {
    // F comes from the declared function's type, but the cast is unchecked: dlsym matches the name
    // alone, not the signature.
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (!target)
        throw Exception(QStringLiteral("The module does not export %1").arg(QLatin1String(name)));
}
} // namespace

TModuleLibrary::TModuleLibrary(const QString& path) {
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the module's symbols out of later loads.
    FHandle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        throw Exception(
            QStringLiteral("Cannot load the module %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    try {
        Resolve(FHandle, "KOpLoadDll", FExports.KOpLoadDll);
        Resolve(FHandle, "KOpLoadDllW", FExports.KOpLoadDllW);
        Resolve(FHandle, "KOpUnLoadDll", FExports.KOpUnLoadDll);
        Resolve(FHandle, "getServerGuidNet", FExports.getServerGuidNet);
        Resolve(FHandle, "getServerNameNet", FExports.getServerNameNet);
        Resolve(FHandle, "getServerPublicT", FExports.getServerPublicT);
        Resolve(FHandle, "getServerGuidNetW", FExports.getServerGuidNetW);
        Resolve(FHandle, "getServerNameNetW", FExports.getServerNameNetW);
        Resolve(FHandle, "getServerPublicTW", FExports.getServerPublicTW);
        Resolve(FHandle, "CambiarAltura", FExports.CambiarAltura);
        Resolve(FHandle, "CambiarTamano", FExports.CambiarTamano);
        Resolve(FHandle, "CambiarTamanoW", FExports.CambiarTamanoW);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        dlclose(FHandle);
        throw;
    }
}

TModuleLibrary::~TModuleLibrary() {
    // The module's Qt objects are gone after its unload, but Qt may still hold metadata of its
    // classes; keeping the code mapped until the process ends is the safe choice.
    FHandle = nullptr;
}
