/* The boundary text calls used from C, as a C host uses them: this file compiles as C11 with
 * -pedantic-errors, and links only if the functions have C names. Each function returns 0 when all
 * its checks pass, otherwise the number of the first check that failed. */
#include "rtl/KTextTypes.h"

#include <stdint.h>
#include <string.h>

int KTestBStrFromC(void);
int KTestUStrFromC(void);

int KTestBStrFromC(void) {
    static const KWideChar text[] = {'a', 'b', 0, 'c', 0};
    uint32_t bytes = 0;
    KBSTR s = KSysAllocStringLen(text, 4);
    KBSTR z;
    if (!s)
        return 1;
    memcpy(&bytes, (const unsigned char*)s - 4, sizeof bytes);
    if (bytes != 8 || KSysStringLen(s) != 4)
        return 2;
    if (s[0] != 'a' || s[2] != 0 || s[3] != 'c' || s[4] != 0)
        return 3;
    KSysFreeString(s);
    KSysFreeString(NULL);
    z = KSysAllocString(text); /* stops at the first zero */
    if (!z || KSysStringLen(z) != 2)
        return 4;
    KSysFreeString(z);
    if (KSysAllocString(NULL) != NULL || KSysStringLen(NULL) != 0)
        return 5;
    return 0;
}

int KTestUStrFromC(void) {
    static const KWideChar text[] = {'8', '0', '0'};
    int32_t header[2];
    KUStr s = KUStrNew(text, 3);
    if (!s)
        return 1;
    memcpy(header, (const unsigned char*)s - 8, sizeof header);
    if (header[0] != 1 || header[1] != 3 || KUStrLength(s) != 3 || s[3] != 0)
        return 2;
    KUStrAddRef(s);
    memcpy(header, (const unsigned char*)s - 8, sizeof header);
    if (header[0] != 2)
        return 3;
    KUStrRelease(s);
    KUStrRelease(s);
    KUStrRelease(NULL);
    KUStrAddRef(NULL);
    if (KUStrLength(NULL) != 0)
        return 4;
    return 0;
}
