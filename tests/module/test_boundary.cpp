// The module's twelve exports, reached as a host reaches them: dlopen of the built library,
// automation strings from the platform's allocator, the shared variables read back.
#include "KNmConbp.h"

#include "base/SharedVars.h"
#include "rtl/KTextConv.h"
#include "rtl/LocalTime.h"
#include "rtl/StringList.h"
#include "ui/Forms.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Calls the built library's exports through pointers looked up at run time, then checks what they
// leave behind: returned strings, the shared gSt variables and gSlParams, and the components owned
// by the application object. One process-wide handle serves the tests; the fixture looks up its
// pointers before each test and unloads after it. Failures inside an export are expected at the
// application's error handler, so a test that cares about them puts an Errors object on its stack
// before the first call. The main function prepares the environment before the application object
// exists and before the first test opens the library.
struct Module {
    void* Handle = nullptr;
    // F comes from decltype on the header's declaration, so the call is checked against that
    // signature at compile time while the address comes from dlsym. A missing name is recorded as
    // a failure without stopping the test, and null is returned.
    template <class F> F Get(const char* name) {
        auto f = reinterpret_cast<F>(dlsym(Handle, name));
        if (!f)
            ADD_FAILURE() << "missing export " << name;
        return f;
    }
    // RTLD_NOW resolves the library's undefined symbols here, so an unresolved one gives a null
    // Handle instead of failing in the middle of a test. RTLD_LOCAL keeps its symbols out of the
    // global scope, which is why lookups go through Handle.
    Module() { Handle = dlopen(KTEST_BIN_DIR "/libKNmConbp.so", RTLD_NOW | RTLD_LOCAL); }
};

// Opened on first use, after main has set the database path, and not closed by Module, so the
// looked-up pointers stay valid from test to test.
Module& Lib() {
    static Module m;
    return m;
}

// Collects what reaches the application's handler while the object lives. The handler captures
// this, so the destructor must clear it. A local of the test body is gone before TearDown, so
// errors of that last unload are not collected.
struct Errors {
    QStringList Messages;
    Errors() {
        Application()->OnException = [this](const std::exception& e) {
            const auto* k = dynamic_cast<const Exception*>(&e);
            Messages << (k ? k->Message() : QString::fromUtf8(e.what()));
        };
    }
    ~Errors() { Application()->OnException = nullptr; }
};

class Boundary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Lib().Handle, nullptr) << dlerror();
        load = Lib().Get<decltype(&KOpLoadDll)>("KOpLoadDll");
        loadW = Lib().Get<decltype(&KOpLoadDllW)>("KOpLoadDllW");
        unload = Lib().Get<decltype(&KOpUnLoadDll)>("KOpUnLoadDll");
        tamanoW = Lib().Get<decltype(&CambiarTamanoW)>("CambiarTamanoW");
        tamano = Lib().Get<decltype(&CambiarTamano)>("CambiarTamano");
        altura = Lib().Get<decltype(&CambiarAltura)>("CambiarAltura");
    }
    // Runs also after tests that loaded nothing or have already unloaded, so it depends on the
    // unload being repeatable.
    void TearDown() override { unload(); }

    KNativeWindow LoadDemo(const char16_t* params = u"", const char16_t* password = u"demo") {
        return loadW(0, u"local", u"KNMCONBP", u"servidor1", u"DEMO", password, u"1", params,
                     u"2.5.1;2026-12-01");
    }

    decltype(&KOpLoadDll) load = nullptr;
    decltype(&KOpLoadDllW) loadW = nullptr;
    decltype(&KOpUnLoadDll) unload = nullptr;
    decltype(&CambiarTamanoW) tamanoW = nullptr;
    decltype(&CambiarTamano) tamano = nullptr;
    decltype(&CambiarAltura) altura = nullptr;
};

