// The process's registration with the engine's message service: the names of the instance and
// its controls, three listeners per control, the tokens it sends, and the pump that hands the
// tokens that arrived back to the processes at idle time.
#include <cstring>
#include <new>
#include <string>

#include "host/Extension.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "base/Outputs.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroup.h"

namespace {

// The module's framework group; null before there is one, or for a group of another kind.
CProcessGroup* Group() { return gProcessGroup != nullptr ? gProcessGroup->AsProcessGroup() : nullptr; }

// The engine object through which the module's processes send and receive; 0 without one.
FicHandle EngineObject() {
    // Asked of the group on each call rather than kept, because the handle is 0 while the engine
    // server is closed.
    const CProcessGroup* group = Group();
    return group != nullptr ? group->EngineObject() : 0;
}

FicHandle EngineServer() {
    const CProcessGroup* group = Group();
    return group != nullptr ? group->EngineServer() : 0;
}

// Copies the bytes instead of casting the pointer, since a payload offset need not be aligned for
// an int16_t.
int16_t ReadInt16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Ticks the pump may run before it leaves the rest of the tokens for the next idle.
constexpr uint32_t kPumpTicks = 2;

// A token fetched from the engine: given back when it goes out of scope, however its handler ends.
class CFetchedToken {
public:
    CFetchedToken(FicHandle task, SFicSDSToken* token) : fTask(task), fToken(token) {}
    ~CFetchedToken() { FicSDSFinishToken(fTask, fToken); }
    // Not copyable, because two copies would give the same token back twice.
    CFetchedToken(const CFetchedToken&) = delete;
    CFetchedToken& operator=(const CFetchedToken&) = delete;

private:
    FicHandle fTask;
    SFicSDSToken* fToken;
};

}  // namespace

// Tells whether the engine can be used now. fMessaging is the separate, per-process state: it says
// that this process has its tables set up.
bool CProcess::MessagingOn() const { return EngineObject() != 0; }

void CProcess::SetUpMessaging() {
    if (!MessagingOn()) return;
    int16_t count = 0;
    GetControlCount(&count);
    // Control indexes are 1-based and index the tables directly, so entry 0 stays unused. With 4
    // controls there are 7 entries, 0 to 6, of which 1 to 4 are filled.
    const size_t entries = size_t(count) + 2 + 1;
    try {
        fControlNameIDs.assign(entries, 0);
        fValueListeners.assign(entries, 0);
        fQueryListeners.assign(entries, 0);
        fHighlightListeners.assign(entries, 0);
        fTouchCounts.assign(entries, 0);
        // CreateControlListeners hands the engine the addresses of these entries, so this vector
        // must not be resized or reassigned while listeners exist.
        fListenerTasks.assign(entries, SListenerTask{nullptr, 0});
    } catch (const std::bad_alloc&) {
        throw CORBError(err::kMissing);
    }
    // Set before the steps below because ReserveControlNames and CreateControlListeners do nothing
    // while it is false. It stays true when one of them fails and this method throws, so
    // TearDownMessaging can still release what was made.
    fMessaging = true;
    int32_t result = ReserveInstanceName(0);
    if (result == 0) result = ReserveControlNames();
    if (result == 0) result = CreateControlListeners();
    if (result != 0) throw CORBError(result);
}

void CProcess::TearDownMessaging() {
    if (!MessagingOn() || !fMessaging) return;
    // The order matters. Listeners go first, as they refer to the control names and point into
    // fListenerTasks. Control names go before the instance name, because FreeControlNames returns
    // early once fInstanceNameID is 0.
    DeleteControlListeners();
    FreeControlNames();
    FreeInstanceName();
    fControlNameIDs.clear();
    fValueListeners.clear();
    fQueryListeners.clear();
    fHighlightListeners.clear();
    fTouchCounts.clear();
    fListenerTasks.clear();
    fMessaging = false;
}

int32_t CProcess::ReserveInstanceName(int32_t parent) {
    const FicHandle server = EngineServer();
    if (!MessagingOn() || server == 0) return 0;
    // Reserving again first drops the old names, the control names included, since they were
    // reserved under the old instance name. The caller then has to run ReserveControlNames again,
    // as SetUpMessaging does.
    if (fInstanceNameID != 0) {
        FreeControlNames();
        FreeInstanceName();
    }
    char base[256] = {};
    GetBaseName(base);
    base[sizeof base - 1] = 0;
    // The group's creation count tells instances with the same base name apart: base "Gain" with a
    // count of 3 gives "Gain/Inst3". Group() cannot be null here, because the server handle came
    // from it.
    const std::string name = std::string(base) + "/Inst" + std::to_string(Group()->ProcessesCreated());
    int32_t id = 0;
    const OSErr result = FicSDSReserveName(server, parent, name.c_str(), &id);
    if (result == 0) fInstanceNameID = id;
    return result;
}

