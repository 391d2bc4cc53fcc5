// The stand-in engine's message service: a tree of names, listeners on names, per-task token
// queues, and the host's automation, which hears every token the module sends.
#include <cstring>

#include "State.h"

namespace simhost {
namespace {

// ID 1 belongs to the root from every reset on, so reserved names start at 2. Callers may pass 0
// as a parent to mean the root; the entry points translate it before they look anything up.
constexpr int32_t kRootID = 1;

// The helpers that take the State do not lock. The exported functions lock once at entry and then
// call them. The mutex is a plain std::mutex, so a helper must not call back into an exported
// function.
bool IsLiveServer(const State& s, FicHandle server) {
    const auto it = s.engineHandles.find(server);
    // A handle can be in the map with its flag off, so being found is not enough to count as live.
    return it != s.engineHandles.end() && it->second;
}

// A handle that was never entered, or has been removed, is of no type at all, so this one test
// covers both "is it live" and "is it the right kind".
bool IsObjectOfType(const State& s, FicHandle object, int32_t standardType) {
    const auto it = s.objectTypes.find(object);
    return it != s.objectTypes.end() && it->second == standardType;
}

bool IsLiveName(const State& s, int32_t id) { return s.sdsNames.count(id) != 0; }

// The lowest live ID with this parent and text, or 0.
int32_t FindName(const State& s, int32_t parent, const char* name) {
    // The index is keyed by parent and text together, so equal texts under different parents do
    // not meet. The root is not in the index and cannot be found this way. The name must not be
    // null, because a std::string is built from it.
    const auto it = s.sdsNameIndex.find({parent, std::string(name)});
    return it == s.sdsNameIndex.end() || it->second.empty() ? 0 : *it->second.begin();
}

// One token fewer waits for the listener.
void Dequeued(State& s, FicHandle listener) {
    // The counter goes away when it reaches zero, so a listener without an entry has nothing
    // waiting. ForgetEngineObject relies on that to skip its search through all queues.
    const auto it = s.sdsQueuedFor.find(listener);
    if (it != s.sdsQueuedFor.end() && --it->second <= 0) s.sdsQueuedFor.erase(it);
}

// Queues a token for every listener of its destination with matching kinds; answers how many.
int32_t Deliver(State& s, const SFicSDSToken& token) {
    int32_t delivered = 0;
    // Only the listeners indexed under the destination are visited. A token does not travel up or
    // down the tree, so a listener on the parent hears nothing sent to a child.
    const auto listening = s.sdsListenersByName.find(token.destination);
    if (listening == s.sdsListenersByName.end()) return 0;
    for (const FicHandle listener : listening->second) {
        // Every listener in the index must also have its record, or at() throws. Unindex keeps the
        // two in step and has to run before a record is erased or given another name.
        const SFicSDSListenerInfo& info = s.sdsListeners.at(listener);
        if (info.nameID != token.destination || info.type != token.type || info.subtype != token.subtype ||
            info.protocol != token.protocol || info.manufacturer != token.manufacturer)
            continue;
        // The queue belongs to the task, not the listener, so several listeners of one task share
        // it and their tokens stay in order of arrival.
        auto& queue = s.sdsQueues[info.task];
        int32_t& waiting = s.sdsQueuedFor[listener];
        // A latest-only listener keeps just the newest token. With one token waiting, that one is
        // erased, the count falls from 1 to 0, and the push below brings it back to 1. Entries of
        // other listeners in the same queue keep their places.
        if (info.latestOnly != 0 && waiting > 0) {
            for (auto it = queue.begin(); it != queue.end();) {
                if (it->listener != listener) {
                    ++it;
                    continue;
                }
                it = queue.erase(it);
                --waiting;
            }
        }
        // The token and the task value are copied into the entry, so a later change of the
        // listener's info does not alter what is already queued.
        queue.push_back(SdsQueued{listener, info.taskValue, token});
        ++waiting;
        ++delivered;
    }
    return delivered;
}

int32_t ReadValue(const SFicSDSToken& token) {
    // Copied bytewise, so the payload needs no particular alignment. The caller has to know that
    // the token holds at least four payload bytes.
    int32_t value;
    std::memcpy(&value, token.payload, sizeof value);
    return value;
}

}  // namespace

void ResetMessaging(State& s) {
    s.sdsNames.clear();
    s.sdsNameIndex.clear();
    // The root must exist before any name is reserved, since every reservation needs a live
    // parent. Its own parent is 0, which is no name's ID.
    s.sdsNames[kRootID] = SdsName{0, "", 0};
    s.nextNameID = kRootID + 1;
    s.sdsReserveResult = 0;
    s.sdsListeners.clear();
    s.sdsListenersByName.clear();
    s.sdsQueues.clear();
    s.sdsQueuedFor.clear();
    // Fetched tokens are owned by this map until they are finished. Pointers the module still
    // holds to them are dead after a reset.
    for (auto& [token, task] : s.sdsFetched) delete token;
    s.sdsFetched.clear();
    s.sdsSent.clear();
    s.sdsValueRequests.clear();
}

namespace {

// Takes a listener out of the index of its name.
void Unindex(State& s, FicHandle listener) {
    // The old name is read from the listener's record, so this must run while that record still
    // holds it. A listener without info is not indexed and is left alone.
    const auto it = s.sdsListeners.find(listener);
    if (it == s.sdsListeners.end()) return;
    const auto named = s.sdsListenersByName.find(it->second.nameID);
    if (named == s.sdsListenersByName.end()) return;
    named->second.erase(listener);
    // Empty sets are dropped, so a name that nobody listens to has no entry.
    if (named->second.empty()) s.sdsListenersByName.erase(named);
}

}  // namespace

void ForgetEngineObject(State& s, FicHandle object) {
    // The object may be a listener, a task or neither; steps that do not apply find nothing. The
    // index goes first because it is found through the record erased next.
    Unindex(s, object);
    s.sdsListeners.erase(object);
    if (const auto own = s.sdsQueues.find(object); own != s.sdsQueues.end()) {
        // The listeners of a vanishing task may live on, so each discarded token is taken off its
        // listener's count before the queue goes.
        for (const SdsQueued& entry : own->second) Dequeued(s, entry.listener);
        s.sdsQueues.erase(own);
    }
    // A vanishing listener's tokens may sit in the queues of tasks that stay. They are removed
    // there, so a later fetch cannot hand out the task value of a listener that is gone.
    if (s.sdsQueuedFor.count(object) != 0) {
        for (auto& [task, queue] : s.sdsQueues) {
            for (auto it = queue.begin(); it != queue.end();) it = it->listener == object ? queue.erase(it) : it + 1;
        }
        s.sdsQueuedFor.erase(object);
    }
}

}  // namespace simhost

