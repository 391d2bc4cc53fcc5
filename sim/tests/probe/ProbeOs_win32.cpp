/*
 * Passes the DLL's load and unload to Attach and Detach, keeping the instance handle from which
 * the module path is read.
 */
#include <windows.h>

#include "Probe.h"

namespace {
HINSTANCE g_instance = nullptr;
}

namespace probe {

std::string ModulePath() {
    char path[MAX_PATH] = {};
    // A result of MAX_PATH means a cut path, answered as empty like a failure's 0.
    const DWORD n = GetModuleFileNameA(g_instance, path, MAX_PATH);
    return std::string(path, n < MAX_PATH ? n : 0);
}

SetPlugInOpenAndCloseProcsPtr FindHandOver() {
    HMODULE engine = GetModuleHandleW(L"ORB.DLL");
    if (engine == nullptr) return nullptr;
    return reinterpret_cast<SetPlugInOpenAndCloseProcsPtr>(
        reinterpret_cast<void*>(GetProcAddress(engine, EngineExport::kSetPlugInOpenAndCloseProcs)));
}

}  // namespace probe

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Set before Attach, since a null handle would make ModulePath name the program's file.
        g_instance = instance;
        return probe::Attach() ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) probe::Detach();
    return TRUE;
}
