// The process group as the routine table reaches it: one virtual operation per host operation,
// each with a default (clear the outputs, answer 0 or a fixed code). CProcessGroup overrides the
// group's own operations and forwards the per-type and per-process ones to the process types.
//
// Argument conventions: TypeID is the 4-character type ID, ProcRef the process reference, and
// a control index is 1-based. Texts are byte buffers; names go to the host as length-prefixed
// strings. Every operation answers a 32-bit error code (0 = success) unless noted.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/HostTypes.h"
#include "base/Outputs.h"

class CProcessGroup;

using TypeID = uint32_t;
using ProcRef = int32_t;

class CProcessGroupInterface {
public:
    // Argument records that the routines pack before they run a group operation.
    struct SProcessSpecifier {
        TypeID type;
        ProcRef process;
    };
    struct SControlSpecifier {
        TypeID type;
        ProcRef process;
        int32_t control;
    };
    struct SParamSpecifier {
        TypeID type;
        ProcRef process;
        int16_t a;
        int16_t b;
        int16_t c;
    };
    struct SStemSpecifier {
        int32_t format;
        int32_t channels;
    };

    CProcessGroupInterface();

    // Declaration order follows the group's operation table.
    virtual int32_t Initialize() { return 0; }
    virtual bool IsValidSelector(int16_t selector) { return selector >= -6 && selector <= 173; }
    virtual int32_t GetProductVersion() { return 1; }
    virtual int32_t DefaultOneArgA(int32_t) { return 0; }
    virtual int32_t DrawView(TypeID, ProcRef, Rect*) { return 0; }
    virtual int32_t MouseDown(TypeID, ProcRef, EventRecord*) { return 0; }
    virtual int32_t KeyDown(TypeID, ProcRef, EventRecord*, uint8_t* handled) { return ClearOut(handled); }
    virtual int32_t IdleEvent(TypeID, ProcRef, EventRecord*) { return 0; }
    virtual int32_t GetViewRect(TypeID, ProcRef, Rect*) { return 0; }
    virtual int32_t SetViewPort(TypeID, ProcRef, GrafPtr) { return 0; }
    virtual int32_t SetViewPoint(TypeID, ProcRef, Point*) { return 0; }
    virtual int32_t GetManufacturerName(int32_t maxLength, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    virtual int32_t GetReservedValue(TypeID, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetTypeName(TypeID, int32_t maxLength, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    virtual int32_t GetTypeIdentity(int32_t typeIndex, uint32_t* manufacturerID, uint32_t* productID,
                                    uint32_t* typeID) = 0;
    virtual int32_t SetSampleRate(int32_t rate) { return 0; }
    virtual int32_t SetSharedValue(int32_t value) { return 0; }
    virtual int32_t SetTimeCodeInfo(SFicTimeCodeInfo* info) { return 0; }
    virtual int32_t DefaultOneArgB(int32_t) { return 0; }
    virtual int32_t Activate(TypeID, ProcRef) { return 0; }
    virtual int32_t Deactivate(TypeID, ProcRef) { return 0; }
    virtual int32_t GetInputChannelCount(TypeID, int32_t, int16_t* count) { return ClearOut(count); }
    virtual int32_t GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats);
    virtual int32_t SetHostCallback(HostCallbackProc callback) { return 0; }
    virtual int32_t HandleEffectEvent(TypeID, ProcRef, EventRecord*) { return 0; }
    virtual int32_t SignalTypesA() { return 0; }
    virtual int32_t GetOutputChannelCount(TypeID, int32_t, int16_t* count) { return ClearOut(count); }
    virtual int32_t SignalTypesB() { return 0; }
    virtual int32_t CreateProcess(TypeID, ProcRef* process) { return ClearOut(process); }
    virtual int32_t DeleteProcess(TypeID, ProcRef) { return 0; }
    virtual int32_t GetProcessStatus(TypeID, ProcRef) { return 0; }
    virtual int32_t DefaultNoArg() { return 0; }
    virtual int32_t GetTypeCount(int16_t* count) { return ClearOut(count); }
    virtual int32_t SetOptionA(TypeID, ProcRef, int16_t) { return 0; }
    virtual int32_t SetOptionB(TypeID, ProcRef, int16_t) { return 0; }
    virtual int32_t GetReservedShort(TypeID, int16_t* value) { return ClearOut(value); }
    virtual int32_t DefaultSevenArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t* flag) {
        return ClearOut(flag);
    }
    virtual int32_t DefaultSixArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);  // -7102
    virtual int32_t IsInputConnected(TypeID, ProcRef, int32_t port, uint8_t* connected) { return ClearOut(connected); }
    virtual int32_t IsOutputAvailable(TypeID, ProcRef, int32_t port, uint8_t* available) { return ClearOut(available); }
    virtual int32_t IsOutputConnected(TypeID, ProcRef, int32_t port, uint8_t* connected) { return ClearOut(connected); }
    virtual int32_t ConnectInput(TypeID, ProcRef, int32_t port, intptr_t value) { return 0; }
    virtual int32_t ConnectOutput(TypeID, ProcRef, int32_t port, intptr_t value) { return 0; }
    virtual int32_t DisconnectInput(TypeID, ProcRef, int32_t port) { return 0; }
    virtual int32_t DisconnectOutput(TypeID, ProcRef, int32_t port) { return 0; }
    virtual int32_t DefaultSixArgsB(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t GetGroupInfoA(int32_t* value, char* text) { return ClearOut(value); }
    virtual int32_t GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value);
    virtual int32_t GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t);
    virtual int32_t GetProcessInfoAlt(int32_t* value, intptr_t* key, TypeID type, ProcRef process, int32_t x) {
        return GetProcessInfo(value, key, type, process, x);
    }
    virtual int32_t CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) {
        return 0;
    }
    virtual int32_t CallHostB(int32_t a, int32_t b) { return 0; }
    virtual int32_t CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) { return 0; }
    virtual int32_t CallHostD(int32_t a, int32_t b) { return 0; }
    virtual int32_t HostHelperA(int32_t a, void* pointer) { return 0; }
    virtual int32_t HostHelperB(int32_t a, void* pointer) { return 0; }
    virtual int32_t GetControlCount(TypeID, ProcRef, int16_t* count) { return ClearOut(count); }
    virtual int32_t GetMasterBypassControl(TypeID, ProcRef, int32_t* control) { return ClearOut(control); }
    virtual int32_t GetControlFlag(TypeID, ProcRef, int32_t control, int16_t* flag) { return ClearOut(flag); }
    virtual int32_t GetControlStepCount(TypeID, ProcRef, int32_t control, int32_t* steps) { return ClearOut(steps); }
    virtual int32_t GetControlName(TypeID, ProcRef, int32_t control, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    virtual int32_t GetControlNameSized(TypeID, ProcRef, int32_t control, unsigned char* name, int32_t maxLength,
                                        uint32_t surface, int16_t* result) {
        if (name) name[0] = 0;
        return ClearOut(result);
    }
    virtual int32_t GetControlValue(TypeID, ProcRef, int32_t control, int32_t* value) { return ClearOut(value); }
    virtual int32_t SetControlValue(TypeID, ProcRef, int32_t control, int32_t value) { return 0; }
    virtual int32_t SetAutomationRamp(TypeID, ProcRef, int32_t control, SFicAutoTimeRampData*) { return 0; }
    virtual int32_t GetBusAutomationElements(TypeID, ProcRef, int32_t control, SFicQDLAutoElem** elements) {
        return ClearOut(elements);
    }
    virtual int32_t GetBusAutomationData(TypeID, ProcRef, int32_t control, SFicQDLAutoElem** data) {
        return ClearOut(data);
    }
    // The page queries answer their count or control index as the result.
    virtual int32_t GetPageCount(TypeID, ProcRef, uint32_t surface, int16_t slots) { return 0; }
    virtual int32_t GetPageControl(TypeID, ProcRef, uint32_t surface, int16_t slots, int16_t page, int16_t slot) {
        return 0;
    }
    virtual int32_t HasPageTable(TypeID, ProcRef, uint32_t surface, int16_t key) { return 0; }
    virtual int32_t GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value);
    virtual int32_t GetReservedLong(TypeID, int32_t, int32_t* value);
    virtual int32_t GetInterfaceMode() { return 0; }
    virtual int32_t SetBypassState(TypeID, ProcRef, int32_t, uint8_t on) { return 0; }
    virtual int32_t GetBypassState(TypeID, ProcRef, int32_t, uint8_t* on) { return ClearOut(on); }
    virtual int32_t SetControlHostFlag(TypeID, ProcRef, int32_t control, uint8_t flag) { return 0; }
    virtual int32_t GetControlHostFlag(TypeID, ProcRef, int32_t control, uint8_t* flag) { return ClearOut(flag); }
    virtual int32_t GetReservedOne(TypeID, int32_t, uint32_t, uint32_t, int32_t* value) {
        if (value) *value = 1;
        return 0;
    }
    virtual int32_t GetTypeValue(TypeID, int32_t, uint32_t* value) { return ClearOut(value); }
    virtual int32_t GetSpecialControl(TypeID, ProcRef, uint32_t mask, uint32_t* control) { return ClearOut(control); }
    virtual int32_t GetMeterCount(TypeID, ProcRef, int32_t* count) { return ClearOut(count); }
    virtual int32_t GetMeterValues(TypeID, ProcRef, int32_t count, int32_t* values) { return 0; }
    virtual int32_t GetMeterName(TypeID, ProcRef, int32_t meter, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    virtual int32_t GetMeterOrientation(TypeID, ProcRef, int32_t meter, EMeterOrientation* orientation) {
        return ClearOut(orientation);
    }
    virtual int32_t GetMeterCountOfType(TypeID, ProcRef, EMeterType, int32_t* count) { return ClearOut(count); }
    virtual int32_t GetMeterOfType(TypeID, ProcRef, EMeterType, int32_t occurrence, int32_t* meter) {
        return ClearOut(meter);
    }
    virtual int32_t HasClipped(TypeID, ProcRef, uint8_t* clipped) { return ClearOut(clipped); }
    virtual int32_t ClearClip(TypeID, ProcRef) { return 0; }
    virtual int32_t ReservedB(TypeID, ProcRef, int32_t, int32_t, uint8_t) { return 0; }
    virtual int32_t ReservedC(TypeID, ProcRef, uint8_t* value) { return ClearOut(value); }
    virtual int32_t ReservedD(TypeID, ProcRef, int32_t, void*, uint8_t* value) { return ClearOut(value); }
    virtual int32_t ReservedE(TypeID, ProcRef) { return 0; }
    virtual int32_t ReservedF(TypeID, ProcRef, int32_t, int32_t) { return 0; }
    virtual int32_t GetChunkCount(TypeID, ProcRef, int32_t* count) { return ClearOut(count); }
    virtual int32_t GetChunkID(TypeID, ProcRef, int32_t index, uint32_t* chunkID) { return ClearOut(chunkID); }
    virtual int32_t GetChunkName(TypeID, ProcRef, uint32_t chunkID, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    virtual int32_t GetChunkSize(TypeID, ProcRef, uint32_t chunkID, int32_t* size) { return ClearOut(size); }
    virtual int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) { return 0; }
    virtual int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) { return 0; }
    virtual int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) { return ClearOut(equal); }
    virtual int32_t TakeHostText(TypeID, ProcRef, const char* text) { return 0; }
    virtual int32_t TakeHostPointer(TypeID, ProcRef, void* pointer) { return 0; }
    virtual int32_t GetChangeCount(TypeID, ProcRef, int32_t* count) { return ClearOut(count); }
    virtual int32_t FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) { return 0; }
    virtual int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                                    SStemSpecifier output) {
        return 0;
    }
    virtual int32_t SetTypeFlagA(uint8_t flag) { return 0; }
    virtual int32_t SetProcessFlag(TypeID, ProcRef, int32_t control, uint8_t flag) { return 0; }
    virtual int32_t SetGroupFlag(uint8_t flag) { return 0; }
    virtual int32_t SetTypeFlagB(uint8_t flag) { return 0; }
    virtual int32_t HostHelperC(int32_t a, void* pointer) { return 0; }
    virtual int32_t DSPCardQuery(int32_t) { return -7000; }
    virtual int32_t GetShortStatus(TypeID, ProcRef, int16_t* status) { return ClearOut(status); }
    virtual int32_t GetLongStatus(TypeID, ProcRef, int32_t* status) { return ClearOut(status); }
    virtual int32_t EnableTypes(int32_t enableCode) { return 0; }
    virtual int32_t GetEnableCode(TypeID, int32_t* code) { return ClearOut(code); }
    virtual int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetNamedString(TypeID, ProcRef, int32_t key, unsigned char* text) {
        if (text) text[0] = 0;
        return 0;
    }
    virtual int32_t GetDefaultFormat(TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat* format) { return 0; }
    virtual int32_t CheckFormat(TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat* format) { return 0; }
    virtual int32_t GetParamValue(TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t* value) { return ClearOut(value); }
    virtual int32_t GetParamText(TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char* text) {
        if (text) text[0] = 0;
        return 0;
    }
    virtual int32_t PropagateRegion(TypeID, ProcRef) { return 0; }
    virtual int32_t OfflineStepB(TypeID, ProcRef, int32_t, int32_t) { return 0; }
    virtual int32_t GetInputPosition(TypeID, ProcRef, int16_t input, int32_t, int32_t* position) {
        return ClearOut(position);
    }
    virtual int32_t RenderAltAndCount(TypeID, ProcRef, int32_t* count) { return 0; }
    virtual int32_t RenderAndCount(TypeID, ProcRef, int32_t* count) { return 0; }
    virtual int32_t AddControlDelta(TypeID, ProcRef, int32_t control, int32_t delta) { return 0; }
    virtual int32_t GetControlAttributeA(TypeID, ProcRef, int32_t control, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetInstanceNameID(TypeID, ProcRef, int32_t* id) { return ClearOut(id); }
    virtual int32_t GetControlNameID(TypeID, ProcRef, int32_t control, int32_t* id) { return ClearOut(id); }
    virtual int32_t GetControlAttributeB(TypeID, ProcRef, int32_t control, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetControlAttributeC(TypeID, ProcRef, int32_t control, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetControlValueTextSized(TypeID, ProcRef, int32_t control, int32_t value, unsigned char* text,
                                             int32_t maxLength) {
        if (text) text[0] = 0;
        return 0;
    }
    virtual int32_t GetControlHighlight(TypeID, ProcRef, int32_t control, int16_t* on, int16_t* colour) {
        ClearOut(on);
        return ClearOut(colour);
    }
    virtual int32_t SetControlHighlightColour(TypeID, ProcRef, int32_t control, int16_t on, int16_t colour) {
        return 0;
    }
    virtual int32_t SetControlValueInternal(TypeID, ProcRef, int32_t control, int32_t value) { return 0; }
    virtual int32_t AddControlDeltaInternal(TypeID, ProcRef, int32_t control, int32_t delta) { return 0; }
    virtual int32_t GetControlAtPoint(TypeID, ProcRef, Point*, int32_t* control) { return ClearOut(control); }
    virtual int32_t GetControlValueLive(TypeID, ProcRef, int32_t control, int32_t* value) { return ClearOut(value); }
    virtual int32_t ControlExtensionQuery(TypeID, ProcRef, int32_t, int32_t, int32_t, int32_t* value) {
        return ClearOut(value);
    }
    virtual int32_t ReservedTypeQuery(TypeID, int32_t, int32_t, int32_t, int16_t* value) { return ClearOut(value); }
    virtual int32_t NotifyTypes(int32_t a, int32_t b) { return 0; }
    virtual int32_t GetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) { return 0; }
    virtual int32_t SetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) { return 0; }
    virtual int32_t SetHostValueB(TypeID, ProcRef, int32_t value) { return 0; }
    virtual int32_t LockPlugIn() { return 0; }
    virtual bool TryLockPlugIn() { return true; }
    virtual int32_t UnlockPlugIn() { return 0; }
    virtual int32_t YieldUnlocked() { return 0; }
    virtual int32_t SetInterfaceVersion(int32_t version);
    virtual int32_t SetPlugInSpec(TypeID, ProcRef, SFicPlugInSpec*) { return 0; }
    virtual int32_t GetPlugInSpec(TypeID, ProcRef, SFicPlugInSpec*) { return 0; }
    virtual int32_t MatchSpecA(TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t* value) { return ClearOut(value); }
    virtual int32_t MatchSpecB(TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t* value) { return ClearOut(value); }
    virtual int32_t ReservedG(TypeID, ProcRef, int32_t, uint8_t) { return 0; }
    virtual int32_t OfflineHookA(TypeID, ProcRef, int32_t, int32_t) { return 0; }
    virtual int32_t OfflineHookB(TypeID, ProcRef, int32_t, int32_t* value) { return ClearOut(value); }
    virtual int32_t OfflineHookC(TypeID, ProcRef, int32_t* value) { return ClearOut(value); }
    virtual int32_t OfflineHookD(TypeID, ProcRef, int32_t, int32_t) { return 0; }
    virtual int32_t OfflineHookE(TypeID, ProcRef, int32_t, int32_t* value) { return ClearOut(value); }
    virtual int32_t OfflineHookF(TypeID, ProcRef, int32_t, uint8_t) { return 0; }
    virtual int32_t GetStemInfoCount(TypeID, ProcRef, int32_t* count) { return ClearOut(count); }
    virtual int32_t GetStemInfo(TypeID, ProcRef, int32_t index, SFicPlugInStemInfo* info) { return 0; }
    virtual int32_t OfflineHookG(TypeID, ProcRef, void*) { return 0; }
    virtual int32_t ProcessFileList(TypeID, ProcRef, SFileList*, SFileList*) { return 0; }
    virtual int32_t ProcessFileListEx(TypeID, ProcRef, SFileList*, SFileList*, uint8_t) { return 0; }
    virtual int32_t OfflineHookH(TypeID, ProcRef) { return 0; }
    virtual int32_t GetComponentInterface(TypeID, ProcRef, IOQMUnknown** unknown) { return ClearOut(unknown); }
    virtual int32_t GetTimeCodeFormat() { return fTimeCodeFormat; }
    virtual int32_t GetTimeCodeOffset() { return fTimeCodeOffset; }
    virtual int32_t GetSampleRate() { return fSampleRate; }
    virtual ~CProcessGroupInterface() = default;

    // The framework's group behind this interface, or null for a group of another kind (the entry
    // tests' probe): what the framework's own code reaches the group through, without a cast.
    virtual CProcessGroup* AsProcessGroup() { return nullptr; }

    // Non-virtual adapters that the routines run: they unpack a specifier, or keep a host value,
    // or answer the out value of an operation as the routine's result.
    int32_t SetHostContext(void* context) {
        fHostContext = context;
        return 0;
    }
    int32_t GetControlValueTextSizedSpec(SControlSpecifier* s, int32_t value, unsigned char* text, int32_t maxLength) {
        return GetControlValueTextSized(s->type, s->process, s->control, value, text, maxLength);
    }
    int32_t GetControlNameSizedSpec(SControlSpecifier* s, unsigned char* name, int32_t maxLength, uint32_t surface,
                                    int16_t* result) {
        return GetControlNameSized(s->type, s->process, s->control, name, maxLength, surface, result);
    }
    int32_t GetPageControlSpec(SProcessSpecifier* s, uint32_t surface, int16_t slots, int16_t page, int16_t slot) {
        return GetPageControl(s->type, s->process, surface, slots, page, slot);
    }
    int32_t GetParamValueSpec(SParamSpecifier* s, int16_t* value) {
        return GetParamValue(s->type, s->process, s->a, s->b, s->c, value);
    }
    int32_t GetParamTextSpec(SParamSpecifier* s, int16_t d, unsigned char* text) {
        return GetParamText(s->type, s->process, s->a, s->b, s->c, d, text);
    }
    // Selectors 73 and 74 answer the element pointer itself (0 when the operation failed).
    intptr_t GetBusAutomationElementsResult(TypeID type, ProcRef process, int32_t control) {
        SFicQDLAutoElem* elements = nullptr;
        return GetBusAutomationElements(type, process, control, &elements) == 0 ? intptr_t(elements) : 0;
    }
    intptr_t GetBusAutomationDataResult(TypeID type, ProcRef process, int32_t control) {
        SFicQDLAutoElem* data = nullptr;
        return GetBusAutomationData(type, process, control, &data) == 0 ? intptr_t(data) : 0;
    }

    // Host-wide values that every type and process shares.
    int32_t HostValueA() const { return fHostValueA; }
    void* HostContext() const { return fHostContext; }
    void** HostContextAddress() { return &fHostContext; }

protected:
    int32_t fHostValueA = 0;
    int32_t fSampleRate = 44100;
    int32_t fTimeCodeFormat = 5;
    int32_t fTimeCodeOffset = 0;
    void* fHostContext = nullptr;
};
