/*
 * Serves a host two small plug-in types through a table of routines looked up by selector number.
 * The module is opened first, either through the exported open call or from Attach, and that sets
 * up the resource file and an optional named lock. The host can then enable types by code, list
 * them by index, set its callback and create processes, which share one engine server. All of this
 * state lives in file-level globals, so opens and closes are counted and must balance.
 */
#include "Probe.h"

#include <cstring>

#include "Extension.h"
#include "ModuleInterface.h"

namespace probe {
namespace {

// One row of the table below. A type starts with enabled false and stays out of counting and index
// lookup until EnableTypes gets its enableCode; lookup by typeID finds it either way.
struct Type {
    uint32_t typeID;
    uint32_t productID;
    int32_t enableCode;
    const char* name;
    int16_t inputs;
    int16_t outputs;
    int32_t stemFormat;
    bool enabled;
};

constexpr uint32_t kManufacturer = FourCC("PRBw");
constexpr int32_t kNoSuchType = -7125;
constexpr int32_t kNoSuchProcess = -7126;
constexpr int32_t kNoCallback = -7175;

// Stays null when no hand-over was found, which tells Detach that this module has to run CloseProc
// itself.
SetPlugInOpenAndCloseProcsPtr g_handOver = nullptr;
int32_t g_openCount = 0;
bool g_opened = false;
char g_resourceFile[1024] = {};  // plain storage: used while the module unloads
HostCallbackProc g_callback = nullptr;
PILock g_lock = nullptr;
SPILockService* g_locks = nullptr;
FicHandle g_server = 0, g_object = 0;
int32_t g_processes = 0;
Type g_types[] = {
    {FourCC("PRBm"), FourCC("PRB1"), 3, "Probe Mono", 1, 1, 0, false},
    {FourCC("PRBa"), FourCC("PRB2"), 1, "Probe Offline", 2, 2, 1, false},
};

// Writes a length byte followed by the text, with no terminating zero, so out needs room for one
// byte more than the text. A negative maxLength leaves only the 255 limit of the length byte.
// "Probe" with maxLength 3 gives 3, 'P', 'r', 'o'.
void Pascal(const char* text, int32_t maxLength, unsigned char* out) {
    size_t n = std::strlen(text);
    if (maxLength >= 0 && n > size_t(maxLength)) n = size_t(maxLength);
    if (n > 255) n = 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

Type* FindType(uint32_t typeID) {
    for (Type& t : g_types)
        if (t.typeID == typeID) return &t;
    return nullptr;
}

// Visible types in index order.
Type* TypeAt(int32_t index) {
    // Indexes start at 1 and skip disabled types: with only code 1 enabled, index 1 is "Probe
    // Offline" and index 2 gives null, as does index 0.
    int32_t i = 0;
    for (Type& t : g_types)
        if (t.enabled && ++i == index) return &t;
    return nullptr;
}

void Swap(unsigned char* p, int bytes) {
    for (int i = 0; i < bytes / 2; ++i) {
        const unsigned char c = p[i];
        p[i] = p[bytes - 1 - i];
        p[bytes - 1 - i] = c;
    }
}

// Reverses the byte order of the number fields in place; returns 1 for the two resource types it
// handles and 0, with the data untouched, for others.
int32_t HOSTCALL Flip(int32_t, uint32_t type, int32_t, void* data) {
    auto* p = static_cast<unsigned char*>(data);
    if (type == FourCC("thng")) {
        for (int i = 0; i < 5; ++i) Swap(p + 4 * i, 4);
        // Four packed groups of a 4-byte and a 2-byte field, hence the step of 6; the last ends at
        // byte 44, so the data must be at least that long.
        for (int at : {20, 26, 32, 38}) {
            Swap(p + at, 4);
            Swap(p + at + 4, 2);
        }
        return 1;
    }
    if (type == FourCC("cfrg")) {
        Swap(p + 32, 4);
        return 1;
    }
    return 0;
}

OSErr HOSTCALL OpenProc() {
    // Only the first open does the work; later ones just raise the count, and each needs its own
    // close.
    if (++g_openCount != 1) return 0;
    const std::string path = ModulePath() + ".rsr";
    // The copy stops one byte short of the buffer, so the last byte keeps its initial zero and
    // ends even a path that was cut.
    std::strncpy(g_resourceFile, path.c_str(), sizeof g_resourceFile - 1);
    CorvOpenModuleResFile(g_resourceFile, &Flip);
    intptr_t service = 0;
    if (FicGestalt(Gestalt::kLockService, &service) == 0 && service != 0) {
        g_locks = reinterpret_cast<SPILockService*>(service);
        // With a service older than version 2, or none, g_lock stays null and processes are
        // created without locking.
        if (g_locks->version(g_locks) >= 2) g_lock = g_locks->newNamedLock(g_locks, "Probe<lock>");
    }
    g_opened = true;
    return 0;
}

OSErr HOSTCALL CloseProc() {
    // Only the close that brings the count back to 0 releases anything.
    if (--g_openCount != 0 || !g_opened) return 0;
    if (g_lock != nullptr) g_locks->disposeLock(g_locks, g_lock);
    g_lock = nullptr;
    g_opened = false;
    CorvCloseModuleResFile(g_resourceFile);
    return 0;
}

// Routines.

int32_t HOSTCALL GetTypeName(uint32_t typeID, int32_t maxLength, unsigned char* text) {
    if (typeID == FourCC("????")) {
        Pascal("Probe", maxLength, text);
        return 0;
    }
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    Pascal(t->name, maxLength, text);
    return 0;
}

// Goes by index and so sees enabled types only, unlike the routines that take a typeID.
int32_t HOSTCALL GetTypeIdentity(int32_t index, uint32_t* manufacturer, uint32_t* product, uint32_t* type) {
    const Type* t = TypeAt(index);
    if (t == nullptr) return kNoSuchType;
    *manufacturer = kManufacturer;
    *product = t->productID;
    *type = t->typeID;
    return 0;
}

int32_t HOSTCALL GetInputChannelCount(uint32_t typeID, int32_t, int16_t* count) {
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    *count = t->inputs;
    return 0;
}

int32_t HOSTCALL GetOutputChannelCount(uint32_t typeID, int32_t, int16_t* count) {
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    *count = t->outputs;
    return 0;
}

int32_t HOSTCALL GetManufacturerName(int32_t maxLength, unsigned char* text) {
    Pascal("Probe Works", maxLength, text);
    return 0;
}

int32_t HOSTCALL SetHostCallback(HostCallbackProc callback) {
    g_callback = callback;
    return 0;
}

// The first process opens the engine server and tells the host through the callback.
int32_t HOSTCALL CreateProcess(uint32_t typeID, int32_t* reference) {
    // Both refusals come before the lock is entered, so returning here leaves nothing to release.
    if (FindType(typeID) == nullptr) return kNoSuchType;
    if (g_callback == nullptr) return kNoCallback;
    if (g_locks != nullptr && g_lock != nullptr) g_locks->enter(g_locks, g_lock);
    intptr_t ready = 0;
    // An engine that is not ready or not alive does not stop the process: creation goes on without
    // a server.
    if (g_server == 0 && FicGestalt(Gestalt::kServerReady, &ready) == 0 && FicIsAlive() != 0) {
        g_server = FicNewServer();
        g_object = FicNewObject(g_server, FicFindStandardType(g_server, StandardType::kEngineObject));
    }
    Handle block = CorvNewHandle(12);
    int32_t result = -7176;
    if (block != nullptr) {
        CorvHLock(block);
        // The second word is the reference the process will get if the callback accepts it: 1 when
        // none exist yet.
        const int32_t words[3] = {int32_t(typeID), g_processes + 1, 0};
        // The handle is locked around the copy so that its block cannot move while *block is in
        // use.
        std::memcpy(*block, words, sizeof words);
        CorvHUnlock(block);
        result = g_callback(11, nullptr, &block);
        CorvDisposeHandle(block);
    }
    // The count grows only when the callback returns 0; otherwise *reference is left unwritten and
    // the next attempt announces the same number.
    if (result == 0) *reference = ++g_processes;
    if (g_locks != nullptr && g_lock != nullptr) g_locks->leave(g_locks, g_lock);
    return result;
}

int32_t HOSTCALL DeleteProcess(uint32_t typeID, int32_t reference) {
    if (FindType(typeID) == nullptr) return kNoSuchType;
    // With no processes left every reference is out of range, so the count cannot drop below 0.
    if (reference < 1 || reference > g_processes) return kNoSuchProcess;
    if (--g_processes == 0 && g_server != 0) {
        // The object was made in the server, so it goes first. Zeroing both handles lets a later
        // CreateProcess open a new server.
        FicDelete(g_object);
        FicDelete(g_server);
        g_server = g_object = 0;
    }
    return 0;
}

int32_t HOSTCALL GetTypeCount(int16_t* count) {
    int16_t n = 0;
    for (const Type& t : g_types) n += t.enabled ? 1 : 0;
    *count = n;
    return 0;
}

// A code that matches no type changes nothing and still returns 0. Nothing here disables a type
// again.
int32_t HOSTCALL EnableTypes(int32_t code) {
    for (Type& t : g_types)
        if (t.enableCode == code) t.enabled = true;
    return 0;
}

int32_t HOSTCALL GetEnableCode(uint32_t typeID, int32_t* code) {
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    *code = t->enableCode;
    return 0;
}

int32_t HOSTCALL IsCapabilitySupported(uint32_t typeID, int32_t capability, int32_t* value) {
    // This capability and 14 are answered before the type lookup, so they succeed for an unknown
    // typeID too. Here *value is also an input, read before it is overwritten.
    if (capability == 28) {
        *value = *value == int32_t(FourCC("midi")) ? 2 : 0;
        return 0;
    }
    if (capability == 14) {
        *value = 1;
        return 0;
    }
    // For capability 5 the answer is inputs + 1: 2 for "Probe Mono", 3 for "Probe Offline".
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    *value = (capability == 7 || capability == 29) ? 1 : capability == 5 ? t->inputs + 1 : 0;
    return 0;
}

int32_t HOSTCALL GetStemFormats(uint32_t typeID, int32_t, SFicPlugInStemFormats* formats) {
    const Type* t = FindType(typeID);
    if (t == nullptr) return kNoSuchType;
    formats->input = formats->output = t->stemFormat;
    formats->third = 0;
    return 0;
}

// The pointers lose their signatures here, so a caller must cast each one back to the signature
// that belongs to its selector.
void* Routine(int32_t selector) {
    switch (selector) {
        case 5: return reinterpret_cast<void*>(&GetTypeName);
        case 6: return reinterpret_cast<void*>(&GetTypeIdentity);
        case 10: return reinterpret_cast<void*>(&GetInputChannelCount);
        case 12: return reinterpret_cast<void*>(&GetManufacturerName);
        case 14: return reinterpret_cast<void*>(&SetHostCallback);
        case 17: return reinterpret_cast<void*>(&GetOutputChannelCount);
        case 19: return reinterpret_cast<void*>(&CreateProcess);
        case 20: return reinterpret_cast<void*>(&DeleteProcess);
        case 22: return reinterpret_cast<void*>(&GetTypeCount);
        case 91: return reinterpret_cast<void*>(&EnableTypes);
        case 92: return reinterpret_cast<void*>(&GetEnableCode);
        case 93: return reinterpret_cast<void*>(&IsCapabilitySupported);
        case 137: return reinterpret_cast<void*>(&GetStemFormats);
        default: return nullptr;
    }
}

}  // namespace

// Either hands the two procedures over to be called later, or opens at once when there is nobody
// to take them.
bool Attach() {
    g_handOver = FindHandOver();
    if (g_handOver != nullptr) {
        g_handOver(&OpenProc, &CloseProc);
        return true;
    }
    return OpenProc() == 0;
}

void Detach() {
    if (g_handOver == nullptr) CloseProc();
}

}  // namespace probe

extern "C" {

HOST_EXPORT OSErr HOSTCALL ProbeNewPlugIn(int32_t) HOST_EXPORT_NAME("NewPlugIn");
HOST_EXPORT int32_t HOSTCALL ProbeWinPlugInOpen(int32_t key) HOST_EXPORT_NAME("WinPlugInOpen");
HOST_EXPORT int32_t HOSTCALL ProbeWinPlugInClose() HOST_EXPORT_NAME("WinPlugInClose");
HOST_EXPORT OSErr HOSTCALL ProbeGetRoutineDescriptor(int32_t selector, void** routine)
    HOST_EXPORT_NAME("_PI_GetRoutineDescriptor");

OSErr HOSTCALL ProbeNewPlugIn(int32_t) { return 0; }

int32_t HOSTCALL ProbeWinPlugInOpen(int32_t key) {
    // A wrong key is turned away before the open count rises, so no close is owed for it.
    if (key != kWinPlugInOpenKey) return -1;
    return probe::OpenProc();
}

int32_t HOSTCALL ProbeWinPlugInClose() { return probe::CloseProc(); }

// *routine is written in both cases: an unknown selector leaves it null and returns -9007.
OSErr HOSTCALL ProbeGetRoutineDescriptor(int32_t selector, void** routine) {
    *routine = probe::Routine(selector);
    return *routine == nullptr ? OSErr(-9007) : OSErr(0);
}

}  // extern "C"
