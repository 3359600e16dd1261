// Deltas are data from outside: a malformed one is refused as a whole, naming the row and the
// column, and nothing of it is written.
#include "ServerTestSupport.h"

#include <QDateTime>
#include <functional>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Describes a text column by its name and type alone, for deltas built by hand; the rest keeps its
// defaults.
TFieldDefData Field(const char* name) {
    TFieldDefData f;
    f.Name = QString::fromLatin1(name);
    f.DataType = TFieldType::ftString;
    return f;
}

// The register is read once in SetUp, and its field list and rows become the raw material of the
// deltas, so they have the column order the provider itself uses.
class DeltaCheckTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
        FRegister = FServer->GetRecords(Request("DtsPNmConbp", {}, 1));
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use
        // Rows[0] without checking.
        ASSERT_FALSE(FRegister.Rows.empty());
    }

    // A register row that would be stored if nothing were wrong with it.
    TRowData NewRow() const {
        // The values go by position in FRegister.Fields: 0 is ACT_USUA, 1 ACT_HORA, 3 COD_EMPR, 4
        // RMT_BOPE, 5 COD_EMPL and 9 CAS_CONT. The cases below spoil values by these indexes, so a
        // change in the provider's column order means changing both.
        const QDateTime now(QDate(2024, 5, 6), QTime(10, 11, 12));
        return {QStringLiteral("DEMO"),     now, QStringLiteral("A"),  1,         4242, 80003051.0,
                QStringLiteral("1-0003-2"), now, QStringLiteral("SB"), QVariant()};
    }

    int Column(const char* name) const { return FieldIndex(FRegister, name); }

    TDataPacket FRegister;
};

// Spoil changes a delta that is otherwise good, so the refusal can have only one cause, and
// Fragment checks that it was refused for that cause.
struct TMalformedCase {
    const char* Name;
    // Spoils an otherwise good delta of one insert and, before it, one unchanged modify.
    std::function<void(TDelta&, const DeltaCheckTest&)> Spoil;
    const char* Fragment; // in the refusal: the column, or what is wrong
    // A malformed delta is refused whole; a single value that does not fit its column refuses
    // its row, which (MaxErrors 0) rolls back the rest.
    bool Whole = true;
};

class MalformedDeltaTest : public DeltaCheckTest, public ::testing::WithParamInterface<TMalformedCase> {
public:
    using DeltaCheckTest::Column;
};

// Rows[1] is the insert. The numbers are chosen to expose silent narrowing: 3000000000 is above
// the 32-bit maximum of 2147483647, and 4294967397 is 2^32 + 101, which cut to 32 bits would pass
// as the ordinary consecutive 101. MissingValue keeps indexes 0 to 2, so the first column without
// a value is index 3, COD_EMPR.
const TMalformedCase kMalformed[] = {
    {"ListInATextColumn",
     [](TDelta& d, const DeltaCheckTest&) {
         // A list is no column value at all, unlike a text in a number column, so the whole delta
         // is malformed and not just its row.
         d.Rows[1].NewValues[0] = QVariantList{1, 2};
     },
     "ACT_USUA"},
    {"MapInATextColumn",
     [](TDelta& d, const DeltaCheckTest&) {
         d.Rows[1].NewValues[0] = QVariantMap{{QStringLiteral("a"), 1}};
     },
     "ACT_USUA"},
    {"ListInANumberColumn",
     [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[4] = QVariantList{7}; }, "RMT_BOPE"},
    {"MapInADateColumn", [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[1] = QVariantMap{}; },
     "ACT_HORA"},
    {"TextInANumberColumn",
     [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[4] = QStringLiteral("doce"); }, "RMT_BOPE",
     false},
    {"OutOfRangeCaseNumber",
     [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[9] = qint64(3000000000); }, "CAS_CONT",
     false},
    {"OutOfRangeConsecutive",
     [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[4] = qint64(4294967397); }, "RMT_BOPE",
     false},
    {"NotANumber", [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues[5] = std::nan(""); },
     "COD_EMPL", false},
    {"UnknownUpdateKind",
     [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].UpdateKind = static_cast<TUpdateKind>(99); },
     "update kind 99"},
    {"ColumnNamedTwice",
     [](TDelta& d, const DeltaCheckTest&) {
         // Index 4 is RMT_BOPE, which now stands in the field list a second time, at the end.
         d.Fields.push_back(d.Fields[4]);
         // Each row gets one more old and one more new value, so the row widths follow the longer
         // field list and the repeated name is what stands out.
         for (auto& row : d.Rows) {
             row.NewValues.push_back(1);
             row.OldValues.push_back(1);
         }
     },
     "RMT_BOPE twice"},
    {"MissingValue", [](TDelta& d, const DeltaCheckTest&) { d.Rows[1].NewValues.resize(3); }, "COD_EMPR"},
};

} // namespace

