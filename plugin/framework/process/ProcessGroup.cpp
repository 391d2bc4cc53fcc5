/*
 * Keeps the plug-in's list of process types and routes the host's calls to them: a type is looked
 * up by ID, and it then finds the process meant. Initialize fills the list, orders and numbers it,
 * and creates the plug-in lock. fLiveProcesses ties shared resources to use: the first process
 * opens the engine server and the module's resource file, and the last one to go closes them.
 * Calls in the other direction pack their arguments into a parameter block and go through one
 * module-wide callback. An unknown type ID leaves GetTypeByID as an exception, not as a result
 * code.
 */
#include "framework/process/ProcessGroup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/Broadcast.h"
#include "base/CORBError.h"
#include "base/Outputs.h"
#include "base/ScopeExit.h"
#include "framework/process/DSPProcess.h"
#include "framework/process/Process.h"
#include "base/ModuleGlobals.h"
#include "base/NameAlternatives.h"
#include "framework/process/ProcessType.h"

namespace {

// The key under which GetProcessInfo answers a process's engine-connection interface.
constexpr intptr_t kConnectionInterfaceKey = 0x47892354;

// Parameter blocks of the host-callback calls. The 32-bit host sees the sizes checked below.
struct SCallHostABlock {
    int32_t* outA;
    int32_t* outB;
    void* hostContext;
    int16_t b;  // the three values, then a (extended callback blocks only)
    int16_t c;
    int16_t d;
    int16_t a;
};
struct SCallHostBBlock {
    int32_t a;
    int32_t b;
    void* hostContext;
};
struct SCallHostCBlock {
    int32_t a;
    int32_t b;
    int32_t c;
    void* pointer;
};
// Holds no pointers, so it has the same 16 bytes in 32-bit and 64-bit builds. The last two values
// are sent as 0.
struct SCallHostDBlock {
    int32_t a;
    int32_t b;
    int32_t zero[2];
};
// Blocks with pointers are checked only where a pointer has 4 bytes. There block A is three
// pointers and four 16-bit values, 12 + 8 = 20; reordering or widening a field would break the
// layout the host reads.
static_assert(sizeof(void*) != 4 || sizeof(SCallHostABlock) == 20);
static_assert(sizeof(void*) != 4 || sizeof(SCallHostBBlock) == 12);
static_assert(sizeof(void*) != 4 || sizeof(SCallHostCBlock) == 16);
static_assert(sizeof(SCallHostDBlock) == 16);

// Selectors that tell the callback which block it receives. 10 and 17 share SCallHostABlock, but
// only 17 fills its four short values.
constexpr int16_t kCallHostA = 10;
constexpr int16_t kCallHostAExtended = 17;
constexpr int16_t kCallHostB = 11;
constexpr int16_t kCallHostC = 12;
constexpr int16_t kCallHostD = 14;

// A locked host handle, unlocked and disposed of when the owner goes (nothing when it is null).
class CLockedHandle {
public:
    explicit CLockedHandle(Handle handle) : fHandle(handle) {
        if (fHandle != nullptr) CorvHLock(fHandle);
    }
    // A copy would unlock and dispose of the same handle a second time.
    CLockedHandle(const CLockedHandle&) = delete;
    CLockedHandle& operator=(const CLockedHandle&) = delete;
    ~CLockedHandle() {
        if (fHandle == nullptr) return;
        CorvHUnlock(fHandle);
        CorvDisposeHandle(fHandle);
    }
    Handle Get() const { return fHandle; }
    Handle* Address() { return &fHandle; }

private:
    Handle fHandle;
};

}  // namespace

CProcessGroup::CProcessGroup() = default;

