// The boundary text calls as a host finds them: by their C names in the built libkplatform.so.
#include "rtl/KTextTypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(RtlExports, TextCallsAreExportedWithCNames) {
    // RTLD_NOW resolves the library's function references while loading, so an unresolved one
    // fails the assertion below instead of a later call. RTLD_LOCAL keeps its symbols out of
    // global lookup.
    void* lib = dlopen(KTEST_BIN_DIR "/libkplatform.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"KSysAllocStringLen", "KSysAllocString", "KSysFreeString", "KSysStringLen",
                             "KUStrNew", "KUStrAddRef", "KUStrRelease", "KUStrLength"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;

    // decltype does not evaluate its operand: the header lends its signature, while the address
    // comes from the loaded library.
    const auto alloc = reinterpret_cast<decltype(&KSysAllocString)>(dlsym(lib, "KSysAllocString"));
    const auto length = reinterpret_cast<decltype(&KSysStringLen)>(dlsym(lib, "KSysStringLen"));
    const auto release = reinterpret_cast<decltype(&KSysFreeString)>(dlsym(lib, "KSysFreeString"));
    ASSERT_TRUE(alloc && length && release);
    KBSTR s = alloc(u"800");
    EXPECT_EQ(length(s), 3u);
    // The text goes back through the same library, and before dlclose, after which these pointers
    // may no longer be called.
    release(s);
    dlclose(lib);
}

} // namespace
