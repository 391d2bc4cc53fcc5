// Recursive host locks, anonymous and named, with the counts that tests inspect.
#include "LockService.h"

#include <algorithm>
#include <set>

#include "State.h"

namespace simhost {
namespace {

// Every lock ever made, also those a reset took out of sight: a handle the module still holds
// then stays recognisable (guarded by the state mutex).
std::set<HostLock*>& KnownLocks() {
    // Allocated and never freed, so the set outlives static destruction and a late call can still
    // look up its handle.
    static auto* known = new std::set<HostLock*>();
    return *known;
}

// Needs the state mutex held by the caller. A foreign pointer is only logged; the call then goes
// on as usual.
void CheckSelf(State& s, SPILockService* self, const char* what) {
    if (self != LockServiceObject()) Misuse(s, std::string("lock service ") + what + ": foreign service pointer");
}

// The lock behind a handle, or null (logged) when the handle is no live lock of the service.
HostLock* Resolve(SPILockService* self, PILock lock, const char* what) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    CheckSelf(s, self, what);
    HostLock* l = static_cast<HostLock*>(lock);
    // Compares the pointer without reading through it, so a handle that was never a lock is
    // rejected before it is dereferenced.
    if (KnownLocks().count(l) == 0) {
        Misuse(s, std::string("lock service ") + what + ": not a lock of the service");
        return nullptr;
    }
    bool disposed;
    {
        // The order is state mutex first, then the lock's own, as in sim_lock_info and
        // sim_lock_live_count. Taking them the other way round anywhere could deadlock.
        std::lock_guard<std::mutex> lockGuard(l->mutex);
        disposed = l->disposed;
    }
    // A lock from before a reset is known but no longer listed, and is treated like a disposed
    // one.
    const bool current = std::find(s.locks.begin(), s.locks.end(), l) != s.locks.end();
    if (disposed || !current) {
        Misuse(s, std::string("lock service ") + what + ": lock was disposed");
        return nullptr;
    }
    return l;
}

// Takes the state mutex, so it must be called with neither that mutex nor a lock's mutex held.
void LogMisuse(const std::string& text) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    Misuse(s, text);
}

PILock MakeLock(bool named, const char* name) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    auto* l = new HostLock();
    l->named = named;
    if (name != nullptr) l->name = name;
    s.locks.push_back(l);
    KnownLocks().insert(l);
    return l;
}

int32_t HOSTCALL Version(SPILockService* self) {
    NoteWatchedServiceCall(kWatchedLockService);
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    CheckSelf(s, self, "version");
    return s.lockVersion;
}

PILock HOSTCALL NewLock(SPILockService* self) {
    NoteWatchedServiceCall(kWatchedLockService);
    {
        // The inner scope lets go of the state mutex before MakeLock takes it again; std::mutex is
        // not recursive, so holding it across the call would hang.
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.mutex);
        CheckSelf(s, self, "newLock");
    }
    return MakeLock(false, nullptr);
}

PILock HOSTCALL NewNamedLock(SPILockService* self, const char* name) {
    NoteWatchedServiceCall(kWatchedLockService);
    {
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.mutex);
        CheckSelf(s, self, "newNamedLock");
        if (s.lockVersion < 2) {
            Misuse(s, "lock service newNamedLock: the service version has no named locks");
            return nullptr;
        }
        if (name == nullptr) {
            Misuse(s, "lock service newNamedLock: no name");
            return nullptr;
        }
    }
    // Names need not be unique: the same name twice gives two separate locks.
    return MakeLock(true, name);
}

void HOSTCALL DisposeLock(SPILockService* self, PILock lock) {
    NoteWatchedServiceCall(kWatchedLockService);
    HostLock* l = Resolve(self, lock, "disposeLock");
    if (l == nullptr) return;
    bool held;
    {
        std::lock_guard<std::mutex> guard(l->mutex);
        held = l->depth > 0;
        // Disposal only sets a flag. The record stays in the list with its depth and counts for
        // inspection, and a second disposal is caught in Resolve.
        l->disposed = true;
    }
    if (held) LogMisuse("lock service disposeLock: lock disposed while held");
}

