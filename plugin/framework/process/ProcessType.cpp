/*
 * Keeps the live processes of one plug-in type, passes host-wide settings on to them, routes calls
 * for a single process by its reference, and caches page tables read from resources. The process
 * vector is the shared registry: lookups, broadcasts and disposal work from it, and a process
 * leaves it before it is torn down. Most host-wide setters store the value first and broadcast it
 * afterwards, so the type keeps the value whatever a process answers. Page tables go through
 * GetPageTable, which calls LoadPageTable on a miss and keeps the copy in a fixed set of slots.
 */
#include "framework/process/ProcessType.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/Extension.h"
#include "base/Broadcast.h"
#include "base/CORBError.h"
#include "base/Outputs.h"
#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroup.h"
#include "base/Unknown.h"

namespace {

// Surface codes in the order in which a new process's page tables are loaded.
constexpr uint32_t kPreloadOrder[] = {FourCC("SfH8"), FourCC("SfF6"), FourCC("SfG7"), FourCC("SfD4"), FourCC("SfE5"),
                                      FourCC("SfI9"), FourCC("SfC3"), FourCC("SfJ0"), FourCC("SfA1"), FourCC("SfB2")};

// The length byte is compared along with the text, so strings of different lengths already differ
// at the first byte.
bool SamePString(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, size_t(a[0]) + 1) == 0; }

// Keeps the current resource file across a scope.
class CCurrentResFileKeeper {
public:
    CCurrentResFileKeeper() : fSaved(CorvCurResFile()) {}
    // Runs on every way out of the scope, so the early return in LoadPageTable also puts the
    // host's file back.
    ~CCurrentResFileKeeper() { CorvUseResFile(fSaved); }

private:
    ResFileRef fSaved;
};

}  // namespace

// Starts from the group's current settings, or from fixed defaults when no group exists yet.
CProcessType::CProcessType()
        : fSampleRate(gProcessGroup ? gProcessGroup->GetSampleRate() : 44100),
          fTimeCodeFormat(gProcessGroup ? gProcessGroup->GetTimeCodeFormat() : 5),
          fTimeCodeOffset(gProcessGroup ? gProcessGroup->GetTimeCodeOffset() : 0) {
    const uint32_t now = CorvTickCount();
    // All slots start on one tick and unused, so the tie rule in GetPageTable fills them from the
    // first slot on.
    for (auto& entry : fPageTables) entry.tick = now;
}

// During destruction this call runs the version of this class, not an override in a derived type.
CProcessType::~CProcessType() {
    ReleaseProcesses();
    for (auto& entry : fPageTables) delete[] entry.text;
}

CProcess* CProcessType::FindProcess(ProcRef reference) const {
    if (reference <= 0) return nullptr;
    for (CProcess* process : fProcesses)
        if (int32_t(process->GetProcessReference()) == reference) return process;
    return nullptr;
}

void CProcessType::SProcessDestroyer::operator()(CProcess* process) const { process->Destroy(true); }

void CProcessType::DisposeProcess(CProcess* process) {
    OwnedProcess owned(process);  // a teardown that throws still disposes of the process
    process->Teardown();
    // After a completed teardown the process goes by its reference count or by Destroy below; a
    // guard still holding it would dispose of it a second time.
    owned.release();
    // Stays null when the process supplies no interface, which selects the Destroy branch.
    IOQMUnknown* unknown = nullptr;
    process->GetComponentInterface(&unknown);
    if (unknown != nullptr) {
        // The query's reference and the creation reference.
        auto* component = reinterpret_cast<DOA::IUnknown*>(unknown);
        component->Release();
        component->Release();
    } else {
        process->Destroy(true);
    }
}

void CProcessType::ReleaseProcesses() {
    std::vector<CProcess*> processes;
    // The registry is emptied before the first teardown, so a call that comes back into the type
    // finds none of the processes being disposed of, and the loop runs over a list nobody else
    // changes.
    processes.swap(fProcesses);
    for (CProcess* process : processes) {
        try {
            DisposeProcess(process);
        } catch (...) {
            // Releasing all processes goes on; the failed teardown has already disposed of it.
        }
    }
}

void CProcessType::SetTypeIndex(int16_t index) {
    fTypeIndex = index;
    for (CProcess* process : fProcesses) process->SetTypeIndex(index);
}

int32_t CProcessType::GetReservedValue(int32_t* value) { return ClearOut(value); }

// Writes a zero-terminated string, not a length-prefixed one. The terminator is not counted in
// maxLength, so the buffer needs maxLength + 1 bytes: with 3 the result is "Unn" and a zero in
// name[3].
int32_t CProcessType::GetTypeName(int32_t maxLength, unsigned char* name) {
    static constexpr char kUnnamed[] = "Unnamed";
    if (name == nullptr || maxLength < 0) return 0;
    const size_t length = std::min(sizeof kUnnamed - 1, size_t(maxLength));
    std::memcpy(name, kUnnamed, length);
    name[length] = 0;
    return 0;
}

