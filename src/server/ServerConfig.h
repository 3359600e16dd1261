#pragma once
// knmconbp-server's settings: built-in defaults, then a settings file (--config, "key = value"
// lines), then the command line; --help lists every setting.
#include "HttpServer.h"

#include <QStringList>

namespace knmconbp {

struct TServerCommandLine {
    THttpServerSettings Settings;
    TLogLevel LogLevel = TLogLevel::Info;
    bool Help = false;
    QString HelpText;
    QString Error; // not empty: the settings are unusable, this says why
};

// arguments[0] is the program name, as in main's argv.
TServerCommandLine ParseServerCommandLine(const QStringList& arguments);

} // namespace knmconbp