// The types and their processes go first, while the engine server and the resource file are still
// open for their teardown. They do not pass through DeleteProcess here, so the live count is
// simply set to 0.
CProcessGroup::~CProcessGroup() {
    DisposeTypes();
    fLiveProcesses = 0;
    if (fResNesting > 0) {
        // Folds the nesting levels still open into one, so the single call below brings the count
        // to 0 and closes the file.
        fResNesting = 1;
        EndResourceNesting();
    }
    CloseEngineServer();
    DisposeLock();
    if (gProcessGroup == this) gProcessGroup = nullptr;
}

int32_t HOSTCALL CProcessGroup::NonDelegatingQueryInterface(const DOA::SGuid& iid, void** object) {
    if (object != nullptr && iid == IID_IProcessGroup) {
        *object = static_cast<IProcessGroup*>(this);
        // The reference is counted for the caller, who has to release it.
        NonDelegatingAddRef();
        return 0;
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// This and the next two calls go to fOuter, so an object that aggregates the group answers for its
// identity and lifetime.
int32_t HOSTCALL CProcessGroup::QueryInterface(const DOA::SGuid& iid, void** object) {
    return fOuter->NonDelegatingQueryInterface(iid, object);
}

uint32_t HOSTCALL CProcessGroup::AddRef() { return fOuter->NonDelegatingAddRef(); }

uint32_t HOSTCALL CProcessGroup::Release() { return fOuter->NonDelegatingRelease(); }

// The steps depend on their order: the types must be defined before OrderTypes can sort and number
// them. The result of CreateLock is not passed on, so the group also starts without a lock, and
// the lock calls then only keep their depth count.
int32_t CProcessGroup::Initialize() {
    fTypes.reserve(4);
    DefineTypesHook();
    OrderTypes();
    CreateLock();
    return 0;
}

void CProcessGroup::AddProcessType(CProcessType* type) {
    if (type == nullptr) throw AddProcessTypeEx{};
    std::unique_ptr<CProcessType> owned(type);  // a type that fails to join is deleted
    // The type is initialized before it joins the list. Its owner and index are set later, when
    // OrderTypes runs.
    owned->InitializeType();
    fTypes.push_back(std::move(owned));
}

// Type registry.

CProcessType* CProcessGroup::FindTypeByID(TypeID type) {
    for (const auto& t : fTypes) {
        // Starts at 0 for each type, so one that writes no ID cannot match with the ID of the type
        // before it. If two types share an ID, the earlier one in the list is found.
        uint32_t id = 0;
        t->GetTypeID(&id);
        if (id == type) return t.get();
    }
    return nullptr;
}

CProcessType* CProcessGroup::GetTypeByID(TypeID type) {
    CProcessType* t = FindTypeByID(type);
    if (t == nullptr) throw CORBError(err::kNoSuchType);
    return t;
}

// Moves the visible types to the front and keeps the order of definition within both groups.
// Hidden A, visible B and visible C become B, C, A with indexes 1, 2, 3, so the visible types have
// an unbroken run of indexes from 1.
void CProcessGroup::OrderTypes() {
    std::stable_partition(fTypes.begin(), fTypes.end(), [](const auto& t) { return t->IsVisible(); });
    NumberTypes();
}

void CProcessGroup::NumberTypes() {
    int16_t index = 1;
    for (const auto& t : fTypes) {
        t->SetOwner(this);
        t->SetTypeIndex(index++);
    }
}

void CProcessGroup::DeleteAllTypes() {
    // The list is swapped out first, so code that calls back into the group during teardown finds
    // it empty instead of half destroyed. Each type releases its processes before it is deleted
    // itself.
    std::vector<std::unique_ptr<CProcessType>> types;
    types.swap(fTypes);
    for (auto& t : types) {
        t->ReleaseProcesses();
        t.reset();
    }
}

void CProcessGroup::DisposeTypes() { DeleteAllTypes(); }

int32_t CProcessGroup::EnableTypes(int32_t enableCode) {
    bool changed = false;
    for (const auto& t : fTypes) {
        // Types that are already enabled are passed over, so repeating a code does not reorder the
        // list. When one is newly enabled, OrderTypes can give the types different indexes.
        if (t->EnableCode() == enableCode && !t->IsEnabled()) {
            t->SetEnabled(true);
            changed = true;
        }
    }
    if (changed) OrderTypes();
    return 0;
}

int32_t CProcessGroup::GetTypeCount(int16_t* count) {
    // Hidden types are left out. Since OrderTypes puts them last, the count is also the highest
    // index of a visible type.
    if (count)
        *count = int16_t(std::count_if(fTypes.begin(), fTypes.end(), [](const auto& t) { return t->IsVisible(); }));
    return 0;
}

int32_t CProcessGroup::GetTypeName(TypeID type, int32_t maxLength, unsigned char* name) {
    // This ID asks for the name of the whole product and is handled before the lookup, which
    // throws for an ID that is not registered. The two name calls take their arguments in opposite
    // order.
    if (type == FourCC("????")) return GetProductName(name, maxLength);
    return GetTypeByID(type)->GetTypeName(maxLength, name);
}

// Host-wide values, passed on to every type; the first non-zero result is answered.

int32_t CProcessGroup::SetSampleRate(int32_t rate) {
    // Stored before the types are told, so the group keeps the new rate even when a type answers
    // an error.
    fSampleRate = rate;
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SetSampleRate(rate); });
}

