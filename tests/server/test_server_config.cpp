// knmconbp-server's settings: defaults, then the settings file, then the command line; a value
// that does not fit stops the start with a reason; --help lists every setting.
#include "ServerConfig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace knmconbp;

namespace {

// Runs the command line parser on argument lists and inspects the result it returns, without
// starting a server. The helper puts the program name in front, as in a real argument list, so
// each test gives only the options. An empty Error means the settings can be used; otherwise it
// holds the reason for the refusal.
TServerCommandLine Parse(QStringList args) {
    args.prepend(QStringLiteral("knmconbp-server"));
    return ParseServerCommandLine(args);
}

TEST(ServerConfig, DefaultsListenOnLoopbackOnly) {
    const auto c = Parse({});
    // Checked first and fatally, so that a refused command line shows its reason instead of a row
    // of mismatched values.
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    EXPECT_EQ(c.Settings.Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.Settings.Port, 8080);
    EXPECT_TRUE(c.Settings.CertFile.isEmpty());
    EXPECT_EQ(c.LogLevel, TLogLevel::Info);
}

TEST(ServerConfig, TheCommandLineOverridesTheSettingsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("server.conf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("listen = 0.0.0.0\nport = 9000\nthreads = 8\nsession-idle = 600\nlog-level = debug\n");
    // Closing flushes the buffered text; without it the parser could open a file that is still
    // empty.
    f.close();
    const auto c =
        Parse({QStringLiteral("--config"), file, QStringLiteral("--port"), QStringLiteral("9100")});
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    EXPECT_EQ(c.Settings.Address, QStringLiteral("0.0.0.0"));
    // The port is given in both places, and 9100 from the command line wins over 9000 from the
    // file. The settings around it are given only in the file and must survive the override.
    EXPECT_EQ(c.Settings.Port, 9100);
    EXPECT_EQ(c.Settings.Threads, 8);
    EXPECT_EQ(c.Settings.Sessions.IdleSeconds, 600);
    EXPECT_EQ(c.LogLevel, TLogLevel::Debug);
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. Says is a fragment expected somewhere in the error, not the whole message.
struct TBadCase {
    const char* Name;
    QStringList Args;
    const char* Says;
};

class ServerConfigRefuses : public testing::TestWithParam<TBadCase> {};

TEST_P(ServerConfigRefuses, AValueThatDoesNotFitWithItsReason) {
    const auto c = Parse(GetParam().Args);
    EXPECT_TRUE(c.Error.contains(QLatin1String(GetParam().Says))) << c.Error.toStdString();
}

// The cases cover a number outside its range (70000 is above the highest port, 65535), text where
// a number belongs, a word outside the accepted set, arguments the parser does not know and a file
// that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerConfigRefuses,
    testing::Values(
        TBadCase{"PortOutOfRange", {QStringLiteral("--port"), QStringLiteral("70000")}, "port"},
        TBadCase{"PortNotANumber", {QStringLiteral("--port"), QStringLiteral("http")}, "port"},
        TBadCase{"NoThreads", {QStringLiteral("--threads"), QStringLiteral("0")}, "threads"},
        TBadCase{"UnknownLogLevel", {QStringLiteral("--log-level"), QStringLiteral("loud")}, "log-level"},
        TBadCase{"UnknownOption", {QStringLiteral("--colour")}, "colour"},
        TBadCase{"StrayArgument", {QStringLiteral("extra")}, "extra"},
        TBadCase{"MissingFile",
                 {QStringLiteral("--config"), QStringLiteral("/nonexistent/server.conf")},
                 "cannot be read"}),
    [](const testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

TEST(ServerConfig, HelpListsEverySetting) {
    const auto c = Parse({QStringLiteral("--help")});
    EXPECT_TRUE(c.Help);
    // The names are listed by hand, so a new setting is checked only once it is added here.
    for (const char* name :
         {"--listen", "--port", "--database", "--cert", "--key", "--threads", "--max-request-bytes",
          "--read-timeout", "--write-timeout", "--keep-alive", "--session-idle", "--log-level", "--config"})
        EXPECT_TRUE(c.HelpText.contains(QLatin1String(name))) << name;
}

} // namespace
