/*
 * Turns the environment, an optional settings file and the command line into one
 * TServerCommandLine, each source overriding the one before. The table kOptions declares the
 * options to the parser, while Apply converts and stores a value, whether it came from the file or
 * the command line. Nothing is printed and the process is not ended here: the first problem is put
 * in Error and returned at once, so a caller has to look at Error and Help before using Settings,
 * which may be only partly filled.
 */
#include "ServerConfig.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>

namespace knmconbp {

namespace {

// Value is the placeholder shown in the help, not a default. A new row also needs a branch in
// Apply, or using the option ends in "Unknown setting".
struct TOption {
    const char* Name;
    const char* Help;
    const char* Value;
};

// Every setting has the same name in the file and on the command line.
const TOption kOptions[] = {
    {"listen", "Address to listen on (default 127.0.0.1; 0.0.0.0 for every interface).", "address"},
    {"port", "TCP port (default 8080; 0 picks a free one).", "port"},
    {"database", "SQLite database file (created with the demo data when missing).", "file"},
    {"pg",
     "PostgreSQL connection string (libpq), used instead of the file; a password belongs in the "
     "settings file, ~/.pgpass or PGPASSWORD, not on the command line.",
     "connection"},
    {"pg-reader", "Connection string of the role that runs clients' own queries (default: --pg as knmconbp_reader).",
     "connection"},
    {"cert", "TLS certificate (PEM); with --key the server speaks HTTPS only.", "file"},
    {"key", "TLS private key (PEM).", "file"},
    {"threads", "Connections served at once (default 64).", "n"},
    {"max-request-bytes", "Largest request body accepted (default 67108864).", "bytes"},
    {"read-timeout", "Seconds to wait for a request to arrive (default 30).", "seconds"},
    {"write-timeout", "Seconds to wait while sending an answer (default 30).", "seconds"},
    {"keep-alive", "Seconds an idle connection stays open (default 30).", "seconds"},
    {"session-idle", "Seconds after which an unused session ends (default 1800).", "seconds"},
    {"session-max-age", "Seconds after which any session ends (default 43200).", "seconds"},
    {"log-level", "error, warning, info (default) or debug.", "level"},
};

// Parses in 64 bits, so that 3000000000 is turned down by the range check instead of wrapping
// round in an int. Both limits are ints, so the later narrowing loses nothing. On failure, out is
// left as it was.
bool ToInt(const QString& text, int lo, int hi, int& out) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < lo || n > hi)
        return false;
    out = int(n);
    return true;
}

