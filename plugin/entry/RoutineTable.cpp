#include "entry/RoutineTable.h"

#include <array>

#include "entry/Dispatch.h"
#include "entry/GroupFunctions.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroupInterface.h"
#include "host/Selectors.h"

namespace {

using G = CProcessGroupInterface;

// Whether a routine runs inside the plug-in lock. A few routines are bracketed only by newer
// hosts, told by the interface version at the moment of the call.
enum class EBracket { kAlways, kNever, kAbove98, kAbove99 };

bool Bracketed(EBracket bracket) {
    switch (bracket) {
        case EBracket::kAlways: return true;
        case EBracket::kNever: return false;
        case EBracket::kAbove98: return gInterfaceVersion > 98;
        case EBracket::kAbove99: return gInterfaceVersion > 99;
    }
    return true;
}

int32_t Run(SGenFuncRetLong& function, EBracket bracket) {
    return Bracketed(bracket) ? RunBracketed(function) : RunUnbracketed(function);
}

// The routine of a group operation whose argument list is the routine's own: it captures the
// arguments and runs the operation through the dispatch.
template <auto Operation, EBracket Bracket>
struct SRoutine;

template <class... P, int32_t (G::*Operation)(P...), EBracket Bracket>
struct SRoutine<Operation, Bracket> {
    static int32_t HOSTCALL Call(P... args) {
        auto function = MakeGroupFunc(Operation, args...);
        return Run(function, Bracket);
    }
};

template <class F>
void* Address(F* routine) {
    return reinterpret_cast<void*>(routine);
}

template <auto Operation, EBracket Bracket>
void* R() {
    return Address(&SRoutine<Operation, Bracket>::Call);
}

// The routine of a per-process operation: the host passes the type ID and the process reference,
// then the operation's own arguments. The group resolves the process once and the routine runs
// the operation on it through the dispatch.
template <auto Operation, EBracket Bracket, EProcessLookup Lookup>
struct SProcessRoutine;

template <class... A, int32_t (CProcess::*Operation)(A...), EBracket Bracket, EProcessLookup Lookup>
struct SProcessRoutine<Operation, Bracket, Lookup> {
    static int32_t HOSTCALL Call(TypeID type, ProcRef process, A... args) {
        auto function = MakeProcessFunc<Operation, Lookup>(type, process, args...);
        return Run(function, Bracket);
    }
};

template <auto Operation, EBracket Bracket, EProcessLookup Lookup = EProcessLookup::kProcess>
void* P() {
    return Address(&SProcessRoutine<Operation, Bracket, Lookup>::Call);
}

constexpr EBracket B = EBracket::kAlways;
constexpr EBracket U = EBracket::kNever;
constexpr EBracket B98 = EBracket::kAbove98;
constexpr EBracket B99 = EBracket::kAbove99;

// Routines whose arguments are packed into a specifier record first.

int32_t HOSTCALL GetControlValueTextSized(TypeID type, ProcRef process, int32_t control, int32_t value,
                                          unsigned char* text, int32_t maxLength) {
    G::SControlSpecifier specifier{type, process, control};
    auto function = MakeGroupFunc(&G::GetControlValueTextSizedSpec, &specifier, value, text, maxLength);
    return Run(function, B);
}

int32_t HOSTCALL GetControlNameSized(TypeID type, ProcRef process, int32_t control, unsigned char* name,
                                     int32_t maxLength, uint32_t surface, int16_t* result) {
    G::SControlSpecifier specifier{type, process, control};
    auto function = MakeGroupFunc(&G::GetControlNameSizedSpec, &specifier, name, maxLength, surface, result);
    return Run(function, U);
}

int32_t HOSTCALL GetPageControl(TypeID type, ProcRef process, uint32_t surface, int16_t slots, int16_t page,
                                int16_t slot) {
    G::SProcessSpecifier specifier{type, process};
    auto function = MakeGroupFunc(&G::GetPageControlSpec, &specifier, surface, slots, page, slot);
    return Run(function, U);
}

int32_t HOSTCALL GetParamValue(TypeID type, ProcRef process, int16_t a, int16_t b, int16_t c, int16_t* value) {
    G::SParamSpecifier specifier{type, process, a, b, c};
    auto function = MakeGroupFunc(&G::GetParamValueSpec, &specifier, value);
    return Run(function, U);
}

int32_t HOSTCALL GetParamText(TypeID type, ProcRef process, int16_t a, int16_t b, int16_t c, int16_t d,
                              unsigned char* text) {
    G::SParamSpecifier specifier{type, process, a, b, c};
    auto function = MakeGroupFunc(&G::GetParamTextSpec, &specifier, d, text);
    return Run(function, U);
}

int32_t HOSTCALL MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, int32_t inputChannels,
                                 int32_t outputChannels, int32_t inputStem, int32_t outputStem) {
    auto function = MakeGroupFunc(&G::MatchPlugInSpec, spec, enableCode, G::SStemSpecifier{inputStem, inputChannels},
                                  G::SStemSpecifier{outputStem, outputChannels});
    return Run(function, U);
}

