// What a clerk reads when something is refused: Spanish, naming the field or the row as the window
// labels it, never the database's own words; Qt's own texts in Spanish too.
#include "NmConbpFixture.h"

#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "components/KNavegador.h"
#include "data/Field.h"
#include "ui/CalendarDialog.h"
#include "ui/DBCtrls.h"

#include <QApplication>
#include <QTest>

#include <QAbstractButton>
#include <QMessageBox>
#include <QToolButton>

namespace {

// A server that has gone away by the time the window applies its changes.
class TLostServer : public IAppServer {
public:
    // Takes ownership of a working server and forwards logins, reads and calls to it, so the
    // window opens and shows rows as usual and fails first when it saves.
    explicit TLostServer(std::unique_ptr<IAppServer> inner) : FInner(std::move(inner)) {}
    TLoginResult Login(const QString& u, const QString& p) override { return FInner->Login(u, p); }
    std::vector<TCompanyItem> UserCompanies() override { return FInner->UserCompanies(); }
    TDataPacket GetRecords(const TRecordsRequest& r) override { return FInner->GetRecords(r); }
    // Throws before the inner server is touched, so nothing is written. The English text plays the
    // raw message that must be replaced by a Spanish one.
    TApplyResult ApplyUpdates(const TApplyRequest&) override {
        throw EConnectionLost(QStringLiteral("connection reset by peer"));
    }
    void Call(const QString& m, QVariantList& a) override { FInner->Call(m, a); }

private:
    std::unique_ptr<IAppServer> FInner;
};

// Register row n = 3 of company 1: employee 80003051, contract "1-0003-1", option BP.
constexpr double kEmpleado = 80003051.0;

class SpanishTexts;
// Act is a plain function pointer, so the lambdas in the table cannot capture; they work through
// the fixture passed to them. That fixture is declared ahead because it needs this type as its
// parameter.
struct TTextCase {
    const char* Name;
    void (*Act)(SpanishTexts& t);
    const char* Expected; // what the message shown must contain
};

// Found by GoogleTest through argument-dependent lookup; a failing case is then printed by name
// instead of as raw bytes.
void PrintTo(const TTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class SpanishTexts : public NmConbpTest, public testing::WithParamInterface<TTextCase> {
public:
    SClientDataSet* R() const { return Dtm()->QryNmConbp; }
    // Goes through the navigator's button and not the dataset's Post, which throws to its caller;
    // this way the refusal ends in Errores, where the test reads it.
    void Grabar() { Frm()->KNvgdrFrm->BtnClick(TNavigateBtn::nbPost); }
    // Builds an unsaved row with the contract and option of an existing one. With kEmpleado the
    // whole key repeats; with a null value the employee stays unset, which gives the missing field
    // case.
    void NuevaFila(const QVariant& empleado) {
        gStOpcCert = "BP";
        R()->Append();
        Dtm()->QryNmConbpOPC_CERT->SetAsString("BP");
        Dtm()->QryNmConbpNRO_CONT->SetAsString("1-0003-1");
        if (!empleado.isNull())
            Dtm()->QryNmConbpCOD_EMPL->SetAsFloat(empleado.toDouble());
        Dtm()->QryNmConbpRMT_BOPE->SetAsInteger(901);
    }
    // What the user types into a field, as an edit writes it.
    void Escribir(const char* field, const QString& text) {
        TField* f = R()->FieldByName(QLatin1String(field));
        R()->Edit();
        // SetText throws on text it cannot convert; Guard hands the exception to the application's
        // handler, as happens for an error in an event.
        Application()->Guard([&] { f->SetText(text); });
    }
    // The order matters: the row is edited in the window first, then changed underneath in the
    // database, and only then saved. The other user touches RMT_BOPE while the window changes
    // FEC_EXPE, so the conflict is reported even though the two edits do not overlap.
    void CambiadaPorOtro() {
        IrA(kEmpleado, "BP");
        R()->Edit();
        Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        Sql(QStringLiteral("UPDATE NM_CONBP SET RMT_BOPE = 777 WHERE COD_EMPL = %1 AND OPC_CERT = 'BP'")
                .arg(kEmpleado, 0, 'f', 0));
        Grabar();
    }
    void SinConexion() {
        SDCOMConnection* c = Frm()->DCOMCnction;
        c->Close();
        // Replaced while the connection is closed, so that the next Open builds the server through
        // it: the real one, wrapped in TLostServer.
        c->SetConnector(
            [](const TConnectionTarget& t) { return std::make_unique<TLostServer>(ConnectToServer(t)); });
        c->Open();
        R()->First();
        R()->Edit();
        Dtm()->QryNmConbpFEC_EXPE->SetAsDateTime(QDateTime(QDate(2026, 1, 6), QTime(0, 0)));
        Grabar();
    }
};

const TTextCase kCases[] = {
    {"RepeatedKey", [](SpanishTexts& t) { t.NuevaFila(kEmpleado), t.Grabar(); },
     "Ya existe un certificado BP para la identificación 80003051, contrato 1-0003-1"},
    {"MissingIdentification", [](SpanishTexts& t) { t.NuevaFila(QVariant()), t.Grabar(); },
     "Falta la Identificación"},
    {"ChangedByAnotherUser", [](SpanishTexts& t) { t.CambiadaPorOtro(); },
     "Otro usuario cambió o borró el registro Código Empresa 1, Identificación 80003051, Nro. Contrato "
     "1-0003-1, "
     "Opción Certificado BP"},
    {"LostConnection", [](SpanishTexts& t) { t.SinConexion(); },
     "Se perdió la conexión con el servidor de aplicación"},
    {"NotAnInteger", [](SpanishTexts& t) { t.Escribir("RMT_BOPE", "abc"); },
     "'abc' no es un valor entero válido"},
    {"NotANumber", [](SpanishTexts& t) { t.Escribir("COD_EMPL", "abc"); }, "'abc' no es un número válido"},
    {"NotADate", [](SpanishTexts& t) { t.Escribir("FEC_EXPE", "31/02/2026"); },
     "'31/02/2026' no es una fecha y hora válida"},
};

TEST_P(SpanishTexts, TheClerkReadsWhatWasRefused) {
    GetParam().Act(*this);
    const QString shown = Errores.join('\n');
    EXPECT_TRUE(shown.contains(QString::fromUtf8(GetParam().Expected))) << shown.toStdString();
    // The Spanish text alone is not enough: a message that also carried the provider's words or
    // the table name would still fail here.
    for (const char* raw : {"Provider", "constraint", "NM_CONBP", "is not a valid", "Record not found"})
        EXPECT_FALSE(shown.contains(QLatin1String(raw))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Refusals, SpanishTexts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TTextCase>& info) {
                             // Becomes the last part of the test's name, as in
                             // TheClerkReadsWhatWasRefused/RepeatedKey, so names must be unique
                             // and hold no spaces.
                             return std::string(info.param.Name);
                         });

using QtSpanish = NmConbpTest;

TEST_F(QtSpanish, ConfirmationButtonsAndTheDatePickerSpeakSpanish) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The ampersand marks the keyboard shortcut in a button's text and is removed before
    // comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QString::fromUtf8("Sí"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), "No");
    TKCalendarDialog picker(QDate(2026, 3, 10));
    // This is the object name Qt gives the button inside its calendar widget, hence the null check
    // before use.
    auto* month = picker.Calendar()->findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toLower(), "marzo");
}

} // namespace

