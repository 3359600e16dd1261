// SClientDataSet against an application server in memory: requests, packets, parameters and the
// delta it applies.
#include "DNmConbp.h" // the module's own statements
#include "FakeAppServer.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

namespace {

// The packet's columns keep pfDefault here, so a pfInKey seen later in a delta must have come from
// a field object and not from the packet.
TFieldDefData Column(const QString& name, TFieldType type, int size = 0, TProviderFlags flags = pfDefault) {
    TFieldDefData def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.ProviderFlags = flags;
    return def;
}

// A register of certificates: key COD_EMPR, COD_EMPL; CAS_CONT has no field object.
TDataPacket RegisterPacket() {
    // Row values match Fields by position: in {1, 1001.0, 10, 5} the 10 is RMT_BOPE and the 5 is
    // CAS_CONT. Tests that look at NewValues.at(2) depend on this order.
    TDataPacket packet;
    packet.Fields = {Column("COD_EMPR", TFieldType::ftSmallint), Column("COD_EMPL", TFieldType::ftFloat),
                     Column("RMT_BOPE", TFieldType::ftInteger), Column("CAS_CONT", TFieldType::ftInteger)};
    packet.Rows = {{1, 1001.0, 10, 5}, {1, 1002.0, 11, 6}, {2, 2001.0, 12, 7}};
    return packet;
}

// Every test starts with a closed Register, wired to a fake server through Connection. State is
// shared with the servers the connector makes, so a test can plant packets and errors there
// beforehand and read the recorded requests afterwards. Members are destroyed in reverse order, so
// Register goes before the Connection it points to.
class ClientDataSet : public testing::Test {
protected:
    void SetUp() override {
        // The function reads FCurrentCompany when it is called, not when it is installed. It is
        // global and captures this fixture, which is why TearDown has to replace it.
        SetCurrentCompanyFunction([this] { return FCurrentCompany; });
        State->Packets.insert("DtsPNmConbp", RegisterPacket());
        // A new server object is made for each connection, but all of them write to the same
        // State, so the records outlive any single connection.
        Connection.SetConnector(
            [this](const TConnectionTarget&) { return std::make_unique<TFakeAppServer>(State); });
        Register.setObjectName("QryNmConbp");
        Register.SetRemoteServer(&Connection);
        Register.SetProviderName("DtsPNmConbp");
        Register.SetCommandText("SELECT * FROM NM_CONBP\r\n");
        Company = Field<TSmallintField>("COD_EMPR", pfDefault | pfInKey);
        // Written in lower case on purpose of the lookup: the column is COD_EMPL, and the field
        // still has to bind to it without regard to case. The open test confirms this by reading
        // 1001 through it.
        Employee = Field<TFloatField>("cod_empl", pfDefault | pfInKey);
        Number = Field<TIntegerField>("RMT_BOPE", pfDefault);
    }
    void TearDown() override {
        // Puts back a function that does not refer to the fixture; the one from SetUp would
        // otherwise keep a pointer to a destroyed object.
        SetCurrentCompanyFunction([] { return Application()->Tag; });
    }

    // F must be constructible from the dataset's address. The name and flags are set before any
    // Open, so the open finds these fields already in place and binds them to the packet's
    // columns.
    template <class F> F* Field(const QString& name, TProviderFlags flags) {
        auto* field = new F(&Register);
        field->SetFieldName(name);
        field->SetProviderFlags(flags);
        return field;
    }

