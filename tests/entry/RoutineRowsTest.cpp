// One row for every routine selector: the group operation that its routine reaches (none for
// the routines that answer 0 by themselves; a refusal for a selector without a routine) and its
// bracket, that is whether the operation runs inside the plug-in lock at interface versions 0, 98,
// 99 and 100. A recording group notes the operation called and the lock depth it ran at, so that
// a swapped row, a row of the wrong operation and a mis-bracketed row all show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "entry/RoutineTable.h"
#include "framework/process/ProcessGroupInterface.h"

namespace {

using G = CProcessGroupInterface;

// Every operation of the group interface notes its name and the lock depth it ran at, and
// answers 0. The lock brackets only count.
class CRecordingGroup : public CProcessGroupInterface {
public:
    int32_t LockPlugIn() override {
        ++fLocks;
        return ++fDepth;
    }
    bool TryLockPlugIn() override {
        ++fLocks;
        ++fDepth;
        return true;
    }
    int32_t UnlockPlugIn() override { return --fDepth; }

int32_t GetProductVersion() override { return Seen("GetProductVersion"); }
    int32_t DefaultOneArgA(int32_t) override { return Seen("DefaultOneArgA"); }
    int32_t DrawView(TypeID, ProcRef, Rect*) override { return Seen("DrawView"); }
    int32_t MouseDown(TypeID, ProcRef, EventRecord*) override { return Seen("MouseDown"); }
    int32_t KeyDown(TypeID, ProcRef, EventRecord*, uint8_t* handled) override { return Seen("KeyDown"); }
    int32_t IdleEvent(TypeID, ProcRef, EventRecord*) override { return Seen("IdleEvent"); }
    int32_t GetViewRect(TypeID, ProcRef, Rect*) override { return Seen("GetViewRect"); }
    int32_t SetViewPort(TypeID, ProcRef, GrafPtr) override { return Seen("SetViewPort"); }
    int32_t SetViewPoint(TypeID, ProcRef, Point*) override { return Seen("SetViewPoint"); }
    int32_t GetManufacturerName(int32_t maxLength, unsigned char* name) override { return Seen("GetManufacturerName"); }
    int32_t GetReservedValue(TypeID, int32_t* value) override { return Seen("GetReservedValue"); }
    int32_t GetTypeName(TypeID, int32_t maxLength, unsigned char* name) override { return Seen("GetTypeName"); }
    int32_t GetTypeIdentity(int32_t typeIndex, uint32_t* manufacturerID, uint32_t* productID,
                            uint32_t* typeID) override {
        return Seen("GetTypeIdentity");
    }
    int32_t SetSampleRate(int32_t rate) override { return Seen("SetSampleRate"); }
    int32_t SetSharedValue(int32_t value) override { return Seen("SetSharedValue"); }
    int32_t SetTimeCodeInfo(SFicTimeCodeInfo* info) override { return Seen("SetTimeCodeInfo"); }
    int32_t DefaultOneArgB(int32_t) override { return Seen("DefaultOneArgB"); }
    int32_t Activate(TypeID, ProcRef) override { return Seen("Activate"); }
    int32_t Deactivate(TypeID, ProcRef) override { return Seen("Deactivate"); }
    int32_t GetInputChannelCount(TypeID, int32_t, int16_t* count) override { return Seen("GetInputChannelCount"); }
    int32_t GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats) override { return Seen("GetStemFormats"); }
    int32_t SetHostCallback(HostCallbackProc callback) override { return Seen("SetHostCallback"); }
    int32_t HandleEffectEvent(TypeID, ProcRef, EventRecord*) override { return Seen("HandleEffectEvent"); }
    int32_t SignalTypesA() override { return Seen("SignalTypesA"); }
    int32_t GetOutputChannelCount(TypeID, int32_t, int16_t* count) override { return Seen("GetOutputChannelCount"); }
    int32_t SignalTypesB() override { return Seen("SignalTypesB"); }
    int32_t CreateProcess(TypeID, ProcRef* process) override { return Seen("CreateProcess"); }
    int32_t DeleteProcess(TypeID, ProcRef) override { return Seen("DeleteProcess"); }
    int32_t GetProcessStatus(TypeID, ProcRef) override { return Seen("GetProcessStatus"); }
    int32_t DefaultNoArg() override { return Seen("DefaultNoArg"); }
    int32_t GetTypeCount(int16_t* count) override { return Seen("GetTypeCount"); }
    int32_t SetOptionA(TypeID, ProcRef, int16_t) override { return Seen("SetOptionA"); }
    int32_t SetOptionB(TypeID, ProcRef, int16_t) override { return Seen("SetOptionB"); }
    int32_t GetReservedShort(TypeID, int16_t* value) override { return Seen("GetReservedShort"); }
    int32_t DefaultSevenArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t* flag) override {
        return Seen("DefaultSevenArgs");
    }
    int32_t DefaultSixArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return Seen("DefaultSixArgs");
    }
    int32_t IsInputConnected(TypeID, ProcRef, int32_t port, uint8_t* connected) override {
        return Seen("IsInputConnected");
    }
    int32_t IsOutputAvailable(TypeID, ProcRef, int32_t port, uint8_t* available) override {
        return Seen("IsOutputAvailable");
    }
    int32_t IsOutputConnected(TypeID, ProcRef, int32_t port, uint8_t* connected) override {
        return Seen("IsOutputConnected");
    }
    int32_t ConnectInput(TypeID, ProcRef, int32_t port, intptr_t value) override { return Seen("ConnectInput"); }
    int32_t ConnectOutput(TypeID, ProcRef, int32_t port, intptr_t value) override { return Seen("ConnectOutput"); }
    int32_t DisconnectInput(TypeID, ProcRef, int32_t port) override { return Seen("DisconnectInput"); }
    int32_t DisconnectOutput(TypeID, ProcRef, int32_t port) override { return Seen("DisconnectOutput"); }
    int32_t DefaultSixArgsB(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return Seen("DefaultSixArgsB");
    }
    int32_t GetGroupInfoA(int32_t* value, char* text) override { return Seen("GetGroupInfoA"); }
    int32_t GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) override {
        return Seen("GetGroupInfoB");
    }
    int32_t GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t) override {
        return Seen("GetProcessInfo");
    }
    int32_t GetProcessInfoAlt(int32_t* value, intptr_t* key, TypeID type, ProcRef process, int32_t x) override {
        return Seen("GetProcessInfoAlt");
    }
    int32_t CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) override {
        return Seen("CallHostA");
    }
    int32_t CallHostB(int32_t a, int32_t b) override { return Seen("CallHostB"); }
    int32_t CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) override { return Seen("CallHostC"); }
    int32_t CallHostD(int32_t a, int32_t b) override { return Seen("CallHostD"); }
    int32_t HostHelperA(int32_t a, void* pointer) override { return Seen("HostHelperA"); }
    int32_t HostHelperB(int32_t a, void* pointer) override { return Seen("HostHelperB"); }
    int32_t GetControlCount(TypeID, ProcRef, int16_t* count) override { return Seen("GetControlCount"); }
    int32_t GetMasterBypassControl(TypeID, ProcRef, int32_t* control) override {
        return Seen("GetMasterBypassControl");
    }
    int32_t GetControlFlag(TypeID, ProcRef, int32_t control, int16_t* flag) override { return Seen("GetControlFlag"); }
    int32_t GetControlStepCount(TypeID, ProcRef, int32_t control, int32_t* steps) override {
        return Seen("GetControlStepCount");
    }
    int32_t GetControlName(TypeID, ProcRef, int32_t control, unsigned char* name) override {
        return Seen("GetControlName");
    }
    int32_t GetControlNameSized(TypeID, ProcRef, int32_t control, unsigned char* name, int32_t maxLength,
                                uint32_t surface, int16_t* result) override {
        return Seen("GetControlNameSized");
    }
    int32_t GetControlValue(TypeID, ProcRef, int32_t control, int32_t* value) override {
        return Seen("GetControlValue");
    }
    int32_t SetControlValue(TypeID, ProcRef, int32_t control, int32_t value) override {
        return Seen("SetControlValue");
    }
    int32_t SetAutomationRamp(TypeID, ProcRef, int32_t control, SFicAutoTimeRampData*) override {
        return Seen("SetAutomationRamp");
    }
    int32_t GetBusAutomationElements(TypeID, ProcRef, int32_t control, SFicQDLAutoElem** elements) override {
        return Seen("GetBusAutomationElements");
    }
    int32_t GetBusAutomationData(TypeID, ProcRef, int32_t control, SFicQDLAutoElem** data) override {
        return Seen("GetBusAutomationData");
    }
    int32_t GetPageCount(TypeID, ProcRef, uint32_t surface, int16_t slots) override { return Seen("GetPageCount"); }
    int32_t GetPageControl(TypeID, ProcRef, uint32_t surface, int16_t slots, int16_t page, int16_t slot) override {
        return Seen("GetPageControl");
    }
    int32_t HasPageTable(TypeID, ProcRef, uint32_t surface, int16_t key) override { return Seen("HasPageTable"); }
    int32_t GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value) override { return Seen("GetReservedPair"); }
    int32_t GetReservedLong(TypeID, int32_t, int32_t* value) override { return Seen("GetReservedLong"); }
    int32_t GetInterfaceMode() override { return Seen("GetInterfaceMode"); }
    int32_t SetBypassState(TypeID, ProcRef, int32_t, uint8_t on) override { return Seen("SetBypassState"); }
    int32_t GetBypassState(TypeID, ProcRef, int32_t, uint8_t* on) override { return Seen("GetBypassState"); }
    int32_t SetControlHostFlag(TypeID, ProcRef, int32_t control, uint8_t flag) override {
        return Seen("SetControlHostFlag");
    }
    int32_t GetControlHostFlag(TypeID, ProcRef, int32_t control, uint8_t* flag) override {
        return Seen("GetControlHostFlag");
    }
    int32_t GetReservedOne(TypeID, int32_t, uint32_t, uint32_t, int32_t* value) override {
        return Seen("GetReservedOne");
    }
    int32_t GetTypeValue(TypeID, int32_t, uint32_t* value) override { return Seen("GetTypeValue"); }
    int32_t GetSpecialControl(TypeID, ProcRef, uint32_t mask, uint32_t* control) override {
        return Seen("GetSpecialControl");
    }
    int32_t GetMeterCount(TypeID, ProcRef, int32_t* count) override { return Seen("GetMeterCount"); }
    int32_t GetMeterValues(TypeID, ProcRef, int32_t count, int32_t* values) override { return Seen("GetMeterValues"); }
    int32_t GetMeterName(TypeID, ProcRef, int32_t meter, unsigned char* name) override { return Seen("GetMeterName"); }
    int32_t GetMeterOrientation(TypeID, ProcRef, int32_t meter, EMeterOrientation* orientation) override {
        return Seen("GetMeterOrientation");
    }
    int32_t GetMeterCountOfType(TypeID, ProcRef, EMeterType, int32_t* count) override {
        return Seen("GetMeterCountOfType");
    }
    int32_t GetMeterOfType(TypeID, ProcRef, EMeterType, int32_t occurrence, int32_t* meter) override {
        return Seen("GetMeterOfType");
    }
    int32_t HasClipped(TypeID, ProcRef, uint8_t* clipped) override { return Seen("HasClipped"); }
    int32_t ClearClip(TypeID, ProcRef) override { return Seen("ClearClip"); }
    int32_t ReservedB(TypeID, ProcRef, int32_t, int32_t, uint8_t) override { return Seen("ReservedB"); }
    int32_t ReservedC(TypeID, ProcRef, uint8_t* value) override { return Seen("ReservedC"); }
    int32_t ReservedD(TypeID, ProcRef, int32_t, void*, uint8_t* value) override { return Seen("ReservedD"); }
    int32_t ReservedE(TypeID, ProcRef) override { return Seen("ReservedE"); }
    int32_t ReservedF(TypeID, ProcRef, int32_t, int32_t) override { return Seen("ReservedF"); }
    int32_t GetChunkCount(TypeID, ProcRef, int32_t* count) override { return Seen("GetChunkCount"); }
    int32_t GetChunkID(TypeID, ProcRef, int32_t index, uint32_t* chunkID) override { return Seen("GetChunkID"); }
    int32_t GetChunkName(TypeID, ProcRef, uint32_t chunkID, unsigned char* name) override {
        return Seen("GetChunkName");
    }
    int32_t GetChunkSize(TypeID, ProcRef, uint32_t chunkID, int32_t* size) override { return Seen("GetChunkSize"); }
    int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override { return Seen("GetChunk"); }
    int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override { return Seen("SetChunk"); }
    int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) override {
        return Seen("CompareChunk");
    }
    int32_t TakeHostText(TypeID, ProcRef, const char* text) override { return Seen("TakeHostText"); }
    int32_t TakeHostPointer(TypeID, ProcRef, void* pointer) override { return Seen("TakeHostPointer"); }
    int32_t GetChangeCount(TypeID, ProcRef, int32_t* count) override { return Seen("GetChangeCount"); }
    int32_t FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) override { return Seen("FindTypeForSpec"); }
    int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                            SStemSpecifier output) override {
        return Seen("MatchPlugInSpec");
    }
    int32_t SetTypeFlagA(uint8_t flag) override { return Seen("SetTypeFlagA"); }
    int32_t SetProcessFlag(TypeID, ProcRef, int32_t control, uint8_t flag) override { return Seen("SetProcessFlag"); }
    int32_t SetGroupFlag(uint8_t flag) override { return Seen("SetGroupFlag"); }
    int32_t SetTypeFlagB(uint8_t flag) override { return Seen("SetTypeFlagB"); }
    int32_t HostHelperC(int32_t a, void* pointer) override { return Seen("HostHelperC"); }
    int32_t DSPCardQuery(int32_t) override { return Seen("DSPCardQuery"); }
    int32_t GetShortStatus(TypeID, ProcRef, int16_t* status) override { return Seen("GetShortStatus"); }
    int32_t GetLongStatus(TypeID, ProcRef, int32_t* status) override { return Seen("GetLongStatus"); }
    int32_t EnableTypes(int32_t enableCode) override { return Seen("EnableTypes"); }
    int32_t GetEnableCode(TypeID, int32_t* code) override { return Seen("GetEnableCode"); }
    int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) override {
        return Seen("IsCapabilitySupported");
    }
    int32_t GetNamedString(TypeID, ProcRef, int32_t key, unsigned char* text) override {
        return Seen("GetNamedString");
    }
    int32_t GetDefaultFormat(TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat* format) override {
        return Seen("GetDefaultFormat");
    }
    int32_t CheckFormat(TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat* format) override {
        return Seen("CheckFormat");
    }
    int32_t GetParamValue(TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t* value) override {
        return Seen("GetParamValue");
    }
    int32_t GetParamText(TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char* text) override {
        return Seen("GetParamText");
    }
    int32_t PropagateRegion(TypeID, ProcRef) override { return Seen("PropagateRegion"); }
    int32_t OfflineStepB(TypeID, ProcRef, int32_t, int32_t) override { return Seen("OfflineStepB"); }
    int32_t GetInputPosition(TypeID, ProcRef, int16_t input, int32_t, int32_t* position) override {
        return Seen("GetInputPosition");
    }
    int32_t RenderAltAndCount(TypeID, ProcRef, int32_t* count) override { return Seen("RenderAltAndCount"); }
    int32_t RenderAndCount(TypeID, ProcRef, int32_t* count) override { return Seen("RenderAndCount"); }
    int32_t AddControlDelta(TypeID, ProcRef, int32_t control, int32_t delta) override {
        return Seen("AddControlDelta");
    }
    int32_t GetControlAttributeA(TypeID, ProcRef, int32_t control, int32_t* value) override {
        return Seen("GetControlAttributeA");
    }
    int32_t GetInstanceNameID(TypeID, ProcRef, int32_t* id) override { return Seen("GetInstanceNameID"); }
    int32_t GetControlNameID(TypeID, ProcRef, int32_t control, int32_t* id) override {
        return Seen("GetControlNameID");
    }
    int32_t GetControlAttributeB(TypeID, ProcRef, int32_t control, int32_t* value) override {
        return Seen("GetControlAttributeB");
    }
    int32_t GetControlAttributeC(TypeID, ProcRef, int32_t control, int32_t* value) override {
        return Seen("GetControlAttributeC");
    }
    int32_t GetControlValueTextSized(TypeID, ProcRef, int32_t control, int32_t value, unsigned char* text,
                                     int32_t maxLength) override {
        return Seen("GetControlValueTextSized");
    }
    int32_t GetControlHighlight(TypeID, ProcRef, int32_t control, int16_t* on, int16_t* colour) override {
        return Seen("GetControlHighlight");
    }
    int32_t SetControlHighlightColour(TypeID, ProcRef, int32_t control, int16_t on, int16_t colour) override {
        return Seen("SetControlHighlightColour");
    }
    int32_t SetControlValueInternal(TypeID, ProcRef, int32_t control, int32_t value) override {
        return Seen("SetControlValueInternal");
    }
    int32_t AddControlDeltaInternal(TypeID, ProcRef, int32_t control, int32_t delta) override {
        return Seen("AddControlDeltaInternal");
    }
    int32_t GetControlAtPoint(TypeID, ProcRef, Point*, int32_t* control) override { return Seen("GetControlAtPoint"); }
    int32_t GetControlValueLive(TypeID, ProcRef, int32_t control, int32_t* value) override {
        return Seen("GetControlValueLive");
    }
    int32_t ControlExtensionQuery(TypeID, ProcRef, int32_t, int32_t, int32_t, int32_t* value) override {
        return Seen("ControlExtensionQuery");
    }
    int32_t ReservedTypeQuery(TypeID, int32_t, int32_t, int32_t, int16_t* value) override {
        return Seen("ReservedTypeQuery");
    }
    int32_t NotifyTypes(int32_t a, int32_t b) override { return Seen("NotifyTypes"); }
    int32_t GetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) override { return Seen("GetOfflineRegion"); }
    int32_t SetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) override { return Seen("SetOfflineRegion"); }
    int32_t SetHostValueB(TypeID, ProcRef, int32_t value) override { return Seen("SetHostValueB"); }
    int32_t SetPlugInSpec(TypeID, ProcRef, SFicPlugInSpec*) override { return Seen("SetPlugInSpec"); }
    int32_t GetPlugInSpec(TypeID, ProcRef, SFicPlugInSpec*) override { return Seen("GetPlugInSpec"); }
    int32_t MatchSpecA(TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t* value) override {
        return Seen("MatchSpecA");
    }
    int32_t MatchSpecB(TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t* value) override {
        return Seen("MatchSpecB");
    }
    int32_t ReservedG(TypeID, ProcRef, int32_t, uint8_t) override { return Seen("ReservedG"); }
    int32_t OfflineHookA(TypeID, ProcRef, int32_t, int32_t) override { return Seen("OfflineHookA"); }
    int32_t OfflineHookB(TypeID, ProcRef, int32_t, int32_t* value) override { return Seen("OfflineHookB"); }
    int32_t OfflineHookC(TypeID, ProcRef, int32_t* value) override { return Seen("OfflineHookC"); }
    int32_t OfflineHookD(TypeID, ProcRef, int32_t, int32_t) override { return Seen("OfflineHookD"); }
    int32_t OfflineHookE(TypeID, ProcRef, int32_t, int32_t* value) override { return Seen("OfflineHookE"); }
    int32_t OfflineHookF(TypeID, ProcRef, int32_t, uint8_t) override { return Seen("OfflineHookF"); }
    int32_t GetStemInfoCount(TypeID, ProcRef, int32_t* count) override { return Seen("GetStemInfoCount"); }
    int32_t GetStemInfo(TypeID, ProcRef, int32_t index, SFicPlugInStemInfo* info) override {
        return Seen("GetStemInfo");
    }
    int32_t OfflineHookG(TypeID, ProcRef, void*) override { return Seen("OfflineHookG"); }
    int32_t ProcessFileList(TypeID, ProcRef, SFileList*, SFileList*) override { return Seen("ProcessFileList"); }
    int32_t ProcessFileListEx(TypeID, ProcRef, SFileList*, SFileList*, uint8_t) override {
        return Seen("ProcessFileListEx");
    }
    int32_t OfflineHookH(TypeID, ProcRef) override { return Seen("OfflineHookH"); }
    int32_t GetComponentInterface(TypeID, ProcRef, IOQMUnknown** unknown) override {
        return Seen("GetComponentInterface");
    }

    const char* fLast = nullptr;
    int32_t fCalls = 0;
    int32_t fLocks = 0;
    int32_t fDepth = 0;
    int32_t fDepthSeen = -1;