int32_t CProcessGroup::SetSharedValue(int32_t value) {
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SetSharedValue(value); });
}

int32_t CProcessGroup::SetTimeCodeInfo(SFicTimeCodeInfo* info) {
    if (info == nullptr) return err::kNullOut;
    fTimeCodeFormat = info->format;
    fTimeCodeOffset = info->offset;
    return FirstErrorOfAll(fTypes,
                           [&](CProcessType& type) { return type.SetTimeCodeInfo(info->format, info->offset); });
}

int32_t CProcessGroup::NotifyTypes(int32_t a, int32_t b) {
    // Only b is kept in the group; a is just passed on to the types.
    fHostValueA = b;
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.NotifyTypes(a, b); });
}

int32_t CProcessGroup::SignalTypesA() {
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SignalA(); });
}

int32_t CProcessGroup::SignalTypesB() {
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SignalB(); });
}

int32_t CProcessGroup::SetTypeFlagA(uint8_t flag) {
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SetTypeFlagA(flag); });
}

int32_t CProcessGroup::SetTypeFlagB(uint8_t flag) {
    return FirstErrorOfAll(fTypes, [&](CProcessType& type) { return type.SetTypeFlagB(flag); });
}

int32_t CProcessGroup::SetHostCallback(HostCallbackProc callback) {
    // The callback belongs to the module, not to this group. Setting null makes later calls to the
    // host answer kNoHostCallback.
    gHostCallback = callback;
    return 0;
}

// Processes, the engine server and the module's resource file.

int32_t CProcessGroup::CreateProcess(TypeID type, ProcRef* process) {
    CProcessType* t = GetTypeByID(type);  // an unknown type opens nothing
    // Failing to open the server does not fail the call: fEngineServer stays 0 and the next
    // CreateProcess tries again.
    if (fEngineServer == 0) OpenEngineServer();
    if (!IsWinPlugInOpen() && fLiveProcesses == 0) BeginResourceNesting();

    // Until the new process counts, a failure (an answer or an exception) closes again what the
    // first live process would have kept open.
    base::CScopeExit closeUnlessCreated([this] {
        // With other processes alive, the server and the file are theirs as well and stay open.
        // EndResourceNesting does nothing if no nesting was begun above.
        if (fLiveProcesses == 0) {
            CloseEngineServer();
            EndResourceNesting();
        }
    });
    int32_t result = CheckAccess();
    // A process whose reference the host never learns could never be deleted.
    if (result == 0 && process == nullptr) result = err::kNullOut;
    if (result == 0) result = t->CreateProcess(process);
    if (result == 0) {
        closeUnlessCreated.Dismiss();
        ++fLiveProcesses;
        ++fProcessesCreated;
    }
    return result;
}

