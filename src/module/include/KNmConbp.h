/*
 * KNmConbp.h - what a host includes to load the KNmConbp module (libKNmConbp.so).
 *
 * The library exports exactly the twelve functions below, with C linkage. On Linux x86-64 there is
 * one calling convention (System V), so the plain exports and their W twins share it; the twins
 * differ only in how text crosses.
 *
 * Text at the boundary (the allocation calls live in libkplatform.so, which the host links):
 *   KBSTR   automation string: UTF-16, a 4-byte byte count just before the first character and a
 *           0x0000 terminator. Allocate with KSysAllocString / KSysAllocStringLen, free with
 *           KSysFreeString (a null pointer is the empty string).
 *   const char16_t*  zero-terminated UTF-16 text; null reads as the empty text.
 *   KUStr   counted, reference-counted UTF-16 runtime string (KUStrNew / KUStrRelease).
 *
 * Ownership:
 *   KOpLoadDll / KOpLoadDllW copy every text on entry; the host keeps and frees its own.
 *   getServerGuidNet, getServerNameNet, getServerPublicT: *result must be null or a valid KBSTR;
 *     its old content is freed and it receives a new KBSTR that the caller owns and frees.
 *   getServer*W: *result and the return value point at a constant inside the library, the same
 *     address on every call, valid while the library stays loaded; never change or free it.
 *   CambiarTamanoW holds a reference to each string during the call and releases it on return.
 *
 * Errors: no exception ever leaves an export. An error raised inside one is handed to the
 * platform application object's error handler (Application()->HandleException, which shows a
 * message box unless the host sets Application()->OnException), and the export returns its empty
 * result: a null window handle for the loads, nothing resized for the resize calls.
 *
 * All exports are called one at a time from the host's user-interface thread, after the host has
 * created its QApplication.
 */
#ifndef KNMCONBP_H
#define KNMCONBP_H

#include "rtl/KTextTypes.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KNMCONBP_EXPORT __attribute__((visibility("default")))

/* The native handle of a window (an X11 window id, or the platform's WId). */
typedef uintptr_t KNativeWindow;

/* Loads the module: copies the values into the base package's shared variables, splits the extra
 * parameters, creates the data module, the main window and the lookup dialog, and returns the
 * main window's native handle (0 on failure). Argument 1 is never read. versionFecha is the client
 * version and date joined by one ';'. A second load without an unload first unloads. */
KNMCONBP_EXPORT KNativeWindow KOpLoadDll(int32_t reservado, KBSTR protocolo, KBSTR alias, KBSTR servidor,
                                         KBSTR usuario, KBSTR password, KBSTR empresa, KBSTR parametros,
                                         KBSTR versionFecha);
KNMCONBP_EXPORT KNativeWindow KOpLoadDllW(int32_t reservado, const char16_t* protocolo, const char16_t* alias,
                                          const char16_t* servidor, const char16_t* usuario,
                                          const char16_t* password, const char16_t* empresa,
                                          const char16_t* parametros, const char16_t* versionFecha);
/* Closes and frees the window, then the dialog, then the data module. Safe to call again. */
KNMCONBP_EXPORT void KOpUnLoadDll(void);

/* Identity of the module's .NET application server; answer the same before any load. */
KNMCONBP_EXPORT void getServerGuidNet(KBSTR* result);
KNMCONBP_EXPORT void getServerNameNet(KBSTR* result);
KNMCONBP_EXPORT void getServerPublicT(KBSTR* result);
KNMCONBP_EXPORT const char16_t* getServerGuidNetW(const char16_t** result);
KNMCONBP_EXPORT const char16_t* getServerNameNetW(const char16_t** result);
KNMCONBP_EXPORT const char16_t* getServerPublicTW(const char16_t** result);

/* Resize the main window; before a load or after an unload they do nothing. */
KNMCONBP_EXPORT void CambiarAltura(int32_t alto);
KNMCONBP_EXPORT void CambiarTamano(int32_t ancho, int32_t alto);
/* Both texts must be integers (sign, digits, or hexadecimal with $ or 0x); otherwise the
 * conversion error goes to the error handler and nothing is resized. */
KNMCONBP_EXPORT void CambiarTamanoW(KUStr ancho, KUStr alto);

#ifdef __cplusplus
}
#endif

#endif
