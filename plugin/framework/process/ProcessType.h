// A process type: one variant of the plug-in that the host instantiates. It owns its live
// processes and finds them by process reference, passes host-wide values on, and keeps a small
// cache of control-surface page tables for its processes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/HostTypes.h"
#include "framework/process/ProcessGroupInterface.h"

class CProcess;
class CProcessGroup;

class CProcessType {
public:
    CProcessType();
    CProcessType(const CProcessType&) = delete;
    CProcessType& operator=(const CProcessType&) = delete;

    // Declaration order follows the type's operation table (the numbers are its slots). The
    // per-process host operations are not the type's: the group resolves the process and the
    // routine calls the process itself (CProcessGroupInterface::OnProcess). The type keeps those
    // it adds to (the effect event, the chunks) and the stem queries that the adaptor asks.
    virtual void InitializeType() {}                                                // 1
    virtual void ReleaseProcesses();                                                // 2
    virtual void SetOwner(CProcessGroup* group) { fOwner = group; }                 // 3
    virtual int32_t GetProcessCount() { return int32_t(fProcesses.size()); }        // 4
    virtual void SetTypeIndex(int16_t index);                                       // 5
    virtual int32_t HandleEffectEvent(ProcRef, EventRecord* event) { return 0; }    // 9
    virtual int32_t GetReservedValue(int32_t* value);                               // 14
    virtual int32_t GetTypeName(int32_t maxLength, unsigned char* name);            // 15
    virtual int32_t SetSampleRate(int32_t rate);                                    // 16
    virtual int32_t SetSharedValue(int32_t value);                                  // 17
    virtual int32_t SetTimeCodeInfo(int32_t format, int32_t offset);                // 18
    virtual int32_t GetTypeID(uint32_t* typeID);                                    // 19
    virtual int32_t GetStemFormats(SFicPlugInStemFormats* formats);                 // 22
    virtual int32_t GetInputChannelCount(ProcRef, int16_t* count);                  // 23
    virtual int32_t GetOutputChannelCount(ProcRef, int16_t* count);                 // 24
    virtual int32_t SignalA() { return 0; }                                         // 26
    virtual int32_t SignalB() { return 0; }                                         // 27
    virtual int32_t CreateProcess(ProcRef* reference);                              // 28
    virtual int32_t DeleteProcess(ProcRef);                                         // 30
    virtual int32_t GetReservedShort(int16_t* value);                               // 33
    virtual int32_t GetReservedPair(uint8_t* flag, int32_t* value);                 // 57
    virtual int32_t GetReservedLong(int32_t* value);                                // 58
    virtual int32_t GetTypeValue(int32_t unused, uint32_t* value);                  // 62
    virtual int32_t GetReservedOne(int32_t, uint32_t, uint32_t, int32_t* value);    // 64
    virtual int32_t GetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk);    // 82
    virtual int32_t SetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk);    // 83
    virtual int32_t CompareChunk(ProcRef, SFicPlugInChunk* chunk, uint8_t* equal);  // 84
    virtual int32_t SetTypeFlagA(uint8_t flag);                                     // 88
    virtual int32_t SetTypeFlagB(uint8_t flag);                                     // 90
    virtual int16_t GetTypeIndex() { return fTypeIndex; }                           // 91
    virtual int32_t GetEnableCode(int32_t* code);                                   // 94
    virtual int32_t GetCapability(int32_t code, int32_t* value);                    // 95
    virtual int32_t ReservedTypeQuery(int32_t, int32_t, int32_t, int16_t* value);   // 120
    virtual int32_t NotifyTypes(int32_t a, int32_t b);                              // 121
    virtual void PreloadPageTables();                                               // 122
    // A new copy of the page-table resource for a surface code, or null (owned by the caller). It
    // is looked for in the module's resource file while the owning group keeps that open, else in
    // the current resource file.
    virtual char* LoadPageTable(uint32_t surface, int32_t* size);  // 123
    // The cached page table for a surface code (null when the resource does not exist); `size`
    // receives its length in bytes when given. The text stays owned by the cache.
    virtual const char* GetPageTable(uint32_t surface, int32_t* size);              // 124
    virtual int32_t GetTypeIDString(unsigned char* text);                           // 125
    virtual int32_t NewProcess(ProcRef* reference) { return 0; }                    // 127
    virtual int32_t GetStemInfoCount(ProcRef, int32_t* count);                      // 139
    virtual int32_t GetStemInfo(ProcRef, int32_t index, SFicPlugInStemInfo* info);  // 140
    virtual ~CProcessType();                                                        // 146

    // The live process with that reference, or null (a reference of 0 or less finds nothing).
    CProcess* FindProcess(ProcRef reference) const;

    // Visibility: the enabled flag is set by the group's EnableTypes; a type is visible when it
    // is set or its enable code is 0.
    bool IsEnabled() const { return fEnabled != 0; }
    void SetEnabled(bool enabled) { fEnabled = enabled ? 1 : 0; }
    int32_t EnableCode() const { return fEnableCode; }
    bool IsVisible() const { return fEnabled != 0 || fEnableCode == 0; }
    CProcessGroup* Owner() const { return fOwner; }

    static constexpr int kPageTableCacheSize = 10;
    static constexpr uint32_t kNoPageTable = FourCC("----");

protected:
    // Tears a process (already out of the registry) down, then releases its component interface
    // twice or destroys it; it is disposed of also when the teardown throws.
    static void DisposeProcess(CProcess* process);
    // Owns a process that is in no registry yet (or no longer): destroys it unless released.
    struct SProcessDestroyer {
        void operator()(CProcess* process) const;
    };
    using OwnedProcess = std::unique_ptr<CProcess, SProcessDestroyer>;
    // Answers `call(process)` for the process with that reference, or `absent` without one.
    template <class F>
    int32_t Forward(ProcRef reference, F call, int32_t absent = err::kNoSuchProcess);

    struct SPageTableEntry {
        char* text = nullptr;
        int32_t size = 0;
        uint32_t code = kNoPageTable;
        uint32_t tick = 0;
    };

    int16_t fEnabled = 0;
    int32_t fEnableCode = 0;
    CProcessGroup* fOwner = nullptr;
    int16_t fTypeIndex = -1;
    int32_t fSampleRate;
    int32_t fSharedValue = 0;
    int32_t fHostValue = 0;
    int32_t fTimeCodeFormat;
    int32_t fTimeCodeOffset;
    std::vector<CProcess*> fProcesses;
    SPageTableEntry fPageTables[kPageTableCacheSize];
};

template <class F>
int32_t CProcessType::Forward(ProcRef reference, F call, int32_t absent) {
    CProcess* process = FindProcess(reference);
    return process ? call(*process) : absent;
}
