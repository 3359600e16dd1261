/*
 * Allocates, measures and frees two kinds of UTF-16 text, each held in one malloc block whose
 * header sits just before the pointer handed out. The allocating functions write the header, let
 * FillText write the characters and terminator, and return the address after the header; the
 * others step back from that address to reach it. The headers differ in size (4 and 8 bytes), so a
 * pointer from one family must not be given to the other's functions.
 */
#include "KTextTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

static_assert(sizeof(KWideChar) == 2);

namespace {

constexpr std::size_t kBStrPrefix = sizeof(std::uint32_t);
// The byte count has to fit the 32-bit prefix.
constexpr unsigned int kMaxBStrLength = std::numeric_limits<std::uint32_t>::max() / 2;

// s must not be null; both callers test it first.
unsigned char* BStrBase(KBSTR s) {
    return reinterpret_cast<unsigned char*>(s) - kBStrPrefix;
}

struct TUStrHeader {
    std::int32_t RefCount;
    std::int32_t Length;
};
static_assert(sizeof(TUStrHeader) == 8);

TUStrHeader* HeaderOf(KUStr s) {
    return reinterpret_cast<TUStrHeader*>(reinterpret_cast<unsigned char*>(s) - sizeof(TUStrHeader));
}

// Gives atomic access to a plain field, which keeps the header's layout that of two 32-bit
// integers.
std::atomic_ref<std::int32_t> RefCountOf(KUStr s) {
    return std::atomic_ref<std::int32_t>(HeaderOf(s)->RefCount);
}

// Copies len characters (zeros when src is null) and the terminator to chars.
void FillText(KWideChar* chars, const KWideChar* src, std::size_t len) {
    if (src)
        std::memcpy(chars, src, len * sizeof(KWideChar));
    else
        std::memset(chars, 0, len * sizeof(KWideChar));
    chars[len] = 0;
}

} // namespace

extern "C" {

KBSTR KSysAllocStringLen(const KWideChar* src, unsigned int len) {
    if (len > kMaxBStrLength)
        return nullptr;
    // At the largest len, 2147483647, this is 4294967294, which still fits the prefix.
    const std::uint32_t bytes = len * sizeof(KWideChar);
    auto* base = static_cast<unsigned char*>(std::malloc(kBStrPrefix + bytes + sizeof(KWideChar)));
    if (!base)
        return nullptr;
    std::memcpy(base, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<KWideChar*>(base + kBStrPrefix);
    FillText(chars, src, len);
    return chars;
}

KBSTR KSysAllocString(const KWideChar* zeroTerminated) {
    if (!zeroTerminated)
        return nullptr;
    const std::size_t len = std::char_traits<char16_t>::length(zeroTerminated);
    if (len > kMaxBStrLength)
        return nullptr;
    return KSysAllocStringLen(zeroTerminated, static_cast<unsigned int>(len));
}

void KSysFreeString(KBSTR s) {
    if (s)
        std::free(BStrBase(s));
}

unsigned int KSysStringLen(KBSTR s) {
    if (!s)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, BStrBase(s), sizeof bytes);
    return bytes / sizeof(KWideChar);
}

KUStr KUStrNew(const KWideChar* src, int len) {
    if (len < 0)
        return nullptr;
    // Widened before the terminator is added below: count + 1 in int would overflow for the
    // largest len.
    const auto count = static_cast<std::size_t>(len);
    void* base = std::malloc(sizeof(TUStrHeader) + (count + 1) * sizeof(KWideChar));
    if (!base)
        return nullptr;
    auto* header = new (base) TUStrHeader{1, len};
    auto* chars = reinterpret_cast<KWideChar*>(header + 1);
    FillText(chars, src, count);
    return chars;
}

// Relaxed order is enough, because the caller already holds a reference and the count cannot reach
// zero meanwhile.
void KUStrAddRef(KUStr s) {
    if (s)
        RefCountOf(s).fetch_add(1, std::memory_order_relaxed);
}

void KUStrRelease(KUStr s) {
    // acq_rel: the holder that frees sees every other holder's use finished.
    if (s && RefCountOf(s).fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(HeaderOf(s));
}

int KUStrLength(KUStr s) {
    return s ? HeaderOf(s)->Length : 0;
}

} // extern "C"