// The delta holds a good modify followed by the spoiled insert. Both counts are taken beforehand
// and compared at the end, so a modify written before the insert was refused would show.
TEST_P(MalformedDeltaTest, IsRefusedWholeNamingRowAndColumn) {
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP"));
    const int changed = Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE ACT_USUA = 'SPOILED'"));
    TApplyRequest r;
    r.ProviderName = QStringLiteral("DtsPNmConbp");
    // Even when failing rows may be skipped, a malformed delta writes nothing.
    r.MaxErrors = GetParam().Whole ? -1 : 0;
    r.Delta.Fields = FRegister.Fields;
    // A valid edit of a stored row, with SPOILED as a mark that can be counted afterwards.
    TRowData edited = FRegister.Rows[0];
    edited[0] = QStringLiteral("SPOILED");
    r.Delta.Rows = {{TUpdateKind::ukModify, FRegister.Rows[0], edited},
                    {TUpdateKind::ukInsert, {}, NewRow()}};
    // Runs last, on the finished delta, since the cases rely on both rows and the field list being
    // in place.
    GetParam().Spoil(r.Delta, *this);

    // The two kinds of refusal arrive differently: a malformed delta as an exception, a value that
    // does not fit as an error in the result.
    if (GetParam().Whole) {
        try {
            FServer->ApplyUpdates(r);
            ADD_FAILURE() << "accepted";
        } catch (const EServerError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Provider DtsPNmConbp"))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(GetParam().Fragment))) << e.what();
            // A repeated column is a fault of the field list and belongs to no row, so its message
            // names none.
            if (QByteArray(GetParam().Name) != "ColumnNamedTwice") {
                EXPECT_TRUE(e.Message().contains(QLatin1String("row 2"))) << e.what();
            }
        }
    } else {
        const TApplyResult result = FServer->ApplyUpdates(r);
        ASSERT_EQ(result.ErrorCount, 1);
        // RowIndex counts from 0, so the insert is 1 here, while the message of a malformed delta
        // counts from 1 and calls it row 2.
        EXPECT_EQ(result.Errors[0].RowIndex, 1);
        EXPECT_TRUE(result.Errors[0].Message.contains(QLatin1String(GetParam().Fragment)))
            << result.Errors[0].Message.toStdString();
    }
    // No row was added and none carries the mark, so neither the insert nor the modify before it
    // was kept.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP")), before);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE ACT_USUA = 'SPOILED'")), changed);
}

INSTANTIATE_TEST_SUITE_P(Register, MalformedDeltaTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<TMalformedCase>& info) {
                             return std::string(info.param.Name);
                         });

