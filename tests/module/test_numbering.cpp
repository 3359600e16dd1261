// Certificate numbering: the proposed consecutive, the lock of the number edit, and which series a
// row is numbered in.
#include "NmConbpFixture.h"

#include "data/Field.h"

namespace {

// Company 1 starts with no types and no register rows; two employees with contracts.
const char* const kBase = "DELETE FROM NM_CONBP; DELETE FROM NM_TIPCE;"
                          "INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
                          "INSERT INTO BI_EMPLE VALUES (1, 502, 'Beto', 'Dos', 'B2');"
                          "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');"
                          "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 502, 'C-501');";

// Builds the insert for one certificate type. A null secCert becomes an unquoted NULL, and numSecu
// goes in as raw SQL, so the text "NULL" gives an empty first number. The code fills both places
// marked %2, so code 10 is also described as 'Tipo 10'.
QString Tipo(int company, int code, const char* secCert, const char* numSecu, const char* option) {
    return QString(
               "INSERT INTO NM_TIPCE (COD_EMPR, COD_TICE, DES_TICE, BON_PENS, SEC_CERT, NUM_SECU, OPC_CERT) "
               "VALUES (%1, %2, 'Tipo %2', 'S', %3, %4, '%5');")
        .arg(company)
        .arg(code)
        .arg(secCert ? QString("'%1'").arg(secCert) : "NULL", numSecu, option);
}

// Builds the insert for one register row. The parameters put the employee before the number, but
// the columns are the other way round, so the arg calls swap them: Fila(1, 501, 7, "SB") stores
// number 7 for employee 501. The contract is fixed as C-501, which is why the base data gives 502
// a contract with that same number.
QString Fila(int company, double empleado, int numero, const char* option) {
    return QString(
               "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) "
               "VALUES ('T', 'A', %1, %2, %3, 'C-501', '%4');")
        .arg(company)
        .arg(numero)
        .arg(empleado)
        .arg(option);
}

// One numbering situation. Type 10 is the one stored, so a Tipo other than 10 asks for a type that
// does not exist. Expected is 0 where no number is generated.
struct TNumCase {
    const char* Name;
    const char* SecCert;       // null: empty
    const char* NumSecu;       // SQL literal
    std::vector<int> StoredBP; // consecutives already stored for company 1, option BP
    int Tipo;                  // the type asked for
    int Expected;
    QString Extra = {}; // more fixture rows
};

class Numbering : public NmConbpTest, public testing::WithParamInterface<TNumCase> {};

TEST_P(Numbering, ProposesTheNextConsecutive) {
    const TNumCase& c = GetParam();
    QString sql = kBase + Tipo(1, 10, c.SecCert, c.NumSecu, "BP");
    // Stored rows get employees 900, 901 and so on, so they differ from each other and from 501
    // and 502. The numbering depends on company and option, not on these values.
    int empleado = 900;
    for (int n : c.StoredBP)
        sql += Fila(1, empleado++, n, "BP");
    Sql(sql + c.Extra);
    Reabrir();
    // CalcularConsecutivo writes into the current row, so there must be one open for editing.
    Dtm()->QryNmConbp->Append();
    Dtm()->CalcularConsecutivo(c.Tipo, "BP");
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), c.Expected);
    EXPECT_FALSE(Dtm()->QryNmConbpRMT_BOPE->IsNull()) << "0 is stored as a value";
    EXPECT_EQ(gInRmtBope, c.Expected) << "the consecutive's validation saw the value";
}

// The proposal is the larger of the stored maximum plus one and the type's first number, with 0 or
// NULL counting as 1: stored 150 and 120 give 151, while 7 and 99 give 100. Only an exact
// upper-case 'S' generates; 's', 'N', an empty value or an unknown type give 0. In the last case
// neither 400, of company 2, nor 300, of option SB, raises the BP number, which stays at 100.
INSTANTIATE_TEST_SUITE_P(Cases, Numbering,
                         testing::Values(TNumCase{"FirstOfTheSeries", "S", "100", {}, 10, 100},
                                         TNumCase{"FirstWithoutFirstNumber", "S", "0", {}, 10, 1},
                                         TNumCase{"FirstWithEmptyFirstNumber", "S", "NULL", {}, 10, 1},
                                         TNumCase{"MaximumBelowTheSeries", "S", "100", {7, 99}, 10, 100},
                                         TNumCase{"MaximumAtTheSeries", "S", "100", {100}, 10, 101},
                                         TNumCase{"MaximumAboveTheSeries", "S", "100", {150, 120}, 10, 151},
                                         TNumCase{"TypeNotFound", "S", "100", {150}, 11, 0},
                                         TNumCase{"NotInSequence", "N", "100", {150}, 10, 0},
                                         TNumCase{"LowerCaseS", "s", "100", {150}, 10, 0},
                                         TNumCase{"EmptySecCert", nullptr, "100", {150}, 10, 0},
                                         TNumCase{"OtherCompaniesAndOptionsDoNotCount",
                                                  "S",
                                                  "100",
                                                  {},
                                                  10,
                                                  100,
                                                  Fila(2, 901, 400, "BP") + Fila(1, 902, 300, "SB")}),
                         [](const testing::TestParamInfo<TNumCase>& info) {
                             return std::string(info.param.Name);
                         });