namespace {

using FocusAfterError = NmConbpTest;

TEST_F(FocusAfterError, TheFieldThatRefusedKeepsTheFocusAndTheTypedText) {
    Frm()->show();
    QApplication::setActiveWindow(Frm());
    Frm()->SetVistaGrilla(false);
    TDBEdit* fecha = Frm()->DBEFEcExpe;
    fecha->setFocus();
    QApplication::processEvents();
    // Focus needs an active window and processed events; stopping here separates a failed
    // preparation from a wrong reaction to the error.
    ASSERT_TRUE(fecha->hasFocus());
    fecha->selectAll();
    QTest::keyClicks(fecha, "31/02/2023");
    // Leaving the edit is what writes its text to the field. February has no day 31, so the
    // conversion fails and the focus must come back.
    QTest::keyClick(fecha, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(Errores.size(), 1);
    EXPECT_TRUE(Errores[0].contains("'31/02/2023' no es una fecha y hora válida"))
        << Errores[0].toStdString();
    EXPECT_EQ(QApplication::focusWidget(), fecha) << "not the company box nor the next edit";
    EXPECT_EQ(fecha->text(), "31/02/2023");
    // An arrow key now moves in the edit: the company stays and nothing is saved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Tag holds the current company, so 1 means the arrow key did not reach the company box.
    EXPECT_EQ(Application()->Tag, 1);
    EXPECT_EQ(Dtm()->QryNmConbp->ChangeCount(), 0);
}

} // namespace
