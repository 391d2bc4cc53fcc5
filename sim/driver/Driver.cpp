#include "driver/Driver.h"

#include "Loader.h"
#include "base/ScopeExit.h"

namespace simdriver {

const char* ModeName(OpenMode mode) {
    switch (mode) {
        case OpenMode::EngineHandOver: return "handover";
        case OpenMode::SelfOpen: return "self";
        case OpenMode::WinPlugInOpen: return "winopen";
    }
    return "?";
}

const char* RoutineName(int32_t selector) { return sel::Name(selector); }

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
    // Whatever the load has loaded so far goes again when it returns early; kept once it got as
    // far as opening the module.
    base::CScopeExit unloadUnlessOpened([this] { Unload(); });

    // The engine flavour first, so that the module's import of the engine resolves to it.
    const bool handOverEngine = options.mode != OpenMode::SelfOpen;
    const std::string directory =
        options.engineDirectory.empty() ? loader::StandInDirectory() : options.engineDirectory;
    enginePath_ = loader::JoinPath(handOverEngine ? directory : loader::JoinPath(directory, "nohandover"),
                                   loader::EngineFileName());
    std::string reason;
    engine_.reset(loader::Load(enginePath_, true, reason));
    if (engine_ == nullptr) return Fail(kErrEngine, "cannot load the engine " + enginePath_ + ": " + reason);
    const bool hasHandOver = loader::Symbol(engine_.get(), EngineExport::kSetPlugInOpenAndCloseProcs) != nullptr;
    if (hasHandOver != handOverEngine)
        return Fail(kErrEngine,
                    "the engine " + enginePath_ + " is not the flavour the mode " + ModeName(options.mode) + " needs");
    if (!loader::IsTheLoadedEngine(engine_.get()))
        return Fail(kErrEngine,
                    "another engine library is loaded in this process; the module would not use " + enginePath_);

    // The extension library too, as the host has it loaded before any module: the module's import
    // of it resolves to this one wherever the module lies. When it cannot be loaded from there, the
    // module's own search decides (and the module's load reports what is missing).
    std::string ignored;
    extension_.reset(loader::Load(loader::JoinPath(directory, loader::ExtensionFileName()), true, ignored));

    const int32_t handOvers = sim_engine_handover_count();
    module_.reset(loader::Load(modulePath, false, reason));
    if (module_ == nullptr) return Fail(kErrModule, "cannot load the module " + modulePath + ": " + reason);
    descriptor_ = reinterpret_cast<GetRoutineDescriptorPtr>(Export(ModuleExport::kGetRoutineDescriptor));
    if (descriptor_ == nullptr)
        return Fail(kErrMissingExport, std::string("the module has no export ") + ModuleExport::kGetRoutineDescriptor);

    switch (options.mode) {
        case OpenMode::EngineHandOver: {
            const PlugInProc open = sim_engine_open_proc();
            closeProc_ = sim_engine_close_proc();
            if (sim_engine_handover_count() == handOvers || open == nullptr || closeProc_ == nullptr)
                return Fail(kErrNoHandOver, "the module did not hand its open and close procedures to the engine");
            openCalled_ = true;
            openResult_ = open();
            break;
        }
        case OpenMode::SelfOpen:
            // The module opened itself while it was loaded; a failed open would have refused the load.
            break;
        case OpenMode::WinPlugInOpen: {
            const auto open = reinterpret_cast<WinPlugInOpenPtr>(Export(ModuleExport::kWinPlugInOpen));
            if (open == nullptr || Export(ModuleExport::kWinPlugInClose) == nullptr)
                return Fail(kErrMissingExport, "the module lacks WinPlugInOpen or WinPlugInClose");
            openResult_ = open(options.key);
            // -1 refuses the key: nothing was opened, so no close is owed.
            openCalled_ = openResult_ != -1;
            break;
        }
    }
    // From here the module stays loaded, also when its open failed (Unload makes the close owed).
    unloadUnlessOpened.Dismiss();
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
    module_.reset();
    extension_.reset();
    engine_.reset();
}

void* Module::Export(const char* name) const { return loader::Symbol(module_.get(), name); }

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
    const int32_t result = Call(sel::kCreateProcess, typeID, reference);
    if (result == 0 && reference != nullptr) processes_.push_back(SProcess{typeID, *reference});
    return result;
}

int32_t Module::DeleteProcess(uint32_t typeID, int32_t reference) {
    const int32_t result = Call(sel::kDeleteProcess, typeID, reference);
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
    for (const SProcess& p : processes_)
        alive = alive || (p.typeID == control.typeID && p.reference == control.reference);
    int32_t id = 0;
    return alive && Call(sel::kGetControlNameID, control.typeID, control.reference, control.index, &id) == 0 &&
           id == nameID;
}

void Module::ReadControlNames() const {
    controlNames_.clear();
    for (const SProcess& p : processes_) {
        int16_t count = 0;
        Call(sel::kGetControlCount, p.typeID, p.reference, &count);
        for (int32_t i = 1; i <= count; ++i) {
            int32_t id = 0;
            // The first control answering a name keeps it, as a search in this order finds it.
            if (Call(sel::kGetControlNameID, p.typeID, p.reference, i, &id) == 0 && id != 0)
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
    if (Call(sel::kGetInstanceNameID, control.typeID, control.reference, &instance) != 0 || instance != name.parent)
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
        Call(sel::kSetControlValueInternal, typeID, reference, index, request.value);
        ++delivered;
    }
    for (const SProcess& p : std::vector<SProcess>(processes_)) {
        EventRecord idle{};
        Call(sel::kIdleEvent, p.typeID, p.reference, &idle);
    }
    return delivered;
}

}  // namespace simdriver