private:
    int32_t Seen(const char* operation) {
        fLast = operation;
        ++fCalls;
        fDepthSeen = fDepth;
        return 0;
    }
};

// How a selector answers: refused, a routine that answers 0 by itself, or an operation of the
// group run always, never, or above interface version 98 or 99 inside the lock.
enum class EForm { kRefused, kConstant, kAlways, kNever, kAbove98, kAbove99 };
constexpr EForm B = EForm::kAlways;
constexpr EForm U = EForm::kNever;
constexpr EForm B98 = EForm::kAbove98;
constexpr EForm B99 = EForm::kAbove99;

bool Bracketed(EForm form, int32_t version) {
    if (version == 0) return false;
    return form == B || (form == B98 && version > 98) || (form == B99 && version > 99);
}

// Calls a routine as the host does, with the argument types of its row (zeros and nulls).
using Caller = int32_t (*)(void* routine);

template <class R, class... A>
int32_t CallWith(void* routine) {
    return int32_t(reinterpret_cast<R(HOSTCALL*)(A...)>(routine)(A{}...));
}

// A routine whose arguments are those of its operation.
template <auto Operation>
struct SCallAs;
template <class... P, int32_t (G::*Operation)(P...)>
struct SCallAs<Operation> {
    static int32_t Call(void* routine) { return CallWith<int32_t, P...>(routine); }
};