// Selectors 73 and 74 answer the element pointer itself; a call that fails in any way, also
// one that the dispatch refuses or catches, answers 0 rather than an error code that the host
// would take for a pointer.
template <intptr_t (G::*Operation)(TypeID, ProcRef, int32_t)>
intptr_t HOSTCALL PointerRoutine(TypeID type, ProcRef process, int32_t control) {
    SPointerGroupFunc<TypeID, ProcRef, int32_t> function(Operation, type, process, control);
    return RunUnbracketed(function) == 0 ? function.Result() : 0;
}

// Routines that answer 0 without touching the group, with the argument count the host pushes.
int32_t HOSTCALL Constant1(int32_t) { return 0; }
int32_t HOSTCALL Constant2(int32_t, int32_t) { return 0; }
int32_t HOSTCALL Constant3(int32_t, int32_t, int32_t) { return 0; }
int32_t HOSTCALL Constant4(int32_t, int32_t, int32_t, int32_t) { return 0; }

// Answers 0 and clears the byte the fourth argument points to.
int32_t HOSTCALL ConstantClearFlag(int32_t, int32_t, int32_t, uint8_t* flag, int32_t) {
    if (flag != nullptr) *flag = 0;
    return 0;
}

struct SEntry {
    int32_t selector;
    void* routine;
};

using RoutineArray = std::array<void*, kRoutineSlotCount>;