// The stored maximum is the largest 32-bit signed integer, so adding one would overflow. The call
// must raise an exception that names the number, before touching the row.
TEST_F(NmConbpTest, AMaximumWithoutANextNumberIsRefused) {
    Sql(kBase + Tipo(1, 10, "S", "100", "BP") + Fila(1, 900, 2147483647, "BP"));
    Reabrir();
    Dtm()->QryNmConbp->Append();
    // A recognisable value, so that the last check can tell an untouched row from one set to 0 or
    // emptied.
    Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(5);
    try {
        Dtm()->CalcularConsecutivo(10, "BP");
        // Reached only when no exception came. Without it the test would pass in silence on a
        // wrapped number.
        ADD_FAILURE() << "proposed " << Dtm()->QryNmConbpRMT_BOPE->AsInteger();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("2147483647"))) << e.what();
    }
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 5) << "the row keeps what it had";
    Dtm()->QryNmConbp->Cancel();
}

// Each pair in Types becomes a company 1 type with option BP. Where a type decides, EnabledBefore
// is the opposite of EnabledAfter, so an edit that is never touched fails the case.
struct TLockCase {
    const char* Name;
    std::vector<std::pair<int, const char*>> Types; // code, SEC_CERT for option BP
    bool EnabledBefore;
    bool EnabledAfter;
};

class Lock : public NmConbpTest, public testing::WithParamInterface<TLockCase> {};

// The register holds a single BP row, which is the current one after Reabrir, so its option is the
// one whose types are consulted.
TEST_P(Lock, FollowsTheFirstTypeOfTheRowsOption) {
    const TLockCase& c = GetParam();
    QString sql = kBase + Fila(1, 501, 5, "BP");
    for (const auto& [code, sec] : c.Types)
        sql += Tipo(1, code, sec, "0", "BP");
    Sql(sql);
    Reabrir();
    // Set after Reabrir, because moving to a row evaluates the lock by itself and would overwrite
    // a state forced earlier.
    Frm()->DBERmtBope->setEnabled(c.EnabledBefore);
    Dtm()->ValidarConsecutivo();
    EXPECT_EQ(Frm()->DBERmtBope->isEnabled(), c.EnabledAfter);
}

// When two types share the option, the first one wins: 'S' then 'N' locks, 'N' then 'S' unlocks.
// With no type there is nothing to decide from, and the edit keeps the state it had, whichever
// that was.
INSTANTIATE_TEST_SUITE_P(Cases, Lock,
                         testing::Values(TLockCase{"GeneratedLocks", {{1, "S"}}, true, false},
                                         TLockCase{"TypedUnlocks", {{1, "N"}}, false, true},
                                         TLockCase{"FirstTypeDecidesS", {{1, "S"}, {2, "N"}}, true, false},
                                         TLockCase{"FirstTypeDecidesN", {{1, "N"}, {2, "S"}}, false, true},
                                         TLockCase{"NoTypeKeepsLocked", {}, false, false},
                                         TLockCase{"NoTypeKeepsUnlocked", {}, true, true}),
                         [](const testing::TestParamInfo<TLockCase>& info) {
                             return std::string(info.param.Name);
                         });

// Nothing calls ValidarConsecutivo here; moving between the rows is enough. The BP type is
// generated and locks the edit, the SB type is typed and opens it, so a lock left over from the
// first row would fail the second check.
TEST_F(NmConbpTest, EveryRowChangeReevaluatesTheLock) {
    Sql(kBase + Tipo(1, 1, "S", "0", "BP") + Tipo(1, 2, "N", "0", "SB") + Fila(1, 501, 5, "BP") +
        Fila(1, 502, 6, "SB"));
    Reabrir();
    IrA(501, "BP");
    EXPECT_FALSE(Frm()->DBERmtBope->isEnabled());
    IrA(502, "SB");
    EXPECT_TRUE(Frm()->DBERmtBope->isEnabled());
}

