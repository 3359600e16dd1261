// Logins, the refusal of every call without one, company rights, and the program-locations method.
#include "ServerTestSupport.h"
#include "rtl/StringList.h"

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Checks what the server grants to a session: who is logged in, which companies that user may
// touch and what the program lookup returns. The helper builds the five arguments of that lookup:
// the program names as one comma-separated text inside a list, the credentials, two values the
// server overwrites with the user's type and name, and an empty slot for the answer. The call
// changes the list in place, so tests build a new one for each attempt and read the results from
// it afterwards.
QVariantList LocationArgs(const QString& credentials)
{
    return {QVariant(QVariantList{QStringLiteral("\"KBiEmple\", \"KNmTipce\", \"KNmContr\"")}), credentials,
            QStringLiteral("X"), QStringLiteral("Y"), QVariant()};
}

} // namespace

using SessionsTest = ServerTest;

TEST_F(SessionsTest, LoginGivesUserTypeAndDefaultCompany)
{
    // The name is typed in lower case and comes back as it is stored, in capitals.
    const TLoginResult r = FServer->Login(QStringLiteral("demo"), kPassword);
    EXPECT_EQ(r.CodiUsua, QStringLiteral("DEMO"));
    EXPECT_EQ(r.TipoUsuario, QStringLiteral("ADMIN"));
    EXPECT_EQ(r.CodiEmpr, QStringLiteral("1"));
    const auto companies = FServer->UserCompanies();
    ASSERT_EQ(companies.size(), 3u);
    EXPECT_EQ(companies[0].Code, 1);
    EXPECT_EQ(companies[0].Name, QStringLiteral("Industrias Andinas S.A."));
}

TEST_F(SessionsTest, WrongUserOrPasswordGetTheSameMessageAndNoSession)
{
    // Opens a session first, so that the loop can show a failed login taking it away.
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    QStringList messages;
    // A known user with a wrong password, an unknown user and an empty login must be
    // indistinguishable, or the message would reveal which names exist.
    for (const auto& [user, password] : {std::pair{"DEMO", "hunter2x"}, std::pair{"NADIE", "s3creto de prueba"}, std::pair{"", ""}}) {
        try {
            FServer->Login(QString::fromLatin1(user), QString::fromLatin1(password));
            ADD_FAILURE() << "accepted " << user;
        } catch (const EServerError& e) {
            messages << e.Message();
            // The empty password is exempt, because every text contains the empty string.
            EXPECT_FALSE(e.Message().contains(QLatin1String(password)) && *password) << e.what();
        }
        EXPECT_THROW(FServer->UserCompanies(), EServerError) << "a failed login ends the earlier session";
    }
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(messages[1], messages[2]);
}