RoutineArray BuildTable() {
    const SEntry entries[] = {
        {sel::kDrawView, P<&CProcess::DrawView, B98>()},
        {sel::kMouseDown, P<&CProcess::MouseDown, B>()},
        {sel::kKeyDown, P<&CProcess::KeyDown, B>()},
        {sel::kIdleEvent, P<&CProcess::IdleEvent, B>()},
        {sel::kGetViewRect, P<&CProcess::GetViewRect, B, EProcessLookup::kView>()},
        {sel::kGetTypeName, R<&G::GetTypeName, B>()},
        {sel::kGetTypeIdentity, R<&G::GetTypeIdentity, B>()},
        {sel::kSetSampleRate, R<&G::SetSampleRate, B>()},
        {sel::kActivate, P<&CProcess::Activate, B>()},
        {sel::kDeactivate, P<&CProcess::Deactivate, B>()},
        {sel::kGetInputChannelCount, R<&G::GetInputChannelCount, B>()},
        {sel::kGetManufacturerName, R<&G::GetManufacturerName, B>()},
        {sel::kSetHostCallback, R<&G::SetHostCallback, B>()},
        {sel::kHandleEffectEvent, R<&G::HandleEffectEvent, B>()},
        {sel::kSignalTypesA, R<&G::SignalTypesA, B>()},
        {sel::kGetOutputChannelCount, R<&G::GetOutputChannelCount, B>()},
        {sel::kSignalTypesB, R<&G::SignalTypesB, B>()},
        {sel::kCreateProcess, R<&G::CreateProcess, B>()},
        {sel::kDeleteProcess, R<&G::DeleteProcess, B>()},
        {sel::kGetTypeCount, R<&G::GetTypeCount, B>()},
        // the host's use is not known; -7152 unless the process supports it
        {sel::kSetOptionA, P<&CProcess::SetOptionA, B>()},
        // the host's use is not known; -7153 unless the process supports it
        {sel::kSetOptionB, P<&CProcess::SetOptionB, B>()},
        {sel::kGetReservedValue, R<&G::GetReservedValue, B>()},
        {sel::kIsInputConnected, P<&CProcess::IsInputConnected, B>()},
        {sel::kIsOutputAvailable, P<&CProcess::IsOutputAvailable, B>()},
        {sel::kIsOutputConnected, P<&CProcess::IsOutputConnected, B>()},
        {sel::kConnectInput, R<&G::ConnectInput, B>()},
        {sel::kConnectOutput, R<&G::ConnectOutput, B>()},
        {sel::kDisconnectInput, P<&CProcess::DisconnectInput, B>()},
        {sel::kDisconnectOutput, P<&CProcess::DisconnectOutput, B>()},
        {sel::kGetGroupInfoA, R<&G::GetGroupInfoA, U>()},
        {sel::kGetProcessInfo, R<&G::GetProcessInfo, U>()},
        {sel::kGetProcessInfoAlt, R<&G::GetProcessInfoAlt, U>()},
        {sel::kSetHostContext, R<&G::SetHostContext, U>()},
        {sel::kSetBypassState, P<&CProcess::SetBypassState, B>()},
        {sel::kGetControlCount, P<&CProcess::GetControlCount, U>()},
        {sel::kGetControlFlag, P<&CProcess::GetControlFlag, U>()},
        {sel::kGetControlStepCount, P<&CProcess::GetControlStepCount, U>()},
        {sel::kAnswersZero43, Address(&Constant4)},
        {sel::kGetControlName, P<&CProcess::GetControlName, U>()},
        {sel::kGetControlValue, P<&CProcess::GetControlValue, U>()},
        {sel::kSetControlValue, P<&CProcess::SetControlValue, U>()},
        {sel::kSetViewPort, P<&CProcess::SetViewPort, B98, EProcessLookup::kView>()},
        {sel::kSetViewPoint, P<&CProcess::MoveViewTo, B, EProcessLookup::kView>()},
        {sel::kSetAutomationRamp, P<&CProcess::SetAutomationRamp, B>()},
        {sel::kSetControlHostFlag, P<&CProcess::SetControlHostFlag, B>()},
        {sel::kGetBypassState, P<&CProcess::GetBypassState, B>()},
        {sel::kGetControlHostFlag, P<&CProcess::GetControlHostFlag, B>()},
        {sel::kGetMeterCount, P<&CProcess::GetMeterCount, U>()},
        {sel::kGetMeterValues, P<&CProcess::GetMeterValues, U>()},
        {sel::kGetMeterName, P<&CProcess::GetMeterName, U>()},
        {sel::kAnswersZero56, Address(&Constant1)},
        {sel::kAnswersZero57, Address(&Constant1)},
        {sel::kAnswersZero58, Address(&Constant1)},
        {sel::kReservedTypeQuery, R<&G::ReservedTypeQuery, U>()},
        {sel::kGetChunkCount, P<&CProcess::GetChunkCount, U>()},
        {sel::kGetChunkID, P<&CProcess::GetChunkID, U>()},
        {sel::kGetChunkName, P<&CProcess::GetChunkName, U>()},
        {sel::kGetChunkSize, P<&CProcess::GetChunkSize, U>()},
        {sel::kGetChunk, R<&G::GetChunk, U>()},
        {sel::kSetChunk, R<&G::SetChunk, U>()},
        {sel::kFindTypeForSpec, R<&G::FindTypeForSpec, U>()},
        {sel::kSetTypeFlagA, R<&G::SetTypeFlagA, B>()},
        {sel::kSetGroupFlag, R<&G::SetGroupFlag, B>()},
        {sel::kSetProcessFlag, P<&CProcess::SetProcessFlag, U>()},
        {sel::kSetTypeFlagB, R<&G::SetTypeFlagB, B>()},
        {sel::kGetBusAutomationElements, Address(&PointerRoutine<&G::GetBusAutomationElementsResult>)},
        {sel::kGetBusAutomationData, Address(&PointerRoutine<&G::GetBusAutomationDataResult>)},
        {sel::kGetInterfaceMode, R<&G::GetInterfaceMode, B99>()},
        {sel::kAnswersZero76, Address(&Constant2)},
        {sel::kAnswersZero77, Address(&Constant1)},
        {sel::kAnswersZero78, Address(&Constant2)},
        {sel::kGetReservedShort, R<&G::GetReservedShort, B>()},
        {sel::kGetShortStatus, P<&CProcess::GetShortStatus, B>()},
        {sel::kAddControlDelta, P<&CProcess::AddControlDelta, B>()},
        // one of a control's three attributes; the host's use is not known
        {sel::kGetControlAttributeA, P<&CProcess::GetControlAttributeA, B>()},
        {sel::kAnswersZero83, Address(&Constant1)},
        {sel::kAnswersZero84, Address(&Constant2)},
        {sel::kGetInstanceNameID, P<&CProcess::GetInstanceNameID, B>()},
        {sel::kGetControlNameID, P<&CProcess::GetControlNameID, B>()},
        {sel::kGetControlAtPoint, P<&CProcess::GetControlAtPoint, B>()},
        // 1 exactly for a continuous control
        {sel::kGetControlAttributeB, P<&CProcess::GetControlAttributeB, B>()},
        // one of a control's three attributes; the host's use is not known
        {sel::kGetControlAttributeC, P<&CProcess::GetControlAttributeC, B>()},
        {sel::kGetControlValueTextSized, Address(&GetControlValueTextSized)},
        {sel::kEnableTypes, R<&G::EnableTypes, U>()},
        {sel::kGetEnableCode, R<&G::GetEnableCode, U>()},
        {sel::kIsCapabilitySupported, R<&G::IsCapabilitySupported, U>()},
        {sel::kGetDefaultFormat, P<&CProcess::GetDefaultFormat, U>()},
        {sel::kCheckFormat, P<&CProcess::CheckFormat, U>()},
        {sel::kGetParamValue, Address(&GetParamValue)},
        {sel::kGetParamText, Address(&GetParamText)},
        {sel::kAnswersZero98, Address(&ConstantClearFlag)},
        {sel::kSetControlValueInternal, P<&CProcess::SetControlValueInternal, B>()},
        {sel::kAddControlDeltaInternal, P<&CProcess::AddControlDeltaInternal, B>()},
        {sel::kPropagateRegion, R<&G::PropagateRegion, U>()},
        // the host's use is not known; answers 0
        {sel::kOfflineStepB, P<&CProcess::OfflineStepB, U>()},
        {sel::kGetInputPosition, P<&CProcess::GetInputPosition, U>()},
        {sel::kRenderAltAndCount, P<&CProcess::RenderAltAndCount, U>()},
        {sel::kRenderAndCount, P<&CProcess::RenderAndCount, B99>()},
        {sel::kGetNamedString, R<&G::GetNamedString, U>()},
        {sel::kGetControlValueLive, P<&CProcess::GetControlValueLive, B>()},
        {sel::kGetChangeCount, P<&CProcess::GetChangeCount, B>()},
        {sel::kSetTimeCodeInfo, R<&G::SetTimeCodeInfo, B>()},
        {sel::kAnswersZero112, Address(&Constant3)},
        {sel::kAnswersZero113, Address(&Constant4)},
        {sel::kAnswersZero114, Address(&Constant4)},
        {sel::kAnswersZero115, Address(&Constant3)},
        {sel::kAnswersZero116, Address(&Constant4)},
        {sel::kAnswersZero117, Address(&Constant4)},
        {sel::kAnswersZero118, Address(&Constant3)},
        {sel::kAnswersZero119, Address(&Constant3)},
        {sel::kGetPageCount, P<&CProcess::GetPageCount, U, EProcessLookup::kProcessOrZero>()},
        {sel::kGetPageControl, Address(&GetPageControl)},
        {sel::kNotifyTypes, R<&G::NotifyTypes, B>()},
        {sel::kGetOfflineRegion, R<&G::GetOfflineRegion, B>()},
        {sel::kSetOfflineRegion, R<&G::SetOfflineRegion, B>()},
        {sel::kSetSharedValue, R<&G::SetSharedValue, B>()},
        {sel::kGetControlHighlight, P<&CProcess::GetControlHighlight, B>()},
        {sel::kSetControlHighlightColour, P<&CProcess::SetControlHighlightColour, B>()},
        {sel::kCompareChunk, R<&G::CompareChunk, U>()},
        {sel::kHasPageTable, P<&CProcess::HasPageTable, U, EProcessLookup::kProcessOrZero>()},
        // a host value the process stores; its meaning is the host's
        {sel::kSetHostValueB, P<&CProcess::SetHostValueB, B>()},
        {sel::kGetControlNameSized, Address(&GetControlNameSized)},
        {sel::kGetMasterBypassControl, P<&CProcess::GetMasterBypassControl, U>()},
        {sel::kGetReservedOne, R<&G::GetReservedOne, B>()},
        {sel::kGetTypeValue, R<&G::GetTypeValue, B>()},
        {sel::kGetSpecialControl, P<&CProcess::GetSpecialControl, B>()},
        {sel::kGetGroupInfoB, R<&G::GetGroupInfoB, U>()},
        {sel::kGetStemFormats, R<&G::GetStemFormats, B>()},
        {sel::kMatchPlugInSpec, Address(&MatchPlugInSpec)},
        {sel::kSetPlugInSpec, P<&CProcess::SetPlugInSpec, B>()},
        {sel::kGetPlugInSpec, P<&CProcess::GetPlugInSpec, B>()},
        // the host's use is not known; out 0
        {sel::kMatchSpecA, P<&CProcess::MatchSpecA, B>()},
        // the host's use is not known; out 0
        {sel::kMatchSpecB, P<&CProcess::MatchSpecB, B>()},
        // the host's use is not known; answers 0
        {sel::kReservedG, P<&CProcess::ReservedG, B>()},
        {sel::kGetProcessStatus, P<&CProcess::GetProcessStatus, B99>()},
        {sel::kGetLongStatus, P<&CProcess::GetLongStatus, B>()},
        {sel::kGetMeterOrientation, P<&CProcess::GetMeterOrientation, B>()},
        {sel::kGetMeterCountOfType, P<&CProcess::GetMeterCountOfType, B>()},
        {sel::kGetMeterOfType, P<&CProcess::GetMeterOfType, B>()},
        {sel::kHasClipped, P<&CProcess::HasClipped, B>()},
        {sel::kClearClip, P<&CProcess::ClearClip, B>()},
        // the host's use is not known; answers 0
        {sel::kOfflineHookA, P<&CProcess::OfflineHookA, B>()},
        // the host's use is not known; answers 0 (clears its out value)
        {sel::kOfflineHookB, P<&CProcess::OfflineHookB, B>()},
        // the host's use is not known; answers 0 (clears its out value)
        {sel::kOfflineHookC, P<&CProcess::OfflineHookC, B>()},
        // the host's use is not known; answers 0
        {sel::kOfflineHookD, P<&CProcess::OfflineHookD, B>()},
        // the host's use is not known; answers 0 (clears its out value)
        {sel::kOfflineHookE, P<&CProcess::OfflineHookE, B>()},
        {sel::kControlExtensionQuery, P<&CProcess::ControlExtensionQuery, B>()},
        // the host's use is not known; answers 0
        {sel::kOfflineHookF, P<&CProcess::OfflineHookF, B>()},
        {sel::kGetStemInfoCount, P<&CProcess::GetStemInfoCount, B>()},
        {sel::kGetStemInfo, P<&CProcess::GetStemInfo, B>()},
        // the host's use is not known; answers 0
        {sel::kReservedB, P<&CProcess::ReservedB, B>()},
        // the host's use is not known; answers 0 (clears its out byte)
        {sel::kReservedC, P<&CProcess::ReservedC, B>()},
        // the host's use is not known; answers 0 (clears its out byte)
        {sel::kReservedD, P<&CProcess::ReservedD, B>()},
        // the host's use is not known; answers 0
        {sel::kReservedE, P<&CProcess::ReservedE, B>()},
        // the host's use is not known; answers 0
        {sel::kReservedF, P<&CProcess::ReservedF, B>()},
        {sel::kTakeHostText, P<&CProcess::TakeHostText, B>()},
        {sel::kGetReservedPair, R<&G::GetReservedPair, B>()},
        {sel::kGetReservedLong, R<&G::GetReservedLong, B>()},
        // the host's use is not known; answers 0
        {sel::kOfflineHookG, P<&CProcess::OfflineHookG, B>()},
        {sel::kProcessFileList, P<&CProcess::ProcessFileList, B>()},
        {sel::kProcessFileListEx, P<&CProcess::ProcessFileListEx, B>()},
        {sel::kTakeHostPointer, P<&CProcess::TakeHostPointer, B>()},
        {sel::kGetComponentInterface, P<&CProcess::GetComponentInterface, B>()},
        // the host's use is not known; answers 0
        {sel::kOfflineHookH, P<&CProcess::OfflineHookH, B>()},
    };
    RoutineArray table{};
    for (const SEntry& entry : entries) table[size_t(entry.selector)] = entry.routine;
    return table;
}

const RoutineArray& Table() {
    static const RoutineArray table = BuildTable();
    return table;
}

}  // namespace

OSErr HOSTCALL PI_GetRoutineDescriptor(int32_t selector, void** routine) {
    if (routine == nullptr) return OSErr(err::kUnexpected);
    *routine = nullptr;
    if (selector < 0 || selector >= kRoutineSlotCount) return OSErr(err::kUnknownSelector);
    void* const address = Table()[size_t(selector)];
    if (address == nullptr) return OSErr(err::kUnknownSelector);
    *routine = address;
    return 0;
}