TEST_F(Boundary, IdentityAnswersBeforeAnyLoad) {
    auto nameNet = Lib().Get<decltype(&getServerNameNet)>("getServerNameNet");
    // The variable starts with a string of its own, to exercise the replacement; the null start of
    // g below covers the case with nothing to release.
    KBSTR s = ToBSTR(QStringLiteral("old content, released by the call"));
    nameNet(&s);
    EXPECT_EQ(FromBSTR(s), "KNmConbpBD.KNmConbp");
    KSysFreeString(s);

    auto guidNet = Lib().Get<decltype(&getServerGuidNet)>("getServerGuidNet");
    KBSTR g = nullptr;
    guidNet(&g);
    EXPECT_EQ(FromBSTR(g), "{F884F9CE-747F-43AC-8EF5-D278377FE319}");
    KSysFreeString(g);

    auto publicTW = Lib().Get<decltype(&getServerPublicTW)>("getServerPublicTW");
    const char16_t* first = nullptr;
    const char16_t* second = nullptr;
    // EXPECT_EQ takes first by reference, so it is compared after the call has written it: the
    // returned pointer and the out parameter must be the same.
    EXPECT_EQ(publicTW(&first), first);
    publicTW(&second);
    // Two calls must give the same address, not merely equal text. Nothing is freed here, unlike
    // the automation strings, which the caller releases.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(FromPWideChar(first)).hasMatch());

    auto publicT = Lib().Get<decltype(&getServerPublicT)>("getServerPublicT");
    KBSTR p = nullptr;
    publicT(&p);
    EXPECT_EQ(FromBSTR(p), FromPWideChar(first));
    KSysFreeString(p);

    const char16_t* n = nullptr;
    EXPECT_EQ(FromPWideChar(Lib().Get<decltype(&getServerNameNetW)>("getServerNameNetW")(&n)),
              "KNmConbpBD.KNmConbp");
    EXPECT_EQ(FromPWideChar(Lib().Get<decltype(&getServerGuidNetW)>("getServerGuidNetW")(&n)),
              "{F884F9CE-747F-43AC-8EF5-D278377FE319}");
}