int32_t CProcess::ReserveControlNames() {
    const FicHandle server = EngineServer();
    if (!MessagingOn() || server == 0 || !fMessaging) return 0;
    int16_t count = 0;
    GetControlCount(&count);
    // Bounded by the table as well as by the count, which is asked afresh and may differ from the
    // one the tables were sized for.
    for (int32_t i = 1; i <= count && size_t(i) < fControlNameIDs.size(); ++i) {
        unsigned char name[256] = {};
        GetControlNameForMessaging(i, name);
        name[kControlNameLength] = 0;
        int32_t id = 0;
        const OSErr result = FicSDSReserveName(server, fInstanceNameID, reinterpret_cast<const char*>(name), &id);
        // Stops at the first failure. The IDs reserved so far are already in the table, where
        // FreeControlNames finds them.
        if (result != 0) return result;
        fControlNameIDs[size_t(i)] = id;
    }
    int32_t root = 0;
    const OSErr result = FicSDSLookupName(server, 0, "", &root);
    // TouchControl sends its touch notice to this name.
    if (result == 0) fRootNameID = root;
    return result;
}

int32_t CProcess::CreateControlListeners() {
    const FicHandle server = EngineServer();
    const FicHandle task = EngineObject();
    if (task == 0 || server == 0 || !fMessaging) return 0;
    const int32_t listenerType = FicFindStandardType(server, StandardType::kListener);
    if (listenerType < 0) return err::kMissing;

    struct SKind {
        std::vector<FicHandle>* listeners;
        uint32_t type;
        uint32_t subtype;
    };
    // These three type and subtype pairs are the ones HandleToken tests for; a new kind needs an
    // entry here, a branch there, and a table that DeleteControlListeners also walks.
    const SKind kinds[] = {
        {&fValueListeners, Messaging::kValueReport, Messaging::kControlValue},
        {&fQueryListeners, Messaging::kValueQuery, Messaging::kControlValue},
        {&fHighlightListeners, Messaging::kSetRequest, Messaging::kHighlight},
    };
    int16_t count = 0;
    GetControlCount(&count);
    for (int32_t i = 1; i <= count && size_t(i) < fControlNameIDs.size(); ++i) {
        // Filled before the listeners are made, because each of them carries this entry's address
        // as its task value; Idle reads it back to find the process and the control index.
        fListenerTasks[size_t(i)] = SListenerTask{this, i};
        for (const SKind& kind : kinds) {
            const FicHandle listener = FicNewObject(server, listenerType);
            if (listener == 0) return err::kMissing;
            (*kind.listeners)[size_t(i)] = listener;
            // The listener is already in its table at this point, so if setting its info fails,
            // DeleteControlListeners can still delete it.
            SFicSDSListenerInfo info{};
            info.nameID = fControlNameIDs[size_t(i)];
            info.goal = 0;
            info.critical = 0;
            info.latestOnly = 1;
            info.taskValue = &fListenerTasks[size_t(i)];
            info.task = task;
            info.protocol = Messaging::kProtocol;
            info.manufacturer = Messaging::kManufacturer;
            info.type = kind.type;
            info.subtype = kind.subtype;
            if (FicSDSSetListenerInfo(listener, &info) != 0) return err::kMissing;
        }
    }
    return 0;
}

int32_t CProcess::DeleteControlListeners() {
    if (!MessagingOn()) return 0;
    for (std::vector<FicHandle>* listeners : {&fValueListeners, &fQueryListeners, &fHighlightListeners}) {
        for (FicHandle& listener : *listeners) {
            if (listener != 0) FicDelete(listener);
            // Zeroing the handle makes a second call skip it; unused entries are 0 from the start.
            listener = 0;
        }
    }
    return 0;
}

int32_t CProcess::FreeControlNames() {
    const FicHandle server = EngineServer();
    if (!MessagingOn() || server == 0 || fInstanceNameID == 0) return 0;
    int32_t first = 0;
    for (int32_t& id : fControlNameIDs) {
        if (id == 0) continue;
        const OSErr result = FicSDSFreeName(server, id);
        // Keeps the first error but goes on, so one failure does not leave the remaining names
        // reserved.
        if (first == 0) first = result;
        id = 0;
    }
    return first;
}

int32_t CProcess::FreeInstanceName() {
    const FicHandle server = EngineServer();
    if (!MessagingOn() || server == 0 || fInstanceNameID == 0) return 0;
    const OSErr result = FicSDSFreeName(server, fInstanceNameID);
    // Cleared even when the engine reports an error, so the same ID is not freed twice.
    fInstanceNameID = 0;
    return result;
}

int32_t CProcess::GetInstanceNameID(int32_t* id) {
    if (id) *id = MessagingOn() ? fInstanceNameID : 0;
    return 0;
}

int32_t CProcess::GetControlNameID(int32_t index, int32_t* id) {
    ClearOut(id);
    if (id && MessagingOn() && HasControl(index) && size_t(index) < fControlNameIDs.size())
        *id = fControlNameIDs[size_t(index)];
    return 0;
}

