// The module's Windows entry point; the logic lives in the module entry.
#include <windows.h>

#include "entry/ModuleEntry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: return entry::ProcessAttach(instance) ? TRUE : FALSE;
        case DLL_PROCESS_DETACH: entry::ProcessDetach(); return TRUE;
        default: return TRUE;
    }
}
