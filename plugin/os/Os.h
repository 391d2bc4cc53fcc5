// The little the module needs of the operating system, behind one interface.
// One implementation file per OS: Os_win32.cpp and Os_posix.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace os {

// The module's own image, as the OS hands it to the entry point.
using ModuleHandle = void*;
// A library loaded by LoadLibraryByName.
using LibraryHandle = void*;

// Full path of the given module (at most maxChars characters; empty when unknown).
std::string ModulePath(ModuleHandle module, size_t maxChars = 256);

// The file version of a module, from the fixed part of its own version resource: the high and
// low 16 bits of the two file-version words. All four are 0 when the module has no readable
// version resource (natively there is none).
struct SFileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};
SFileVersion ModuleFileVersion(ModuleHandle module);
// The same for a module file by its path, loaded or not.
SFileVersion FileVersion(const std::string& path);

// An export of the host engine library, looked up only when the engine is already loaded
// (no load is attempted). Takes the Windows export name; a native engine exports the
// undecorated C name ("_Name@8" is looked up as "Name"). Null when not loaded or absent.
void* FindEngineExport(const char* exportName);

// Loads a library by its bare file name through the system's standard search; null on failure.
// The name is handed to the system as it stands: LoadLibraryW on Windows (the loading program's
// folder, the system folders, the current folder, PATH); natively the dynamic loader's search
// (LD_LIBRARY_PATH, then the RUNPATH of the object that calls this, then the system's folders).
// When it fails and `error` is given, the system's reason is stored there.
LibraryHandle LoadLibraryByName(const std::string& fileName, std::string* error = nullptr);
// Full path of a library loaded by LoadLibraryByName (where the search found it); empty when
// unknown.
std::string LibraryPath(LibraryHandle library);
// An exported symbol of a loaded library, or null.
void* FindSymbol(LibraryHandle library, const char* name);
// The exports that may be a VST 2 effect library's entry point, in the order they are looked for:
// "main", else "Main", else "VSTPluginMain" (which many effects export, some of them alone).
inline constexpr const char* kEffectEntryNames[] = {"main", "Main", "VSTPluginMain"};
// The entry point of a VST 2 effect library: the first of kEffectEntryNames it exports; null when
// it has none of them.
inline void* FindEffectEntry(LibraryHandle library) {
    for (const char* name : kEffectEntryNames)
        if (void* entry = FindSymbol(library, name)) return entry;
    return nullptr;
}
// Releases a library loaded by LoadLibraryByName.
void ReleaseLibrary(LibraryHandle library);

// Shows the text (lines separated by line feeds) to the user and waits until it is acknowledged:
// on Windows a message box with the text, an empty caption and one OK button; natively the
// stand-in host's message box when the process has one (its C function simwin_message_box, found
// at run time), else the text and a line feed on standard error.
void ShowMessage(const std::string& text);

// A value that tells the calling thread from every other running thread. It allocates nothing,
// takes no lock and makes no system call, so the audio thread may ask for it.
uintptr_t CurrentThreadId();

// The heavy side of an asymmetric barrier: when it returns, every other thread of the process
// has passed a full memory barrier. A thread that only keeps the compiler from reordering its own
// accesses can then take part in a store-then-load exclusion with the caller, without a fence of
// its own. EnableProcessWideBarrier prepares it once (false when the system cannot do it: the
// light side must then fence itself); ProcessWideBarrier answers false when it did not run.
bool EnableProcessWideBarrier();
bool ProcessWideBarrier();

}  // namespace os
