#pragma once
// QString to and from the three kinds of boundary text of KTextTypes.h, and holders that give
// back what they own on every path. C++ only.
//
// Ownership: the From... functions copy and leave their argument to its owner. ToBSTR and ToUStr
// return a new allocation that the caller owns (free it with KSysFreeString, release it with
// KUStrRelease, or hand it to TBStr / TUStrRef); they raise std::bad_alloc when memory runs out.
#include "KTextTypes.h"

#include <QString>
#include <memory>
#include <utility>

QString FromBSTR(KBSTR s);                // NULL gives the empty text; embedded 0x0000 kept
KBSTR ToBSTR(const QString& s);           // never NULL, the empty text included
QString FromPWideChar(const char16_t* s); // NULL gives the empty text
QString FromUStr(KUStr s);                // NULL gives the empty text
KUStr ToUStr(const QString& s);           // one reference, never NULL

// Owns one automation string and frees it when it goes.
struct TBStrFree {
    void operator()(KBSTR s) const noexcept { KSysFreeString(s); }
};
using TBStr = std::unique_ptr<KWideChar, TBStrFree>;

// Holds one reference to a counted string: copying takes another, destruction gives it back.
class TUStrRef {
public:
    TUStrRef() = default;
    // Takes a reference of its own; the caller keeps the one it had.
    explicit TUStrRef(KUStr s) : FStr(s) { KUStrAddRef(FStr); }
    // Takes over the reference the caller had, as from KUStrNew or ToUStr.
    static TUStrRef Adopt(KUStr s) {
        TUStrRef ref;
        ref.FStr = s;
        return ref;
    }
    TUStrRef(const TUStrRef& other) : TUStrRef(other.FStr) {}
    TUStrRef(TUStrRef&& other) noexcept : FStr(other.FStr) { other.FStr = nullptr; }
    TUStrRef& operator=(TUStrRef other) noexcept {
        std::swap(FStr, other.FStr);
        return *this;
    }
    ~TUStrRef() { KUStrRelease(FStr); }

    KUStr Get() const { return FStr; }
    QString ToQString() const { return FromUStr(FStr); }

private:
    KUStr FStr = nullptr;
};
