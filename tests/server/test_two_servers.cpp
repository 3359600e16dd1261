// Two knmconbp-server processes on one database (the SQLite file, or PostgreSQL when the run names
// one), a clerk on each: both fetch the same register row and change it. The first change is
// stored; the later one is refused with a message naming the row, and nothing of the first is lost.
#include "ServerProcess.h"
#include "ServerTestSupport.h"

#include <QDateTime>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Runs two server processes on one database and lets two clients change the same fetched row in
// turn. The fixture creates the database through an in-process server and drops it; the test then
// starts both processes, logs in to each and fetches before either change is sent. Change sends
// the values as fetched along with the edit, so the second request still carries values that the
// first has made stale. The outcome is read from the reply and then from the database itself.
enum class TChange { Modify, Delete };

struct TRaceCase {
    const char* Name;
    TChange First;
    TChange Second;
};

class TwoServersTest : public ServerTest, public testing::WithParamInterface<TRaceCase> {
protected:
    // The base SetUp comes first because it provides FServer, which is released again so that the
    // separate processes work without it.
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword); // creates the database with fast demo hashes
        FServer.reset();
    }

    // Sends one row as a delta. Both kinds carry the old row as fetched; a delete has no new
    // values, and a modify copies the row and replaces two fields, with issued as the date that
    // later tells whose change was stored.
    static TApplyResult Change(IAppServer& clerk, const TDataPacket& fetched, const TRowData& row,
                               TChange change, const QDateTime& issued) {
        TApplyRequest r;
        r.ProviderName = QStringLiteral("DtsPNmConbp");
        r.Company = 1;
        r.MaxErrors = 0;
        r.Delta.Fields = fetched.Fields;
        if (change == TChange::Delete) {
            r.Delta.Rows = {{TUpdateKind::ukDelete, row, {}}};
        } else {
            TRowData edited = row;
            edited[size_t(FieldIndex(fetched, "FEC_EXPE"))] = issued;
            edited[size_t(FieldIndex(fetched, "ACT_ESTA"))] = QStringLiteral("M");
            r.Delta.Rows = {{TUpdateKind::ukModify, row, edited}};
        }
        return clerk.ApplyUpdates(r);
    }
};

} // namespace

TEST_P(TwoServersTest, TheLaterChangeOfARowIsRefusedNamingItAndTheFirstStays) {
    const TRaceCase& c = GetParam();
    TServerProcess one(TServerProcess::StorageArguments(FDb->Settings()));
    TServerProcess two(TServerProcess::StorageArguments(FDb->Settings()));
    // Port stays 0 if the process ended or did not announce its address within 20 seconds; its
    // output then explains why.
    ASSERT_NE(one.Port, 0) << one.Output().toStdString();
    ASSERT_NE(two.Port, 0) << two.Output().toStdString();
    auto ana = ConnectToServer(one.Target());
    auto beto = ConnectToServer(two.Target());
    ana->Login(QStringLiteral("DEMO"), kPassword);
    beto->Login(QStringLiteral("DEMO"), kPassword);

    // Both clerks look at the same row.
    const TDataPacket seenByAna = ana->GetRecords(Request("DtsPNmConbp", {}, 1));
    const TDataPacket seenByBeto = beto->GetRecords(Request("DtsPNmConbp", {}, 1));
    ASSERT_FALSE(seenByAna.Rows.empty());
    const int employee = FieldIndex(seenByAna, "COD_EMPL"), option = FieldIndex(seenByAna, "OPC_CERT");
    const TRowData row = seenByAna.Rows[0];
    // Row order may differ between the two replies, so the match is made on three columns. The
    // pointer refers into seenByBeto, which must outlive it.
    const TRowData* same = nullptr;
    for (const auto& r : seenByBeto.Rows)
        if (r[size_t(employee)] == row[size_t(employee)] && r[size_t(option)] == row[size_t(option)] &&
            r[size_t(FieldIndex(seenByAna, "NRO_CONT"))] == row[size_t(FieldIndex(seenByAna, "NRO_CONT"))])
            same = &r;
    ASSERT_NE(same, nullptr);

    // The two dates differ, so the stored FEC_EXPE shows which change won.
    const QDateTime anas(QDate(2026, 3, 1), QTime(9, 0)), betos(QDate(2026, 4, 2), QTime(10, 0));
    EXPECT_EQ(Change(*ana, seenByAna, row, c.First, anas).ErrorCount, 0);
    // Beto's request uses his own copy of the row, fetched before Ana's change, and that is what
    // makes it late.
    const TApplyResult later = Change(*beto, seenByBeto, *same, c.Second, betos);
    ASSERT_EQ(later.ErrorCount, 1);
    const QString message = later.Errors[0].Message;
    EXPECT_TRUE(message.contains(QLatin1String("changed by another user"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("COD_EMPL=%1").arg(row[size_t(employee)].toString())))
        << "the message names the row: " << message.toStdString();

    // What the first clerk stored is what the database holds.
    const QString where =
        QStringLiteral("FROM NM_CONBP WHERE COD_EMPR = 1 AND COD_EMPL = %1 AND OPC_CERT = '%2'")
            .arg(row[size_t(employee)].toDouble(), 0, 'f', 0)
            .arg(row[size_t(option)].toString().trimmed());
    // After a delete the refused modify must not have brought the row back, hence a count of 0;
    // otherwise the date must still be Ana's.
    if (c.First == TChange::Delete) {
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) ") + where), 0);
    } else {
        auto peek = Peek();
        auto stored = peek->Prepare(QStringLiteral("SELECT FEC_EXPE ") + where);
        ASSERT_TRUE(stored->Next());
        EXPECT_EQ(stored->Value(0, TFieldType::ftDateTime).toDateTime(), anas);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, TwoServersTest,
                         testing::Values(TRaceCase{"ModifyThenModify", TChange::Modify, TChange::Modify},
                                         TRaceCase{"ModifyThenDelete", TChange::Modify, TChange::Delete},
                                         TRaceCase{"DeleteThenModify", TChange::Delete, TChange::Modify}),
                         [](const testing::TestParamInfo<TRaceCase>& info) {
                             return std::string(info.param.Name);
                         });