using namespace simhost;

extern "C" {

// Settings and inspection.

void sim_sds_set_reserve_result(int32_t code) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Any value but 0 makes later reservations fail with that code, until it is set to 0 again or
    // messaging is reset.
    s.sdsReserveResult = code;
}

int32_t sim_sds_name_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The root counts too, so the answer is 1 right after a reset.
    return int32_t(s.sdsNames.size());
}

int32_t sim_sds_name_info(int32_t nameID, SimNameInfo* info) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.sdsNames.find(nameID);
    if (it == s.sdsNames.end() || info == nullptr) return 0;
    info->parent = it->second.parent;
    CopyOut(it->second.name, info->name, int32_t(sizeof info->name));
    return 1;
}

int32_t sim_sds_find_name(int32_t parent, const char* name) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (name == nullptr) return 0;
    if (parent == 0) parent = kRootID;
    return FindName(s, parent, name);
}

int32_t sim_sds_root_id(void) { return kRootID; }

int32_t sim_sds_listener_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.sdsListeners.size());
}

int32_t sim_sds_listener(int32_t index, SimListenerRecord* record) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (record == nullptr || index < 0 || size_t(index) >= s.sdsListeners.size()) return 0;
    auto it = s.sdsListeners.begin();
    // Positions follow the order of the map's keys, not the order of creation, and shift when
    // listeners come or go.
    std::advance(it, index);
    record->listener = it->first;
    record->info = it->second;
    record->queued = 0;
    const auto q = s.sdsQueues.find(it->second.task);
    if (q != s.sdsQueues.end()) {
        // A task's queue mixes the tokens of all its listeners, so only the entries of this one
        // are counted.
        for (const SdsQueued& entry : q->second) record->queued += entry.listener == it->first ? 1 : 0;
    }
    return 1;
}

