// knmconbp-host: loads libKNmConbp.so as a host does and embeds its main window.
//
//   knmconbp-host [--protocol P] [--alias A] [--server S] [--user U] [--company C]
//                 [--params TEXT] [--version-date V;D] [--bstr] [--module PATH] [--exit-after-load]
//                 [--listing FILE.pdf|FILE.xlsx|FILE.csv] [--exit-when-shown]
//
// The password is never taken from the command line (other users can read it there): it comes
// from the environment variable KNMCONBP_PASSWORD, else the demo password setting
// KNMCONBP_DEMO_PASSWORD, else the embedded demo's default.
#include "HostWindow.h"
#include "Listing.h"
#include "ModuleLibrary.h"

#include "rtl/LocalTime.h"
#include "ui/Forms.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    PinLocalTimeZone();
    // The headless listing shows no window: it needs no display either.
    if (ListingRequested(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TQtApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("knmconbp"));
    QCoreApplication::setOrganizationName(QStringLiteral("KNmConbp"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the KNmConbp module"));
    parser.addHelpOption();
    const QCommandLineOption protocol(QStringLiteral("protocol"),
                                      "Protocol: empty or local (embedded), http, https.", "p", "local");
    const QCommandLineOption alias(QStringLiteral("alias"), "Database alias on the server.", "alias",
                                   "KNMCONBP");
    const QCommandLineOption server(QStringLiteral("server"), "Server address (host[:port]).", "server",
                                    "localhost");
    const QCommandLineOption user(QStringLiteral("user"), "User.", "user", "DEMO");
    const QCommandLineOption company(QStringLiteral("company"), "Company code.", "code", "1");
    const QCommandLineOption params(QStringLiteral("params"), "Extra parameters.", "text", "");
    const QCommandLineOption versionDate(QStringLiteral("version-date"),
                                         "Client version and date joined by ';'.", "v;d",
                                         "1.0.0;" + QDate::currentDate().toString(Qt::ISODate));
    const QCommandLineOption bstr(QStringLiteral("bstr"),
                                  "Load with KOpLoadDll (automation strings) instead of KOpLoadDllW.");
    const QCommandLineOption module(QStringLiteral("module"), "Path of the module library.", "path",
                                    QDir(QCoreApplication::applicationDirPath()).filePath("libKNmConbp.so"));
    const QCommandLineOption exitAfterLoad(QStringLiteral("exit-after-load"),
                                           "Load, print the window handle, unload, exit.");
    const QCommandLineOption listing(QStringLiteral("listing"),
                                     "Load, write the current company's listing to FILE (.pdf, .xlsx, .csv), "
                                     "print its pages and rows, unload, exit.",
                                     "file");
    const QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"),
                                           "Load, show the window, exit once it is painted (start-up timing).");
    parser.addOptions({protocol, alias, server, user, company, params, versionDate, bstr, module, exitAfterLoad,
                       listing, exitWhenShown});
    parser.process(app);

    QString password = qEnvironmentVariable("KNMCONBP_PASSWORD");
    if (password.isEmpty())
        password = qEnvironmentVariable("KNMCONBP_DEMO_PASSWORD", QStringLiteral("demo"));

    THostValues values;
    values.Textos = {
        parser.value(protocol), parser.value(alias),  parser.value(server),     parser.value(user), password,
        parser.value(company),  parser.value(params), parser.value(versionDate)};
    values.UseBSTR = parser.isSet(bstr);

    static THeadlessModalDriver headless; // outlives every window
    if (parser.isSet(exitAfterLoad) || parser.isSet(listing) || parser.isSet(exitWhenShown)) {
        // Nobody is there to answer a message box: errors and notices go to standard error.
        Application()->OnException = [](const std::exception& e) {
            const auto* k = dynamic_cast<const Exception*>(&e);
            std::fprintf(stderr, "error: %s\n", k ? qPrintable(k->Message()) : e.what());
        };
        Application()->SetModalDriver(&headless);
    }
    try {
        TModuleLibrary library(parser.value(module));
        THostWindow window(library, values);
        const KNativeWindow handle = window.Load();
        if (parser.isSet(listing)) {
            if (handle == 0)
                return 1; // the load's error is on standard error already
            int code = 1;
            try {
                code = WriteListing(parser.value(listing), parser.value(company));
            } catch (const std::exception& e) {
                Application()->HandleException(e);
            }
            window.Unload();
            return code;
        }
        if (parser.isSet(exitAfterLoad)) {
            std::printf("%llu\n", static_cast<unsigned long long>(handle));
            std::fflush(stdout);
            window.Unload();
            return handle != 0 ? 0 : 1;
        }
        window.show();
        if (parser.isSet(exitWhenShown)) {
            // Queued behind the show's expose and paint: the loop ends once the window is drawn.
            QTimer::singleShot(0, &app, [&] {
                window.Unload();
                QCoreApplication::exit(handle != 0 ? 0 : 1);
            });
        }
        return app.exec();
    } catch (const std::exception& e) {
        Application()->HandleException(e);
        return 1;
    }
}
