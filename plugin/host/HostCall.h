// Calling conventions of the host's plug-in interface.
//
// HOSTCALL is the standard Windows convention (callee pops its arguments). Everything that
// crosses between the host and the module uses it: the module's exports, the open and close
// procedures handed to the engine, every routine of the routine table, the engine library's
// functions (whose decorated names, such as _FicGestalt@8, carry the argument size), the lock
// service, the host callback and the resource flip procedure.
//
// EXTCALL is the C convention; the extension library's functions, imported by ordinal, use it.
//
// On a native (non-Windows) build both are empty: the platform has one convention.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define HOSTCALL __stdcall
#define EXTCALL __cdecl
#else
#define HOSTCALL
#define EXTCALL
#endif

// Symbols the module or a stand-in library exports. The .def files decide the Windows names.
#if defined(_WIN32)
#define HOST_EXPORT
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

// Gives a native symbol the host's export name where that name is not a C++ identifier
// (on Windows the .def file does this).
#if defined(_WIN32)
#define HOST_EXPORT_NAME(name)
#else
#define HOST_EXPORT_NAME(name) __asm__(name)
#endif