int32_t sim_sds_sent_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.sdsSent.size());
}

int32_t sim_sds_sent(int32_t index, SimSentToken* token) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (token == nullptr || index < 0 || size_t(index) >= s.sdsSent.size()) return 0;
    *token = s.sdsSent[size_t(index)];
    return 1;
}

void sim_sds_clear_sent(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.sdsSent.clear();
}

int32_t sim_sds_queued(FicHandle task) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.sdsQueues.find(task);
    return it == s.sdsQueues.end() ? 0 : int32_t(it->second.size());
}

int32_t sim_sds_outstanding(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Tokens fetched but not yet finished; anything above 0 at the end of a run means that a
    // FinishToken is still owed.
    return int32_t(s.sdsFetched.size());
}

int32_t sim_sds_send(const SFicSDSToken* token) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (token == nullptr) return 0;
    // Tokens from the host skip the checks of DispatchToken and are not logged as sent, so the
    // sent list holds the module's tokens alone. The answer is the number of listeners reached.
    return Deliver(s, *token);
}

int32_t sim_sds_take_value_request(SimValueRequest* request) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (request == nullptr || s.sdsValueRequests.empty()) return 0;
    *request = s.sdsValueRequests.front();
    s.sdsValueRequests.pop_front();
    return 1;
}

int32_t sim_sds_value_requests(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.sdsValueRequests.size());
}

// Engine library entry points.

OSErr sim_FicSDSReserveName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!IsLiveServer(s, server) || name == nullptr || nameID == nullptr) {
        Misuse(s, "FicSDSReserveName: not a live server, or no name or no ID pointer");
        return SIM_ERR_PARAM;
    }
    *nameID = 0;
    if (parentID == 0) parentID = kRootID;
    if (!IsLiveName(s, parentID)) {
        Misuse(s, "FicSDSReserveName: parent " + std::to_string(parentID) + " is no live name");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    // The forced failure comes after the argument checks, so misuse is still logged while it is
    // set. It comes before an ID is taken, so a failed reservation uses none up.
    if (s.sdsReserveResult != 0) return OSErr(s.sdsReserveResult);
    // Names need not be unique: every reservation gets its own ID.
    const int32_t id = s.nextNameID++;
    s.sdsNames[id] = SdsName{parentID, name, server};
    s.sdsNames[parentID].children++;
    s.sdsNameIndex[{parentID, std::string(name)}].insert(id);
    *nameID = id;
    return 0;
}

OSErr sim_FicSDSFreeName(FicHandle server, int32_t nameID) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (nameID == kRootID || !IsLiveName(s, nameID)) {
        Misuse(s, "FicSDSFreeName: " + std::to_string(nameID) + " is no reserved name");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    const auto freed = s.sdsNames.find(nameID);
    // Freeing a parent first is logged but still carried out. Its children keep the old parent ID,
    // which is why the parent is looked up below and may be missing.
    if (freed->second.children > 0)
        Misuse(s, "FicSDSFreeName: name " + std::to_string(nameID) + " freed before its children");
    const auto parent = s.sdsNames.find(freed->second.parent);
    if (parent != s.sdsNames.end()) parent->second.children--;
    // The index key is built from the name's own record, so the record is erased last.
    const auto indexed = s.sdsNameIndex.find({freed->second.parent, freed->second.name});
    if (indexed != s.sdsNameIndex.end()) {
        indexed->second.erase(nameID);
        if (indexed->second.empty()) s.sdsNameIndex.erase(indexed);
    }
    s.sdsNames.erase(freed);
    return 0;
}