TEST_F(SessionsTest, EveryCallNeedsALogin)
{
    // The arguments carry credentials of their own, which must not stand in for a login.
    QVariantList args = LocationArgs(QStringLiteral("DEMO x 1ADMIN"));
    const std::function<void()> calls[] = {
        [&] { FServer->UserCompanies(); },
        [&] { FServer->GetRecords(Request("DtsGnEmpre", {Param("PSM_COD_EMPR", 1)})); },
        [&] {
            TApplyRequest r;
            r.ProviderName = QStringLiteral("DtsPNmConbp");
            FServer->ApplyUpdates(r);
        },
        [&] { FServer->Call(QStringLiteral("BuscarPathProgramaArreglo"), args); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_THROW(calls[i](), EServerError) << "call " << i;
}

TEST_F(SessionsTest, CompaniesWithoutRightsAreRefusedWhereverTheyAreNamed)
{
    FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    // This user has one company, number 2, so every request for company 1 below has to be refused.
    ASSERT_EQ(FServer->UserCompanies().size(), 1u);

    // Without a company, the register shows the user's companies only.
    for (const auto& row : FServer->GetRecords(Request("DtsPNmConbp")).Rows)
        EXPECT_EQ(row[3].toInt(), 2);

    // Here the client sends the query itself, and the company appears only as the value of one of
    // its parameters.
    TRecordsRequest temporal = Request("DtsPTemporal", {Param("P_COD_EMPR", 1), Param("P_OPC_CERT", QStringLiteral("BP"))});
    temporal.CommandText = QStringLiteral("SELECT MAX(RMT_BOPE) AS RMT_BOPE FROM NM_CONBP WHERE COD_EMPR = :P_COD_EMPR AND OPC_CERT = :P_OPC_CERT");
    // Each request names company 1 in a different way: as the request's company, under differently
    // spelled parameters, or through the query's own parameter.
    const TRecordsRequest refused[] = {
        Request("DtsPNmConbp", {}, 1),
        Request("DtsPTipce", {Param("PCODEMPR", 1), Param("POPCCERT", QStringLiteral("BP"))}),
        Request("DtsPNmContr", {Param("pcodempr", 1), Param("pcodempl", 80003051.0)}),
        Request("DtsGnEmpre", {Param("PSM_COD_EMPR", 1)}),
        temporal,
    };
    for (const auto& r : refused) {
        try {
            FServer->GetRecords(r);
            ADD_FAILURE() << "served " << r.ProviderName.toStdString();
        } catch (const EServerError& e) {
            // The text is checked so that a failure for some other reason, such as a wrong
            // parameter, does not pass as a refusal.
            EXPECT_TRUE(e.Message().contains(QLatin1String("company 1"))) << e.what();
        }
    }

    const TDataPacket own = FServer->GetRecords(Request("DtsPNmConbp", {}, 2));
    ASSERT_FALSE(own.Rows.empty());
    TRowData moved = own.Rows[0];
    // Only the new values name company 1; the old row belongs to company 2, so a check of the old
    // values alone would let the row through.
    moved[3] = 1; // into a company the user may not use
    TApplyRequest apply;
    apply.ProviderName = QStringLiteral("DtsPNmConbp");
    apply.Delta.Fields = own.Fields;
    apply.Delta.Rows = {{TUpdateKind::ukModify, own.Rows[0], moved}};
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 1"));
    EXPECT_THROW(FServer->ApplyUpdates(apply), EServerError);
    // An exception alone does not prove that nothing was written, so the rows of company 1 are
    // counted before and after.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 1")), before);
}

TEST_F(SessionsTest, ProgramLocationsAnswerInCodeOrderWithTheSessionsIdentity)
{
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    QVariantList args = LocationArgs(QStringLiteral("DEMO ") + kPassword + QStringLiteral(" 1ADMIN"));
    FServer->Call(QStringLiteral("BuscarPathProgramaArreglo"), args);
    ASSERT_EQ(args[4].typeId(), QMetaType::QVariantList);
    // The answer is one text inside a list, in the order the programs were asked for. The last
    // path contains spaces and is therefore quoted, or it would be split when read.
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("/opt/knmconbp/programas/KBiEmple.so,/opt/knmconbp/programas/KNmTipce.so,"
                             "\"/opt/knmconbp/programas de nomina/KNmContr.so\""));
    // The placeholders X and Y have been replaced by the type and name of the logged-in user.
    EXPECT_EQ(args[2].toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("DEMO"));
}

TEST_F(SessionsTest, ProgramLocationsKeepOnePlacePerProgramAsTheClientReadsThem) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    const QString biEmple = QStringLiteral("/opt/knmconbp/programas/KBiEmple.so");
    // The client pairs locations with programs by position, so an unknown program must leave an
    // empty place. If it were dropped from KNoExiste,KBiEmple, the path of the second program
    // would be read as that of the first.
    const struct {
        const char* Programs;
        QStringList Locations;
    } cases[] = {
        {"\"KNoExiste\"", {QString()}}, // one unknown program: one empty location, not none
        {"KNoExiste,KBiEmple", {QString(), biEmple}},
        {"KBiEmple,KNoExiste", {biEmple, QString()}},
        {"KNoExiste,,KNoExiste", {QString(), QString(), QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Programs);
        QVariantList args = LocationArgs(QStringLiteral("DEMO ") + kPassword + QStringLiteral(" 1ADMIN"));
        args[0] = QVariantList{QString::fromLatin1(c.Programs)};
        FServer->Call(QStringLiteral("BuscarPathProgramaArreglo"), args);
        TStringList read;
        // The answer is read back through the string list's own comma text rules, so the
        // comparison covers the number of places as well as their content.
        read.SetCommaText(args[4].toList().value(0).toString());
        EXPECT_EQ(read.Items(), c.Locations);
    }
}

TEST_F(SessionsTest, ProgramLocationsCheckTheCredentialsAgainstTheSession)
{
    FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    // Apart from the last, each text has the form user, password, then company number and user
    // type joined together. The second one would be valid in a session of DEMO, but here it does
    // not match the user who is logged in.
    const QString credentials[] = {
        QStringLiteral("AUXILIAR wrong 2AUXILIAR"),             // wrong password
        QStringLiteral("DEMO ") + kPassword + QStringLiteral(" 1ADMIN"), // another user
        QStringLiteral("AUXILIAR ") + kPassword + QStringLiteral(" 1AUXILIAR"), // a company without rights
        QStringLiteral("AUXILIAR"),                              // no password at all
    };
    for (const auto& c : credentials) {
        QVariantList args = LocationArgs(c);
        EXPECT_THROW(FServer->Call(QStringLiteral("BuscarPathProgramaArreglo"), args), EServerError) << c.toStdString();
        // A refused call must leave the answer slot as it was, with no partial list of locations.
        EXPECT_TRUE(args[4].isNull());
    }
    QVariantList args = LocationArgs(QString());
    // An unknown method name is an error too, not a call that quietly does nothing.
    EXPECT_THROW(FServer->Call(QStringLiteral("NoSuchMethod"), args), EServerError);
}
