// Applying deltas through the providers into the SQLite file, read back on a second connection.
#include "ServerTestSupport.h"

#include <QDateTime>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Each test builds a delta, a list of old and new row values, sends it through ApplyUpdates and
// then checks with plain SQL what the database holds. SetUp logs in and fetches the register of
// company 1; that packet supplies both the field list for the deltas and existing rows to edit or
// collide with. It is a snapshot: later changes in the database do not reach it, and the conflict
// test depends on that. Values are addressed by position, so the indexes used here follow the
// provider's field order.
class ResolverTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
        FRegister = FServer->GetRecords(Request("DtsPNmConbp", {}, 1));
        ASSERT_FALSE(FRegister.Rows.empty());
    }

    // The order must match FRegister.Fields, because the values carry no names. The tests rely on
    // index 3 for the company, 4 for the number, 5 for the employee, 6 for the contract and 8 for
    // the option.
    TRowData NewRow(double employee, const char* contract, const char* option, int number) const
    {
        // The odd 345 milliseconds are deliberate: a store that cut times to whole seconds would
        // fail the round trip comparison.
        const QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(10, 11, 12, 345));
        return {QStringLiteral("DEMO"), now, QStringLiteral("A"), 1, number, employee, QString::fromLatin1(contract), now,
                QString::fromLatin1(option), QVariant()};
    }

    // Without fields the delta is described by the register's own layout. A delta for another
    // provider must bring the fields of its own packet, or the values would be paired with the
    // wrong columns.
    TApplyResult Apply(std::vector<TDeltaRow> rows, int maxErrors = 0, const char* provider = "DtsPNmConbp",
                       const std::vector<TFieldDefData>* fields = nullptr)
    {
        TApplyRequest r;
        r.ProviderName = QString::fromLatin1(provider);
        r.Delta.Fields = fields ? *fields : FRegister.Fields;
        r.Delta.Rows = std::move(rows);
        r.MaxErrors = maxErrors;
        return FServer->ApplyUpdates(r);
    }

    // MAX over no rows is NULL, which COALESCE turns into -1, so -1 means that company 1 has no
    // numbered row with this key.
    int StoredNumber(double employee, const char* contract, const char* option) const
    {
        // Format 'f' with no decimals writes 80003051; the default format would give 8.00031e+07
        // and match another number.
        return Count(QStringLiteral("SELECT COALESCE(MAX(RMT_BOPE), -1) FROM NM_CONBP WHERE COD_EMPR = 1 AND COD_EMPL = %1 "
                                    "AND NRO_CONT = '%2' AND OPC_CERT = '%3'")
                         .arg(employee, 0, 'f', 0)
                         .arg(QLatin1String(contract), QLatin1String(option)));
    }

    TDataPacket FRegister;
};

constexpr double kEmployee = 80003051.0;

} // namespace

TEST_F(ResolverTest, InsertEditDeleteRoundTrip)
{
    const TRowData inserted = NewRow(kEmployee, "1-0003-2", "SB", 777);
    ASSERT_EQ(Apply({{TUpdateKind::ukInsert, {}, inserted}}).ErrorCount, 0);
    EXPECT_EQ(StoredNumber(kEmployee, "1-0003-2", "SB"), 777);

    // What the client fetched is what it edits: the stored row, as the provider gives it back.
    auto fetch = [&] {
        // The option is not compared, so the inserted row has to be the first one of this contract
        // in the packet.
        for (const auto& row : FServer->GetRecords(Request("DtsPNmConbp", {}, 1)).Rows)
            if (row[5].toDouble() == kEmployee && row[6].toString() == QLatin1String("1-0003-2"))
                return row;
        return TRowData{};
    };
    const TRowData stored = fetch();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[1].toDateTime(), inserted[1].toDateTime()) << "dates keep their milliseconds";

    TRowData edited = stored;
    edited[4] = 778;
    edited[2] = QStringLiteral("M");
    // The stored row goes along as the old values, which the server compares with the database
    // before it writes the new ones.
    ASSERT_EQ(Apply({{TUpdateKind::ukModify, stored, edited}}).ErrorCount, 0);
    EXPECT_EQ(StoredNumber(kEmployee, "1-0003-2", "SB"), 778);

    // The row is fetched again because the copy in stored still says 777; sent as old values after
    // the edit to 778, it would count as changed by someone else.
    ASSERT_EQ(Apply({{TUpdateKind::ukDelete, fetch(), {}}}).ErrorCount, 0);
    EXPECT_EQ(StoredNumber(kEmployee, "1-0003-2", "SB"), -1);
}