int32_t CProcessGroup::DeleteProcess(TypeID type, ProcRef process) {
    CProcessType* t = GetTypeByID(type);
    // Noted before the deletion, because afterwards a process just removed looks the same as one
    // that never existed.
    const bool known = t->FindProcess(process) != nullptr;
    // A teardown that throws has still cost the type its process: it is counted out (closing what
    // the last process kept open) while the error goes on to the host.
    base::CScopeExit countOutIfGone([&] {
        if (known && t->FindProcess(process) == nullptr) CountProcessOut();
    });
    const int32_t result = t->DeleteProcess(process);
    // After a normal return the result alone decides, so a process is not counted out twice.
    countOutIfGone.Dismiss();
    if (result == 0) CountProcessOut();
    return result;
}

void CProcessGroup::CountProcessOut() {
    // Going from 2 to 1 keeps everything open and from 1 to 0 closes it. At 0 the count stays put,
    // so a surplus call neither goes negative nor closes again.
    if (fLiveProcesses > 0 && --fLiveProcesses == 0) {
        CloseEngineServer();
        EndResourceNesting();
    }
}

void CProcessGroup::OpenEngineServer() {
    if (fEngineServer != 0) return;
    intptr_t ready = 0;
    // The server is created only if the query succeeds and the engine is alive; otherwise both
    // references stay 0.
    if (FicGestalt(Gestalt::kServerReady, &ready) != 0 || FicIsAlive() == 0) return;
    fEngineServer = FicNewServer();
    if (fEngineServer == 0) return;
    const int32_t typeNumber = FicFindStandardType(fEngineServer, StandardType::kEngineObject);
    // Type number 0 is valid and a negative one means not found. In that case the server is kept
    // without an object.
    fEngineObject = typeNumber >= 0 ? FicNewObject(fEngineServer, typeNumber) : 0;
}

void CProcessGroup::CloseEngineServer() {
    // The object goes before the server it was created in. Both references are zeroed afterwards,
    // so a repeated call, such as the destructor's after the last process has gone, does nothing.
    if (fEngineObject != 0) FicDelete(fEngineObject);
    if (fEngineServer != 0) FicDelete(fEngineServer);
    fEngineObject = 0;
    fEngineServer = 0;
}

// Only the outermost level opens the module's file; deeper ones select it again. The resource file
// that was current on entry is restored before returning and remembered for EndResourceNesting.
void CProcessGroup::BeginResourceNesting() {
    const ResFileRef saved = CorvCurResFile();
    if (fResNesting == 0) {
        if (fModuleFilePath.empty()) fModuleFilePath = os::ModulePath(ModuleInstance());
        Str255 path = {};
        WritePString(fModuleFilePath, path);
        SHostFileSpec spec{};
        fResFile.Take(CorvMakeFileSpec(path, &spec) == 0 ? CorvOpenResFileReadOnly(&spec) : kNoResFile);
    } else if (fResFile.Get() != kNoResFile) {
        CorvUseResFile(fResFile.Get());
    }
    // Counted even when the file could not be opened, so that each begin still pairs with one end.
    ++fResNesting;
    CorvUseResFile(saved);
    fSavedResFile = saved;
}

void CProcessGroup::EndResourceNesting() {
    // An end without a begin is ignored. With two levels open the first end leaves the file open
    // and the second closes it.
    if (fResNesting <= 0) return;
    if (--fResNesting == 0) fResFile.Close();
    CorvUseResFile(fSavedResFile);
}

// The plug-in lock.

SPILockService* CProcessGroup::LockService() {
    if (!fLockServiceFetched) {
        // Set before the query, so a failed lookup is remembered too and the query is not
        // repeated.
        fLockServiceFetched = true;
        intptr_t service = 0;
        if (FicGestalt(Gestalt::kLockService, &service) == 0) fLockService = reinterpret_cast<SPILockService*>(service);
    }
    return fLockService;
}