    // Differs from companies 1 and 2 in the packet's rows, so a 5 in a request can be traced to
    // the current company function.
    int FCurrentCompany = 5;
    std::shared_ptr<TFakeServerState> State = std::make_shared<TFakeServerState>();
    SDCOMConnection Connection;
    SClientDataSet Register;
    TSmallintField* Company = nullptr;
    TFloatField* Employee = nullptr;
    TIntegerField* Number = nullptr;
};

TEST_F(ClientDataSet, OpenAsksTheProviderAndLoadsThePacket) {
    Register.Open();
    ASSERT_EQ(State->RecordsRequests.size(), 1u);
    const TRecordsRequest& request = State->RecordsRequests[0];
    EXPECT_EQ(request.ProviderName, "DtsPNmConbp");
    EXPECT_EQ(request.CommandText, "SELECT * FROM NM_CONBP\r\n");
    EXPECT_EQ(request.Company, 5);
    // The statement has no colon markers, so no parameters were made from it.
    EXPECT_TRUE(request.Params.empty());
    EXPECT_EQ(Register.RecordCount(), 3);
    // The definitions follow the packet, four columns, while the field objects stay at the three
    // made in SetUp: opening adds no default field for CAS_CONT when a dataset has its own fields.
    EXPECT_EQ(Register.FieldDefs().Count(), 4);
    EXPECT_EQ(Register.FieldCount(), 3);
    EXPECT_EQ(Register.FindField("CAS_CONT"), nullptr);
    EXPECT_EQ(Employee->DisplayText(), "1001");
}

TEST_F(ClientDataSet, ANonZeroCompanyIsTheOneTheRequestsName) {
    // The dataset's own company wins over the current company function, which would have answered
    // 5.
    Register.SetCompany(2);
    Register.Open();
    EXPECT_EQ(State->RecordsRequests.at(0).Company, 2);
}

TEST_F(ClientDataSet, TheDefaultCurrentCompanyIsTheApplicationsTag) {
    SetCurrentCompanyFunction([] { return Application()->Tag; });
    // Application is shared by the whole test program, so its Tag is saved and put back. The
    // function reads it during Open, so restoring it before the check does not alter the recorded
    // request.
    const int saved = Application()->Tag;
    Application()->Tag = 7;
    Register.Open();
    Application()->Tag = saved;
    EXPECT_EQ(State->RecordsRequests.at(0).Company, 7);
}

TEST_F(ClientDataSet, AFailedOpenLeavesTheDataSetClosed) {
    // No packet is stored under this name, so the fake records the request and then throws. The
    // error must pass through Open unchanged in type and leave the dataset inactive.
    Register.SetProviderName("DtsPMissing");
    EXPECT_THROW(Register.Open(), EServerError);
    EXPECT_FALSE(Register.Active());
}

TEST_F(ClientDataSet, SqlWrittenAfterACloseIsTheStatementWithItsParametersByName) {
    SClientDataSet scratch;
    scratch.SetRemoteServer(&Connection);
    scratch.SetProviderName("DtsPTemporal");
    TDataPacket maximum;
    // The scratch dataset has no field objects of its own, so the open must create a default one
    // for this column; FieldByName finds it at the end.
    maximum.Fields = {Column("RMT_BOPE", TFieldType::ftInteger)};
    maximum.Rows = {{99}};
    State->Packets.insert("DtsPTemporal", maximum);

    // Closing a dataset that was never opened must be harmless, as this sequence starts with it.
    scratch.Close();
    scratch.SQL().Clear();
    scratch.SQL().SetText(QString::fromUtf8(NmConbpSql::Maximo)); // as the numbering writes it
    // Nothing declares the parameters: setting the text has already made them from its markers, so
    // they can be looked up at once.
    scratch.Params().ParamByName("P_COD_EMPR")->SetAsSmallInt(1);
    // The lookup ignores case, while the parameter keeps the spelling of the statement,
    // P_OPC_CERT, in the request.
    scratch.Params().ParamByName("p_opc_cert")->SetAsString("BP");
    scratch.Open();

    const TRecordsRequest& request = State->RecordsRequests.at(0);
    EXPECT_EQ(request.CommandText, QString::fromUtf8(NmConbpSql::Maximo))
        << "the lines, each ending in CR LF";
    ASSERT_EQ(request.Params.size(), 2u);
    EXPECT_EQ(request.Params[0].Name, "P_COD_EMPR");
    // The type comes from the setter used: SetAsSmallInt gives ftSmallint and SetAsString gives
    // ftString.
    EXPECT_EQ(request.Params[0].DataType, TFieldType::ftSmallint);
    EXPECT_EQ(request.Params[0].Value, QVariant(1));
    EXPECT_EQ(request.Params[1].Name, "P_OPC_CERT");
    EXPECT_EQ(request.Params[1].DataType, TFieldType::ftString);
    EXPECT_EQ(request.Params[1].Value, QVariant(QString("BP")));
    EXPECT_EQ(scratch.FieldByName("RMT_BOPE")->AsInteger(), 99);
}

// Nothing is opened here, so no server is needed. Parameters are rebuilt whenever the text
// changes, and values are carried over by name from the list just before the change. That makes
// the intermediate texts matter: passing through an empty one loses the 3, while adding a line to
// a text that still names PCODEMPR keeps the 4.
TEST_F(ClientDataSet, RewritingTheStatementKeepsTheValuesOfParametersThatRemain) {
    SClientDataSet query;
    query.SetCommandText("where a = :PCODEMPR and b = :POPCCERT");
    query.Params().ParamByName("PCODEMPR")->SetAsInteger(3);
    query.SetCommandText("");
    query.SetCommandText("where a = :PCODEMPR");
    EXPECT_EQ(query.Params().Count(), 1); // the empty text in between dropped them
    EXPECT_TRUE(query.Params()[0]->IsNull());
    query.Params()[0]->SetAsInteger(4);
    // A change through the lines also rebuilds the parameters: PCODEMPR stays first with its value
    // and PCODTICE is added after it.
    query.SQL().Add("and c = :PCODTICE");
    ASSERT_EQ(query.Params().Count(), 2);
    EXPECT_EQ(query.Params()[0]->Value(), QVariant(4));
    EXPECT_EQ(query.Params()[1]->Name(), "PCODTICE");
}

TEST_F(ClientDataSet, CommandTextAndSqlLinesAreTheSameStatement) {
    SClientDataSet query;
    query.SetCommandText("select distinct cod_empl, nro_cont\r\nfrom nm_contr\r\n");
    // The final CR LF ends the second line and does not start an empty third one.
    EXPECT_EQ(query.SQL().Count(), 2);
    EXPECT_EQ(query.SQL()[1], "from nm_contr");
    query.SetCommandText("SELECT 1"); // kept exactly as written
    EXPECT_EQ(query.CommandText(), "SELECT 1");
    // Changing the lines rebuilds the text from them with CR LF after each, so "SELECT 1", which
    // had no line end when set as a whole, gains one.
    query.SQL().Add("FROM T");
    EXPECT_EQ(query.CommandText(), "SELECT 1\r\nFROM T\r\n");
}

TEST_F(ClientDataSet, DeclaredParametersStayWhenTheProviderHoldsTheStatement) {
    SClientDataSet company;
    company.SetRemoteServer(&Connection);
    company.SetProviderName("DtsGnEmpre");
    // With no statement to read markers from, the parameter has to be declared, and its type is
    // fixed here.
    company.Params().CreateParam(TFieldType::ftSmallint, "PSM_COD_EMPR");
    TDataPacket packet;
    packet.Fields = {Column("NOM_EMPR", TFieldType::ftFixedChar, 80)};
    packet.Rows = {{QString("Uno")}};
    State->Packets.insert("DtsGnEmpre", packet);
    // SetValue keeps the declared ftSmallint although it is given a plain int.
    company.Params().ParamByName("PSM_COD_EMPR")->SetValue(1);
    company.Open();
    // This reference points into a vector that Refresh makes longer, which may move its elements.
    // It is used only before that call; the second request is reached by index.
    const TRecordsRequest& request = State->RecordsRequests.at(0);
    EXPECT_EQ(request.CommandText, "");
    ASSERT_EQ(request.Params.size(), 1u);
    EXPECT_EQ(request.Params[0].DataType, TFieldType::ftSmallint);
    EXPECT_EQ(request.Params[0].Value, QVariant(1));
    // A refresh asks the provider again with the parameter values still in place, so the caller
    // need not set them a second time.
    company.Refresh();
    ASSERT_EQ(State->RecordsRequests.size(), 2u);
    EXPECT_EQ(State->RecordsRequests[1].Params.at(0).Value, QVariant(1));
}

// Makes one change of each kind and follows them into a single request. Record 1 has RMT_BOPE
// changed from 10 to 20, a row for 1003 is appended as record 4, and record 3, the one of company
// 2, is deleted. The delta lists them in that order.
TEST_F(ClientDataSet, ApplySendsInsertsModificationsWithOldValuesAndDeletes) {
    Register.Open();
    Register.Edit();
    Number->SetAsInteger(20);
    Register.Post();
    Register.Append();
    Company->SetAsInteger(1);
    Employee->SetAsFloat(1003);
    Number->SetAsInteger(30);
    Register.Post();
    Register.SetRecNo(3);
    Register.Delete();

    EXPECT_EQ(Register.ApplyUpdates(0), 0);
    ASSERT_EQ(State->ApplyRequests.size(), 1u);
    const TApplyRequest& request = State->ApplyRequests[0];
    EXPECT_EQ(request.ProviderName, "DtsPNmConbp");
    EXPECT_EQ(request.MaxErrors, 0);
    EXPECT_EQ(request.Company, 5);
    const TDelta& delta = request.Delta;
    // CAS_CONT has no field object but still travels in the delta, since the rows hold all the
    // packet's columns.
    ASSERT_EQ(delta.Fields.size(), 4u);
    // The key flag was set on the field object, not in the packet, so the delta takes its flags
    // from the field where there is one.
    EXPECT_EQ(delta.Fields[0].ProviderFlags, pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(delta.Fields[1].ProviderFlags, pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(delta.Fields[2].ProviderFlags, pfDefault);
    EXPECT_EQ(delta.Fields[3].Name, "CAS_CONT");
    ASSERT_EQ(delta.Rows.size(), 3u);
    EXPECT_EQ(delta.Rows[0].UpdateKind, TUpdateKind::ukModify);
    EXPECT_EQ(delta.Rows[0].OldValues, (TRowData{1, 1001.0, 10, 5}));
    // New values are the full row, not just the changed column; the 5 of CAS_CONT is carried
    // along.
    EXPECT_EQ(delta.Rows[0].NewValues, (TRowData{1, 1001.0, 20, 5}));
    EXPECT_EQ(delta.Rows[1].UpdateKind, TUpdateKind::ukInsert);
    // No field can write CAS_CONT, so it is null in an inserted row.
    EXPECT_EQ(delta.Rows[1].NewValues, (TRowData{1, 1003.0, 30, QVariant()}));
    EXPECT_EQ(delta.Rows[2].UpdateKind, TUpdateKind::ukDelete);
    EXPECT_EQ(delta.Rows[2].OldValues, (TRowData{2, 2001.0, 12, 7}));
    // An apply without refusals merges the change log, which is why the next call has nothing to
    // send.
    EXPECT_EQ(Register.ChangeCount(), 0);
    EXPECT_EQ(Register.ApplyUpdates(0), 0); // nothing left: no request
    EXPECT_EQ(State->ApplyRequests.size(), 1u);
}

TEST_F(ClientDataSet, ApplyPostsThePendingEditFirst) {
    Register.Open();
    Register.Edit();
    // The edit is left unposted, so the delta would be empty if ApplyUpdates did not post it
    // before collecting the changes.
    Number->SetAsInteger(21);
    EXPECT_EQ(Register.ApplyUpdates(0), 0);
    EXPECT_EQ(Register.State(), TDataSetState::dsBrowse);
    ASSERT_EQ(State->ApplyRequests.size(), 1u);
    EXPECT_EQ(State->ApplyRequests[0].Delta.Rows.size(), 1u);
}

// One outcome of an apply in which the server refuses some rows. RefusedRows counts from zero
// within the delta, while record numbers count from one.
struct TApplyCase {
    const char* Name;
    int MaxErrors;
    std::vector<int> RefusedRows;
    bool Raises;
    int Returned; // when it does not raise
    // Changes still in the log afterwards, out of the three the test makes.
    int ChangesLeft;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TApplyCase. It
// makes failure messages show the case name.
void PrintTo(const TApplyCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClientDataSetApplyErrors : public ClientDataSet, public testing::WithParamInterface<TApplyCase> {};

TEST_P(ClientDataSetApplyErrors, KeepWhatTheServerDidNotWrite) {
    const TApplyCase& c = GetParam();
    Register.Open();
    // Each record is changed once and in order, so delta row r is record r + 1 and its RMT_BOPE
    // becomes 100 + r + 1.
    for (int recNo = 1; recNo <= 3; ++recNo) {
        Register.SetRecNo(recNo);
        Register.Edit();
        Number->SetAsInteger(100 + recNo);
        Register.Post();
    }
    // The fake hands over these errors in the next ApplyUpdates and empties the list, so they must
    // be stored before that call.
    for (int row : c.RefusedRows)
        State->ApplyErrors.push_back(
            TUpdateError{row, QString("Record %1 changed by another user").arg(row), TUpdateErrorKind::Other, QString()});
    if (c.Raises) {
        try {
            Register.ApplyUpdates(c.MaxErrors);
            FAIL() << "no error raised";
        } catch (const EServerError& e) {
            // A refusal of no known kind names the row and keeps the server's reason.
            EXPECT_TRUE(
                e.Message().contains(QString("Record %1 changed by another user").arg(c.RefusedRows[0])))
                << e.Message().toStdString();
        }
    } else {
        EXPECT_EQ(Register.ApplyUpdates(c.MaxErrors), c.Returned);
    }
    EXPECT_EQ(Register.ChangeCount(), c.ChangesLeft);
    // The refusals can be read afterwards in either outcome, also when the apply raised.
    EXPECT_EQ(Register.LastApplyErrors().size(), c.RefusedRows.size());
    if (c.ChangesLeft == 1) { // the refused row is the one left
        // For example, refused row 2 is record 3, whose new value is 103. Index 2 is RMT_BOPE.
        EXPECT_EQ(Register.ChangeRows().at(0).NewValues.at(2), QVariant(100 + c.RefusedRows[0] + 1));
    }
}

// With a limit of 0 a refusal raises. With -1 there is no limit, and with 2 a single refusal fits:
// the two written rows are merged and one change stays. Two refusals against a limit of 1 do not
// raise, but 2 is returned and all three changes stay. The names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(MaxErrors, ClientDataSetApplyErrors,
                         testing::Values(TApplyCase{"NoneAllowedRaisesAndKeepsAll", 0, {1}, true, 0, 3},
                                         TApplyCase{"AnyNumberKeepsTheRefused", -1, {1}, false, 1, 1},
                                         TApplyCase{"WithinTheLimitKeepsTheRefused", 2, {2}, false, 1, 1},
                                         TApplyCase{"BeyondTheLimitKeepsAll", 1, {0, 2}, false, 2, 3},
                                         TApplyCase{"NoErrorMergesAll", 0, {}, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClientDataSet, ARemoteServerPathIsResolvedAtFirstUse) {
    SClientDataSet contracts;
    contracts.setObjectName("QryNmContr");
    contracts.SetRemoteServerPath("FrmTest.DCOMCnction");
    contracts.SetProviderName("DtsPNmConbp");
    // Setting the path does not look anything up; the pointer stays null until an open needs the
    // server.
    EXPECT_EQ(contracts.RemoteServer(), nullptr);
    try {
        contracts.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message starts with the dataset's object name, so a failure tells which dataset has
        // the unresolved path.
        EXPECT_EQ(e.Message(), "QryNmContr: remote server 'FrmTest.DCOMCnction' not found");
    }

    TDataModule* window = nullptr; // stands for the window that owns the connection
    Application()->CreateForm(window);
    // The path is matched against object names, the owner's before the dot and the connection's
    // after it, so both must be set before the next open.
    window->setObjectName("FrmTest");
    auto* connection = new SDCOMConnection(window);
    connection->setObjectName("DCOMCnction");
    connection->SetConnector(
        [this](const TConnectionTarget&) { return std::make_unique<TFakeAppServer>(State); });
    // The same dataset now opens: the earlier failure was not remembered, and the path is looked
    // up again.
    contracts.Open();
    EXPECT_EQ(contracts.RemoteServer(), connection);
    EXPECT_EQ(contracts.RecordCount(), 3);
    Application()->FreeComponent(window);
}

TEST_F(ClientDataSet, APacketRowOfTheWrongWidthFailsTheOpen) {
    TDataPacket packet = RegisterPacket();
    // The second row loses its last value, leaving 3 for 4 columns. The message counts rows from
    // one, so index 1 is reported as row 2.
    packet.Rows[1].pop_back();
    State->Packets.insert("DtsPNmConbp", packet);
    try {
        Register.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Row 2 of the data has 3 values for 4 columns");
    }
    EXPECT_FALSE(Register.Active());
}

} // namespace