TEST_F(Boundary, ResizeBeforeLoadDoesNothing) {
    Errors errors;
    altura(400);
    tamano(800, 600);
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(Boundary, LoadWithAutomationStringsFillsTheSharedVariables) {
    Errors errors;
    std::vector<KBSTR> args;
    for (const char* t :
         {"local", "KNMCONBP", "servidor1", "DEMO", "demo", "1", "X \"AND B C\" Y", "2.5.1;2026-12-01"})
        args.push_back(ToBSTR(QString::fromUtf8(t)));
    const KNativeWindow handle =
        load(7, args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
    ASSERT_NE(handle, 0u) << errors.Messages.join("\n").toStdString();
    // The host's strings are its own: still valid after the call.
    EXPECT_EQ(FromBSTR(args[2]), "servidor1");
    for (KBSTR s : args)
        KSysFreeString(s);

    EXPECT_EQ(gStProtocolo, "local");
    EXPECT_EQ(gStAliasCnx, "KNMCONBP");
    EXPECT_EQ(gStParSrv, "servidor1");
    EXPECT_EQ(gStParUsu, "DEMO");
    EXPECT_EQ(gStParPas, "demo");
    EXPECT_EQ(gStParEmp, "1");
    // The extra parameters X "AND B C" Y are split in two: the quoted part lands here without its
    // quotes, and the words outside it, X and Y, become the two entries of gSlParams.
    EXPECT_EQ(gStParHpv, "AND B C");
    ASSERT_NE(gSlParams, nullptr);
    ASSERT_EQ(gSlParams->Count(), 2);
    EXPECT_EQ(gSlParams->Strings(0), "X");
    EXPECT_EQ(gSlParams->Strings(1), "Y");
    EXPECT_EQ(gStServerGUID, "{7022ED37-ACA2-4303-946C-00727F5DE678}");
    EXPECT_EQ(gStServerName, "KNmConbp.KNmConbpDmr");
    EXPECT_EQ(gStServerGUIDNet, "{F884F9CE-747F-43AC-8EF5-D278377FE319}");
    EXPECT_EQ(gStServerNameNet, "KNmConbpBD.KNmConbp");
    EXPECT_EQ(gStVersionCliente, "2.5.1");
    EXPECT_EQ(gStFechaCliente, "2026-12-01");
    // The load puts the password into gStParPas and nowhere else.
    for (const QString* v : {&gStParSrv, &gStParUsu, &gStParEmp, &gStParHpv, &gStAliasCnx, &gStProtocolo,
                             &gStVersionCliente, &gStFechaCliente})
        EXPECT_NE(*v, "demo");

    // The handle is a Qt window id of this same process, so it can be turned back into the widget.
    QWidget* window = QWidget::find(WId(handle));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FrmNmConbp");
    EXPECT_NE(Application()->FindComponent("DtmNmConbp"), nullptr);
    EXPECT_NE(Application()->FindComponent("Captura"), nullptr);
}

TEST_F(Boundary, ResizeWithCountedStrings) {
    Errors errors;
    const KNativeWindow handle = LoadDemo();
    ASSERT_NE(handle, 0u) << errors.Messages.join("\n").toStdString();
    QWidget* window = QWidget::find(WId(handle));
    ASSERT_NE(window, nullptr);

    KUStr w = ToUStr(QStringLiteral("800"));
    KUStr h = ToUStr(QStringLiteral("600"));
    tamanoW(w, h);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_TRUE(errors.Messages.isEmpty());

    // A text that is no number must not throw across the export: the size stays as it was and the
    // error arrives once at the handler.
    KUStr bad = ToUStr(QStringLiteral("80x"));
    tamanoW(bad, h);
    EXPECT_EQ(window->size(), QSize(800, 600)) << "nothing is resized";
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_TRUE(errors.Messages[0].contains("80x"));
    // The call held and released its references: ours are still the only ones.
    KUStrRelease(w);
    KUStrRelease(h);
    KUStrRelease(bad);
}

TEST_F(Boundary, BlankExtraParametersAreKeptAsGivenAndSkipTheSplitter) {
    Errors errors;
    // The test's own list stands in for the parameters; finding the same pointer after the load
    // shows that no new list took its place.
    auto* sentinel = new TStringList();
    gSlParams = sentinel;
    ASSERT_NE(LoadDemo(u" \t \r\n "), 0u) << errors.Messages.join("\n").toStdString();
    EXPECT_EQ(gStParHpv, " \t \r\n ") << "only a copy is trimmed for the test";
    EXPECT_EQ(gSlParams, sentinel);
}

TEST_F(Boundary, ResizeConvertsTheWidthFirst) {
    Errors errors;
    ASSERT_NE(LoadDemo(), 0u) << errors.Messages.join("\n").toStdString();
    // Both texts are invalid, so the one quoted in the message tells which was converted first; a
    // single message shows that the height was not tried afterwards.
    KUStr w = ToUStr(QStringLiteral("80x"));
    KUStr h = ToUStr(QStringLiteral("60y"));
    tamanoW(w, h);
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_TRUE(errors.Messages[0].contains("80x")) << "the width's text is refused first";
    EXPECT_FALSE(errors.Messages[0].contains("60y"));
    KUStrRelease(w);
    KUStrRelease(h);
}

TEST_F(Boundary, LoadWithNullPointersLeavesTheValuesEmptyAndSkipsTheSplitter) {
    Errors errors;
    auto* sentinel = new TStringList();
    gSlParams = sentinel;
    const KNativeWindow handle =
        loadW(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"1;2");
    for (const QString* v :
         {&gStProtocolo, &gStAliasCnx, &gStParSrv, &gStParUsu, &gStParPas, &gStParEmp, &gStParHpv})
        EXPECT_TRUE(v->isEmpty());
    EXPECT_EQ(gSlParams, sentinel);
    // Without a user the base form's login refuses: the window is not created, the error reaches
    // the host's handler, and the data module created before it remains until the unload.
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(errors.Messages.size(), 1);
    EXPECT_NE(Application()->FindComponent("DtmNmConbp"), nullptr);
    EXPECT_EQ(Application()->FindComponent("FrmNmConbp"), nullptr);
    EXPECT_EQ(Application()->FindComponent("Captura"), nullptr);
    tamano(800, 600); // gFrmPrograma is not set: nothing to resize, nothing raised
    EXPECT_EQ(errors.Messages.size(), 1);
    unload();
    EXPECT_EQ(Application()->FindComponent("DtmNmConbp"), nullptr);
    unload(); // a second unload is harmless
}

TEST_F(Boundary, SecondLoadReplacesTheFirstCleanly) {
    Errors errors;
    const KNativeWindow first = LoadDemo();
    ASSERT_NE(first, 0u) << errors.Messages.join("\n").toStdString();
    // The count after one load is the baseline. No unload is called between the two loads, so an
    // equal count means the second load removed what the first created.
    const int components = Application()->ComponentCount();
    const KNativeWindow second = LoadDemo();
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Application()->ComponentCount(), components) << "the first load's objects were freed";
    EXPECT_NE(QWidget::find(WId(second)), nullptr);
    unload();
    EXPECT_EQ(Application()->FindComponent("FrmNmConbp"), nullptr);
    tamano(800, 600); // after the unload: nothing happens
    EXPECT_TRUE(errors.Messages.isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    QTemporaryDir dir(qEnvironmentVariable("KNMCONBP_TEST_TMP", QDir::tempPath()) + "/boundary-XXXXXX");
    // Must be set before the first load, so the in-process server uses a database in the temporary
    // directory, which is removed when dir goes out of scope.
    qputenv("KNMCONBP_DB", dir.filePath("knmconbp.sqlite").toUtf8());
    // Qt reads the platform when the application object is constructed, so the default is set
    // before that; a value chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TQtApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
