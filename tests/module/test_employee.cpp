// The identification entered into a row: contract completion, the employee check and its
// message, and the display fields.
#include "NmConbpFixture.h"

#include "data/Field.h"
#include "rtl/TextUtils.h"

namespace {

// Each employee stands for one case: 501 has one contract, 503 has two, 504 has none, 505 has a
// surname longer than the display field, and 506 belongs to company 2. Of the two register rows,
// 505 carries its own C-505, while 501 carries C-999, which is not among its contracts here.
const char* const kEmpleados =
    "DELETE FROM NM_CONBP; DELETE FROM NM_TIPCE;"
    "INSERT INTO BI_EMPLE VALUES (1, 501, 'Ana', 'Uno', 'A1');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 501, 'C-501');"
    "INSERT INTO BI_EMPLE VALUES (1, 503, 'Carla', 'Tres', 'C3');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 503, 'C-A');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 503, 'C-B');"
    "INSERT INTO BI_EMPLE VALUES (1, 504, 'Sin', 'Contrato', 'S4');"
    "INSERT INTO BI_EMPLE VALUES (1, 505, 'Eva', 'Rodríguez de la Concepción Villamizar', 'E5');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 505, 'C-505');"
    "INSERT INTO BI_EMPLE VALUES (2, 506, 'Otra', 'Empresa', 'O6');"
    "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (2, 506, 'C-506');"
    "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT)"
    "  VALUES ('T', 'A', 1, 3, 505, 'C-505', 'BP');"
    "INSERT INTO NM_CONBP (ACT_USUA, ACT_ESTA, COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT)"
    "  VALUES ('T', 'A', 1, 4, 501, 'C-999', 'SB');";

class Employee : public NmConbpTest {
protected:
    void SetUp() override {
        NmConbpTest::SetUp();
        Sql(kEmpleados);
        // Reopened after the inserts, so that the tests work on the seeded rows.
        Reabrir();
    }
    // Enters an identification as a user does; returns the refusal's message, empty when accepted.
    QString Entrar(const QVariant& identificacion) {
        // Only Exception counts as a refusal; anything else thrown leaves the helper and fails the
        // test.
        try {
            Dtm()->QryNmConbpCOD_EMPL->SetValue(identificacion);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    // Trimmed, so that padding in the column does not decide a comparison.
    QString Contrato() const { return Trim(Dtm()->QryNmConbpNRO_CONT->AsString()); }
};

TEST_F(Employee, TheOnlyContractIsFilledIn) {
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Entrar(501.0), "");
    EXPECT_EQ(Contrato(), "C-501");
    EXPECT_EQ(Dtm()->QryNmConbpCOD_EMPL->AsFloat(), 501.0);
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpleado->AsString(), "Ana");
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 0) << "no certificate chosen yet: type 0, empty option";
}

TEST_F(Employee, WithSeveralContractsTheFirstReturnedIsTaken) {
    Dtm()->QryNmConbp->Append();
    EXPECT_EQ(Entrar(503.0), "");
    EXPECT_EQ(Contrato(), "C-A");
}

// The contract is set before the identification, so the check judges the pair. C-B is accepted
// although completion alone would have taken C-A; C-501 is refused because it belongs to 501.
TEST_F(Employee, AContractAlreadyInTheRowMustBeTheEmployees) {
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpNRO_CONT->SetAsString("C-B");
    EXPECT_EQ(Entrar(503.0), "") << "503 has C-B";
    // Drops the accepted row, so the second half starts without its identification and contract.
    Dtm()->QryNmConbp->Cancel();
    Dtm()->QryNmConbp->Append();
    Dtm()->QryNmConbpNRO_CONT->SetAsString("C-501");
    EXPECT_EQ(Entrar(503.0), "La Identificación [503] ... No Existe");
    EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull()) << "the identification is refused";
}

TEST_F(Employee, UnknownOrContractlessEmployeesAreRefusedWithTheMessage) {
    struct TCaso {
        double Id;
        const char* Message;
    };
    // 12345 has no employee row in the seed and 504 has a row but no contract, yet both get the
    // same message. 1234567.5 pins the number format: the fraction stays and no exponent appears.
    const TCaso casos[] = {{12345, "La Identificación [12345] ... No Existe"},
                           {504, "La Identificación [504] ... No Existe"},
                           {506, "La Identificación [506] ... No Existe"}, // another company's employee
                           {1234567.5, "La Identificación [1234567.5] ... No Existe"}};
    for (const TCaso& c : casos) {
        Dtm()->QryNmConbp->Append();
        EXPECT_EQ(Entrar(c.Id), QString::fromUtf8(c.Message));
        EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
        EXPECT_EQ(Contrato(), "") << "no contract found, none written";
        // Each case needs a fresh row; a value left by one would change what the next one checks.
        Dtm()->QryNmConbp->Cancel();
    }
}

TEST_F(Employee, ClearingTheIdentificationIsAcceptedWithoutARequest) {
    IrA(505, "BP");
    Dtm()->QryNmConbp->Edit();
    // Counting starts after the move and the edit, so the zero below speaks of the clearing alone.
    ContarPeticiones();
    EXPECT_EQ(Entrar(QVariant()), "");
    EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
    EXPECT_EQ(Peticiones, 0);
    // 3 is the number seeded for this row; clearing the employee must not renumber it.
    EXPECT_EQ(Dtm()->QryNmConbpRMT_BOPE->AsInteger(), 3) << "no numbering";
}

TEST_F(Employee, DisplayFieldsShowTheCompanyAndTheEmployee) {
    IrA(505, "BP");
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpresa->AsString().trimmed(), "Industrias Andinas S.A.");
    // Compared without trimming, unlike the company name, so padding in the employee's fields
    // would fail here.
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpleado->AsString(), "Eva");
    // The surname has 37 characters and the field shows 25, which ends it at "Rodríguez de la
    // Concepció".
    EXPECT_EQ(Dtm()->QryNmConbpDtfApeEmpleado->AsString(),
              QString::fromUtf8("Rodríguez de la Concepción Villamizar").left(25));
    EXPECT_EQ(Dtm()->QryNmConbpDtfCodInte->AsString(), "E5");

    IrA(501, "SB"); // its contract is not the employee's: only the company shows
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpresa->AsString().trimmed(), "Industrias Andinas S.A.");
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpleado->AsString(), "");
    EXPECT_EQ(Dtm()->QryNmConbpDtfApeEmpleado->AsString(), "");
    EXPECT_EQ(Dtm()->QryNmConbpDtfCodInte->AsString(), "");

    Dtm()->QryNmConbp->Append(); // no employee: only the company
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpresa->AsString().trimmed(), "Industrias Andinas S.A.");
    EXPECT_EQ(Dtm()->QryNmConbpDtfNmbEmpleado->AsString(), "");
}

} // namespace