// Applies one setting; false with a reason for a value that does not fit.
bool Apply(TServerCommandLine& c, const QString& name, const QString& value) {
    auto& s = c.Settings;
    int n = 0;
    // Stores only after the range check, so a refused value leaves the setting unchanged. For
    // port, "70000" fails against 0 to 65535, fills Error and makes Apply return false.
    auto number = [&](int lo, int hi, auto&& store) {
        if (!ToInt(value, lo, hi, n)) {
            c.Error =
                QStringLiteral("%1: \"%2\" is not a number from %3 to %4").arg(name, value).arg(lo).arg(hi);
            return false;
        }
        store(n);
        return true;
    };
    // Names are compared in exact case. Text settings are only trimmed here, while a relative
    // database path is resolved against the current directory, even when it comes from a settings
    // file stored elsewhere.
    if (name == QLatin1String("listen"))
        s.Address = value.trimmed();
    else if (name == QLatin1String("port"))
        return number(0, 65535, [&](int v) { s.Port = v; });
    else if (name == QLatin1String("database"))
        s.Server.DatabasePath = QFileInfo(value.trimmed()).absoluteFilePath();
    else if (name == QLatin1String("pg"))
        s.Server.PgConnection = value.trimmed();
    else if (name == QLatin1String("pg-reader"))
        s.Server.PgReaderConnection = value.trimmed();
    else if (name == QLatin1String("cert"))
        s.CertFile = value.trimmed();
    else if (name == QLatin1String("key"))
        s.KeyFile = value.trimmed();
    else if (name == QLatin1String("threads"))
        return number(1, 4096, [&](int v) { s.Threads = v; });
    else if (name == QLatin1String("max-request-bytes"))
        return number(1024, std::numeric_limits<int>::max(), [&](int v) { s.MaxRequestBytes = v; });
    else if (name == QLatin1String("read-timeout"))
        return number(1, 3600, [&](int v) { s.ReadTimeoutSeconds = v; });
    else if (name == QLatin1String("write-timeout"))
        return number(1, 3600, [&](int v) { s.WriteTimeoutSeconds = v; });
    else if (name == QLatin1String("keep-alive"))
        return number(1, 3600, [&](int v) { s.KeepAliveSeconds = v; });
    else if (name == QLatin1String("session-idle"))
        return number(1, 30 * 86400, [&](int v) { s.Sessions.IdleSeconds = v; });
    else if (name == QLatin1String("session-max-age"))
        return number(1, 365 * 86400, [&](int v) { s.Sessions.MaxAgeSeconds = v; });
    else if (name == QLatin1String("log-level")) {
        if (!ParseLogLevel(value, c.LogLevel)) {
            c.Error = QStringLiteral("log-level: \"%1\" is not error, warning, info or debug").arg(value);
            return false;
        }
    } else {
        // Reached mainly from the settings file, since the parser has already refused undeclared
        // options. A key under a section such as [net] arrives as "net/port" and ends here too.
        c.Error = QStringLiteral("Unknown setting \"%1\"").arg(name);
        return false;
    }
    return true;
}

} // namespace

TServerCommandLine ParseServerCommandLine(const QStringList& arguments) {
    TServerCommandLine c;
    // Has to come first: the file and the command line then overwrite only what they name.
    c.Settings.Server = SettingsFromEnvironment();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the application server KNmConbp.KNmConbpDmr over HTTP (HTTPS with --cert and --key).\n"
        "Settings come from the defaults, then the --config file (\"name = value\" lines), then the command "
        "line."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these settings."));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Settings file."),
                                    QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(config);
    for (const auto& o : kOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.Name), QString::fromLatin1(o.Help),
                                            QString::fromLatin1(o.Value)));
    // Taken after all options are added, so that it lists them, and before parsing, so that it is
    // filled on the error returns as well.
    c.HelpText = parser.helpText();
    // parse() reports a fault through its result, where process() would end the program.
    if (!parser.parse(arguments)) {
        c.Error = parser.errorText();
        return c;
    }
    // Help wins over stray arguments and an unreadable settings file, but not over a parse error.
    if (parser.isSet(help)) {
        c.Help = true;
        return c;
    }
    if (!parser.positionalArguments().isEmpty()) {
        c.Error = QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
        return c;
    }
    if (parser.isSet(config)) {
        const QString file = parser.value(config);
        // QSettings treats a missing file as an empty one, so a mistyped path would otherwise pass
        // unnoticed.
        if (!QFileInfo(file).isReadable()) {
            c.Error = QStringLiteral("The settings file %1 cannot be read").arg(file);
            return c;
        }
        QSettings settings(file, QSettings::IniFormat);
        // The first refused key ends the reading, with the file's name put before the reason, as
        // in: server.ini: port: "abc" is not a number from 0 to 65535.
        for (const auto& key : settings.allKeys())
            if (!Apply(c, key, settings.value(key).toString()))
                return c.Error.prepend(file + QStringLiteral(": ")), c;
    }
    // Runs after the file so that the command line wins: port = 9000 in the file with --port 8080
    // gives 8080. Without the isSet test, options not given would be applied as empty text.
    for (const auto& o : kOptions) {
        const QString name = QString::fromLatin1(o.Name);
        if (parser.isSet(name) && !Apply(c, name, parser.value(name)))
            return c;
    }
    return c;
}

} // namespace knmconbp