TEST_F(ResolverTest, RowChangedByAnotherUserIsRefusedAndKeepsTheirValue)
{
    for (const TUpdateKind kind : {TUpdateKind::ukModify, TUpdateKind::ukDelete}) {
        // The second pass starts from the same SetUp snapshot, so its old number is still the one
        // from before the first pass wrote 4242.
        const TRowData fetched = FRegister.Rows[0];
        const double employee = fetched[5].toDouble();
        const QByteArray contract = fetched[6].toString().toLatin1();
        const QByteArray option = fetched[8].toString().toLatin1();
        {
            // Someone else, through their own connection, changes the row after it was fetched.
            auto other = Peek();
            // Only the number changes and the key stays, so a resolver that looked rows up by key
            // alone would find this one and overwrite or delete it.
            other->Exec(QStringLiteral("UPDATE NM_CONBP SET RMT_BOPE = 4242 WHERE COD_EMPR = 1 AND COD_EMPL "
                                       "= %1 AND NRO_CONT = '%2' "
                                       "AND OPC_CERT = '%3'")
                            .arg(employee, 0, 'f', 0)
                            .arg(QLatin1String(contract), QLatin1String(option)));
        }
        TRowData mine = fetched;
        mine[4] = 1;
        const TApplyResult result =
            Apply({kind == TUpdateKind::ukModify ? TDeltaRow{kind, fetched, mine} : TDeltaRow{kind, fetched, {}}});
        ASSERT_EQ(result.ErrorCount, 1);
        EXPECT_TRUE(result.Errors[0].Message.contains(QLatin1String("Record not found or changed by another user")))
            << result.Errors[0].Message.toStdString();
        EXPECT_TRUE(result.Errors[0].Message.contains(QLatin1String("DtsPNmConbp")));
        // A modify that slipped through would leave 1 here, and a delete would leave -1.
        EXPECT_EQ(StoredNumber(employee, contract.constData(), option.constData()), 4242);
    }
}

TEST_F(ResolverTest, DuplicateKeyRefusesTheWholeDeltaUnlessErrorsAreAllowed)
{
    const TRowData& existing = FRegister.Rows[0];
    // Company, employee, contract and option are those of an existing row while the number is
    // free, so the clash can only come from the key.
    TRowData duplicate = NewRow(existing[5].toDouble(), existing[6].toString().toLatin1().constData(),
                                existing[8].toString().toLatin1().constData(), 1999999); // a number nobody holds
    const TRowData good = NewRow(kEmployee, "1-0003-2", "MM", 9001);

    // The good row goes first, so it has been handled by the time the duplicate at index 1 fails;
    // with no errors allowed it has to be undone.
    const TApplyResult all = Apply({{TUpdateKind::ukInsert, {}, good}, {TUpdateKind::ukInsert, {}, duplicate}}, 0);
    ASSERT_EQ(all.ErrorCount, 1);
    EXPECT_EQ(all.Errors[0].RowIndex, 1);
    EXPECT_TRUE(all.Errors[0].Message.contains(QLatin1String("already exists"))) << all.Errors[0].Message.toStdString();
    EXPECT_EQ(StoredNumber(kEmployee, "1-0003-2", "MM"), -1) << "the good row must not be half-applied";

    // With -1 the failing row is still reported but no longer cancels the others. The good row can
    // be sent again because the first attempt left nothing behind.
    const TApplyResult some = Apply({{TUpdateKind::ukInsert, {}, good}, {TUpdateKind::ukInsert, {}, duplicate}}, -1);
    EXPECT_EQ(some.ErrorCount, 1);
    EXPECT_EQ(StoredNumber(kEmployee, "1-0003-2", "MM"), 9001);
    EXPECT_EQ(StoredNumber(existing[5].toDouble(), existing[6].toString().toLatin1().constData(),
                           existing[8].toString().toLatin1().constData()),
              existing[4].toInt());
}

TEST_F(ResolverTest, FixedTextIsStoredAtFullWidth)
{
    const TDataPacket types = FServer->GetRecords(
        Request("DtsPNmTipce", {Param("PCODEMPR", 1), Param("PCODTICE", 2), Param("POPCCERT", QStringLiteral("BP"))}));
    ASSERT_EQ(types.Rows.size(), 1u);
    TRowData edited = types.Rows[0];
    edited[size_t(FieldIndex(types, "DES_TICE"))] = QStringLiteral("Bono manual");
    edited[size_t(FieldIndex(types, "NUM_SECU"))] = 300;
    // The fetched row serves as the old values, and the fields come from this packet instead of
    // the register.
    ASSERT_EQ(Apply({{TUpdateKind::ukModify, types.Rows[0], edited}}, 0, "DtsPNmTipce", &types.Fields).ErrorCount, 0);
    auto peek = Peek();
    auto stored =
        peek->Prepare(QStringLiteral("SELECT DES_TICE FROM NM_TIPCE WHERE COD_EMPR = 1 AND COD_TICE = 2"));
    ASSERT_TRUE(stored->Next());
    // The text sent has 11 characters, so 69 of the 80 read back are padding.
    EXPECT_EQ(stored->Value(0, TFieldType::ftFixedChar).toString().size(), 80);
    // The literal has no padding and must still match the stored text.
    EXPECT_EQ(Count(QStringLiteral("SELECT NUM_SECU FROM NM_TIPCE WHERE COD_EMPR = 1 AND DES_TICE = 'Bono manual'")), 300);
}

TEST_F(ResolverTest, ReadOnlyProvidersAndBadValuesAreRefused)
{
    // A provider that takes no updates fails the whole call with an exception, whereas a bad value
    // below comes back as an error of its row.
    EXPECT_THROW(Apply({{TUpdateKind::ukInsert, {}, NewRow(kEmployee, "1-0003-2", "BP", 1)}}, 0, "DtsPConsecutivo"), EServerError);
    // These 19 characters do not fit the contract field, and the message has to name that field so
    // that the user can find the value.
    TRowData tooLong = NewRow(kEmployee, "1-0003-2-EXTRA-LONG", "BP", 1);
    const TApplyResult result = Apply({{TUpdateKind::ukInsert, {}, tooLong}});
    ASSERT_EQ(result.ErrorCount, 1);
    EXPECT_TRUE(result.Errors[0].Message.contains(QLatin1String("NRO_CONT"))) << result.Errors[0].Message.toStdString();
}