int32_t CProcessType::SetSampleRate(int32_t rate) {
    fSampleRate = rate;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetSampleRate(rate); });
}

int32_t CProcessType::SetSharedValue(int32_t value) {
    fSharedValue = value;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetSharedValue(value); });
}

int32_t CProcessType::SetTimeCodeInfo(int32_t format, int32_t offset) {
    fTimeCodeFormat = format;
    fTimeCodeOffset = offset;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTimeCodeInfo(format, offset); });
}

int32_t CProcessType::GetTypeID(uint32_t* typeID) {
    if (typeID) *typeID = FourCC("    ");
    return 0;
}

int32_t CProcessType::GetStemFormats(SFicPlugInStemFormats* formats) {
    if (formats) {
        formats->input = -100;
        formats->output = -100;
        formats->third = -100;
    }
    int32_t stems = 0;
    // GetCapability is virtual and answers for the derived type. A non-zero answer turns the
    // result into err::kStemInfo, although the three fields are already filled by then.
    GetCapability(29, &stems);
    return stems != 0 ? err::kStemInfo : 0;
}

int32_t CProcessType::GetInputChannelCount(ProcRef, int16_t* count) { return ClearOut(count); }
int32_t CProcessType::GetOutputChannelCount(ProcRef, int16_t* count) { return ClearOut(count); }

int32_t CProcessType::CreateProcess(ProcRef* reference) {
    // Loading comes before NewProcess, so a process that asks for one of these surfaces while it
    // is being made finds it cached. For later processes the call only renews the ticks of tables
    // still in the cache.
    if (!IsWinPlugInOpen()) PreloadPageTables();
    return NewProcess(reference);
}

int32_t CProcessType::DeleteProcess(ProcRef reference) {
    CProcess* process = FindProcess(reference);
    if (process == nullptr) return err::kNoSuchProcess;
    // The search cannot fail, since FindProcess has just taken the pointer from this same vector.
    // Erasing must come before DisposeProcess, or the registry would hold a dead pointer.
    fProcesses.erase(std::find(fProcesses.begin(), fProcesses.end(), process));
    DisposeProcess(process);
    return 0;
}

int32_t CProcessType::GetReservedShort(int16_t* value) { return ClearOut(value); }

int32_t CProcessType::GetReservedPair(uint8_t* flag, int32_t* value) {
    // Both pointers are checked before either is written, so an error leaves the outputs
    // untouched.
    if (flag == nullptr || value == nullptr) return err::kNullOut;
    *flag = 0;
    *value = 0;
    return 0;
}

int32_t CProcessType::GetReservedLong(int32_t* value) {
    if (value == nullptr) return err::kNullOut;
    *value = 0;
    return 0;
}

int32_t CProcessType::GetTypeValue(int32_t, uint32_t* value) {
    int32_t capability = 0;
    const int32_t result = GetCapability(21, &capability);
    // The value is written even when the query reports an error; it is then 0 unless GetCapability
    // set it.
    if (value) *value = uint32_t(capability);
    return result;
}

int32_t CProcessType::GetReservedOne(int32_t, uint32_t, uint32_t, int32_t* value) {
    if (value) *value = 1;
    return 0;
}

// The three chunk calls answer err::kNoSuchProcess for an unknown reference and then leave the
// chunk alone.
int32_t CProcessType::GetChunk(ProcRef r, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return Forward(r, [&](CProcess& p) { return p.GetChunk(chunkID, chunk); });
}
int32_t CProcessType::SetChunk(ProcRef r, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return Forward(r, [&](CProcess& p) { return p.SetChunk(chunkID, chunk); });
}
int32_t CProcessType::CompareChunk(ProcRef r, SFicPlugInChunk* chunk, uint8_t* equal) {
    return Forward(r, [&](CProcess& p) { return p.CompareChunk(chunk, equal); });
}

// The two flags are not stored in the type, so only the processes alive at the time of the call
// receive them.
int32_t CProcessType::SetTypeFlagA(uint8_t flag) {
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTypeFlagA(flag); });
}

int32_t CProcessType::SetTypeFlagB(uint8_t flag) {
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTypeFlagB(flag); });
}

int32_t CProcessType::GetEnableCode(int32_t* code) {
    if (code) *code = fEnableCode;
    return 0;
}

int32_t CProcessType::GetCapability(int32_t, int32_t* value) { return ClearOut(value); }

int32_t CProcessType::ReservedTypeQuery(int32_t, int32_t, int32_t, int16_t* value) { return ClearOut(value); }

