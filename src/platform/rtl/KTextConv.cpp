#include "KTextConv.h"

#include <limits>
#include <new>
#include <string>

static_assert(sizeof(QChar) == sizeof(char16_t));

namespace {

// Both boundary strings count their length in 31 bits.
constexpr qsizetype kMaxLength = std::numeric_limits<int>::max();

const char16_t* Utf16Of(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

// QString(const QChar*, size) copies the units as they are: QString::fromUtf16 would take a
// leading byte-order mark for a marker and drop it.
QString Copy(const char16_t* chars, qsizetype len) {
    return chars ? QString(reinterpret_cast<const QChar*>(chars), len) : QString();
}

} // namespace

QString FromBSTR(KBSTR s) {
    return Copy(s, KSysStringLen(s));
}

KBSTR ToBSTR(const QString& s) {
    KBSTR result = s.size() <= kMaxLength
                       ? KSysAllocStringLen(Utf16Of(s), static_cast<unsigned int>(s.size()))
                       : nullptr;
    if (!result)
        throw std::bad_alloc();
    return result;
}

QString FromPWideChar(const char16_t* s) {
    return s ? Copy(s, static_cast<qsizetype>(std::char_traits<char16_t>::length(s))) : QString();
}

QString FromUStr(KUStr s) {
    return Copy(s, KUStrLength(s));
}

KUStr ToUStr(const QString& s) {
    KUStr result = s.size() <= kMaxLength ? KUStrNew(Utf16Of(s), static_cast<int>(s.size())) : nullptr;
    if (!result)
        throw std::bad_alloc();
    return result;
}
