// A host that loads the module before it has created its application object: the load must
// return no window and say why, instead of ending the host's process inside the toolkit.
#include "KNmConbp.h"

#include "ui/Forms.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

decltype(&KOpLoadDllW) LoadExport() {
    void* handle = dlopen(KTEST_BIN_DIR "/libKNmConbp.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return reinterpret_cast<decltype(&KOpLoadDllW)>(dlsym(handle, "KOpLoadDllW"));
}

KNativeWindow Load(decltype(&KOpLoadDllW) load) {
    return load(0, u"local", u"KNMCONBP", u"servidor1", u"DEMO", u"demo", u"1", u"", u"2.5.1;2026-12-01");
}

TEST(LoadWithoutApplication, ReturnsNoWindowAndHandsTheReasonToTheErrorHandler) {
    auto load = LoadExport();
    ASSERT_NE(load, nullptr) << dlerror();
    QString reason;
    Application()->OnException = [&](const std::exception& e) {
        const auto* k = dynamic_cast<const Exception*>(&e);
        reason = k ? k->Message() : QString::fromUtf8(e.what());
    };
    EXPECT_EQ(Load(load), KNativeWindow(0));
    Application()->OnException = nullptr;
    EXPECT_TRUE(reason.contains(QLatin1String("application object"))) << reason.toStdString();
}

TEST(LoadWithoutApplication, WithoutAHandlerTheReasonGoesToStandardError) {
    auto load = LoadExport();
    ASSERT_NE(load, nullptr) << dlerror();
    testing::internal::CaptureStderr();
    const KNativeWindow window = Load(load);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window, KNativeWindow(0));
    EXPECT_NE(err.find("application object"), std::string::npos) << err;
}

} // namespace

// No QApplication on purpose: this is the host that has not made one yet.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
