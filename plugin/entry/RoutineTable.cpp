#include "entry/RoutineTable.h"

#include <array>

#include "entry/Dispatch.h"
#include "entry/GroupFunctions.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/ProcessGroupInterface.h"

namespace {

using G = CProcessGroupInterface;

// Every routine asks for the guard; the guard handle is never set, so this adds no locking.
constexpr bool kGuard = true;

// Whether a routine runs inside the plug-in lock. A few routines are bracketed only by newer
// hosts, told by the interface version at the moment of the call.
enum class EBracket { kAlways, kNever, kAbove98, kAbove99 };

bool Bracketed(EBracket bracket) {
    switch (bracket) {
        case EBracket::kAlways:
            return true;
        case EBracket::kNever:
            return false;
        case EBracket::kAbove98:
            return gInterfaceVersion > 98;
        case EBracket::kAbove99:
            return gInterfaceVersion > 99;
    }
    return true;
}

int32_t Run(SGenFuncRetLong& function, EBracket bracket) {
    return Bracketed(bracket) ? RunBracketed(function, kGuard) : RunUnbracketed(function, kGuard);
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
    return RunUnbracketed(function, kGuard) == 0 ? function.Result() : 0;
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
        {0, R<&G::DrawView, B98>()},
        {1, R<&G::MouseDown, B>()},
        {2, R<&G::KeyDown, B>()},
        {3, R<&G::IdleEvent, B>()},
        {4, R<&G::GetViewRect, B>()},
        {5, R<&G::GetTypeName, B>()},
        {6, R<&G::GetTypeIdentity, B>()},
        {7, R<&G::SetSampleRate, B>()},
        {8, R<&G::Activate, B>()},
        {9, R<&G::Deactivate, B>()},
        {10, R<&G::GetInputChannelCount, B>()},
        {12, R<&G::GetManufacturerName, B>()},
        {14, R<&G::SetHostCallback, B>()},
        {15, R<&G::HandleEffectEvent, B>()},
        {16, R<&G::SignalTypesA, B>()},
        {17, R<&G::GetOutputChannelCount, B>()},
        {18, R<&G::SignalTypesB, B>()},
        {19, R<&G::CreateProcess, B>()},
        {20, R<&G::DeleteProcess, B>()},
        {22, R<&G::GetTypeCount, B>()},
        {23, R<&G::SetOptionA, B>()},
        {24, R<&G::SetOptionB, B>()},
        {25, R<&G::GetReservedValue, B>()},
        {27, R<&G::IsInputConnected, B>()},
        {28, R<&G::IsOutputAvailable, B>()},
        {29, R<&G::IsOutputConnected, B>()},
        {30, R<&G::ConnectInput, B>()},
        {31, R<&G::ConnectOutput, B>()},
        {32, R<&G::DisconnectInput, B>()},
        {33, R<&G::DisconnectOutput, B>()},
        {35, R<&G::GetGroupInfoA, U>()},
        {36, R<&G::GetProcessInfo, U>()},
        {37, R<&G::GetProcessInfoAlt, U>()},
        {38, R<&G::SetHostContext, U>()},
        {39, R<&G::SetBypassState, B>()},
        {40, R<&G::GetControlCount, U>()},
        {41, R<&G::GetControlFlag, U>()},
        {42, R<&G::GetControlStepCount, U>()},
        {43, Address(&Constant4)},
        {44, R<&G::GetControlName, U>()},
        {45, R<&G::GetControlValue, U>()},
        {46, R<&G::SetControlValue, U>()},
        {47, R<&G::SetViewPort, B98>()},
        {48, R<&G::SetViewPoint, B>()},
        {49, R<&G::SetAutomationRamp, B>()},
        {50, R<&G::SetControlHostFlag, B>()},
        {51, R<&G::GetBypassState, B>()},
        {52, R<&G::GetControlHostFlag, B>()},
        {53, R<&G::GetMeterCount, U>()},
        {54, R<&G::GetMeterValues, U>()},
        {55, R<&G::GetMeterName, U>()},
        {56, Address(&Constant1)},
        {57, Address(&Constant1)},
        {58, Address(&Constant1)},
        {59, R<&G::ReservedTypeQuery, U>()},
        {62, R<&G::GetChunkCount, U>()},
        {63, R<&G::GetChunkID, U>()},
        {64, R<&G::GetChunkName, U>()},
        {65, R<&G::GetChunkSize, U>()},
        {66, R<&G::GetChunk, U>()},
        {67, R<&G::SetChunk, U>()},
        {68, R<&G::FindTypeForSpec, U>()},
        {69, R<&G::SetTypeFlagA, B>()},
        {70, R<&G::SetGroupFlag, B>()},
        {71, R<&G::SetProcessFlag, U>()},
        {72, R<&G::SetTypeFlagB, B>()},
        {73, Address(&PointerRoutine<&G::GetBusAutomationElementsResult>)},
        {74, Address(&PointerRoutine<&G::GetBusAutomationDataResult>)},
        {75, R<&G::GetInterfaceMode, B99>()},
        {76, Address(&Constant2)},
        {77, Address(&Constant1)},
        {78, Address(&Constant2)},
        {79, R<&G::GetReservedShort, B>()},
        {80, R<&G::GetShortStatus, B>()},
        {81, R<&G::AddControlDelta, B>()},
        {82, R<&G::GetControlAttributeA, B>()},
        {83, Address(&Constant1)},
        {84, Address(&Constant2)},
        {85, R<&G::GetInstanceNameID, B>()},
        {86, R<&G::GetControlNameID, B>()},
        {87, R<&G::GetControlAtPoint, B>()},
        {88, R<&G::GetControlAttributeB, B>()},
        {89, R<&G::GetControlAttributeC, B>()},
        {90, Address(&GetControlValueTextSized)},
        {91, R<&G::EnableTypes, U>()},
        {92, R<&G::GetEnableCode, U>()},
        {93, R<&G::IsCapabilitySupported, U>()},
        {94, R<&G::GetDefaultFormat, U>()},
        {95, R<&G::CheckFormat, U>()},
        {96, Address(&GetParamValue)},
        {97, Address(&GetParamText)},
        {98, Address(&ConstantClearFlag)},
        {99, R<&G::SetControlValueInternal, B>()},
        {100, R<&G::AddControlDeltaInternal, B>()},
        {101, R<&G::PropagateRegion, U>()},
        {102, R<&G::OfflineStepB, U>()},
        {103, R<&G::GetInputPosition, U>()},
        {104, R<&G::RenderAltAndCount, U>()},
        {105, R<&G::RenderAndCount, B99>()},
        {108, R<&G::GetNamedString, U>()},
        {109, R<&G::GetControlValueLive, B>()},
        {110, R<&G::GetChangeCount, B>()},
        {111, R<&G::SetTimeCodeInfo, B>()},
        {112, Address(&Constant3)},
        {113, Address(&Constant4)},
        {114, Address(&Constant4)},
        {115, Address(&Constant3)},
        {116, Address(&Constant4)},
        {117, Address(&Constant4)},
        {118, Address(&Constant3)},
        {119, Address(&Constant3)},
        {120, R<&G::GetPageCount, U>()},
        {121, Address(&GetPageControl)},
        {122, R<&G::NotifyTypes, B>()},
        {123, R<&G::GetOfflineRegion, B>()},
        {124, R<&G::SetOfflineRegion, B>()},
        {125, R<&G::SetSharedValue, B>()},
        {126, R<&G::GetControlHighlight, B>()},
        {127, R<&G::SetControlHighlightColour, B>()},
        {128, R<&G::CompareChunk, U>()},
        {129, R<&G::HasPageTable, U>()},
        {130, R<&G::SetHostValueB, B>()},
        {131, Address(&GetControlNameSized)},
        {132, R<&G::GetMasterBypassControl, U>()},
        {133, R<&G::GetReservedOne, B>()},
        {134, R<&G::GetTypeValue, B>()},
        {135, R<&G::GetSpecialControl, B>()},
        {136, R<&G::GetGroupInfoB, U>()},
        {137, R<&G::GetStemFormats, B>()},
        {138, Address(&MatchPlugInSpec)},
        {139, R<&G::SetPlugInSpec, B>()},
        {140, R<&G::GetPlugInSpec, B>()},
        {141, R<&G::MatchSpecA, B>()},
        {142, R<&G::MatchSpecB, B>()},
        {143, R<&G::ReservedG, B>()},
        {144, R<&G::GetProcessStatus, B99>()},
        {145, R<&G::GetLongStatus, B>()},
        {146, R<&G::GetMeterOrientation, B>()},
        {147, R<&G::GetMeterCountOfType, B>()},
        {148, R<&G::GetMeterOfType, B>()},
        {149, R<&G::HasClipped, B>()},
        {150, R<&G::ClearClip, B>()},
        {151, R<&G::OfflineHookA, B>()},
        {152, R<&G::OfflineHookB, B>()},
        {153, R<&G::OfflineHookC, B>()},
        {154, R<&G::OfflineHookD, B>()},
        {155, R<&G::OfflineHookE, B>()},
        {156, R<&G::ControlExtensionQuery, B>()},
        {157, R<&G::OfflineHookF, B>()},
        {158, R<&G::GetStemInfoCount, B>()},
        {159, R<&G::GetStemInfo, B>()},
        {160, R<&G::ReservedB, B>()},
        {161, R<&G::ReservedC, B>()},
        {162, R<&G::ReservedD, B>()},
        {163, R<&G::ReservedE, B>()},
        {164, R<&G::ReservedF, B>()},
        {165, R<&G::TakeHostText, B>()},
        {166, R<&G::GetReservedPair, B>()},
        {167, R<&G::GetReservedLong, B>()},
        {168, R<&G::OfflineHookG, B>()},
        {169, R<&G::ProcessFileList, B>()},
        {170, R<&G::ProcessFileListEx, B>()},
        {171, R<&G::TakeHostPointer, B>()},
        {172, R<&G::GetComponentInterface, B>()},
        {173, R<&G::OfflineHookH, B>()},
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