// The counterpart of the malformed cases: the same NewRow, left unspoiled, is stored. Without
// this, those cases could pass because the row was never acceptable.
TEST_F(DeltaCheckTest, AWellFormedDeltaStillApplies) {
    TApplyRequest r;
    r.ProviderName = QStringLiteral("DtsPNmConbp");
    r.Delta.Fields = FRegister.Fields;
    r.Delta.Rows = {{TUpdateKind::ukInsert, {}, NewRow()}};
    EXPECT_EQ(FServer->ApplyUpdates(r).ErrorCount, 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE RMT_BOPE = 4242")), 1);
}

// The own-rows check of the notes must not read one COD_USUA while the resolver binds another.
class NotesUserTwiceTest : public ServerTest, public ::testing::WithParamInterface<TUpdateKind> {
protected:
    // The two notes share form, field and key and differ only in their user, so COD_USUA alone
    // decides whose note a change reaches.
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
        auto db = Peek();
        db->Exec(
            QStringLiteral("INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, COD_USUA, TXT_NOTA) VALUES "
                           "('FrmNmConbp', 'COD_EMPL', '1', 'DEMO', 'de DEMO'), "
                           "('FrmNmConbp', 'COD_EMPL', '1', 'AUXILIAR', 'de AUXILIAR')"));
        FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    }
};

// COD_USUA stands in the delta twice, as AUXILIAR at index 3 and as DEMO at index 5. A check that
// read the first while the statement used the second would let AUXILIAR change DEMO's note.
TEST_P(NotesUserTwiceTest, IsRefusedAndTheOtherUsersNoteIsUnchanged) {
    TApplyRequest r;
    r.ProviderName = QStringLiteral("DtsKNotas");
    r.Delta.Fields = {Field("NOM_FORM"), Field("NOM_CAMP"), Field("VAL_LLAV"),
                      Field("COD_USUA"), Field("TXT_NOTA"), Field("COD_USUA")};
    const auto row = [](const char* text, const char* second) {
        return TRowData{QStringLiteral("FrmNmConbp"), QStringLiteral("COD_EMPL"),
                        QStringLiteral("1"),          QStringLiteral("AUXILIAR"),
                        QString::fromLatin1(text),    QString::fromLatin1(second)};
    };
    // An insert carries only new values, a delete only old ones and a modify both, so the
    // contradicting user is tried on each side.
    const TUpdateKind kind = GetParam();
    TDeltaRow change{kind, {}, {}};
    if (kind != TUpdateKind::ukInsert)
        change.OldValues = row("de DEMO", "DEMO");
    if (kind != TUpdateKind::ukDelete)
        change.NewValues = row("cambiada por AUXILIAR", "DEMO");
    if (kind == TUpdateKind::ukInsert) {
        change.NewValues[2] = QStringLiteral("2"); // a new record key, so that only the user decides
    }
    r.Delta.Rows = {change};

    // Either form of refusal counts, an error in the result or an exception; the message is
    // checked only for the exception.
    bool refused = false;
    try {
        refused = FServer->ApplyUpdates(r).ErrorCount > 0;
    } catch (const EServerError& e) {
        refused = true;
        EXPECT_TRUE(e.Message().contains(QLatin1String("DEMO")) ||
                    e.Message().contains(QLatin1String("COD_USUA")))
            << e.what();
    }
    EXPECT_TRUE(refused);
    // Together the three counts cover each kind of change: DEMO still has one note, its text is
    // the original, and the total of 2 shows that nothing was added or removed.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE COD_USUA = 'DEMO'")), 1);
    EXPECT_EQ(Count(QStringLiteral(
                  "SELECT COUNT(*) FROM GN_NOTAS WHERE COD_USUA = 'DEMO' AND TXT_NOTA = 'de DEMO'")),
              1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")), 2);
}

INSTANTIATE_TEST_SUITE_P(Notes, NotesUserTwiceTest,
                         ::testing::Values(TUpdateKind::ukInsert, TUpdateKind::ukModify,
                                           TUpdateKind::ukDelete),
                         [](const ::testing::TestParamInfo<TUpdateKind>& info) {
                             // Delete leaves the switch for the last return, so the function gives
                             // back a value on every path.
                             switch (info.param) {
                             case TUpdateKind::ukInsert:
                                 return std::string("Insert");
                             case TUpdateKind::ukModify:
                                 return std::string("Modify");
                             case TUpdateKind::ukDelete:
                                 break;
                             }
                             return std::string("Delete");
                         });