// A stored row keeps its own series when its identification changes: the certificate chosen last
// in the lookup may belong to another row, or none may have been chosen yet.
class OwnSeries : public NmConbpTest {
protected:
    // The two series are kept far apart so that a number reveals its origin. SB holds 7 and 9, so
    // its next is 10; BP has no rows and starts at 100.
    void SetUp() override {
        NmConbpTest::SetUp();
        Sql(kBase + Tipo(1, 1, "S", "100", "BP") + Tipo(1, 3, "S", "NULL", "SB") + Fila(1, 501, 7, "SB") +
            Fila(1, 503, 9, "SB"));
        Reabrir();
    }
    // Changing the employee of a stored row is what starts the renumbering. The question it raises
    // is answered from Driver.Answers during SetAsFloat, so the caller must fill that list first.
    // Employee 502 has a contract numbered C-501 like the row's, so the change fits the contract
    // already there.
    int Renumerar() {
        IrA(501, "SB");
        Dtm()->QryNmConbp->Edit();
        Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502);
        return Dtm()->QryNmConbpRMT_BOPE->AsInteger();
    }
};

TEST_F(OwnSeries, BeforeAnyCertificateWasChosen) {
    Driver.Answers = {mrYes};
    EXPECT_EQ(Renumerar(), 10) << "the SB maximum (its own stored number included) plus one";
}

// The globals describe a BP certificate while the row is SB. Numbering by the globals would give
// 100; numbering by the row's own option gives 10.
TEST_F(OwnSeries, AfterACertificateOfAnotherOptionWasChosen) {
    gInCodTice = 1;
    gStOpcCert = "BP";
    Driver.Answers = {mrYes};
    EXPECT_EQ(Renumerar(), 10) << "not a number of the BP series";
}

// A stored row's consecutive is replaced only when the user says so; a typed series keeps it.
struct TStoredCase {
    const char* Name;
    const char* Option; // of the stored row 501 (SB: generated, MM: typed)
    QList<int> Answers;
    int Expected;
    int Questions; // message boxes shown
};

class StoredNumber : public NmConbpTest, public testing::WithParamInterface<TStoredCase> {};

// Rows 501 and 503 hold 100 and 105 in the same option, so a generated series proposes 106. For SB
// the user is asked: yes stores 106, no keeps 100. MM has SEC_CERT 'N', so there is nothing to
// propose, no question appears and 100 stays.
TEST_P(StoredNumber, ChangesOnlyWithTheUsersWord) {
    const TStoredCase& c = GetParam();
    Sql(kBase + Tipo(1, 3, "S", "NULL", "SB") + Tipo(1, 4, "N", "0", "MM") + Fila(1, 501, 100, c.Option) +
        Fila(1, 503, 105, c.Option));
    Reabrir();
    IrA(501, c.Option);
    Driver.Answers = c.Answers;
    Dtm()->QryNmConbp->Edit();
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502);
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), c.Expected);
    // ASSERT, because Messages[0] is read next and must exist.
    ASSERT_EQ(Driver.Messages.size(), c.Questions) << Driver.Messages.join(" | ").toStdString();
    if (c.Questions) {
        EXPECT_EQ(Driver.Messages[0], "La fila guardada tiene el consecutivo 100. ¿Reemplazarlo por 106?");
    }
    Dtm()->QryNmConbp->Cancel();
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredNumber,
                         testing::Values(TStoredCase{"GeneratedYesReplaces", "SB", {mrYes}, 106, 1},
                                         TStoredCase{"GeneratedNoKeeps", "SB", {mrNo}, 100, 1},
                                         TStoredCase{"TypedSeriesKeepsItsNumber", "MM", {}, 100, 0}),
                         [](const testing::TestParamInfo<TStoredCase>& info) {
                             return std::string(info.param.Name);
                         });

// The globals still name a BP certificate, whose next number would be 151, but the new row has no
// option of its own. It must stay without a number, null and not 0, and the user is told to choose
// the certificate first. The employee just entered is not rejected for that.
TEST_F(NmConbpTest, ANewRowWithoutItsCertificateIsNotNumbered) {
    Sql(kBase + Tipo(1, 1, "S", "100", "BP") + Fila(1, 503, 150, "BP"));
    Reabrir();
    gInCodTice = 1; // chosen for an earlier row
    gStOpcCert = "BP";
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502);
    EXPECT_TRUE(Dtm()->QryNmConbpRMT_BOPE->IsNull())
        << "not a number of the BP series chosen for another row";
    ASSERT_EQ(Driver.Messages.size(), 1);
    EXPECT_TRUE(Driver.Messages[0].startsWith("Escoja primero el certificado"))
        << Driver.Messages[0].toStdString();
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPL->AsFloat(), 502.0) << "the identification is taken";
    Dtm()->QryNmConbp->Cancel();
}

