// The boundary text types: memory layouts, ownership and lifetime, and the QString conversions.
#include "RtlTestSupport.h"
#include "rtl/KTextConv.h"
#include "rtl/KTextTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>

// C linkage makes these names match functions compiled as C. The last test in the file expects 0
// from both.
extern "C" int KTestBStrFromC(void);
extern "C" int KTestUStrFromC(void);

namespace {

// Reads the four bytes before the text directly, so the layout is checked independently of
// KSysStringLen. The pointer must not be null. memcpy avoids reading the storage through a pointer
// of another type.
std::uint32_t PrefixOf(KBSTR s) {
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - 4, sizeof bytes);
    return bytes;
}

// Mirrors the eight bytes before a KUStr's text. HeaderOf copies them straight over this struct,
// so the order and width of the fields must follow the real layout.
struct THeader {
    std::int32_t RefCount;
    std::int32_t Length;
};

// Returns a snapshot: later reference changes do not show in it, so the tests call it again after
// each step. The string must still be alive, because a freed header can't be read.
THeader HeaderOf(KUStr s) {
    THeader h;
    std::memcpy(&h, reinterpret_cast<const unsigned char*>(s) - 8, sizeof h);
    return h;
}

// Bytes the allocator has handed out and not had back, over all arenas.
std::size_t InUse() {
    // glibc may serve large blocks by mapping them directly, and counts those in hblkhd, not in
    // uordblks. Without the sum a kBig allocation could go unseen.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Large enough that nothing else the test does comes near it.
constexpr int kBig = 4 << 20;
// Under valgrind or a sanitizer the allocator is replaced and reports nothing; those check leaks
// and double frees themselves.
constexpr const char* kNoReport = "the allocator does not report its use";

TEST(KBSTR, PrefixHoldsTheByteCountThenTextThenOneTerminator) {
    const char16_t text[] = u"Hola";
    KBSTR s = KSysAllocStringLen(text, 4);
    // A fatal check, because the lines below read through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PrefixOf(s), 8u);
    EXPECT_EQ(KSysStringLen(s), 4u);
    // Four characters of two bytes each make the eight bytes compared here and counted in the
    // prefix.
    EXPECT_EQ(std::memcmp(s, text, 8), 0);
    EXPECT_EQ(s[4], 0);
    KSysFreeString(s);
}

TEST(KBSTR, CopiesExactlyLenCharactersEmbeddedZerosIncluded) {
    const char16_t text[] = {u'a', 0, u'b', u'c', u'd'};
    // The source goes on after the third character, so a copy that ran too far would show 'c' at
    // position 3. The zero at position 1 must not end the copy.
    KBSTR s = KSysAllocStringLen(text, 3);
    EXPECT_EQ(PrefixOf(s), 6u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], 0); // the terminator, not 'c'
    EXPECT_EQ(FromBSTR(s), QString(QChar(u'a')) + QChar(0) + QChar(u'b'));
    KSysFreeString(s);
}