struct SRow {
    int32_t selector;
    const char* operation;  // the group operation reached; null for none
    EForm form;
    Caller call;
};

#define ROW(selector, operation, form) SRow{selector, #operation, form, &SCallAs<&G::operation>::Call}
#define PACKED(selector, operation, form, ...) SRow{selector, #operation, form, &CallWith<int32_t, __VA_ARGS__>}
#define CONSTANT(selector, ...) SRow{selector, nullptr, EForm::kConstant, &CallWith<int32_t, __VA_ARGS__>}
#define REFUSED(selector) SRow{selector, nullptr, EForm::kRefused, nullptr}

const SRow kRows[] = {
        REFUSED(-6),
        REFUSED(-5),
        REFUSED(-4),
        REFUSED(-3),
        REFUSED(-2),
        REFUSED(-1),
        ROW(0, DrawView, B98),
        ROW(1, MouseDown, B),
        ROW(2, KeyDown, B),
        ROW(3, IdleEvent, B),
        ROW(4, GetViewRect, B),
        ROW(5, GetTypeName, B),
        ROW(6, GetTypeIdentity, B),
        ROW(7, SetSampleRate, B),
        ROW(8, Activate, B),
        ROW(9, Deactivate, B),
        ROW(10, GetInputChannelCount, B),
        REFUSED(11),
        ROW(12, GetManufacturerName, B),
        REFUSED(13),
        ROW(14, SetHostCallback, B),
        ROW(15, HandleEffectEvent, B),
        ROW(16, SignalTypesA, B),
        ROW(17, GetOutputChannelCount, B),
        ROW(18, SignalTypesB, B),
        ROW(19, CreateProcess, B),
        ROW(20, DeleteProcess, B),
        REFUSED(21),
        ROW(22, GetTypeCount, B),
        ROW(23, SetOptionA, B),
        ROW(24, SetOptionB, B),
        ROW(25, GetReservedValue, B),
        REFUSED(26),
        ROW(27, IsInputConnected, B),
        ROW(28, IsOutputAvailable, B),
        ROW(29, IsOutputConnected, B),
        ROW(30, ConnectInput, B),
        ROW(31, ConnectOutput, B),
        ROW(32, DisconnectInput, B),
        ROW(33, DisconnectOutput, B),
        REFUSED(34),
        ROW(35, GetGroupInfoA, U),
        ROW(36, GetProcessInfo, U),
        ROW(37, GetProcessInfoAlt, U),
        ROW(38, SetHostContext, U),
        ROW(39, SetBypassState, B),
        ROW(40, GetControlCount, U),
        ROW(41, GetControlFlag, U),
        ROW(42, GetControlStepCount, U),
        CONSTANT(43, int32_t, int32_t, int32_t, int32_t),
        ROW(44, GetControlName, U),
        ROW(45, GetControlValue, U),
        ROW(46, SetControlValue, U),
        ROW(47, SetViewPort, B98),
        ROW(48, SetViewPoint, B),
        ROW(49, SetAutomationRamp, B),
        ROW(50, SetControlHostFlag, B),
        ROW(51, GetBypassState, B),
        ROW(52, GetControlHostFlag, B),
        ROW(53, GetMeterCount, U),
        ROW(54, GetMeterValues, U),
        ROW(55, GetMeterName, U),
        CONSTANT(56, int32_t),
        CONSTANT(57, int32_t),
        CONSTANT(58, int32_t),
        ROW(59, ReservedTypeQuery, U),
        REFUSED(60),
        REFUSED(61),
        ROW(62, GetChunkCount, U),
        ROW(63, GetChunkID, U),
        ROW(64, GetChunkName, U),
        ROW(65, GetChunkSize, U),
        ROW(66, GetChunk, U),
        ROW(67, SetChunk, U),
        ROW(68, FindTypeForSpec, U),
        ROW(69, SetTypeFlagA, B),
        ROW(70, SetGroupFlag, B),
        ROW(71, SetProcessFlag, U),
        ROW(72, SetTypeFlagB, B),
        SRow{73, "GetBusAutomationElements", U, &CallWith<intptr_t, TypeID, ProcRef, int32_t>},
        SRow{74, "GetBusAutomationData", U, &CallWith<intptr_t, TypeID, ProcRef, int32_t>},
        ROW(75, GetInterfaceMode, B99),
        CONSTANT(76, int32_t, int32_t),
        CONSTANT(77, int32_t),
        CONSTANT(78, int32_t, int32_t),
        ROW(79, GetReservedShort, B),
        ROW(80, GetShortStatus, B),
        ROW(81, AddControlDelta, B),
        ROW(82, GetControlAttributeA, B),
        CONSTANT(83, int32_t),
        CONSTANT(84, int32_t, int32_t),
        ROW(85, GetInstanceNameID, B),
        ROW(86, GetControlNameID, B),
        ROW(87, GetControlAtPoint, B),
        ROW(88, GetControlAttributeB, B),
        ROW(89, GetControlAttributeC, B),
        PACKED(90, GetControlValueTextSized, B, TypeID, ProcRef, int32_t, int32_t, unsigned char*, int32_t),
        ROW(91, EnableTypes, U),
        ROW(92, GetEnableCode, U),
        ROW(93, IsCapabilitySupported, U),
        ROW(94, GetDefaultFormat, U),
        ROW(95, CheckFormat, U),
        PACKED(96, GetParamValue, U, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t*),
        PACKED(97, GetParamText, U, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char*),
        CONSTANT(98, int32_t, int32_t, int32_t, uint8_t*, int32_t),
        ROW(99, SetControlValueInternal, B),
        ROW(100, AddControlDeltaInternal, B),
        ROW(101, PropagateRegion, U),
        ROW(102, OfflineStepB, U),
        ROW(103, GetInputPosition, U),
        ROW(104, RenderAltAndCount, U),
        ROW(105, RenderAndCount, B99),
        REFUSED(106),
        REFUSED(107),
        ROW(108, GetNamedString, U),
        ROW(109, GetControlValueLive, B),
        ROW(110, GetChangeCount, B),
        ROW(111, SetTimeCodeInfo, B),
        CONSTANT(112, int32_t, int32_t, int32_t),
        CONSTANT(113, int32_t, int32_t, int32_t, int32_t),
        CONSTANT(114, int32_t, int32_t, int32_t, int32_t),
        CONSTANT(115, int32_t, int32_t, int32_t),
        CONSTANT(116, int32_t, int32_t, int32_t, int32_t),
        CONSTANT(117, int32_t, int32_t, int32_t, int32_t),
        CONSTANT(118, int32_t, int32_t, int32_t),
        CONSTANT(119, int32_t, int32_t, int32_t),
        ROW(120, GetPageCount, U),
        PACKED(121, GetPageControl, U, TypeID, ProcRef, uint32_t, int16_t, int16_t, int16_t),
        ROW(122, NotifyTypes, B),
        ROW(123, GetOfflineRegion, B),
        ROW(124, SetOfflineRegion, B),
        ROW(125, SetSharedValue, B),
        ROW(126, GetControlHighlight, B),
        ROW(127, SetControlHighlightColour, B),
        ROW(128, CompareChunk, U),
        ROW(129, HasPageTable, U),
        ROW(130, SetHostValueB, B),
        PACKED(131, GetControlNameSized, U, TypeID, ProcRef, int32_t, unsigned char*, int32_t, uint32_t, int16_t*),
        ROW(132, GetMasterBypassControl, U),
        ROW(133, GetReservedOne, B),
        ROW(134, GetTypeValue, B),
        ROW(135, GetSpecialControl, B),
        ROW(136, GetGroupInfoB, U),
        ROW(137, GetStemFormats, B),
        PACKED(138, MatchPlugInSpec, U, SFicPlugInSpec*, int32_t, int32_t, int32_t, int32_t, int32_t),
        ROW(139, SetPlugInSpec, B),
        ROW(140, GetPlugInSpec, B),
        ROW(141, MatchSpecA, B),
        ROW(142, MatchSpecB, B),
        ROW(143, ReservedG, B),
        ROW(144, GetProcessStatus, B99),
        ROW(145, GetLongStatus, B),
        ROW(146, GetMeterOrientation, B),
        ROW(147, GetMeterCountOfType, B),
        ROW(148, GetMeterOfType, B),
        ROW(149, HasClipped, B),
        ROW(150, ClearClip, B),
        ROW(151, OfflineHookA, B),
        ROW(152, OfflineHookB, B),
        ROW(153, OfflineHookC, B),
        ROW(154, OfflineHookD, B),
        ROW(155, OfflineHookE, B),
        ROW(156, ControlExtensionQuery, B),
        ROW(157, OfflineHookF, B),
        ROW(158, GetStemInfoCount, B),
        ROW(159, GetStemInfo, B),
        ROW(160, ReservedB, B),
        ROW(161, ReservedC, B),
        ROW(162, ReservedD, B),
        ROW(163, ReservedE, B),
        ROW(164, ReservedF, B),
        ROW(165, TakeHostText, B),
        ROW(166, GetReservedPair, B),
        ROW(167, GetReservedLong, B),
        ROW(168, OfflineHookG, B),
        ROW(169, ProcessFileList, B),
        ROW(170, ProcessFileListEx, B),
        ROW(171, TakeHostPointer, B),
        ROW(172, GetComponentInterface, B),
        ROW(173, OfflineHookH, B),
        REFUSED(174),
};