void HOSTCALL Enter(SPILockService* self, PILock lock) {
    NoteWatchedServiceCall(kWatchedLockService);
    HostLock* l = Resolve(self, lock, "enter");
    if (l == nullptr) return;
    std::unique_lock<std::mutex> guard(l->mutex);
    const auto me = std::this_thread::get_id();
    // The owner skips the wait and just goes one deeper. If thread A enters twice, the depth is 2
    // and thread B waits until A has left twice.
    if (l->depth == 0 || l->owner != me) {
        // Waiting releases the lock's mutex, which the owner needs for Leave. The state mutex was
        // given back in Resolve, so other service calls go on meanwhile.
        l->released.wait(guard, [l] { return l->depth == 0; });
        l->owner = me;
    }
    ++l->depth;
    ++l->enters;
}

int32_t HOSTCALL TryEnter(SPILockService* self, PILock lock) {
    NoteWatchedServiceCall(kWatchedLockService);
    HostLock* l = Resolve(self, lock, "tryEnter");
    if (l == nullptr) return 0;
    std::lock_guard<std::mutex> guard(l->mutex);
    const auto me = std::this_thread::get_id();
    // Fails only when another thread holds the lock; the owner succeeds again and must leave once
    // more for it.
    if (l->depth > 0 && l->owner != me) {
        ++l->tryFailures;
        return 0;
    }
    l->owner = me;
    ++l->depth;
    ++l->enters;
    return 1;
}

void HOSTCALL Leave(SPILockService* self, PILock lock) {
    NoteWatchedServiceCall(kWatchedLockService);
    HostLock* l = Resolve(self, lock, "leave");
    if (l == nullptr) return;
    bool fault = false;
    {
        std::lock_guard<std::mutex> guard(l->mutex);
        if (l->depth == 0 || l->owner != std::this_thread::get_id()) {
            fault = true;
        } else {
            // Counted only for a valid leave, so enters minus leaves always equals the current
            // depth.
            ++l->leaves;
            if (--l->depth == 0) {
                l->owner = std::thread::id();
                // Wakes all waiters; the first to run takes the lock, and the others find the
                // depth above zero and wait on.
                l->released.notify_all();
            }
        }
    }
    // Logged after the lock's mutex is released, to keep to the mutex order described in Resolve.
    if (fault) LogMisuse("lock service leave: the calling thread does not hold the lock");
}

// Filled by position, so the order must match the fields of SPILockService; NewNamedLock comes
// last here, not next to NewLock.
SPILockService g_service = {&Version, &NewLock, &DisposeLock, &Enter, &TryEnter, &Leave, &NewNamedLock};

}  // namespace

SPILockService* LockServiceObject() { return &g_service; }

void ResetLocks(State& s) {
    s.lockVersion = 2;
    s.locks.clear();  // the records stay known, see KnownLocks
}

}  // namespace simhost

using namespace simhost;

extern "C" {

SPILockService* sim_lock_service(void) { return LockServiceObject(); }

void sim_lock_service_set_version(int32_t version) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.lockVersion = version;
}

int32_t sim_lock_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Includes disposed locks; sim_lock_live_count leaves them out.
    return int32_t(s.locks.size());
}

int32_t sim_lock_live_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    for (HostLock* l : s.locks) {
        std::lock_guard<std::mutex> lockGuard(l->mutex);
        n += l->disposed ? 0 : 1;
    }
    return n;
}

int32_t sim_lock_info(int32_t index, SimLockInfo* info) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (info == nullptr || index < 0 || size_t(index) >= s.locks.size()) return 0;
    HostLock* l = s.locks[size_t(index)];
    std::lock_guard<std::mutex> lockGuard(l->mutex);
    *info = SimLockInfo{};
    info->handle = l;
    info->named = l->named ? 1 : 0;
    info->disposed = l->disposed ? 1 : 0;
    info->depth = l->depth;
    info->enters = l->enters;
    info->leaves = l->leaves;
    info->tryFailures = l->tryFailures;
    CopyOut(l->name, info->name, int32_t(sizeof info->name));
    return 1;
}

int32_t sim_lock_index(PILock lock) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The list only grows between resets, so an index found here stays valid until the next one.
    for (size_t i = 0; i < s.locks.size(); ++i)
        if (s.locks[i] == lock) return int32_t(i);
    return -1;
}

int32_t sim_lock_find(const char* name) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (name == nullptr) return -1;
    // Walks from the back, so the newest of several locks with the same name is found, even if it
    // is disposed. With three locks it visits 2, 1, 0; with none the body never runs.
    for (size_t i = s.locks.size(); i-- > 0;)
        if (s.locks[i]->named && s.locks[i]->name == name) return int32_t(i);
    return -1;
}

}  // extern "C"
