// What the window sends to its application server, seen at the server's door: the company
// change's late-bound call (arguments, what it copies back, how it arms the labels, a failing
// call), the company as the numbering sends it, the lookup's first statement, a lookup whose query
// fails, and the grid's ellipsis through the real lookup handler.
#include "DLLUFORM.h"
#include "NmConbpFixture.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"
#include "rtl/Variants.h"

#include <functional>

namespace {

// Passes every request on and keeps a copy; a test may answer the late-bound call itself or make
// a provider fail.
class TRecordingServer : public IAppServer {
public:
    // One late-bound call, with its arguments as they arrived and as they stood once it was
    // answered. Despues stays empty for a call that throws, because Call fills it last.
    struct TLlamada {
        QString Metodo;
        QVariantList Antes, Despues;
    };
    // Takes ownership of the inner server but holds references to the fixture's lists and
    // settings. A test can therefore set Responder or Falla after the connection is open, and the
    // next request obeys. The referenced objects must outlive this server.
    TRecordingServer(std::unique_ptr<IAppServer> inner, std::vector<TRecordsRequest>& pedidos,
                     std::vector<TLlamada>& llamadas, std::function<void(QVariantList&)>& responder,
                     QString& proveedorQueFalla)
        : FInner(std::move(inner)), FPedidos(pedidos), FLlamadas(llamadas), FResponder(responder),
          FFalla(proveedorQueFalla) {}
    TLoginResult Login(const QString& u, const QString& p) override { return FInner->Login(u, p); }
    std::vector<TCompanyItem> UserCompanies() override { return FInner->UserCompanies(); }
    // The request is recorded before the failure check, so a request made to fail can still be
    // found in the list.
    TDataPacket GetRecords(const TRecordsRequest& r) override {
        FPedidos.push_back(r);
        if (r.ProviderName == FFalla)
            throw EServerError(QStringLiteral("Provider %1: no such table: bi_emple").arg(r.ProviderName));
        return FInner->GetRecords(r);
    }
    TApplyResult ApplyUpdates(const TApplyRequest& r) override { return FInner->ApplyUpdates(r); }
    // Antes is copied on entry, before anyone can change the arguments. With a responder set, the
    // inner server never sees the call; a test that leaves it unset gets the inner server's own
    // answer.
    void Call(const QString& method, QVariantList& args) override {
        FLlamadas.push_back({method, args, {}});
        if (FResponder)
            FResponder(args);
        else
            FInner->Call(method, args);
        FLlamadas.back().Despues = args;
    }

private:
    std::unique_ptr<IAppServer> FInner;
    std::vector<TRecordsRequest>& FPedidos;
    std::vector<TLlamada>& FLlamadas;
    std::function<void(QVariantList&)>& FResponder;
    QString& FFalla;
};

// Puts the recording server between the window and the server that ConnectToServer returns, so
// tests drive the real form and data module and then read what went through.
class ServerCalls : public NmConbpTest {
protected:
    // The base creates the window with its connection already in use, so the connection is closed,
    // given a connector that wraps the server, and opened again. Captura is created here because
    // the lookup tests need that dialog to exist.
    void SetUp() override {
        NmConbpTest::SetUp();
        Application()->CreateForm(Captura);
        ASSERT_NE(Captura, nullptr);
        SDCOMConnection* c = Frm()->DCOMCnction;
        c->Close();
        c->SetConnector([this](const TConnectionTarget& t) {
            return std::make_unique<TRecordingServer>(ConnectToServer(t), Pedidos, Llamadas, Responder,
                                                      Falla);
        });
        c->Open();
        // Asking for the server before the clear keeps any request made while connecting out of
        // Pedidos. Llamadas is not cleared, so the count of one in the first test also shows that
        // reconnecting made no late-bound call.
        c->AppServer();
        Pedidos.clear();
    }
    void TearDown() override {
        if (Captura)
            Application()->FreeComponent(Captura);
        NmConbpTest::TearDown();
    }
    // Gives the requests sent to one provider, in order of arrival. The pointers lead into
    // Pedidos, which may move its elements when it grows, so call this after the actions under
    // test and do not keep the result across further requests.
    std::vector<const TRecordsRequest*> De(const QString& proveedor) const {
        std::vector<const TRecordsRequest*> r;
        for (const TRecordsRequest& p : Pedidos)
            if (p.ProviderName == proveedor)
                r.push_back(&p);
        return r;
    }
    std::vector<TRecordsRequest> Pedidos;
    std::vector<TRecordingServer::TLlamada> Llamadas;
    // While unset, late-bound calls go to the inner server; when set, it edits the arguments in
    // place as the answer.
    std::function<void(QVariantList&)> Responder;
    // The provider whose GetRecords is made to throw; other providers keep working.
    QString Falla;
};

TEST_F(ServerCalls, CompanyChangeCallsTheServerAndArmsTheLabelsFromItsAnswer) {
    gStCodiUsua = "DEMO";
    gStPassUsua = "clave";
    gStCodiEmpr = "1";
    gStTipoUsuario = "A";
    // Arguments are counted from zero here, while the messages below count from one: a[2] is
    // argument 3, the user type, and a[3] is argument 4, the user code.
    Responder = [](QVariantList& a) {
        a[2] = QStringLiteral("B");
        a[3] = QStringLiteral("OTRO");
        QVariant respuesta = VarArrayCreate(0, 0);
        // All locations come back as one comma-separated string in a one-element array, in the
        // order of the codes sent: KBiEmple gets /p/emple, KNmTipce gets /p/con blanco and
        // KNmContr gets /p/contr. The middle one is quoted so that its blank does not split it.
        VarArrayPut(respuesta, QStringLiteral("/p/emple,\"/p/con blanco\",/p/contr"), 0);
        a[4] = respuesta;
    };
    Dtm()->QryNmConbp->First();
    // Disabled beforehand, so that finding it enabled at the end proves the company change did it.
    Frm()->DBERmtBope->setEnabled(false);
    Sql("UPDATE NM_TIPCE SET SEC_CERT = 'N'"); // nothing locks the number edit afterwards
    Frm()->cmbEmpresaChange(Frm()->cmbEmpresa);

    ASSERT_EQ(Llamadas.size(), 1u);
    const auto& l = Llamadas[0];
    EXPECT_EQ(l.Metodo, "BuscarPathProgramaArreglo");
    ASSERT_EQ(l.Antes.size(), 5);
    EXPECT_EQ(VarArrayLowBound(l.Antes[0]), 0);
    EXPECT_EQ(VarArrayHighBound(l.Antes[0]), 0);
    const QString codigos = VarToStr(VarArrayGet(l.Antes[0], 0));
    EXPECT_EQ(codigos, "\"KBiEmple\", \"KNmTipce\", \"KNmContr\"");
    // Three quoted names of 10 characters each and two separators of 2 make 34.
    EXPECT_EQ(codigos.size(), 34);
    EXPECT_EQ(l.Antes[1].toString(), "DEMO clave 1A") << "blank, password, blank, company, type";
    EXPECT_EQ(l.Antes[2].toString(), "A");
    EXPECT_EQ(l.Antes[3].toString(), "DEMO");
    // The last argument goes out null; it exists only to carry the locations back.
    EXPECT_TRUE(l.Antes[4].isNull());

    EXPECT_EQ(gStTipoUsuario, "B") << "copied back from argument 3";
    EXPECT_EQ(gStCodiUsua, "OTRO") << "copied back from argument 4";
    EXPECT_EQ(Frm()->CodiUsua(), "OTRO");
    EXPECT_TRUE(Frm()->LblUsuario->text().contains("OTRO")) << "the window shows who is logged in now";

    TKInfoAyuda* k = Frm()->KInfoAyuda1;
    EXPECT_EQ(k->Ubicacion(Frm()->LblCodEmpl), "/p/emple");
    EXPECT_EQ(k->Ubicacion(Frm()->LblOpcCert), "/p/con blanco") << "quoted: one location with its blank";
    EXPECT_EQ(k->Ubicacion(Frm()->LblNroCont), "/p/contr");
    EXPECT_EQ(k->Llaves(Frm()->LblNroCont).keys(), QStringList({"cod_empl", "nro_cont"}));
    // The key value comes from the row made current by First, not just the name of the field.
    EXPECT_EQ(k->Llaves(Frm()->LblNroCont).value("cod_empl"), Dtm()->QryNmConbpCOD_EMPL->Value());
    EXPECT_EQ(k->Llaves(Frm()->LblCodEmpl).keys(), QStringList{"cod_empl"});
    EXPECT_EQ(k->Llaves(Frm()->LblOpcCert).keys(), QStringList{"opc_cert"});
    EXPECT_TRUE(Frm()->DBERmtBope->isEnabled());
}

// The responder changes the user code and then throws. The globals keeping their old values shows
// that copying back happens only after a call returns, and the edit staying disabled shows that
// enabling it comes later still.
TEST_F(ServerCalls, AFailingCallCopiesNothingBackAndLeavesTheNumberEdit) {
    gStCodiUsua = "DEMO";
    gStTipoUsuario = "A";
    Responder = [](QVariantList& a) {
        a[3] = QStringLiteral("OTRO");
        throw EServerError(QStringLiteral("Unknown method BuscarPathProgramaArreglo"));
    };
    Frm()->DBERmtBope->setEnabled(false);
    EXPECT_THROW(Frm()->cmbEmpresaChange(Frm()->cmbEmpresa), Exception);
    EXPECT_EQ(gStCodiUsua, "DEMO");
    EXPECT_EQ(gStTipoUsuario, "A");
    EXPECT_FALSE(Frm()->DBERmtBope->isEnabled());
}

TEST_F(ServerCalls, TheNumberingSendsItsStatementAndTheCompanyAsGiven) {
    Dtm()->QryNmConbp->Append();
    Dtm()->CalcularConsecutivo(1, "BP"); // a type with generated numbers: the maximum is asked
    const auto maximos = De("DtsPTemporal");
    ASSERT_EQ(maximos.size(), 1u);
    // The statement is compared whole, including its trailing blanks and CR LF line ends, so any
    // change of layout fails here.
    EXPECT_EQ(maximos[0]->CommandText, "SELECT MAX(RMT_BOPE) AS RMT_BOPE FROM NM_CONBP \r\n"
                                       " WHERE COD_EMPR = :P_COD_EMPR \r\n"
                                       "   AND OPC_CERT = :P_OPC_CERT \r\n");
    const auto pedidos = De("DtsPNmTipce");
    ASSERT_FALSE(pedidos.empty());
    // The last request is taken because others to this provider may come before it; the check for
    // an empty list above must stay ahead of back().
    const TRecordsRequest& r = *pedidos.back();
    const auto it = std::find_if(r.Params.begin(), r.Params.end(), [](const TParamData& p) {
        return p.Name.compare("PCODEMPR", Qt::CaseInsensitive) == 0;
    });
    ASSERT_NE(it, r.Params.end());
    EXPECT_EQ(it->DataType, TFieldType::ftInteger);
    EXPECT_EQ(it->Value.toInt(), 1);
}

TEST_F(ServerCalls, TheLookupsFirstStatementFetchesNoRows) {
    Dtm()->QryNmConbp->Append();
    // The Tag holds the selected company, which the expected statement carries as a literal:
    // cod_empr =1.
    Application()->Tag = 1;
    Frm()->KpfCertif->Click(); // the driver cancels the criteria and the dialog
    const auto pedidos = De("DtsPTemporal");
    ASSERT_FALSE(pedidos.empty());
    // The closing AND 1=0 is true for no row, so this statement brings the columns without any
    // data; the dialog can ask for its criteria before anything is searched.
    EXPECT_EQ(pedidos.front()->CommandText, " Select a.cod_tice,a.des_tice,a.opc_cert \r\n"
                                            " from NM_TIPCE a  \r\n"
                                            " where a.BON_PENS = 'S'      \r\n"
                                            "   and a.cod_empr =1\r\n"
                                            " AND 1=0");
}

TEST_F(ServerCalls, ALookupWhoseQueryFailsIsShownAndWritesNothing) {
    Dtm()->QryNmConbp->Append();
    // A known value set beforehand, so that a lookup writing its result despite the failure would
    // show.
    gInCodTice = 3;
    // Only this provider fails, so the register keeps its inserted row while the lookup's query
    // breaks.
    Falla = "DtsPTemporal";
    Frm()->KPFEmpleado->Click();
    ASSERT_EQ(Errores.size(), 1);
    EXPECT_TRUE(Errores[0].contains("bi_emple")) << Errores[0].toStdString();
    EXPECT_TRUE(Driver.Modals.isEmpty()) << "the dialog is not shown";
    EXPECT_TRUE(Dtm()->QryNmConbpCOD_EMPL->IsNull());
    EXPECT_EQ(gInCodTice, 3);
    EXPECT_EQ(Dtm()->QryNmConbp->State(), TDataSetState::dsInsert) << "the row being entered stays";
}

// Makes the same click twice, first in browse state and then after Edit, so the dataset's state is
// the only thing that decides whether a request goes out.
TEST_F(ServerCalls, TheIdentificationsEllipsisRunsTheEmployeeLookupWhileEditing) {
    TTarsolDBgrid* g = Frm()->DBGFrm;
    g->SetSelectedIndex(1); // COD_EMPL
    g->EditButtonClick();
    EXPECT_TRUE(De("DtsPTemporal").empty()) << "browse state: nothing opens";
    Dtm()->QryNmConbp->Edit();
    g->EditButtonClick();
    const auto pedidos = De("DtsPTemporal");
    ASSERT_FALSE(pedidos.empty());
    // Only the start of the statement is compared; the rest of the query may change without
    // failing this test.
    EXPECT_TRUE(pedidos.front()->CommandText.startsWith(
        "select a.cod_empl, a.nom_empl, a.ape_empl, b.nro_cont, a.cod_inte\r\n"));
    EXPECT_TRUE(Driver.Modals.contains("TCaptura"));
}

} // namespace
