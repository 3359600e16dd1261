// The one export of libKNmConbp.KNmConbpDmr.so, through which the local transport creates a server.
#include "AppServer.h"

extern "C" __attribute__((visibility("default"))) IAppServer* KCreateLocalServer(const char* serverNameUtf8, const char* aliasUtf8)
{
    // No exception may cross this C boundary. Creating the server touches no file; the
    // database opens on the first call, whose errors the caller receives as usual.
    // The alias names no file: the embedded server has one database, chosen by its settings.
    (void)aliasUtf8;
    try {
        if (serverNameUtf8 == nullptr || knmconbp::kServerName.compare(QString::fromUtf8(serverNameUtf8), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new knmconbp::KNmConbpServer(knmconbp::SettingsFromEnvironment());
    } catch (...) {
        return nullptr;
    }
}
