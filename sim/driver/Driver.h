// The stand-in host's driver: loads the plug-in module the way the host does, fetches its
// routines and calls them.
//
// Before the module, the driver loads the stand-in engine library by full path, in the flavour
// that the open mode needs, so that the module's import of the engine resolves to it:
//   EngineHandOver  the full engine: the module hands its open and close procedures to the engine
//                   at load; the driver calls the open procedure, and the close procedure at unload.
//   SelfOpen        the engine without the hand-over export: the module opens itself when it is
//                   loaded and closes itself when it is unloaded.
//   WinPlugInOpen   the full engine; the driver opens the module through its WinPlugInOpen export
//                   with a key, and closes it through WinPlugInClose at unload.
// A process loads one module at a time through the driver, and must not link the engine library
// itself (the module would then resolve to that copy).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HostTypes.h"
#include "driver/Breadcrumbs.h"
#include "driver/Loader.h"
#include "ModuleInterface.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"

namespace simdriver {

enum class OpenMode { EngineHandOver, SelfOpen, WinPlugInOpen };

struct Options {
    Options() = default;
    Options(OpenMode openMode) : mode(openMode) {}

    OpenMode mode = OpenMode::EngineHandOver;
    int32_t key = kWinPlugInOpenKey;  // for WinPlugInOpen
    std::string engineDirectory;      // empty: beside the stand-in host library
};

// Failures of the driver itself; everything else is the module's own code.
enum : int32_t {
    kErrNotLoaded = -30001,      // no module loaded
    kErrAlreadyLoaded = -30002,  // Load while a module is loaded
    kErrEngine = -30003,         // engine library missing, of the wrong flavour, or shadowed
    kErrModule = -30004,         // module library could not be loaded
    kErrMissingExport = -30005,  // an export the mode needs is missing
    kErrNoHandOver = -30006,     // the module did not hand its procedures to the engine
};
constexpr int32_t kErrUnknownSelector = -9007;

// Capability codes of IsCapabilitySupported.
namespace Capability {
constexpr int32_t kKeyInput = 5;  // the type has a key input
}  // namespace Capability

// The enable code of an offline type (GetEnableCode); every other code is a real-time type's.
constexpr int32_t kOfflineEnableCode = 1;

const char* ModeName(OpenMode mode);
// The name of a routine the host calls ("SetControlValue"), or null for a fixed-answer routine and
// a number without a routine (sel::Name).
const char* RoutineName(int32_t selector);

class Module {
public:
    Module() = default;
    ~Module() { Unload(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads and opens the module. 0 on success; a driver code (kErr...) when loading failed, in
    // which case nothing stays loaded; or the module's non-zero open code, in which case the module
    // stays loaded (its matching close is still owed and made by Unload; not after WinPlugInOpen
    // refused the key with -1, which opens nothing).
    int32_t Load(const std::string& modulePath, const Options& options = {});
    // Closes the module as its mode requires and unloads it and the engine. Safe to call twice.
    void Unload();

    bool IsLoaded() const { return module_ != nullptr; }
    const std::string& LastError() const { return error_; }
    int32_t OpenResult() const { return openResult_; }
    int32_t CloseResult() const { return closeResult_; }
    const std::string& EnginePath() const { return enginePath_; }

    // An export of the module, or null.
    void* Export(const char* name) const;

    // The routine for a selector through the module's routine descriptor: 0 and the routine, or
    // the descriptor's code (-9007 for a selector it refuses) with null.
    int32_t Routine(int32_t selector, void** routine) const;

    // Calls routine `selector` with the given arguments; the argument types must be the routine's
    // (16-bit stays 16-bit). Answers the routine's result, or the code of Routine.
    // Every call leaves a breadcrumb (the routine in flight) for a parent that watches.
    template <class... A>
    int32_t Call(int32_t selector, A... args) const {
        breadcrumbs::EnterRoutine(selector, RoutineName(selector));
        void* slot = nullptr;
        int32_t result = Routine(selector, &slot);
        if (result == 0) result = reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
        breadcrumbs::LeaveRoutine();
        return result;
    }

    // The routines the host uses most.
    int32_t GetTypeName(uint32_t typeID, int32_t maxLength, unsigned char* text) const {
        return Call(sel::kGetTypeName, typeID, maxLength, text);
    }
    int32_t GetTypeIdentity(int32_t index, uint32_t* manufacturerID, uint32_t* productID, uint32_t* typeID) const {
        return Call(sel::kGetTypeIdentity, index, manufacturerID, productID, typeID);
    }
    int32_t GetInputChannelCount(uint32_t typeID, int16_t* count) const {
        return Call(sel::kGetInputChannelCount, typeID, int32_t(0), count);
    }
    int32_t GetOutputChannelCount(uint32_t typeID, int16_t* count) const {
        return Call(sel::kGetOutputChannelCount, typeID, int32_t(0), count);
    }
    int32_t GetManufacturerName(int32_t maxLength, unsigned char* text) const {
        return Call(sel::kGetManufacturerName, maxLength, text);
    }
    int32_t SetHostCallback(HostCallbackProc callback = sim_host_callback()) const {
        return Call(sel::kSetHostCallback, callback);
    }
    // The driver keeps the processes it created, for the host's idle.
    int32_t CreateProcess(uint32_t typeID, int32_t* reference);
    int32_t DeleteProcess(uint32_t typeID, int32_t reference);
    int32_t GetTypeCount(int16_t* count) const { return Call(sel::kGetTypeCount, count); }
    // Port records into a process's numbered port slots, and out again.
    int32_t ConnectInput(uint32_t typeID, int32_t reference, int32_t port, SHostPortRecord* record) const {
        return Call(sel::kConnectInput, typeID, reference, port, reinterpret_cast<intptr_t>(record));
    }
    int32_t ConnectOutput(uint32_t typeID, int32_t reference, int32_t port, SHostPortRecord* record) const {
        return Call(sel::kConnectOutput, typeID, reference, port, reinterpret_cast<intptr_t>(record));
    }
    int32_t DisconnectInput(uint32_t typeID, int32_t reference, int32_t port) const {
        return Call(sel::kDisconnectInput, typeID, reference, port);
    }
    int32_t DisconnectOutput(uint32_t typeID, int32_t reference, int32_t port) const {
        return Call(sel::kDisconnectOutput, typeID, reference, port);
    }
    int32_t EnableTypes(int32_t code) const { return Call(sel::kEnableTypes, code); }
    int32_t GetEnableCode(uint32_t typeID, int32_t* code) const { return Call(sel::kGetEnableCode, typeID, code); }
    int32_t IsCapabilitySupported(uint32_t typeID, int32_t capability, int32_t* value) const {
        return Call(sel::kIsCapabilitySupported, typeID, capability, value);
    }
    int32_t GetStemFormats(uint32_t typeID, SFicPlugInStemFormats* formats) const {
        return Call(sel::kGetStemFormats, typeID, int32_t(0), formats);
    }

    // The process's window: the host's port for it (null withdraws it), the size it asks for,
    // a redraw of an area, and a mouse-down event.
    int32_t SetViewPort(uint32_t typeID, int32_t reference, GrafPtr port) const {
        return Call(sel::kSetViewPort, typeID, reference, port);
    }
    int32_t GetViewRect(uint32_t typeID, int32_t reference, Rect* frame) const {
        return Call(sel::kGetViewRect, typeID, reference, frame);
    }
    int32_t DrawView(uint32_t typeID, int32_t reference, Rect* area) const {
        return Call(sel::kDrawView, typeID, reference, area);
    }
    int32_t MouseDown(uint32_t typeID, int32_t reference, EventRecord* event) const {
        return Call(sel::kMouseDown, typeID, reference, event);
    }

    // The host's idle. First the host's automation answers the value requests the module sent:
    // each goes back to the process and control whose name it was sent to, through the routine
    // SetControlValueInternal. Then every process the driver created gets an idle event. Answers
    // the number of requests delivered; a request for a name no process owns is dropped.
    int32_t HostIdle();

    // The process and control that own a messaging name: true and both, else false. The names of
    // every process's controls are read once into a table and read again only when a name is not
    // found there or no longer names the control it did (an effect with thousands of parameters
    // gets thousands of requests after a settings load).
    bool FindControlByName(int32_t nameID, uint32_t* typeID, int32_t* reference, int32_t* index) const;

private:
    int32_t Fail(int32_t code, std::string message);

    struct SProcess {
        uint32_t typeID;
        int32_t reference;
    };
    std::vector<SProcess> processes_;
    struct SControl {
        uint32_t typeID;
        int32_t reference;
        int32_t index;
    };
    // A control's name ID as last read: true and the control when it still has that name.
    bool CachedControl(int32_t nameID, SControl& control) const;
    void ReadControlNames() const;
    mutable std::map<int32_t, SControl> controlNames_;  // name ID -> control

    Options options_;
    // Unloaded in the reverse order: the module, the extension, the engine.
    loader::OwnedLibrary engine_;
    loader::OwnedLibrary extension_;  // the extension library, loaded beside the engine
    loader::OwnedLibrary module_;
    GetRoutineDescriptorPtr descriptor_ = nullptr;
    PlugInProc closeProc_ = nullptr;
    bool openCalled_ = false;
    int32_t openResult_ = 0;
    int32_t closeResult_ = 0;
    std::string enginePath_;
    std::string error_;
};

// Text of a length-prefixed string.
inline std::string FromPascal(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace simdriver