TEST(KBSTR, NullSourceGivesZerosAndZeroLengthIsAString) {
    KBSTR s = KSysAllocStringLen(nullptr, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PrefixOf(s), 6u);
    // The loop goes up to 3 inclusive: three zeroed characters and the terminator behind them.
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(s[i], 0);
    KSysFreeString(s);

    KBSTR empty = KSysAllocStringLen(u"x", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(PrefixOf(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    KSysFreeString(empty);
}

TEST(KBSTR, FromZeroTerminatedTextAndNull) {
    KBSTR s = KSysAllocString(u"KNmConbpBD.KNmConbp");
    // 19 characters of two bytes give the prefix of 38; the terminator is counted in neither.
    EXPECT_EQ(KSysStringLen(s), 19u);
    EXPECT_EQ(PrefixOf(s), 38u);
    KSysFreeString(s);
    EXPECT_EQ(KSysAllocString(nullptr), nullptr);
    EXPECT_EQ(KSysStringLen(nullptr), 0u);
    KSysFreeString(nullptr); // does nothing
}

TEST(KBSTR, LengthBeyondThePrefixIsRefused) {
    // 0x80000000 characters need 2^32 bytes, one more than a 32-bit prefix can hold; the count
    // would wrap to 0.
    EXPECT_EQ(KSysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(KBSTR, FreeGivesTheMemoryBack) {
    const std::size_t before = InUse();
    KBSTR s = KSysAllocStringLen(nullptr, kBig);
    ASSERT_NE(s, nullptr);
    // kBig characters take 2 * kBig bytes, 8 MiB, so usage must grow by at least that much. If it
    // does not, the figures can't be used, and the string is freed before skipping so that the
    // skip leaks nothing.
    if (InUse() < before + 2 * kBig) {
        KSysFreeString(s);
        GTEST_SKIP() << kNoReport;
    }
    KSysFreeString(s);
    // The limit is half the block's size, which leaves room for small unrelated allocations while
    // still catching a block that was kept.
    EXPECT_LT(InUse(), before + kBig);
}

TEST(KUStr, HeaderHoldsRefCountThenLengthThenTextAndTerminator) {
    KUStr s = KUStrNew(u"600", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(HeaderOf(s).RefCount, 1);
    EXPECT_EQ(HeaderOf(s).Length, 3);
    EXPECT_EQ(KUStrLength(s), 3);
    EXPECT_EQ(std::memcmp(s, u"600", 8), 0); // the three characters and the terminator
    KUStrRelease(s);
}

TEST(KUStr, NullSourceZeroAndNegativeLength) {
    KUStr zeros = KUStrNew(nullptr, 2);
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(zeros[1], 0);
    EXPECT_EQ(zeros[2], 0);
    EXPECT_EQ(KUStrLength(zeros), 2);
    KUStrRelease(zeros);

    KUStr empty = KUStrNew(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(KUStrLength(empty), 0);
    EXPECT_EQ(empty[0], 0);
    KUStrRelease(empty);

    // A negative length gives null, unlike zero, which above gives a real string that has to be
    // released.
    EXPECT_EQ(KUStrNew(u"x", -1), nullptr);
    EXPECT_EQ(KUStrLength(nullptr), 0);
    KUStrAddRef(nullptr); // both do nothing
    KUStrRelease(nullptr);
}

// The count goes 1, 3, 2, 1. The header is not read after the final release, since the memory is
// gone by then.
TEST(KUStr, ReferencesCountUpAndDown) {
    KUStr s = KUStrNew(u"abc", 3);
    KUStrAddRef(s);
    KUStrAddRef(s);
    EXPECT_EQ(HeaderOf(s).RefCount, 3);
    KUStrRelease(s);
    EXPECT_EQ(HeaderOf(s).RefCount, 2);
    EXPECT_EQ(FromUStr(s), "abc");
    KUStrRelease(s);
    EXPECT_EQ(HeaderOf(s).RefCount, 1);
    KUStrRelease(s);
}

TEST(KUStr, TheLastReleaseFrees) {
    const std::size_t before = InUse();
    KUStr s = KUStrNew(nullptr, kBig);
    ASSERT_NE(s, nullptr);
    if (InUse() < before + 2 * kBig) {
        KUStrRelease(s);
        GTEST_SKIP() << kNoReport;
    }
    // Adding and dropping a reference brings the count back to 1, so the first release must not
    // free the block and the second must.
    KUStrAddRef(s);
    KUStrRelease(s);
    EXPECT_GE(InUse(), before + 2 * kBig); // one reference left: still there
    KUStrRelease(s);
    EXPECT_LT(InUse(), before + kBig);
}

TEST(KTextConv, RoundTripsKeepEveryUnit) {
    const QString texts[] = {
        "",
        "KNmConbp",
        QString::fromUtf8("Identificación ñ €"),
        QString::fromUtf8("\xF0\x9F\x98\x80 outside the basic plane"),
        QString(QChar(0xFEFF)) + "starts with a byte-order mark",
        QString("a") + QChar(0) + "b",
    };
    // The sizes are compared as well as the texts: in UTF-16 the character outside the basic plane
    // takes two units, and the embedded zero must not cut "a", zero, "b" down to one.
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        TBStr b(ToBSTR(t));
        ASSERT_NE(b.get(), nullptr);
        EXPECT_EQ(KSysStringLen(b.get()), static_cast<unsigned>(t.size()));
        EXPECT_EQ(FromBSTR(b.get()), t);

        // Adopt takes over the reference that ToUStr returns without adding one, hence the count
        // of 1. The plain constructor, used in the TUStrRef test below, adds its own.
        const TUStrRef u = TUStrRef::Adopt(ToUStr(t));
        ASSERT_NE(u.Get(), nullptr);
        EXPECT_EQ(HeaderOf(u.Get()).RefCount, 1);
        EXPECT_EQ(KUStrLength(u.Get()), t.size());
        EXPECT_EQ(u.ToQString(), t);
    }
}

TEST(KTextConv, NullReadsAsEmpty) {
    EXPECT_TRUE(FromBSTR(nullptr).isEmpty());
    EXPECT_TRUE(FromPWideChar(nullptr).isEmpty());
    EXPECT_TRUE(FromUStr(nullptr).isEmpty());
}

// With no stored length to go by, reading ends at the zero after "80"; the '9' behind it must not
// appear.
TEST(KTextConv, ZeroTerminatedTextStopsAtTheFirstZero) {
    const char16_t text[] = {u'8', u'0', 0, u'9', 0};
    EXPECT_EQ(FromPWideChar(text), "80");
    EXPECT_EQ(FromPWideChar(u""), "");
}

TEST(TUStrRef, HoldsOneReferenceWhileItLives) {
    KUStr s = KUStrNew(u"800", 3);
    {
        // The count starts at 1 for s itself. The constructor and the copy each add one, giving 3;
        // the move adds none; assigning to the empty holder makes 4.
        TUStrRef held(s);
        EXPECT_EQ(HeaderOf(s).RefCount, 2);
        TUStrRef copy = held;
        EXPECT_EQ(HeaderOf(s).RefCount, 3);
        TUStrRef moved = std::move(copy);
        EXPECT_EQ(HeaderOf(s).RefCount, 3);
        // The moved-from holder must be null, or its destructor would release a reference that
        // moved now owns.
        EXPECT_EQ(copy.Get(), nullptr);
        TUStrRef other;
        other = held;
        EXPECT_EQ(HeaderOf(s).RefCount, 4);
        EXPECT_EQ(moved.ToQString(), "800");
    }
    // Leaving the block releases the references of held, moved and other, so 4 drops to 1. That
    // last one belongs to the test, which releases it by hand.
    EXPECT_EQ(HeaderOf(s).RefCount, 1);
    KUStrRelease(s);
}

TEST(KTextTypes, UsableFromC) {
    EXPECT_EQ(KTestBStrFromC(), 0);
    EXPECT_EQ(KTestUStrFromC(), 0);
}

} // namespace
