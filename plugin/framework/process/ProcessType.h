// A process type: one variant of the plug-in that the host instantiates. It owns its live
// processes, finds them by process reference and forwards the per-process host operations to
// them (-7126 when the reference names no live process), passes host-wide values on, and keeps
// a small cache of control-surface page tables for its processes.
#pragma once

#include <cstdint>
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

    // Declaration order follows the type's operation table.
    virtual void InitializeType() {}                                                    // 1
    virtual void ReleaseProcesses();                                                    // 2
    virtual void SetOwner(CProcessGroup* group) { fOwner = group; }                     // 3
    virtual int32_t GetProcessCount() { return int32_t(fProcesses.size()); }            // 4
    virtual void SetTypeIndex(int16_t index);                                           // 5
    virtual int32_t DrawView(ProcRef, Rect* area);                                      // 6
    virtual int32_t MouseDown(ProcRef, EventRecord* event);                             // 7
    virtual int32_t KeyDown(ProcRef, EventRecord* event, uint8_t* handled);             // 8
    virtual int32_t HandleEffectEvent(ProcRef, EventRecord* event) { return 0; }        // 9
    virtual int32_t IdleEvent(ProcRef, EventRecord* event);                             // 10
    virtual int32_t GetViewRect(ProcRef, Rect* frame);                                  // 11
    virtual int32_t SetViewPort(ProcRef, GrafPtr port);                                 // 12
    virtual int32_t MoveViewTo(ProcRef, Point* where);                                  // 13
    virtual int32_t GetReservedValue(int32_t* value);                                   // 14
    virtual int32_t GetTypeName(int32_t maxLength, unsigned char* name);                // 15
    virtual int32_t SetSampleRate(int32_t rate);                                        // 16
    virtual int32_t SetSharedValue(int32_t value);                                      // 17
    virtual int32_t SetTimeCodeInfo(int32_t format, int32_t offset);                    // 18
    virtual int32_t GetTypeID(uint32_t* typeID);                                        // 19
    virtual int32_t Activate(ProcRef);                                                  // 20
    virtual int32_t Deactivate(ProcRef);                                                // 21
    virtual int32_t GetStemFormats(SFicPlugInStemFormats* formats);                     // 22
    virtual int32_t GetInputChannelCount(ProcRef, int16_t* count);                      // 23
    virtual int32_t GetOutputChannelCount(ProcRef, int16_t* count);                     // 24
    virtual int32_t SetBypassState(ProcRef, int32_t value, uint8_t on);                 // 25
    virtual int32_t SignalA() { return 0; }                                             // 26
    virtual int32_t SignalB() { return 0; }                                             // 27
    virtual int32_t CreateProcess(ProcRef* reference);                                  // 28
    virtual int32_t GetProcessStatus(ProcRef);                                          // 29
    virtual int32_t DeleteProcess(ProcRef);                                             // 30
    virtual int32_t SetOptionA(ProcRef, int16_t value);                                 // 31
    virtual int32_t SetOptionB(ProcRef, int16_t value);                                 // 32
    virtual int32_t GetReservedShort(int16_t* value);                                   // 33
    virtual int32_t IsInputConnected(ProcRef, int32_t port, uint8_t* connected);        // 34
    virtual int32_t IsOutputAvailable(ProcRef, int32_t port, uint8_t* available);       // 35
    virtual int32_t IsOutputConnected(ProcRef, int32_t port, uint8_t* connected);       // 36
    virtual int32_t ConnectInput(ProcRef, int32_t port, void* record);                  // 37
    virtual int32_t ConnectOutput(ProcRef, int32_t port, void* record);                 // 38
    virtual int32_t DisconnectInput(ProcRef, int32_t port);                             // 39
    virtual int32_t DisconnectOutput(ProcRef, int32_t port);                            // 40
    virtual int32_t GetSpareA(ProcRef, int32_t* value);                                 // 41
    virtual int32_t GetSpareB(ProcRef, int32_t* value);                                 // 42
    virtual int32_t GetControlCount(ProcRef, int16_t* count);                           // 43
    virtual int32_t GetMasterBypassControl(ProcRef, int32_t* index);                    // 44
    virtual int32_t GetControlFlag(ProcRef, int32_t index, int16_t* flag);              // 45
    virtual int32_t GetControlStepCount(ProcRef, int32_t index, int32_t* steps);        // 46
    virtual int32_t GetControlName(ProcRef, int32_t index, unsigned char* name);        // 47
    virtual int32_t GetControlNameSized(ProcRef, int32_t index, unsigned char* name, int32_t maxLength,
                                        uint32_t surface, int16_t* result);             // 48
    virtual int32_t GetControlValue(ProcRef, int32_t index, int32_t* value);            // 49
    virtual int32_t SetControlValue(ProcRef, int32_t index, int32_t value);             // 50
    virtual int32_t SetAutomationRamp(ProcRef, int32_t index, SFicAutoTimeRampData* ramp);  // 51
    // 52-56 answer 0 when the reference names no live process.
    virtual int32_t GetBusAutomationElements(ProcRef, int32_t index, SFicQDLAutoElem** elements);  // 52
    virtual int32_t GetBusAutomationData(ProcRef, int32_t index, SFicQDLAutoElem** data);          // 53
    virtual int32_t GetPageCount(ProcRef, uint32_t surface, int16_t slots);                         // 54
    virtual int32_t GetPageControl(ProcRef, uint32_t surface, int16_t slots, int16_t page, int16_t slot);  // 55
    virtual int32_t HasPageTable(ProcRef, uint32_t surface, int16_t key);                          // 56
    virtual int32_t GetReservedPair(uint8_t* flag, int32_t* value);                     // 57
    virtual int32_t GetReservedLong(int32_t* value);                                    // 58
    virtual int32_t GetBypassState(ProcRef, int32_t value, uint8_t* on);                // 59
    virtual int32_t SetControlHostFlag(ProcRef, int32_t index, uint8_t flag);           // 60
    virtual int32_t GetControlHostFlag(ProcRef, int32_t index, uint8_t* flag);          // 61
    virtual int32_t GetTypeValue(int32_t unused, uint32_t* value);                      // 62
    virtual int32_t GetSpecialControl(ProcRef, uint32_t mask, uint32_t* index);        // 63
    virtual int32_t GetReservedOne(int32_t, uint32_t, uint32_t, int32_t* value);        // 64
    virtual int32_t GetMeterCount(ProcRef, int32_t* count);                             // 65
    virtual int32_t GetMeterValues(ProcRef, int32_t count, int32_t* values);            // 66
    virtual int32_t GetMeterName(ProcRef, int32_t meter, unsigned char* name);          // 67
    virtual int32_t GetMeterOrientation(ProcRef, int32_t meter, EMeterOrientation* orientation);  // 68
    virtual int32_t GetMeterCountOfType(ProcRef, EMeterType type, int32_t* count);      // 69
    virtual int32_t GetMeterOfType(ProcRef, EMeterType type, int32_t occurrence, int32_t* meter);  // 70
    virtual int32_t HasClipped(ProcRef, uint8_t* clipped);                              // 71
    virtual int32_t ClearClip(ProcRef);                                                 // 72
    virtual int32_t ReservedB(ProcRef, int32_t, int32_t, uint8_t);                      // 73
    virtual int32_t ReservedC(ProcRef, uint8_t* value);                                 // 74
    virtual int32_t ReservedD(ProcRef, int32_t, void*, uint8_t* value);                 // 75
    virtual int32_t ReservedE(ProcRef);                                                 // 76
    virtual int32_t ReservedF(ProcRef, int32_t, int32_t);                               // 77
    virtual int32_t GetChunkCount(ProcRef, int32_t* count);                             // 78
    virtual int32_t GetChunkID(ProcRef, int32_t index, uint32_t* chunkID);              // 79
    virtual int32_t GetChunkName(ProcRef, uint32_t chunkID, unsigned char* name);       // 80
    virtual int32_t GetChunkSize(ProcRef, uint32_t chunkID, int32_t* size);             // 81
    virtual int32_t GetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk);        // 82
    virtual int32_t SetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk);        // 83
    virtual int32_t CompareChunk(ProcRef, SFicPlugInChunk* chunk, uint8_t* equal);      // 84
    virtual int32_t TakeHostText(ProcRef, const char* text);                            // 85
    virtual int32_t TakeHostPointer(ProcRef, void* pointer);                            // 86
    virtual int32_t GetChangeCount(ProcRef, int32_t* count);                            // 87
    virtual int32_t SetTypeFlagA(uint8_t flag);                                         // 88
    virtual int32_t SetProcessFlag(ProcRef, int32_t index, uint8_t flag);               // 89
    virtual int32_t SetTypeFlagB(uint8_t flag);                                         // 90
    virtual int16_t GetTypeIndex() { return fTypeIndex; }                               // 91
    virtual int32_t GetShortStatus(ProcRef, int16_t* status);                           // 92
    virtual int32_t GetLongStatus(ProcRef, int32_t* status);                            // 93
    virtual int32_t GetEnableCode(int32_t* code);                                       // 94
    virtual int32_t GetCapability(int32_t code, int32_t* value);                        // 95
    virtual int32_t GetNamedString(ProcRef, int32_t key, unsigned char* text);          // 96
    virtual int32_t GetDefaultFormat(ProcRef, int16_t a, int16_t b, SFicAudioFormat* format);  // 97
    virtual int32_t CheckFormat(ProcRef, int16_t a, int16_t b, SFicAudioFormat* format);       // 98
    virtual int32_t GetParamValue(ProcRef, int16_t a, int16_t b, int16_t c, int16_t* value);   // 99
    virtual int32_t GetParamText(ProcRef, int16_t a, int16_t b, int16_t c, int16_t d, unsigned char* text);  // 100
    virtual int32_t PropagateRegion(ProcRef);                                           // 101
    virtual int32_t OfflineStepB(ProcRef, int32_t a, int32_t b);                        // 102
    virtual int32_t GetInputPosition(ProcRef, int16_t input, int32_t outputPosition, int32_t* position);  // 103
    virtual int32_t RenderAltAndCount(ProcRef, int32_t* count);                         // 104
    virtual int32_t RenderAndCount(ProcRef, int32_t* count);                            // 105
    virtual int32_t AddControlDelta(ProcRef, int32_t index, int32_t delta);             // 106
    virtual int32_t GetControlAttributeA(ProcRef, int32_t index, int32_t* value);       // 107
    virtual int32_t GetInstanceNameID(ProcRef, int32_t* id);                            // 108
    virtual int32_t GetControlNameID(ProcRef, int32_t index, int32_t* id);              // 109
    virtual int32_t GetControlAttributeB(ProcRef, int32_t index, int32_t* value);       // 110
    virtual int32_t GetControlAttributeC(ProcRef, int32_t index, int32_t* value);       // 111
    virtual int32_t GetControlValueTextSized(ProcRef, int32_t index, int32_t value, unsigned char* text,
                                             int32_t maxLength);                        // 112
    virtual int32_t GetControlHighlight(ProcRef, int32_t index, int16_t* on, int16_t* colour);  // 113
    virtual int32_t SetControlHighlightColour(ProcRef, int32_t index, int16_t on, int16_t colour);  // 114
    virtual int32_t SetControlValueInternal(ProcRef, int32_t index, int32_t value);     // 115
    virtual int32_t AddControlDeltaInternal(ProcRef, int32_t index, int32_t delta);     // 116
    virtual int32_t GetControlAtPoint(ProcRef, Point* where, int32_t* index);           // 117
    virtual int32_t GetControlValueLive(ProcRef, int32_t index, int32_t* value);        // 118
    virtual int32_t ControlExtensionQuery(ProcRef, int32_t a, int32_t b, int32_t c, int32_t* value);  // 119
    virtual int32_t ReservedTypeQuery(int32_t, int32_t, int32_t, int16_t* value);       // 120
    virtual int32_t NotifyTypes(int32_t a, int32_t b);                                  // 121
    virtual void PreloadPageTables();                                                   // 122
    // A new copy of the page-table resource for a surface code, or null (owned by the caller). It
    // is looked for in the module's resource file while the owning group keeps that open, else in
    // the current resource file.
    virtual char* LoadPageTable(uint32_t surface, int32_t* size);                       // 123
    // The cached page table for a surface code (null when the resource does not exist); `size`
    // receives its length in bytes when given. The text stays owned by the cache.
    virtual const char* GetPageTable(uint32_t surface, int32_t* size);                  // 124
    virtual int32_t GetTypeIDString(unsigned char* text);                               // 125
    virtual int32_t SetHostValueB(ProcRef, int32_t value);                              // 126
    virtual int32_t NewProcess(ProcRef* reference) { return 0; }                        // 127
    virtual int32_t GetPlugInSpec(ProcRef, SFicPlugInSpec* spec);                       // 128
    virtual int32_t SetPlugInSpec(ProcRef, SFicPlugInSpec* spec);                       // 129
    virtual int32_t MatchSpecA(ProcRef, SFicPlugInSpec* spec, int32_t x, int32_t* value);  // 130
    virtual int32_t MatchSpecB(ProcRef, SFicPlugInSpec* spec, int32_t x, int32_t* value);  // 131
    virtual int32_t ReservedG(ProcRef, int32_t, uint8_t);                               // 132
    virtual int32_t OfflineHookA(ProcRef, int32_t, int32_t);                            // 133
    virtual int32_t OfflineHookB(ProcRef, int32_t, int32_t* value);                     // 134
    virtual int32_t OfflineHookC(ProcRef, int32_t* value);                              // 135
    virtual int32_t OfflineHookD(ProcRef, int32_t, int32_t);                            // 136
    virtual int32_t OfflineHookE(ProcRef, int32_t, int32_t* value);                     // 137
    virtual int32_t OfflineHookF(ProcRef, int32_t, uint8_t);                            // 138
    virtual int32_t GetStemInfoCount(ProcRef, int32_t* count);                          // 139
    virtual int32_t GetStemInfo(ProcRef, int32_t index, SFicPlugInStemInfo* info);      // 140
    virtual int32_t OfflineHookG(ProcRef, void*);                                       // 141
    virtual int32_t ProcessFileList(ProcRef, SFileList*, SFileList*);                   // 142
    virtual int32_t ProcessFileListEx(ProcRef, SFileList*, SFileList*, uint8_t);        // 143
    virtual int32_t OfflineHookH(ProcRef);                                              // 144
    virtual int32_t GetComponentInterface(ProcRef, IOQMUnknown** unknown);              // 145
    virtual ~CProcessType();                                                            // 146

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
    // Answers `call(process)` for the process with that reference, or `absent` without one.
    template <class F>
    int32_t Forward(ProcRef reference, F call, int32_t absent = -7126);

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
