#include "driver/Driver.h"

#include "Loader.h"

namespace simdriver {

const char* ModeName(OpenMode mode) {
    switch (mode) {
        case OpenMode::EngineHandOver: return "handover";
        case OpenMode::SelfOpen: return "self";
        case OpenMode::WinPlugInOpen: return "winopen";
    }
    return "?";
}

const char* RoutineName(int32_t selector) {
    switch (selector) {
        case 0: return "DrawView";
        case 1: return "MouseDown";
        case 2: return "KeyDown";
        case 3: return "IdleEvent";
        case 4: return "GetViewRect";
        case 5: return "GetTypeName";
        case 6: return "GetTypeIdentity";
        case 7: return "SetSampleRate";
        case 8: return "Activate";
        case 9: return "Deactivate";
        case 10: return "GetInputChannelCount";
        case 12: return "GetManufacturerName";
        case 14: return "SetHostCallback";
        case 15: return "HandleEffectEvent";
        case 16: return "SignalTypesA";
        case 17: return "GetOutputChannelCount";
        case 18: return "SignalTypesB";
        case 19: return "CreateProcess";
        case 20: return "DeleteProcess";
        case 22: return "GetTypeCount";
        case 23: return "SetOptionA";
        case 24: return "SetOptionB";
        case 25: return "GetReservedValue";
        case 27: return "IsInputConnected";
        case 28: return "IsOutputAvailable";
        case 29: return "IsOutputConnected";
        case 30: return "ConnectInput";
        case 31: return "ConnectOutput";
        case 32: return "DisconnectInput";
        case 33: return "DisconnectOutput";
        case 35: return "GetGroupInfoA";
        case 36: return "GetProcessInfo";
        case 37: return "GetProcessInfoAlt";
        case 38: return "SetHostContext";
        case 39: return "SetBypassState";
        case 40: return "GetControlCount";
        case 41: return "GetControlFlag";
        case 42: return "GetControlStepCount";
        case 44: return "GetControlName";
        case 45: return "GetControlValue";
        case 46: return "SetControlValue";
        case 47: return "SetViewPort";
        case 48: return "SetViewPoint";
        case 49: return "SetAutomationRamp";
        case 50: return "SetControlHostFlag";
        case 51: return "GetBypassState";
        case 52: return "GetControlHostFlag";
        case 53: return "GetMeterCount";
        case 54: return "GetMeterValues";
        case 55: return "GetMeterName";
        case 59: return "ReservedTypeQuery";
        case 62: return "GetChunkCount";
        case 63: return "GetChunkID";
        case 64: return "GetChunkName";
        case 65: return "GetChunkSize";
        case 66: return "GetChunk";
        case 67: return "SetChunk";
        case 68: return "FindTypeForSpec";
        case 69: return "SetTypeFlagA";
        case 70: return "SetGroupFlag";
        case 71: return "SetProcessFlag";
        case 72: return "SetTypeFlagB";
        case 73: return "GetBusAutomationElements";
        case 74: return "GetBusAutomationData";
        case 75: return "GetInterfaceMode";
        case 79: return "GetReservedShort";
        case 80: return "GetShortStatus";
        case 81: return "AddControlDelta";
        case 82: return "GetControlAttributeA";
        case 85: return "GetInstanceNameID";
        case 86: return "GetControlNameID";
        case 87: return "GetControlAtPoint";
        case 88: return "GetControlAttributeB";
        case 89: return "GetControlAttributeC";
        case 90: return "GetControlValueTextSized";
        case 91: return "EnableTypes";
        case 92: return "GetEnableCode";
        case 93: return "IsCapabilitySupported";
        case 94: return "GetDefaultFormat";
        case 95: return "CheckFormat";
        case 96: return "GetParamValue";
        case 97: return "GetParamText";
        case 99: return "SetControlValueInternal";
        case 100: return "AddControlDeltaInternal";
        case 101: return "PropagateRegion";
        case 102: return "OfflineStepB";
        case 103: return "GetInputPosition";
        case 104: return "RenderAltAndCount";
        case 105: return "RenderAndCount";
        case 108: return "GetNamedString";
        case 109: return "GetControlValueLive";
        case 110: return "GetChangeCount";
        case 111: return "SetTimeCodeInfo";
        case 120: return "GetPageCount";
        case 121: return "GetPageControl";
        case 122: return "NotifyTypes";
        case 123: return "GetOfflineRegion";
        case 124: return "SetOfflineRegion";
        case 125: return "SetSharedValue";
        case 126: return "GetControlHighlight";
        case 127: return "SetControlHighlightColour";
        case 128: return "CompareChunk";
        case 129: return "HasPageTable";
        case 130: return "SetHostValueB";
        case 131: return "GetControlNameSized";
        case 132: return "GetMasterBypassControl";
        case 133: return "GetReservedOne";
        case 134: return "GetTypeValue";
        case 135: return "GetSpecialControl";
        case 136: return "GetGroupInfoB";
        case 137: return "GetStemFormats";
        case 138: return "MatchPlugInSpec";
        case 139: return "SetPlugInSpec";
        case 140: return "GetPlugInSpec";
        case 141: return "MatchSpecA";
        case 142: return "MatchSpecB";
        case 143: return "ReservedG";
        case 144: return "GetProcessStatus";
        case 145: return "GetLongStatus";
        case 146: return "GetMeterOrientation";
        case 147: return "GetMeterCountOfType";
        case 148: return "GetMeterOfType";
        case 149: return "HasClipped";
        case 150: return "ClearClip";
        case 151: return "OfflineHookA";
        case 152: return "OfflineHookB";
        case 153: return "OfflineHookC";
        case 154: return "OfflineHookD";
        case 155: return "OfflineHookE";
        case 156: return "ControlExtensionQuery";
        case 157: return "OfflineHookF";
        case 158: return "GetStemInfoCount";
        case 159: return "GetStemInfo";
        case 160: return "ReservedB";
        case 161: return "ReservedC";
        case 162: return "ReservedD";
        case 163: return "ReservedE";
        case 164: return "ReservedF";
        case 165: return "TakeHostText";
        case 166: return "GetReservedPair";
        case 167: return "GetReservedLong";
        case 168: return "OfflineHookG";
        case 169: return "ProcessFileList";
        case 170: return "ProcessFileListEx";
        case 171: return "TakeHostPointer";
        case 172: return "GetComponentInterface";
        case 173: return "OfflineHookH";
        default: return nullptr;
    }
}

int32_t Module::Fail(int32_t code, std::string message) {
    error_ = std::move(message);
    return code;
}

int32_t Module::Load(const std::string& modulePath, const Options& options) {
    if (IsLoaded() || engine_ != nullptr) return Fail(kErrAlreadyLoaded, "a module is loaded already");
    options_ = options;
    openCalled_ = false;
    openResult_ = closeResult_ = 0;
    closeProc_ = nullptr;
    error_.clear();

    // The engine flavour first, so that the module's import of the engine resolves to it.
    const bool handOverEngine = options.mode != OpenMode::SelfOpen;
    const std::string directory = options.engineDirectory.empty() ? loader::StandInDirectory() : options.engineDirectory;
    enginePath_ = loader::JoinPath(handOverEngine ? directory : loader::JoinPath(directory, "nohandover"),
                                   loader::EngineFileName());
    std::string reason;
    engine_ = loader::Load(enginePath_, true, reason);
    if (engine_ == nullptr) return Fail(kErrEngine, "cannot load the engine " + enginePath_ + ": " + reason);
    const bool hasHandOver = loader::Symbol(engine_, EngineExport::kSetPlugInOpenAndCloseProcs) != nullptr;
    if (hasHandOver != handOverEngine) {
        Unload();
        return Fail(kErrEngine, "the engine " + enginePath_ + " is not the flavour the mode " +
                                    ModeName(options.mode) + " needs");
    }
    if (!loader::IsTheLoadedEngine(engine_)) {
        Unload();
        return Fail(kErrEngine, "another engine library is loaded in this process; the module would not use " +
                                    enginePath_);
    }

    // The extension library too, as the host has it loaded before any module: the module's import
    // of it resolves to this one wherever the module lies. When it cannot be loaded from there, the
    // module's own search decides (and the module's load reports what is missing).
    std::string ignored;
    extension_ = loader::Load(loader::JoinPath(directory, loader::ExtensionFileName()), true, ignored);

    const int32_t handOvers = sim_engine_handover_count();
    module_ = loader::Load(modulePath, false, reason);
    if (module_ == nullptr) {
        Unload();
        return Fail(kErrModule, "cannot load the module " + modulePath + ": " + reason);
    }
    descriptor_ = reinterpret_cast<GetRoutineDescriptorPtr>(Export(ModuleExport::kGetRoutineDescriptor));
    if (descriptor_ == nullptr) {
        Unload();
        return Fail(kErrMissingExport, std::string("the module has no export ") + ModuleExport::kGetRoutineDescriptor);
    }

    switch (options.mode) {
        case OpenMode::EngineHandOver: {
            const PlugInProc open = sim_engine_open_proc();
            closeProc_ = sim_engine_close_proc();
            if (sim_engine_handover_count() == handOvers || open == nullptr || closeProc_ == nullptr) {
                closeProc_ = nullptr;
                Unload();
                return Fail(kErrNoHandOver, "the module did not hand its open and close procedures to the engine");
            }
            openCalled_ = true;
            openResult_ = open();
            break;
        }
        case OpenMode::SelfOpen:
            // The module opened itself while it was loaded; a failed open would have refused the load.
            break;
        case OpenMode::WinPlugInOpen: {
            const auto open = reinterpret_cast<WinPlugInOpenPtr>(Export(ModuleExport::kWinPlugInOpen));
            if (open == nullptr || Export(ModuleExport::kWinPlugInClose) == nullptr) {
                Unload();
                return Fail(kErrMissingExport, "the module lacks WinPlugInOpen or WinPlugInClose");
            }
            openResult_ = open(options.key);
            // -1 refuses the key: nothing was opened, so no close is owed.
            openCalled_ = openResult_ != -1;
            break;
        }
    }
    if (openResult_ != 0) return Fail(openResult_, "the module's open answered " + std::to_string(openResult_));
    return 0;
}

void Module::Unload() {
    if (module_ != nullptr && openCalled_) {
        if (options_.mode == OpenMode::EngineHandOver && closeProc_ != nullptr) {
            closeResult_ = closeProc_();
        } else if (options_.mode == OpenMode::WinPlugInOpen) {
            if (const auto close = reinterpret_cast<WinPlugInClosePtr>(Export(ModuleExport::kWinPlugInClose)))
                closeResult_ = close();
        }
    }
    openCalled_ = false;
    processes_.clear();
    controlNames_.clear();
    closeProc_ = nullptr;
    descriptor_ = nullptr;
    loader::Unload(module_);
    module_ = nullptr;
    loader::Unload(extension_);
    extension_ = nullptr;
    loader::Unload(engine_);
    engine_ = nullptr;
}

void* Module::Export(const char* name) const { return loader::Symbol(module_, name); }

int32_t Module::Routine(int32_t selector, void** routine) const {
    *routine = nullptr;
    if (module_ == nullptr || descriptor_ == nullptr) return kErrNotLoaded;
    const int32_t result = descriptor_(selector, routine);
    if (result != 0) {
        *routine = nullptr;
        return result;
    }
    return *routine == nullptr ? kErrUnknownSelector : 0;
}

int32_t Module::CreateProcess(uint32_t typeID, int32_t* reference) {
    const int32_t result = Call(Selector::kCreateProcess, typeID, reference);
    if (result == 0 && reference != nullptr) processes_.push_back(SProcess{typeID, *reference});
    return result;
}

int32_t Module::DeleteProcess(uint32_t typeID, int32_t reference) {
    const int32_t result = Call(Selector::kDeleteProcess, typeID, reference);
    if (result == 0) {
        for (auto it = processes_.begin(); it != processes_.end(); ++it) {
            if (it->typeID == typeID && it->reference == reference) {
                processes_.erase(it);
                controlNames_.clear();
                break;
            }
        }
    }
    return result;
}

bool Module::CachedControl(int32_t nameID, SControl& control) const {
    const auto it = controlNames_.find(nameID);
    if (it == controlNames_.end()) return false;
    control = it->second;
    bool alive = false;
    for (const SProcess& p : processes_) alive = alive || (p.typeID == control.typeID && p.reference == control.reference);
    int32_t id = 0;
    return alive && Call(Selector::kGetControlNameID, control.typeID, control.reference, control.index, &id) == 0 &&
           id == nameID;
}

void Module::ReadControlNames() const {
    controlNames_.clear();
    for (const SProcess& p : processes_) {
        int16_t count = 0;
        Call(Selector::kGetControlCount, p.typeID, p.reference, &count);
        for (int32_t i = 1; i <= count; ++i) {
            int32_t id = 0;
            // The first control answering a name keeps it, as a search in this order finds it.
            if (Call(Selector::kGetControlNameID, p.typeID, p.reference, i, &id) == 0 && id != 0)
                controlNames_.emplace(id, SControl{p.typeID, p.reference, i});
        }
    }
}

bool Module::FindControlByName(int32_t nameID, uint32_t* typeID, int32_t* reference, int32_t* index) const {
    SimNameInfo name{};
    if (sim_sds_name_info(nameID, &name) == 0) return false;
    SControl control{};
    if (!CachedControl(nameID, control)) {
        ReadControlNames();
        if (!CachedControl(nameID, control)) return false;
    }
    // The control's process owns the name's parent, its instance name.
    int32_t instance = 0;
    if (Call(Selector::kGetInstanceNameID, control.typeID, control.reference, &instance) != 0 || instance != name.parent)
        return false;
    *typeID = control.typeID;
    *reference = control.reference;
    *index = control.index;
    return true;
}

int32_t Module::HostIdle() {
    int32_t delivered = 0;
    SimValueRequest request{};
    while (sim_sds_take_value_request(&request) != 0) {
        uint32_t typeID = 0;
        int32_t reference = 0, index = 0;
        if (!FindControlByName(request.nameID, &typeID, &reference, &index)) continue;
        Call(Selector::kSetControlValueInternal, typeID, reference, index, request.value);
        ++delivered;
    }
    for (const SProcess& p : std::vector<SProcess>(processes_)) {
        EventRecord idle{};
        Call(Selector::kIdleEvent, p.typeID, p.reference, &idle);
    }
    return delivered;
}

}  // namespace simdriver
