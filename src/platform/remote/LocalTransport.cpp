/*
 * Connects to an application server that runs inside this process. A server registered under the
 * name is used first; failing that, a shared library named after it is loaded and its exported
 * function creates the server. Both ways hand the caller an owned object, and a null one is
 * reported as a refusal to start.
 */
#include "remote/LocalTransport.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

bool IsValidLocalServerName(const QString& serverName)
{
    if (serverName.isEmpty() || serverName.size() > 200)
        return false;
    // "." and ".." alone are file-system names, not server names.
    if (serverName == QLatin1String(".") || serverName == QLatin1String(".."))
        return false;
    // Compared as plain ASCII ranges, since QChar's letter test would also accept accented and
    // non-Latin letters. Dots may repeat, as in "a..b", because without a slash the name stays one
    // part of a path.
    for (QChar c : serverName) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                        || u == '.' || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString LocalServerFolder()
{
    const QByteArray overrideDir = qgetenv("KPLATFORM_SERVER_DIR");
    if (!overrideDir.isEmpty())
        return QString::fromLocal8Bit(overrideDir);
    Dl_info info{};
    // The address of this very function identifies the binary that contains it, which may be a
    // library and not the program.
    if (dladdr(reinterpret_cast<void*>(&LocalServerFolder), &info) == 0 || info.dli_fname == nullptr)
        throw EServerError(QStringLiteral("Cannot determine the folder of the platform library"));
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

namespace {

std::unique_ptr<IAppServer> LoadServerLibrary(const TConnectionTarget& target)
{
    const QString fileName = QDir(LocalServerFolder()).filePath(QStringLiteral("lib%1.so").arg(target.ServerName));
    // RTLD_NODELETE: objects of the server (and exceptions thrown from it) may outlive any
    // connection, so its code stays mapped for the rest of the process.
    void* handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        // Read before any other dl call, which could replace the message; it may be null.
        const char* why = dlerror();
        throw EServerError(QStringLiteral("Application server \"%1\" could not be loaded from %2: %3")
                               .arg(target.ServerName, fileName, QString::fromLocal8Bit(why ? why : "")));
    }
    auto create = reinterpret_cast<TKCreateLocalServer>(dlsym(handle, K_LOCAL_SERVER_EXPORT));
    if (create == nullptr) {
        dlclose(handle);
        throw EServerError(QStringLiteral("Application server \"%1\" (%2) has no %3 export")
                               .arg(target.ServerName, fileName, QLatin1String(K_LOCAL_SERVER_EXPORT)));
    }
    // Both texts are temporaries that last only until this statement ends, so the pointers are
    // valid just for the duration of the call.
    std::unique_ptr<IAppServer> server(create(target.ServerName.toUtf8().constData(), target.Alias.toUtf8().constData()));
    if (!server)
        throw EServerError(QStringLiteral("Application server \"%1\" refused to start").arg(target.ServerName));
    return server;
}

} // namespace

std::unique_ptr<IAppServer> ConnectLocalServer(const TConnectionTarget& target)
{
    // Must precede the library path, which is built from this name.
    if (!IsValidLocalServerName(target.ServerName))
        throw EServerError(QStringLiteral("Invalid application server name \"%1\"").arg(target.ServerName));
    if (auto factory = FindRegisteredLocalServer(target.ServerName)) {
        auto server = factory(target);
        if (!server)
            throw EServerError(QStringLiteral("Application server \"%1\" refused to start").arg(target.ServerName));
        return server;
    }
    return LoadServerLibrary(target);
}