// Installs a recording group at an interface version for one call and restores the module-wide
// values afterwards.
class CRecordingScope {
public:
    explicit CRecordingScope(int32_t version) : fSavedGroup(gProcessGroup), fSavedVersion(gInterfaceVersion) {
        gProcessGroup = &fGroup;
        gInterfaceVersion = version;  // after the group's constructor, which sets its own
    }
    ~CRecordingScope() {
        gProcessGroup = fSavedGroup;
        gInterfaceVersion = fSavedVersion;
    }
    CRecordingGroup& Group() { return fGroup; }

private:
    CProcessGroupInterface* fSavedGroup;
    int32_t fSavedVersion;
    CRecordingGroup fGroup;
};

TEST(RoutineRows, EverySelectorReachesItsOperationInItsBracket) {
    // One row per selector from -6 to 174, in order.
    ASSERT_EQ(std::size(kRows), size_t(174 + 6 + 1));
    for (size_t i = 0; i < std::size(kRows); ++i) ASSERT_EQ(kRows[i].selector, int32_t(i) - 6);

    for (const SRow& row : kRows) {
        SCOPED_TRACE("selector " + std::to_string(row.selector) + " " + (row.operation ? row.operation : ""));
        void* routine = &routine;
        if (row.form == EForm::kRefused) {
            EXPECT_EQ(PI_GetRoutineDescriptor(row.selector, &routine), OSErr(err::kUnknownSelector));
            EXPECT_EQ(routine, nullptr);
            continue;
        }
        ASSERT_EQ(PI_GetRoutineDescriptor(row.selector, &routine), 0);
        ASSERT_NE(routine, nullptr);
        for (const int32_t version : {0, 98, 99, 100}) {
            SCOPED_TRACE("interface version " + std::to_string(version));
            CRecordingScope scope(version);
            CRecordingGroup& group = scope.Group();
            // The one operation that is not virtual: the host context it stores shows it ran.
            const bool hostContext = row.operation != nullptr && std::strcmp(row.operation, "SetHostContext") == 0;
            int marker = 0;
            if (hostContext) group.SetHostContext(&marker);

            EXPECT_EQ(row.call(routine), 0);
            EXPECT_EQ(group.fDepth, 0) << "the lock is left as found";
            const bool bracketed = Bracketed(row.form, version);
            EXPECT_EQ(group.fLocks, bracketed ? 1 : 0) << "bracketed";
            if (row.operation == nullptr) {
                EXPECT_EQ(group.fCalls, 0) << "a constant routine reaches no operation";
            } else if (hostContext) {
                EXPECT_EQ(group.HostContext(), nullptr);
                EXPECT_EQ(group.fCalls, 0);
            } else {
                EXPECT_EQ(group.fCalls, 1);
                EXPECT_STREQ(group.fLast, row.operation);
                EXPECT_EQ(group.fDepthSeen, bracketed ? 1 : 0) << "the lock held while it ran";
            }
        }
    }
}

}  // namespace