int32_t CProcessType::NotifyTypes(int32_t a, int32_t b) {
    // Only the second value is kept; the first is merely passed through to the processes.
    fHostValue = b;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetHostValueA(a, b); });
}

void CProcessType::PreloadPageTables() {
    // The ten codes match the ten cache slots, so a preload into a fresh cache fills it, and the
    // next new surface replaces one of them.
    for (uint32_t surface : kPreloadOrder) GetPageTable(surface, nullptr);
}

char* CProcessType::LoadPageTable(uint32_t surface, int32_t* size) {
    ClearOut(size);
    Str255 wanted = {};
    GetTypeIDString(wanted);

    // The tables are the module's own: while the group keeps the module's resource file open they
    // are looked for there, not in the file the host has current (which stays current for it).
    CCurrentResFileKeeper keeper;
    const ResFileRef moduleFile = fOwner != nullptr ? fOwner->ModuleResFile() : kNoResFile;
    if (moduleFile != kNoResFile) CorvUseResFile(moduleFile);
    Handle resource = CorvGet1NamedResource(surface, wanted);
    if (resource != nullptr) {
        int16_t id = 0;
        ResType type = 0;
        Str255 name = {};
        CorvGetResInfo(resource, &id, &type, name);
        // The name is read back and compared byte for byte, so a lookup that matches names more
        // loosely cannot bring in another type's table.
        if (!SamePString(name, wanted)) {
            CorvReleaseResource(resource);
            resource = nullptr;
        }
    }
    // Runs only while nothing has been found. The highest index is tried first, so it wins among
    // resources with the same name.
    for (int16_t index = CorvCount1Resources(surface); resource == nullptr && index >= 1; --index) {
        Handle candidate = CorvGet1IndResource(surface, index);
        if (candidate == nullptr) continue;
        int16_t id = 0;
        ResType type = 0;
        Str255 name = {};
        CorvGetResInfo(candidate, &id, &type, name);
        if (SamePString(name, wanted))
            resource = candidate;
        else
            CorvReleaseResource(candidate);
    }
    if (resource == nullptr) return nullptr;

    CorvLoadResource(resource);
    // -1 marks data that could not be loaded. A length of 0 is valid and gives an empty table, not
    // null.
    const int32_t length = *resource != nullptr ? CorvGetHandleSize(resource) : -1;
    char* text = nullptr;
    if (length >= 0) {
        // The two extra bytes hold terminating zeros and are not reported: a resource of 10 bytes
        // takes 12 and answers a size of 10.
        text = new (std::nothrow) char[size_t(length) + 2];
        if (text != nullptr) {
            std::memcpy(text, *resource, size_t(length));
            text[length] = 0;
            text[length + 1] = 0;
            if (size) *size = length;
        }
    }
    CorvReleaseResource(resource);
    return text;
}

const char* CProcessType::GetPageTable(uint32_t surface, int32_t* size) {
    const uint32_t now = CorvTickCount();
    SPageTableEntry* oldest = &fPageTables[0];
    for (auto& entry : fPageTables) {
        if (entry.code == surface) {
            entry.tick = now;
            if (size) *size = entry.size;
            // The text may be null here: a missing resource is cached too and is not searched for
            // again until its slot is reused.
            return entry.text;
        }
        // The least recently used entry, the first on ties; among entries of one tick an unused
        // one goes first, so that tables loaded within one tick do not replace each other.
        if (entry.tick < oldest->tick ||
            (entry.tick == oldest->tick && entry.code == kNoPageTable && oldest->code != kNoPageTable))
            oldest = &entry;
    }
    // Text handed out earlier for the replaced surface dies here, so a caller must not hold a
    // pointer across a request for another surface.
    delete[] oldest->text;
    // The slot is reset before loading, so a load that throws leaves no freed pointer behind for
    // the destructor.
    oldest->text = nullptr;
    oldest->size = 0;
    oldest->code = surface;
    oldest->tick = now;
    oldest->text = LoadPageTable(surface, &oldest->size);
    if (size) *size = oldest->size;
    return oldest->text;
}

// Fills five bytes, a length of 4 and the ID with its highest byte first, without a terminator:
// 0x41424344 becomes 4, 'A', 'B', 'C', 'D'.
int32_t CProcessType::GetTypeIDString(unsigned char* text) {
    if (text == nullptr) return 0;
    uint32_t id = 0;
    GetTypeID(&id);
    text[0] = 4;
    for (int i = 0; i < 4; ++i) text[1 + i] = uint8_t(id >> (24 - 8 * i));
    return 0;
}

int32_t CProcessType::GetStemInfoCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetStemInfoCount(count); });
}
int32_t CProcessType::GetStemInfo(ProcRef r, int32_t index, SFicPlugInStemInfo* info) {
    return Forward(r, [&](CProcess& p) { return p.GetStemInfo(index, info); });
}