int32_t CProcessGroup::CreateLock() {
    // An existing lock is kept, so calling this again is harmless to those who hold it.
    if (fLock != nullptr) return 0;
    SPILockService* service = LockService();
    if (service != nullptr) {
        fLockVersion = service->version(service);
        if (fLockVersion <= 0) return err::kLockVersion;
        // A service of version 1 gives an unnamed lock, and from version 2 on the lock gets a
        // name. Versions of 0 or less were refused above.
        if (fLockVersion < 2) {
            fLock = service->newLock(service);
        } else {
            std::string product = "<unknown>";
            // The product name is only a label, so neither an error nor an exception in getting it
            // stops the lock from being made. The fallback gives "CProcessGroup<<unknown>>".
            try {
                Str255 name = {};
                if (GetProductName(name, 63) == 0) product = std::string(PStringView(name));
            } catch (...) {
            }
            const std::string lockName = "CProcessGroup<" + product + ">";
            fLock = service->newNamedLock(service, lockName.c_str());
        }
    }
    return fLock != nullptr ? 0 : err::kNoLock;
}

void CProcessGroup::DisposeLock() {
    if (fLock != nullptr && fLockService != nullptr) fLockService->disposeLock(fLockService, fLock);
    fLock = nullptr;
}

int32_t CProcessGroup::LockPlugIn() {
    // The depth is raised only after the lock has been entered, so waiting for it does not count
    // as holding it. Without a lock the depth is counted all the same.
    if (fLock != nullptr && fLockVersion > 0) fLockService->enter(fLockService, fLock);
    return ++fLockDepth;
}

bool CProcessGroup::TryLockPlugIn() {
    // A failed attempt returns before the count, so the caller must not pair it with UnlockPlugIn.
    if (fLock != nullptr && fLockVersion > 0 && fLockService->tryEnter(fLockService, fLock) == 0) return false;
    ++fLockDepth;
    return true;
}

int32_t CProcessGroup::UnlockPlugIn() {
    if (fLockDepth <= 0) return 0;  // nothing held: leaving would release another holder's level
    --fLockDepth;
    if (fLock != nullptr && fLockVersion > 0) fLockService->leave(fLockService, fLock);
    return fLockDepth;
}

int32_t CProcessGroup::YieldUnlocked() {
    // Adds a level so that the loop always has one to release, then counts how many the caller
    // held. At depth 2 the lock makes it 3, the unlocks answer 2, 1 and 0, and held ends at 2, the
    // number of levels taken again below.
    LockPlugIn();
    int32_t held = 0;
    while (UnlockPlugIn() > 0) ++held;
    // Runs with the caller's levels released, so another thread can take the lock while events are
    // handled.
    CorvYieldEvents();
    for (int32_t i = 0; i < held; ++i) LockPlugIn();
    return 0;
}

// Calls back to the host.

int32_t CProcessGroup::CallHost(int16_t selector, ComponentRecord* component, const void* block, int32_t size) {
    if (gHostCallback == nullptr) return err::kNoHostCallback;
    // The host gets a copy in a handle of its own, not the address of the caller's block on the
    // stack.
    CLockedHandle handle(CorvNewHandle(size));
    if (handle.Get() == nullptr) return err::kNoParamBlock;
    if (*handle.Get() != nullptr) std::memcpy(*handle.Get(), block, size_t(size));
    // The host may take the block over (and clear the handle) or replace it; what it leaves is
    // unlocked and disposed of.
    return gHostCallback(selector, component, handle.Address());
}

