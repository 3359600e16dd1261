#pragma once
// The demo host's main window: loads the module, embeds the window it returns, passes its own
// resizes on and unloads the module when it closes.
#include "ModuleLibrary.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

struct THostValues {
    int Reservado = 0;
    // protocol, alias, server, user, password, company, extra parameters, "version;date"
    std::array<QString, 8> Textos;
    bool UseBSTR = false; // KOpLoadDll with automation strings instead of KOpLoadDllW
};

class THostWindow : public QMainWindow {
    Q_OBJECT
public:
    THostWindow(TModuleLibrary& library, THostValues values);
    // Returns the module window's native handle, 0 when the load failed.
    KNativeWindow Load();
    void Unload();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens the related programs of the module's label links (see InstallLauncher).
    void InstallLauncher();

    TModuleLibrary& FLibrary;
    THostValues FValues;
    QPointer<QWidget> FModuleWindow;
    bool FLoaded = false;
};