// Touches nest: the first touch and the last release reach the host.
int32_t CProcess::TouchControl(int32_t index) {
    if (!MessagingOn() || !fMessaging || !HasControl(index) || size_t(index) >= fTouchCounts.size()) return 0;
    int32_t result = 0;
    if (fTouchCounts[size_t(index)] == 0) {
        const int16_t payload[3] = {1, 1, 0};  // a touch token is 44 bytes long
        result = SendToken(fControlNameIDs[size_t(index)], Messaging::kSetRequest, Messaging::kTouch, payload,
                           int16_t(sizeof payload));
        // The notice goes to the root name even if the touch token failed; the touch token's error
        // takes precedence in the result.
        const int32_t notice = SendToken(fRootNameID, Messaging::kSetRequest, Messaging::kTouchNotice, nullptr, 0);
        if (result == 0) result = notice;
    }
    // Counts the touch even when sending failed, so that the matching release still balances. Two
    // touches and two releases take the count through 1, 2, 1, 0, with tokens sent at the first
    // and last step.
    ++fTouchCounts[size_t(index)];
    return result;
}

int32_t CProcess::ReleaseControl(int32_t index) {
    if (!MessagingOn() || !fMessaging || !HasControl(index) || size_t(index) >= fTouchCounts.size()) return 0;
    int32_t& touches = fTouchCounts[size_t(index)];
    if (touches <= 0) return 0;  // a release without a touch leaves the count at 0
    if (--touches != 0) return 0;
    const int16_t payload[3] = {0, 1, 0};
    return SendToken(fControlNameIDs[size_t(index)], Messaging::kSetRequest, Messaging::kTouch, payload,
                     int16_t(sizeof payload));
}

int32_t CProcess::SendToken(int32_t destination, uint32_t type, uint32_t subtype, const void* payload,
                            int16_t payloadLength) {
    const FicHandle task = EngineObject();
    if (task == 0) return 0;
    // Starts zeroed, so fields not set below and payload bytes beyond payloadLength go out as 0.
    SFicSDSToken token{};
    token.destination = destination;
    token.type = type;
    token.subtype = subtype;
    token.manufacturer = Messaging::kManufacturer;
    token.protocol = Messaging::kProtocol;
    token.destinationAgain = destination;
    // The length is not checked against the payload's size, so the caller must pass one that fits;
    // the calls here use 0, 4 or 6 bytes. A null payload is fine with length 0.
    if (payloadLength > 0) std::memcpy(token.payload, payload, size_t(payloadLength));
    token.length = int16_t(Messaging::kHeaderLength + payloadLength);
    return FicSDSDispatchToken(task, &token);
}

int32_t CProcess::SendControlValue(int32_t index, uint32_t type, int32_t value) {
    // A negative index turns into a huge size_t and is refused by the same comparison.
    if (!fMessaging || size_t(index) >= fControlNameIDs.size()) return 0;
    return SendToken(fControlNameIDs[size_t(index)], type, Messaging::kControlValue, &value, int16_t(sizeof value));
}

void CProcess::HandleToken(const SFicSDSToken& token, int32_t index) {
    if (token.type == Messaging::kValueReport && token.subtype == Messaging::kControlValue) {
        RefreshControlView(index);
    } else if (token.type == Messaging::kValueQuery && token.subtype == Messaging::kControlValue) {
        int32_t value = 0;
        GetControlValue(index, &value);
        // The query is answered by a value report sent to the control's own name, not to the
        // asker.
        SendControlValue(index, Messaging::kValueReport, value);
    } else if (token.type == Messaging::kSetRequest && token.subtype == Messaging::kHighlight) {
        // The payload holds 16-bit values at bytes 0, 2 and 16, and data starting at byte 4 that
        // is passed by pointer. That pointer leads into the token, which Idle gives back once this
        // handler returns, so it must not be kept.
        SetControlHighlight(index, ReadInt16(token.payload), ReadInt16(token.payload + 16),
                            ReadInt16(token.payload + 2), token.payload + 4);
    } else {
        HandleMessage(const_cast<SFicSDSToken*>(&token));
    }
}

// The token pump: hands the tokens that arrived for any process of the module to that process,
// for at most two ticks, then lets the engine do its idle work.
int32_t CProcess::Idle() {
    const FicHandle task = EngineObject();
    if (task == 0) return 0;
    const uint32_t start = CorvTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFF to 0 is 1
    // tick. Time is checked only between tokens, so a slow handler can overrun the limit.
    while (CorvTickCount() - start < kPumpTicks) {
        SFicSDSToken* token = nullptr;
        void* taskValue = nullptr;
        if (FicSDSFetchToken(task, &token, &taskValue) != 0 || token == nullptr) break;
        const auto* listenerTask = static_cast<const SListenerTask*>(taskValue);
        // Built before the handler runs, so the token is finished even when the handler throws or
        // when no process is named.
        const CFetchedToken fetched(task, token);
        if (listenerTask != nullptr && listenerTask->process != nullptr)
            listenerTask->process->HandleToken(*token, listenerTask->index);
    }
    // Runs on each idle call that has an engine object, whether the queue was emptied or time ran
    // out.
    FicPersonalityDoIdle();
    return 0;
}
