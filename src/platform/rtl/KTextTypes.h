/*
 * The three kinds of text that cross the C boundary between a host and the platform or a module.
 * This header compiles as C (C11) and as C++; the functions have C linkage and are exported from
 * libkplatform.so.
 *
 * 1. Automation strings (KBSTR). Memory layout: a 4-byte length prefix holding the number of BYTES
 *    of text, then the UTF-16 text, then one 0x0000 terminator; the pointer points at the first
 *    character, just after the prefix. The text may itself contain 0x0000: its length is the prefix,
 *    not the terminator. NULL stands for the empty text wherever a KBSTR is read.
 *    Ownership: whoever receives a KBSTR from KSysAllocString or KSysAllocStringLen owns it and
 *    frees it exactly once with KSysFreeString. A KBSTR passed by value into a call stays the
 *    caller's: the callee copies what it needs and frees nothing.
 *
 * 2. Zero-terminated UTF-16 text (const KWideChar *). Borrowed: valid for the duration of the call
 *    it is passed to, never freed by the receiver. NULL reads as the empty text.
 *
 * 3. Counted runtime strings (KUStr), reference-counted and shared by host and module. Memory
 *    layout: a header of a 32-bit reference count and then a 32-bit length in characters, just
 *    before the first character; the UTF-16 text ends with one 0x0000. The pointer points at the
 *    first character. NULL stands for the empty text wherever a KUStr is read.
 *    Ownership: KUStrNew returns a string with one reference, owned by the caller. Each holder
 *    that keeps the string beyond a call takes a reference with KUStrAddRef and gives it back with
 *    KUStrRelease; the last release frees it. The count changes atomically, so holders on
 *    different threads may add and release references; the text itself is never changed.
 */
#ifndef KPLATFORM_RTL_KTEXTTYPES_H
#define KPLATFORM_RTL_KTEXTTYPES_H

#ifdef __cplusplus
typedef char16_t KWideChar;
#else
#include <uchar.h>
typedef char16_t KWideChar; /* uint_least16_t in C: the same 16-bit unit */
#endif

typedef KWideChar* KBSTR;
typedef KWideChar* KUStr;

#define K_TEXT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* A new automation string holding len characters copied from src, or len zero characters when src
 * is NULL, then the terminator. NULL when the memory cannot be had or len is beyond 2^31 - 1. */
K_TEXT_EXPORT KBSTR KSysAllocStringLen(const KWideChar* src, unsigned int len);
/* A new automation string copied from zero-terminated text; NULL for a NULL src. */
K_TEXT_EXPORT KBSTR KSysAllocString(const KWideChar* zeroTerminated);
/* Frees an automation string; NULL does nothing. */
K_TEXT_EXPORT void KSysFreeString(KBSTR s);
/* The length in characters (the prefix divided by two); 0 for NULL. */
K_TEXT_EXPORT unsigned int KSysStringLen(KBSTR s);

/* A new counted string with one reference, holding len characters copied from src, or len zero
 * characters when src is NULL. len 0 gives a string of length 0, which is released like any other.
 * NULL for a negative len or when the memory cannot be had. */
K_TEXT_EXPORT KUStr KUStrNew(const KWideChar* src, int len);
/* Takes one more reference; NULL does nothing. */
K_TEXT_EXPORT void KUStrAddRef(KUStr s);
/* Gives one reference back and frees the string with the last one; NULL does nothing. */
K_TEXT_EXPORT void KUStrRelease(KUStr s);
/* The length in characters; 0 for NULL. */
K_TEXT_EXPORT int KUStrLength(KUStr s);

#ifdef __cplusplus
}
#endif

#endif /* KPLATFORM_RTL_KTEXTTYPES_H */
