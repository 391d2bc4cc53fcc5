// The host's extension library CorvExt.dll as the module calls it.
//
// Imported by ordinal with the C convention; CorvExt.def maps each readable name below to its
// ordinal. Resource-file references are the host's 16-bit numbers; -1 means none.
#pragma once

#include "host/HostTypes.h"

using ResFileRef = int16_t;
using ResType = uint32_t;
constexpr ResFileRef kNoResFile = -1;

extern "C" {
// Memory handles.
Handle EXTCALL CorvNewHandle(int32_t size);             // 383; null on failure
void EXTCALL CorvHLock(Handle h);                        // 5001
void EXTCALL CorvHUnlock(Handle h);                      // 5002
void EXTCALL CorvDisposeHandle(Handle h);                // 250
void EXTCALL CorvPrepareHandle(Handle h);                // 6057: before locking
int32_t EXTCALL CorvGetHandleSize(Handle h);             // 5003

// Text conversion in place: zero-terminated to length-prefixed and back.
void EXTCALL CorvCToPStr(char* text);                    // 7186
void EXTCALL CorvPToCStr(unsigned char* text);           // 7187

// File specification from a length-prefixed full path; 0 or an error code.
OSErr EXTCALL CorvMakeFileSpec(const unsigned char* path, SHostFileSpec* spec);  // 955

// Resource files.
ResFileRef EXTCALL CorvOpenResFileReadOnly(const SHostFileSpec* spec);  // 961; -1 on failure
ResFileRef EXTCALL CorvCurResFile();                                     // 238
void EXTCALL CorvUseResFile(ResFileRef file);                            // 532
void EXTCALL CorvCloseResFile(ResFileRef file);                          // 229

// Resources of the current resource file (one level deep). A resource is a handle owned by the
// resource file until released.
Handle EXTCALL CorvGet1NamedResource(ResType type, const unsigned char* name);  // 5010; null if none
int16_t EXTCALL CorvCount1Resources(ResType type);                             // 5011
Handle EXTCALL CorvGet1IndResource(ResType type, int16_t index);               // 5012; 1-based
void EXTCALL CorvGetResInfo(Handle resource, int16_t* id, ResType* type, unsigned char* name);  // 5013
void EXTCALL CorvLoadResource(Handle resource);                                // 5014
void EXTCALL CorvReleaseResource(Handle resource);                             // 5015

// The module's own resource file, by path: open with the byte-order callback, and close.
OSErr EXTCALL CorvOpenModuleResFile(const char* path, ResourceFlipProcPtr flip);  // 6562
OSErr EXTCALL CorvCloseModuleResFile(const char* path);                          // 6563

// Lets the host process pending events.
void EXTCALL CorvYieldEvents();                          // 267
// Milliseconds-like tick count of the host.
uint32_t EXTCALL CorvTickCount();                        // 521
// Native window behind a host graphics port, or null.
void* EXTCALL CorvNativeWindow(GrafPtr port);            // 7
}