int32_t CProcessGroup::CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) {
    SCallHostABlock block{};
    block.outA = outA;
    block.outB = outB;
    block.hostContext = fHostContext;
    intptr_t extended = 0;
    // The extended form needs both a successful query and a non-zero answer. Otherwise a, b, c and
    // d do not reach the host: their fields stay 0 from the initialization above.
    if (FicGestalt(Gestalt::kExtendedCallback, &extended) != 0 || extended == 0)
        return CallHost(kCallHostA, nullptr, &block, int32_t(sizeof block));
    block.b = b;
    block.c = c;
    block.d = d;
    block.a = a;
    // The extended call carries a, widened, in the callback's component-record argument as well.
    return CallHost(kCallHostAExtended, reinterpret_cast<ComponentRecord*>(intptr_t(a)), &block, int32_t(sizeof block));
}

int32_t CProcessGroup::CallHostB(int32_t a, int32_t b) {
    const SCallHostBBlock block{a, b, fHostContext};
    return CallHost(kCallHostB, nullptr, &block, int32_t(sizeof block));
}

int32_t CProcessGroup::CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) {
    // Unlike blocks A and B, this one and the next carry no host context.
    const SCallHostCBlock block{a, b, c, pointer};
    return CallHost(kCallHostC, nullptr, &block, int32_t(sizeof block));
}

int32_t CProcessGroup::CallHostD(int32_t a, int32_t b) {
    const SCallHostDBlock block{a, b, {0, 0}};
    return CallHost(kCallHostD, nullptr, &block, int32_t(sizeof block));
}

// Queries answered with the type's help.

int32_t CProcessGroup::GetProcessInfo(int32_t* value, intptr_t* key, TypeID type, ProcRef process, int32_t) {
    CProcess* const found = GetTypeByID(type)->FindProcess(process);
    // The key is both question and answer: a matching value is overwritten with the interface
    // pointer, and value is left untouched.
    if (key != nullptr && *key == kConnectionInterfaceKey) {
        // The cast gives null for a missing process as well as for one of another kind. Both fall
        // through to the spare values below.
        if (auto* dsp = dynamic_cast<CDSPProcess*>(found)) {
            *key = reinterpret_cast<intptr_t>(static_cast<IProcess2*>(dsp));
            return 0;
        }
    }
    // The process's two spare values; both 0 (and -7126) without a process.
    if (value) *value = found != nullptr ? found->GetSpareA() : 0;
    if (key) *key = found != nullptr ? found->GetSpareB() : 0;
    return found != nullptr ? 0 : err::kNoSuchProcess;
}

int32_t CProcessGroup::IsCapabilitySupported(TypeID type, int32_t code, int32_t* value) {
    // Here value carries the question in and the answer out: "midi" gives 2 and anything else 0.
    // It has to be handled before ClearOut, and as no type is looked up, an unknown type ID does
    // not throw.
    if (code == 28) {
        if (value) *value = *value == int32_t(FourCC("midi")) ? 2 : 0;
        return 0;
    }
    ClearOut(value);
    return GetTypeByID(type)->GetCapability(code, value);
}

int32_t CProcessGroup::GetNamedString(TypeID type, ProcRef process, int32_t key, unsigned char* text) {
    CProcessType* t = GetTypeByID(type);
    CProcess* const found = t->FindProcess(process);
    const int32_t result = found != nullptr ? found->GetNamedString(key, text) : err::kNoSuchProcess;
    // The process's own answer comes first. Only key 2 has a substitute, "stereo mode", given when
    // the type reports two inputs and two outputs; otherwise the first error is returned.
    if (result == 0 || key != 2) return result;
    // Starting at 0 keeps a channel query that writes nothing from passing as stereo.
    int16_t inputs = 0, outputs = 0;
    t->GetInputChannelCount(process, &inputs);
    t->GetOutputChannelCount(process, &outputs);
    if (inputs != 2 || outputs != 2) return result;
    WritePString("stereo mode", text, 31);
    return 0;
}

// An unknown process gives null, but an unknown type throws.
CProcess* CProcessGroup::ResolveProcess(TypeID type, ProcRef process) {
    return GetTypeByID(type)->FindProcess(process);
}