// The counterpart of the previous test: here the row carries its option before the employee
// arrives, so the employee triggers the numbering. BP has no rows, which gives the first number
// 100. No answer is scripted, because a row not yet stored has no number to defend.
TEST_F(OwnSeries, ARowBeingInsertedNumbersByTheCertificateChosen) {
    gInCodTice = 1;
    gStOpcCert = "BP";
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502);
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 100);
}

// The same two fields in the opposite order. The employee alone gives no number, and the option
// that arrives later triggers it: SB's maximum 9 gives 10. Whichever field comes last must
// complete the numbering.
TEST_F(OwnSeries, ChoosingTheOptionNumbersARowThatHasAnEmployee) {
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502); // no certificate yet: not numbered
    EXPECT_TRUE(Dtm()->QryNmConbpRMT_BOPE->IsNull());
    gInCodTice = 3;
    gStOpcCert = "SB";
    Dtm()->QryNmConbpOPC_CERT->SetAsString("SB");
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 10);
    EXPECT_FALSE(Frm()->DBERmtBope->isEnabled()) << "SB numbers are generated";
}

struct TTextCase {
    const char* Code;
    const char* Shown;
};

// The codes are matched exactly, so "bp" shows nothing, just like an unknown or empty code.
// DisplayText and Text are both checked because a field can format its text differently for
// display and for editing, and here the two must agree.
TEST_F(NmConbpTest, OptionShowsItsDescription) {
    const TTextCase cases[] = {{"BP", "BP - Bono Pensional"},
                               {"SB", "SB - Salario Base"},
                               {"MM", "MM - Salario Mes a Mes"},
                               {"XX", ""},
                               {"bp", ""},
                               {"", ""}};
    Dtm()->QryNmConbp->Append();
    for (const TTextCase& c : cases) {
        Dtm()->QryNmConbpOPC_CERT->SetAsString(c.Code);
        EXPECT_EQ(Dtm()->QryNmConbpOPC_CERT->DisplayText(), QString(c.Shown)) << c.Code;
        EXPECT_EQ(Dtm()->QryNmConbpOPC_CERT->Text(), QString(c.Shown)) << c.Code;
    }
    Dtm()->QryNmConbp->Cancel();
}

} // namespace

namespace {

// Another clerk stores the number this window proposed while its row was being filled in: the
// post is refused with the number taken and the next free one, the row stays with that number
// proposed (and the number edit locked), and posting again stores it.
TEST_F(NmConbpTest, ANewRowWhoseNumberWasTakenMeanwhileComesBackWithTheNextFree) {
    // The stored BP maximum is 150, above the first number 100, so the new row is offered 151.
    Sql(kBase + Tipo(1, 1, "S", "100", "BP") + Fila(1, 503, 150, "BP"));
    Reabrir();
    gInCodTice = 1;
    gStOpcCert = "BP";
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
    Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(502);
    // ASSERT, because the rest of the test depends on the other row taking exactly this number.
    ASSERT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 151);

    // Written straight to the database, past the window's data set. The window still holds 151 and
    // can find the clash only when it posts.
    Sql(Fila(1, 501, 151, "BP")); // the other clerk's row
    try {
        Dtm()->QryNmConbp->Post();
        ADD_FAILURE() << "the repeated number was stored";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("El consecutivo 151 de la opción BP ya está registrado en la "
                                                "empresa 1: el siguiente libre es 152")))
            << e.Message().toStdString();
    }
    // The refused row is not lost or cancelled: it stays open in edit state with 152 already in
    // place, so the user only has to post again.
    EXPECT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 152);
    EXPECT_FALSE(Frm()->DBERmtBope->isEnabled()) << "a generated number is not typed";

    // Nothing is changed between the two posts; the number put in by the refusal is enough. A
    // change count of 0 then shows that no change is left pending.
    Dtm()->QryNmConbp->Post();
    EXPECT_EQ(Dtm()->QryNmConbp->ChangeCount(), 0);
    // Read from the database, not from the data set, to prove that the row arrived there.
    EXPECT_EQ(SqlValue("SELECT RMT_BOPE FROM NM_CONBP WHERE COD_EMPL = 502").toInt(), 152);
    // The second post started from edit state, yet the row was never stored before, so its status
    // must still be the 'A' of an added row and not that of a modified one.
    EXPECT_EQ(SqlValue("SELECT ACT_ESTA FROM NM_CONBP WHERE COD_EMPL = 502").toString().trimmed(), "A")
        << "still an addition";
    // The single row with 151 is the other clerk's, so the refused post left nothing behind.
    EXPECT_EQ(SqlValue("SELECT COUNT(*) FROM NM_CONBP WHERE RMT_BOPE = 151").toInt(), 1);
}

} // namespace