OSErr sim_FicSDSLookupName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (name == nullptr || nameID == nullptr) {
        Misuse(s, "FicSDSLookupName: no name or no ID pointer");
        return SIM_ERR_PARAM;
    }
    *nameID = 0;
    // Parent 0 with an empty text asks for the root itself, which the index does not hold.
    if (parentID == 0 && name[0] == '\0') {
        *nameID = kRootID;
        return 0;
    }
    if (parentID == 0) parentID = kRootID;
    *nameID = FindName(s, parentID, name);
    // A name that is not there is an ordinary answer and is not logged as misuse.
    return *nameID != 0 ? 0 : SIM_ERR_FILE_NOT_FOUND;
}

OSErr sim_FicSDSSetListenerInfo(FicHandle listener, const SFicSDSListenerInfo* info) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!IsObjectOfType(s, listener, StandardType::kListener) || info == nullptr) {
        Misuse(s, "FicSDSSetListenerInfo: not a live listener, or no info");
        return SIM_ERR_PARAM;
    }
    if (!IsLiveName(s, info->nameID) || !IsObjectOfType(s, info->task, StandardType::kEngineObject)) {
        Misuse(s, "FicSDSSetListenerInfo: the name or the task is not live");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    // Setting the info again may move the listener to another name. Unindex needs the old name ID,
    // so it runs before the record is overwritten.
    Unindex(s, listener);
    s.sdsListeners[listener] = *info;
    s.sdsListenersByName[info->nameID].insert(listener);
    return 0;
}

OSErr sim_FicSDSDispatchToken(FicHandle task, const SFicSDSToken* token) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!IsObjectOfType(s, task, StandardType::kEngineObject) || token == nullptr) {
        Misuse(s, "FicSDSDispatchToken: not a live task, or no token");
        return SIM_ERR_PARAM;
    }
    // Both limits are allowed lengths: a token of just the header passes, and so does one of
    // exactly the maximum.
    if (token->length < Messaging::kHeaderLength || token->length > Messaging::kMaxTokenLength) {
        Misuse(s, "FicSDSDispatchToken: token length " + std::to_string(token->length));
        return SIM_ERR_PARAM;
    }
    if (!IsLiveName(s, token->destination)) {
        Misuse(s, "FicSDSDispatchToken: destination " + std::to_string(token->destination) + " is no live name");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    SimSentToken sent{};
    sent.task = task;
    sent.token = *token;
    // Delivery runs before the token is logged, so that the log can hold the number of listeners
    // reached. A token nobody listens for still succeeds and is logged with 0.
    sent.delivered = Deliver(s, *token);
    s.sdsSent.push_back(sent);
    // The host's automation answers a value request by sending the value back.
    if (token->type == Messaging::kSetRequest && token->subtype == Messaging::kControlValue &&
        token->length >= Messaging::kHeaderLength + 4)
        s.sdsValueRequests.push_back(SimValueRequest{token->destination, ReadValue(*token)});
    return 0;
}

OSErr sim_FicSDSFetchToken(FicHandle task, SFicSDSToken** token, void** taskValue) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (token == nullptr || taskValue == nullptr || !IsObjectOfType(s, task, StandardType::kEngineObject)) {
        Misuse(s, "FicSDSFetchToken: not a live task, or no out pointers");
        return SIM_ERR_PARAM;
    }
    *token = nullptr;
    *taskValue = nullptr;
    auto it = s.sdsQueues.find(task);
    // An empty queue is no error: the caller gets 0 and a null token, and must test the pointer.
    if (it == s.sdsQueues.end() || it->second.empty()) return 0;
    SdsQueued entry = it->second.front();
    it->second.pop_front();
    Dequeued(s, entry.listener);
    // The caller gets a copy of its own, entered with the task that fetched it. It stays valid
    // until that task passes it to FinishToken; the caller must not delete it.
    auto* copy = new SFicSDSToken(entry.token);
    s.sdsFetched[copy] = task;
    *token = copy;
    *taskValue = entry.taskValue;
    return 0;
}

OSErr sim_FicSDSFinishToken(FicHandle task, SFicSDSToken* token) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The pointer serves only as a key until it is found, so a null, foreign or already finished
    // token is refused without being read.
    const auto it = s.sdsFetched.find(token);
    if (it == s.sdsFetched.end() || it->second != task) {
        Misuse(s, "FicSDSFinishToken: a token this task did not fetch");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    s.sdsFetched.erase(it);
    delete token;
    return 0;
}

}  // extern "C"