// Per-type operations, passed to the type, and the per-process operations that the type or the
// group adds something to.

int32_t CProcessGroup::GetReservedValue(TypeID t, int32_t* value) { return GetTypeByID(t)->GetReservedValue(value); }
int32_t CProcessGroup::GetInputChannelCount(TypeID t, int32_t p, int16_t* count) {
    return GetTypeByID(t)->GetInputChannelCount(p, count);
}
// The process argument is ignored, since the stem formats are asked of the type as a whole.
int32_t CProcessGroup::GetStemFormats(TypeID t, int32_t, SFicPlugInStemFormats* formats) {
    return GetTypeByID(t)->GetStemFormats(formats);
}
int32_t CProcessGroup::HandleEffectEvent(TypeID t, ProcRef p, EventRecord* event) {
    return GetTypeByID(t)->HandleEffectEvent(p, event);
}
int32_t CProcessGroup::GetOutputChannelCount(TypeID t, int32_t p, int16_t* count) {
    return GetTypeByID(t)->GetOutputChannelCount(p, count);
}
int32_t CProcessGroup::GetReservedShort(TypeID t, int16_t* value) { return GetTypeByID(t)->GetReservedShort(value); }
// The host passes port records as 32-bit values.
int32_t CProcessGroup::ConnectInput(TypeID t, ProcRef p, int32_t port, intptr_t value) {
    return OnProcess<&CProcess::ConnectInput>(t, p, port, reinterpret_cast<void*>(value));
}
int32_t CProcessGroup::ConnectOutput(TypeID t, ProcRef p, int32_t port, intptr_t value) {
    return OnProcess<&CProcess::ConnectOutput>(t, p, port, reinterpret_cast<void*>(value));
}
int32_t CProcessGroup::GetReservedPair(TypeID t, int32_t, uint8_t* flag, int32_t* value) {
    return GetTypeByID(t)->GetReservedPair(flag, value);
}
int32_t CProcessGroup::GetReservedLong(TypeID t, int32_t, int32_t* value) {
    return GetTypeByID(t)->GetReservedLong(value);
}
int32_t CProcessGroup::GetReservedOne(TypeID t, int32_t a, uint32_t b, uint32_t c, int32_t* value) {
    return GetTypeByID(t)->GetReservedOne(a, b, c, value);
}
int32_t CProcessGroup::GetTypeValue(TypeID t, int32_t unused, uint32_t* value) {
    return GetTypeByID(t)->GetTypeValue(unused, value);
}
// The chunk calls hand the process reference to the type, whereas ConnectInput and ConnectOutput
// go through OnProcess to the process's own method.
int32_t CProcessGroup::GetChunk(TypeID t, ProcRef p, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return GetTypeByID(t)->GetChunk(p, chunkID, chunk);
}
int32_t CProcessGroup::SetChunk(TypeID t, ProcRef p, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return GetTypeByID(t)->SetChunk(p, chunkID, chunk);
}
int32_t CProcessGroup::CompareChunk(TypeID t, ProcRef p, SFicPlugInChunk* chunk, uint8_t* equal) {
    return GetTypeByID(t)->CompareChunk(p, chunk, equal);
}
int32_t CProcessGroup::GetEnableCode(TypeID t, int32_t* code) { return GetTypeByID(t)->GetEnableCode(code); }
// The host names no region value; the process is asked with 0.
int32_t CProcessGroup::PropagateRegion(TypeID t, ProcRef p) { return OnProcess<&CProcess::PropagateRegion>(t, p, 0); }
// An unknown type throws before the query is made, so value then keeps what it held.
int32_t CProcessGroup::ReservedTypeQuery(TypeID t, int32_t a, int32_t b, int32_t c, int16_t* value) {
    return GetTypeByID(t)->ReservedTypeQuery(a, b, c, value);
}
