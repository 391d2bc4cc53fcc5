// The module's entry points and its open/close life cycle.
//
// The module keeps one process group. The first open opens the module's resource file (the
// module's own path with ".rsr" appended) through the extension library and creates the group
// with NewPlugIn; the last close deletes the group and closes the resource file. Opens and closes
// come either from the engine, which receives the open and close procedures at process attach,
// or, without a running engine, from the module itself (at attach and detach) and from the
// WinPlugInOpen / WinPlugInClose exports.
//
// Everything here runs on the host thread that loads, opens and closes the module; nothing is
// locked.
#pragma once

#include <cstdint>

#include "host/Engine.h"
#include "host/HostCall.h"
#include "host/HostTypes.h"
#include "os/Os.h"

class CProcessGroupInterface;

namespace entry {

// Capacity of the module path and of the resource file path, terminator included.
constexpr size_t kModulePathSize = 256;
constexpr size_t kResourcePathSize = 260;

// The resource file path and the two open flags, kept together as one record.
struct SResourceFileRecord {
    char path[kResourcePathSize];
    uint8_t openSucceeded;            // the first open's NewPlugIn answered 0
    uint8_t openedThroughWinPlugIn;   // the module was opened through WinPlugInOpen(73)
};
static_assert(sizeof(SResourceFileRecord) == kResourcePathSize + 2);

// ---- DLL entry logic (called by the OS entry point of the module) ------------------------------

// Process attach: stores the instance handle and looks for the engine's hand-over procedure in
// an engine that is already loaded. Found: hands it the open and close procedures. Not found:
// opens the module directly. Answers false when that open fails (the load must fail) or anything
// is thrown.
bool ProcessAttach(os::ModuleHandle instance) noexcept;
// The same with the hand-over procedure given instead of looked up (null: no engine).
bool ProcessAttach(os::ModuleHandle instance, SetPlugInOpenAndCloseProcsPtr handOver) noexcept;
// Process detach: closes the module when it opened itself at attach.
void ProcessDetach() noexcept;

// ---- Open and close ----------------------------------------------------------------------------

// The open procedure: counts the open; the first one opens the resource file and creates the
// group. Answers 0 or NewPlugIn's error code (16-bit). A failed first open deletes the group and
// closes the resource file again, but the count stays: the matching close must still be made.
OSErr HOSTCALL PlugInOpenProc();
// The close procedure: counts the close; the last one deletes the group and closes the resource
// file when the first open had succeeded. Always answers 0.
OSErr HOSTCALL PlugInCloseProc();
// Deletes the group when one exists and clears the group pointer; swallows exceptions.
void DeletePlugIn() noexcept;

// Byte-order callback for the module's resource file: turns the big-endian fields of 'thng' and
// 'cfrg' resources into the machine's order in place and answers 1; any other type (or no data)
// answers 0 and is left alone.
int32_t HOSTCALL ResourceFlipProc(int32_t, uint32_t type, int32_t, void* data);

// ---- State, for the framework and for tests -----------------------------------------------------

int32_t OpenCount();
const SResourceFileRecord& ResourceFile();
const char* ModulePathText();

// ---- Group construction -------------------------------------------------------------------------

// Builds the module's group; null when the allocation yields null. May throw.
using GroupFactory = CProcessGroupInterface* (*)();
// Installs the factory with which NewPlugIn builds the group and answers the previous one. The
// module that links the entry installs its own group while it loads, before the first open;
// without one NewPlugIn answers -7003.
GroupFactory SetGroupFactory(GroupFactory factory);

}  // namespace entry

// The module's exports (plain names; on Windows the .def file gives the names).
extern "C" {
// Creates the group, runs its Initialize and answers 0; -7003 when no group factory is installed
// or the allocation yields null,
// a CORBError's code or -7401 when creation or initialisation throws.
HOST_EXPORT OSErr HOSTCALL NewPlugIn(int32_t);
// Opens the module without the engine when the key is 73 (the open's code widened with its
// sign); any other key answers -1 and opens nothing.
HOST_EXPORT int32_t HOSTCALL WinPlugInOpen(int32_t key);
// Closes what WinPlugInOpen opened (the close's code widened with its sign).
HOST_EXPORT int32_t HOSTCALL WinPlugInClose();
}
