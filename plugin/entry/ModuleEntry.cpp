#include "entry/ModuleEntry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/ProcessGroupInterface.h"
#include "host/Extension.h"
#include "host/ModuleInterface.h"

namespace entry {

namespace {

constexpr char kResourceSuffix[] = ".rsr";

// Module-wide state, all zero at load. The group itself is the module-wide gProcessGroup.
struct SModuleState {
    os::ModuleHandle instance;
    SetPlugInOpenAndCloseProcsPtr handOver;  // the engine's, when it was loaded at attach
    char modulePath[kModulePathSize];
    SResourceFileRecord resourceFile;
    int32_t openCount;
    bool resourceFileOpen;  // the extension library accepted the open of the resource file
};

SModuleState gModule{};
GroupFactory gGroupFactory = nullptr;

// Module path, cut so that the resource path (with its suffix and terminator) always fits.
void StoreModulePath() {
    gModule.modulePath[0] = '\0';
    const std::string path = os::ModulePath(gModule.instance, kModulePathSize);
    const size_t length = std::min(path.size(), kModulePathSize - 1);
    std::memcpy(gModule.modulePath, path.data(), length);
    gModule.modulePath[length] = '\0';

    static_assert(kModulePathSize - 1 + sizeof(kResourceSuffix) <= kResourcePathSize);
    char* out = gModule.resourceFile.path;
    std::memcpy(out, gModule.modulePath, length);
    std::memcpy(out + length, kResourceSuffix, sizeof(kResourceSuffix));
}

void OpenResourceFile() {
    gModule.resourceFileOpen = CorvOpenModuleResFile(gModule.resourceFile.path, &ResourceFlipProc) == 0;
}

// Closes the resource file only when its open had been accepted.
void CloseResourceFile() {
    if (!gModule.resourceFileOpen) return;
    gModule.resourceFileOpen = false;
    CorvCloseModuleResFile(gModule.resourceFile.path);
}

void Reverse(unsigned char* bytes, size_t count) {
    for (size_t i = 0, j = count - 1; i < j; ++i, --j) {
        const unsigned char t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

}  // namespace

// ---- DLL entry logic ------------------------------------------------------------------------------

bool ProcessAttach(os::ModuleHandle instance) noexcept {
    try {
        const auto handOver = reinterpret_cast<SetPlugInOpenAndCloseProcsPtr>(
            os::FindEngineExport(EngineExport::kSetPlugInOpenAndCloseProcs));
        return ProcessAttach(instance, handOver);
    } catch (...) {
        return false;
    }
}

bool ProcessAttach(os::ModuleHandle instance, SetPlugInOpenAndCloseProcsPtr handOver) noexcept {
    try {
        gModule.instance = instance;
        gModuleContext.instance = instance;
        gModule.handOver = handOver;
        if (handOver != nullptr) {
            // From now on the engine opens and closes the module itself.
            handOver(&PlugInOpenProc, &PlugInCloseProc);
            return true;
        }
        return PlugInOpenProc() == 0;
    } catch (...) {
        return false;
    }
}

void ProcessDetach() noexcept {
    try {
        if (gModule.handOver == nullptr) PlugInCloseProc();
    } catch (...) {
    }
}

// ---- Open and close -------------------------------------------------------------------------------

OSErr HOSTCALL PlugInOpenProc() {
    if (++gModule.openCount != 1) return 0;

    try {
        StoreModulePath();
    } catch (...) {
        // No path could be had (out of memory): the open fails like a failed group creation.
        gModule.resourceFile.openSucceeded = 0;
        return OSErr(err::kOutOfMemory);
    }
    OpenResourceFile();

    const OSErr result = NewPlugIn(0);
    gModule.resourceFile.openSucceeded = result == 0 ? 1 : 0;
    if (result != 0) {
        DeletePlugIn();
        CloseResourceFile();
    }
    return result;
}

OSErr HOSTCALL PlugInCloseProc() {
    // A close without an open has nothing to undo; letting the count go below 0 would make the
    // next open skip its work.
    if (gModule.openCount <= 0) return 0;
    if (--gModule.openCount == 0 && gModule.resourceFile.openSucceeded) {
        DeletePlugIn();
        CloseResourceFile();
    }
    return 0;
}

void DeletePlugIn() noexcept {
    CProcessGroupInterface* const group = gProcessGroup;
    if (group == nullptr) return;
    try {
        delete group;
    } catch (...) {
    }
    gProcessGroup = nullptr;
}

int32_t HOSTCALL ResourceFlipProc(int32_t, uint32_t type, int32_t, void* data) {
    if (data == nullptr) return 0;
    auto* bytes = static_cast<unsigned char*>(data);
    if (type == FourCC("thng")) {
        for (size_t offset = 0; offset <= 16; offset += 4) Reverse(bytes + offset, 4);
        // Four pairs of a 32-bit and a 16-bit field.
        for (size_t offset = 20; offset <= 38; offset += 6) {
            Reverse(bytes + offset, 4);
            Reverse(bytes + offset + 4, 2);
        }
        return 1;
    }
    if (type == FourCC("cfrg")) {
        Reverse(bytes + 32, 4);
        return 1;
    }
    return 0;
}

// ---- State ------------------------------------------------------------------------------------------

int32_t OpenCount() { return gModule.openCount; }
const SResourceFileRecord& ResourceFile() { return gModule.resourceFile; }
const char* ModulePathText() { return gModule.modulePath; }

GroupFactory SetGroupFactory(GroupFactory factory) {
    const GroupFactory previous = gGroupFactory;
    gGroupFactory = factory;
    return previous;
}

}  // namespace entry

// ---- Exports ------------------------------------------------------------------------------------------

OSErr HOSTCALL NewPlugIn(int32_t) {
    try {
        // The module keeps exactly one group: a repeated call replaces the previous one instead of
        // losing it.
        entry::DeletePlugIn();
        gProcessGroup = entry::gGroupFactory != nullptr ? entry::gGroupFactory() : nullptr;
        if (gProcessGroup == nullptr) return OSErr(err::kNoProcessGroup);
        gProcessGroup->Initialize();
        return 0;
    } catch (...) {
        try {
            throw;
        } catch (const CORBError& error) {
            return OSErr(error.Code());
        } catch (...) {
            return OSErr(err::kUnexpected);
        }
    }
}

int32_t HOSTCALL WinPlugInOpen(int32_t key) {
    const bool opened = key == kWinPlugInOpenKey;
    entry::gModule.resourceFile.openedThroughWinPlugIn = opened ? 1 : 0;
    gModuleContext.openedThroughWinPlugIn = opened;
    if (!opened) return -1;
    return int32_t(entry::PlugInOpenProc());
}

int32_t HOSTCALL WinPlugInClose() { return int32_t(entry::PlugInCloseProc()); }
