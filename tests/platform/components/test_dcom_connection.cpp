// SDCOMConnection: connecting on demand through its connector, logging in, closing.
#include "FakeAppServer.h"
#include "components/DCOMConnection.h"

#include <gtest/gtest.h>

namespace {

TEST(DCOMConnection, ConnectsOnFirstUseWithTheTargetItWasGiven) {
    auto state = std::make_shared<TFakeServerState>();
    // Declared before the connection, like state, because the connector refers to both and must
    // not outlive them.
    TConnectionTarget seen;
    SDCOMConnection connection;
    connection.SetServerName("KNmConbp.KNmConbpDmr");
    connection.SetServerGUID("{7022ED37-ACA2-4303-946C-00727F5DE678}");
    connection.SetProtocol("http");
    connection.SetAddress("localhost:8211");
    connection.SetAlias("KNMCONBP");
    connection.SetConnector([&](const TConnectionTarget& target) {
        seen = target;
        ++state->Connections;
        return std::make_unique<TFakeAppServer>(state);
    });
    EXPECT_FALSE(connection.Connected());
    // The list is passed by reference and changed in place: the fake turns 21 into 42, which
    // proves the call reached the server that was made on demand.
    QVariantList args{21};
    connection.AppServer().Call("Twice", args);
    EXPECT_EQ(args[0], QVariant(42));
    EXPECT_TRUE(connection.Connected());
    // A second use must return the server already made, so the connector's count stays at 1.
    connection.AppServer();
    EXPECT_EQ(state->Connections, 1);
    EXPECT_EQ(seen.ServerName, "KNmConbp.KNmConbpDmr");
    EXPECT_EQ(seen.ServerGUID, "{7022ED37-ACA2-4303-946C-00727F5DE678}");
    EXPECT_EQ(seen.Protocol, "http");
    EXPECT_EQ(seen.Address, "localhost:8211");
    EXPECT_EQ(seen.Alias, "KNMCONBP");
}

TEST(DCOMConnection, LogsInAgainAfterAReconnection) {
    auto state = std::make_shared<TFakeServerState>();
    SDCOMConnection connection;
    connection.SetConnector(
        [&](const TConnectionTarget&) { return std::make_unique<TFakeAppServer>(state); });
    EXPECT_EQ(connection.Login("DEMO", "secret").CodiUsua, "DEMO");
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    // Reconnecting creates another fake server and repeats the login with the user given before.
    // Both logins appear in the shared state.
    connection.SetConnected(true);
    EXPECT_EQ(state->Logins, (std::vector<QString>{"DEMO", "DEMO"}));
}

TEST(DCOMConnection, AnInjectedServerIsTheConnection) {
    auto state = std::make_shared<TFakeServerState>();
    SDCOMConnection connection;
    // The connection takes ownership of the server and counts as connected at once, with no
    // connector set.
    connection.SetAppServer(std::make_unique<TFakeAppServer>(state));
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connection.AppServer().UserCompanies().size(), 1u);
}

TEST(DCOMConnection, AConnectorThatGivesNothingFailsTheOpen) {
    SDCOMConnection connection;
    connection.SetServerName("Nowhere.Dmr");
    // A null server must surface as EServerError and leave the connection closed, not be taken for
    // a successful open.
    connection.SetConnector([](const TConnectionTarget&) { return std::unique_ptr<IAppServer>(); });
    EXPECT_THROW(connection.Open(), EServerError);
    EXPECT_FALSE(connection.Connected());
}

} // namespace
