// The routine selectors: for each routine the host fetches through _PI_GetRoutineDescriptor, its
// number, the name this module gives it and the argument list the host pushes (types as the
// module declares them: TypeID is the 4-character type ID, ProcRef the process reference).
//
// This is the one place a selector number is written. The module's routine table, the stand-in's
// driver, the validator, the tests, the fuzz targets and the benchmarks spell selectors by name
// (`sel::kGetControlValue`) and read names and argument lists from here.
//
// Kinds: kGroup routines run an operation of the process group (or of the process it names);
// kFixed routines answer 0 without touching the group (the host calls them; nothing in the module
// stands behind them). Numbers missing from the list (11, 13, 21, 26, 34, 60, 61, 106, 107) have
// no routine: _PI_GetRoutineDescriptor answers -9007 for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// X(number, name, kind, "argument list")
#define WRAPPER_ROUTINE_SELECTORS(X)                                                                             \
    X(0, DrawView, kGroup, "TypeID, ProcRef, Rect*")                                                             \
    X(1, MouseDown, kGroup, "TypeID, ProcRef, EventRecord*")                                                     \
    X(2, KeyDown, kGroup, "TypeID, ProcRef, EventRecord*, uint8_t*")                                             \
    X(3, IdleEvent, kGroup, "TypeID, ProcRef, EventRecord*")                                                     \
    X(4, GetViewRect, kGroup, "TypeID, ProcRef, Rect*")                                                          \
    X(5, GetTypeName, kGroup, "TypeID, int32_t, unsigned char*")                                                 \
    X(6, GetTypeIdentity, kGroup, "int32_t, uint32_t*, uint32_t*, uint32_t*")                                    \
    X(7, SetSampleRate, kGroup, "int32_t")                                                                       \
    X(8, Activate, kGroup, "TypeID, ProcRef")                                                                    \
    X(9, Deactivate, kGroup, "TypeID, ProcRef")                                                                  \
    X(10, GetInputChannelCount, kGroup, "TypeID, int32_t, int16_t*")                                             \
    X(12, GetManufacturerName, kGroup, "int32_t, unsigned char*")                                                \
    X(14, SetHostCallback, kGroup, "HostCallbackProc")                                                           \
    X(15, HandleEffectEvent, kGroup, "TypeID, ProcRef, EventRecord*")                                            \
    X(16, SignalTypesA, kGroup, "")                                                                              \
    X(17, GetOutputChannelCount, kGroup, "TypeID, int32_t, int16_t*")                                            \
    X(18, SignalTypesB, kGroup, "")                                                                              \
    X(19, CreateProcess, kGroup, "TypeID, ProcRef*")                                                             \
    X(20, DeleteProcess, kGroup, "TypeID, ProcRef")                                                              \
    X(22, GetTypeCount, kGroup, "int16_t*")                                                                      \
    X(23, SetOptionA, kGroup, "TypeID, ProcRef, int16_t")                                                        \
    X(24, SetOptionB, kGroup, "TypeID, ProcRef, int16_t")                                                        \
    X(25, GetReservedValue, kGroup, "TypeID, int32_t*")                                                          \
    X(27, IsInputConnected, kGroup, "TypeID, ProcRef, int32_t, uint8_t*")                                        \
    X(28, IsOutputAvailable, kGroup, "TypeID, ProcRef, int32_t, uint8_t*")                                       \
    X(29, IsOutputConnected, kGroup, "TypeID, ProcRef, int32_t, uint8_t*")                                       \
    X(30, ConnectInput, kGroup, "TypeID, ProcRef, int32_t, intptr_t")                                            \
    X(31, ConnectOutput, kGroup, "TypeID, ProcRef, int32_t, intptr_t")                                           \
    X(32, DisconnectInput, kGroup, "TypeID, ProcRef, int32_t")                                                   \
    X(33, DisconnectOutput, kGroup, "TypeID, ProcRef, int32_t")                                                  \
    X(35, GetGroupInfoA, kGroup, "int32_t*, char*")                                                              \
    X(36, GetProcessInfo, kGroup, "int32_t*, intptr_t*, TypeID, ProcRef, int32_t")                               \
    X(37, GetProcessInfoAlt, kGroup, "int32_t*, intptr_t*, TypeID, ProcRef, int32_t")                            \
    X(38, SetHostContext, kGroup, "void*")                                                                       \
    X(39, SetBypassState, kGroup, "TypeID, ProcRef, int32_t, uint8_t")                                           \
    X(40, GetControlCount, kGroup, "TypeID, ProcRef, int16_t*")                                                  \
    X(41, GetControlFlag, kGroup, "TypeID, ProcRef, int32_t, int16_t*")                                          \
    X(42, GetControlStepCount, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                     \
    X(43, AnswersZero43, kFixed, "int32_t, int32_t, int32_t, int32_t")                                           \
    X(44, GetControlName, kGroup, "TypeID, ProcRef, int32_t, unsigned char*")                                    \
    X(45, GetControlValue, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                         \
    X(46, SetControlValue, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                          \
    X(47, SetViewPort, kGroup, "TypeID, ProcRef, GrafPtr")                                                       \
    X(48, SetViewPoint, kGroup, "TypeID, ProcRef, Point*")                                                       \
    X(49, SetAutomationRamp, kGroup, "TypeID, ProcRef, int32_t, SFicAutoTimeRampData*")                          \
    X(50, SetControlHostFlag, kGroup, "TypeID, ProcRef, int32_t, uint8_t")                                       \
    X(51, GetBypassState, kGroup, "TypeID, ProcRef, int32_t, uint8_t*")                                          \
    X(52, GetControlHostFlag, kGroup, "TypeID, ProcRef, int32_t, uint8_t*")                                      \
    X(53, GetMeterCount, kGroup, "TypeID, ProcRef, int32_t*")                                                    \
    X(54, GetMeterValues, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                          \
    X(55, GetMeterName, kGroup, "TypeID, ProcRef, int32_t, unsigned char*")                                      \
    X(56, AnswersZero56, kFixed, "int32_t")                                                                      \
    X(57, AnswersZero57, kFixed, "int32_t")                                                                      \
    X(58, AnswersZero58, kFixed, "int32_t")                                                                      \
    X(59, ReservedTypeQuery, kGroup, "TypeID, int32_t, int32_t, int32_t, int16_t*")                              \
    X(62, GetChunkCount, kGroup, "TypeID, ProcRef, int32_t*")                                                    \
    X(63, GetChunkID, kGroup, "TypeID, ProcRef, int32_t, uint32_t*")                                             \
    X(64, GetChunkName, kGroup, "TypeID, ProcRef, uint32_t, unsigned char*")                                     \
    X(65, GetChunkSize, kGroup, "TypeID, ProcRef, uint32_t, int32_t*")                                           \
    X(66, GetChunk, kGroup, "TypeID, ProcRef, uint32_t, SFicPlugInChunk*")                                       \
    X(67, SetChunk, kGroup, "TypeID, ProcRef, uint32_t, SFicPlugInChunk*")                                       \
    X(68, FindTypeForSpec, kGroup, "SFicPlugInSpec*, int32_t, int32_t")                                          \
    X(69, SetTypeFlagA, kGroup, "uint8_t")                                                                       \
    X(70, SetGroupFlag, kGroup, "uint8_t")                                                                       \
    X(71, SetProcessFlag, kGroup, "TypeID, ProcRef, int32_t, uint8_t")                                           \
    X(72, SetTypeFlagB, kGroup, "uint8_t")                                                                       \
    X(73, GetBusAutomationElements, kGroup, "TypeID, ProcRef, int32_t")                                          \
    X(74, GetBusAutomationData, kGroup, "TypeID, ProcRef, int32_t")                                              \
    X(75, GetInterfaceMode, kGroup, "")                                                                          \
    X(76, AnswersZero76, kFixed, "int32_t, int32_t")                                                             \
    X(77, AnswersZero77, kFixed, "int32_t")                                                                      \
    X(78, AnswersZero78, kFixed, "int32_t, int32_t")                                                             \
    X(79, GetReservedShort, kGroup, "TypeID, int16_t*")                                                          \
    X(80, GetShortStatus, kGroup, "TypeID, ProcRef, int16_t*")                                                   \
    X(81, AddControlDelta, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                          \
    X(82, GetControlAttributeA, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                    \
    X(83, AnswersZero83, kFixed, "int32_t")                                                                      \
    X(84, AnswersZero84, kFixed, "int32_t, int32_t")                                                             \
    X(85, GetInstanceNameID, kGroup, "TypeID, ProcRef, int32_t*")                                                \
    X(86, GetControlNameID, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                        \
    X(87, GetControlAtPoint, kGroup, "TypeID, ProcRef, Point*, int32_t*")                                        \
    X(88, GetControlAttributeB, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                    \
    X(89, GetControlAttributeC, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                    \
    X(90, GetControlValueTextSized, kGroup, "TypeID, ProcRef, int32_t, int32_t, unsigned char*, int32_t")        \
    X(91, EnableTypes, kGroup, "int32_t")                                                                        \
    X(92, GetEnableCode, kGroup, "TypeID, int32_t*")                                                             \
    X(93, IsCapabilitySupported, kGroup, "TypeID, int32_t, int32_t*")                                            \
    X(94, GetDefaultFormat, kGroup, "TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat*")                       \
    X(95, CheckFormat, kGroup, "TypeID, ProcRef, int16_t, int16_t, SFicAudioFormat*")                            \
    X(96, GetParamValue, kGroup, "TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t*")                         \
    X(97, GetParamText, kGroup, "TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char*")           \
    X(98, AnswersZero98, kFixed, "int32_t, int32_t, int32_t, uint8_t*, int32_t")                                 \
    X(99, SetControlValueInternal, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                  \
    X(100, AddControlDeltaInternal, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                 \
    X(101, PropagateRegion, kGroup, "TypeID, ProcRef")                                                           \
    X(102, OfflineStepB, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                            \
    X(103, GetInputPosition, kGroup, "TypeID, ProcRef, int16_t, int32_t, int32_t*")                              \
    X(104, RenderAltAndCount, kGroup, "TypeID, ProcRef, int32_t*")                                               \
    X(105, RenderAndCount, kGroup, "TypeID, ProcRef, int32_t*")                                                  \
    X(108, GetNamedString, kGroup, "TypeID, ProcRef, int32_t, unsigned char*")                                   \
    X(109, GetControlValueLive, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                    \
    X(110, GetChangeCount, kGroup, "TypeID, ProcRef, int32_t*")                                                  \
    X(111, SetTimeCodeInfo, kGroup, "SFicTimeCodeInfo*")                                                         \
    X(112, AnswersZero112, kFixed, "int32_t, int32_t, int32_t")                                                  \
    X(113, AnswersZero113, kFixed, "int32_t, int32_t, int32_t, int32_t")                                         \
    X(114, AnswersZero114, kFixed, "int32_t, int32_t, int32_t, int32_t")                                         \
    X(115, AnswersZero115, kFixed, "int32_t, int32_t, int32_t")                                                  \
    X(116, AnswersZero116, kFixed, "int32_t, int32_t, int32_t, int32_t")                                         \
    X(117, AnswersZero117, kFixed, "int32_t, int32_t, int32_t, int32_t")                                         \
    X(118, AnswersZero118, kFixed, "int32_t, int32_t, int32_t")                                                  \
    X(119, AnswersZero119, kFixed, "int32_t, int32_t, int32_t")                                                  \
    X(120, GetPageCount, kGroup, "TypeID, ProcRef, uint32_t, int16_t")                                           \
    X(121, GetPageControl, kGroup, "TypeID, ProcRef, uint32_t, int16_t, int16_t, int16_t")                       \
    X(122, NotifyTypes, kGroup, "int32_t, int32_t")                                                              \
    X(123, GetOfflineRegion, kGroup, "TypeID, ProcRef, int32_t, SBWPRegion*")                                    \
    X(124, SetOfflineRegion, kGroup, "TypeID, ProcRef, int32_t, SBWPRegion*")                                    \
    X(125, SetSharedValue, kGroup, "int32_t")                                                                    \
    X(126, GetControlHighlight, kGroup, "TypeID, ProcRef, int32_t, int16_t*, int16_t*")                          \
    X(127, SetControlHighlightColour, kGroup, "TypeID, ProcRef, int32_t, int16_t, int16_t")                      \
    X(128, CompareChunk, kGroup, "TypeID, ProcRef, SFicPlugInChunk*, uint8_t*")                                  \
    X(129, HasPageTable, kGroup, "TypeID, ProcRef, uint32_t, int16_t")                                           \
    X(130, SetHostValueB, kGroup, "TypeID, ProcRef, int32_t")                                                    \
    X(131, GetControlNameSized, kGroup, "TypeID, ProcRef, int32_t, unsigned char*, int32_t, uint32_t, int16_t*") \
    X(132, GetMasterBypassControl, kGroup, "TypeID, ProcRef, int32_t*")                                          \
    X(133, GetReservedOne, kGroup, "TypeID, int32_t, uint32_t, uint32_t, int32_t*")                              \
    X(134, GetTypeValue, kGroup, "TypeID, int32_t, uint32_t*")                                                   \
    X(135, GetSpecialControl, kGroup, "TypeID, ProcRef, uint32_t, uint32_t*")                                    \
    X(136, GetGroupInfoB, kGroup, "int16_t, uint8_t*, int32_t, int32_t*")                                        \
    X(137, GetStemFormats, kGroup, "TypeID, int32_t, SFicPlugInStemFormats*")                                    \
    X(138, MatchPlugInSpec, kGroup, "SFicPlugInSpec*, int32_t, int32_t, int32_t, int32_t, int32_t")              \
    X(139, SetPlugInSpec, kGroup, "TypeID, ProcRef, SFicPlugInSpec*")                                            \
    X(140, GetPlugInSpec, kGroup, "TypeID, ProcRef, SFicPlugInSpec*")                                            \
    X(141, MatchSpecA, kGroup, "TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t*")                            \
    X(142, MatchSpecB, kGroup, "TypeID, ProcRef, SFicPlugInSpec*, int32_t, int32_t*")                            \
    X(143, ReservedG, kGroup, "TypeID, ProcRef, int32_t, uint8_t")                                               \
    X(144, GetProcessStatus, kGroup, "TypeID, ProcRef")                                                          \
    X(145, GetLongStatus, kGroup, "TypeID, ProcRef, int32_t*")                                                   \
    X(146, GetMeterOrientation, kGroup, "TypeID, ProcRef, int32_t, EMeterOrientation*")                          \
    X(147, GetMeterCountOfType, kGroup, "TypeID, ProcRef, EMeterType, int32_t*")                                 \
    X(148, GetMeterOfType, kGroup, "TypeID, ProcRef, EMeterType, int32_t, int32_t*")                             \
    X(149, HasClipped, kGroup, "TypeID, ProcRef, uint8_t*")                                                      \
    X(150, ClearClip, kGroup, "TypeID, ProcRef")                                                                 \
    X(151, OfflineHookA, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                            \
    X(152, OfflineHookB, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                           \
    X(153, OfflineHookC, kGroup, "TypeID, ProcRef, int32_t*")                                                    \
    X(154, OfflineHookD, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                            \
    X(155, OfflineHookE, kGroup, "TypeID, ProcRef, int32_t, int32_t*")                                           \
    X(156, ControlExtensionQuery, kGroup, "TypeID, ProcRef, int32_t, int32_t, int32_t, int32_t*")                \
    X(157, OfflineHookF, kGroup, "TypeID, ProcRef, int32_t, uint8_t")                                            \
    X(158, GetStemInfoCount, kGroup, "TypeID, ProcRef, int32_t*")                                                \
    X(159, GetStemInfo, kGroup, "TypeID, ProcRef, int32_t, SFicPlugInStemInfo*")                                 \
    X(160, ReservedB, kGroup, "TypeID, ProcRef, int32_t, int32_t, uint8_t")                                      \
    X(161, ReservedC, kGroup, "TypeID, ProcRef, uint8_t*")                                                       \
    X(162, ReservedD, kGroup, "TypeID, ProcRef, int32_t, void*, uint8_t*")                                       \
    X(163, ReservedE, kGroup, "TypeID, ProcRef")                                                                 \
    X(164, ReservedF, kGroup, "TypeID, ProcRef, int32_t, int32_t")                                               \
    X(165, TakeHostText, kGroup, "TypeID, ProcRef, const char*")                                                 \
    X(166, GetReservedPair, kGroup, "TypeID, int32_t, uint8_t*, int32_t*")                                       \
    X(167, GetReservedLong, kGroup, "TypeID, int32_t, int32_t*")                                                 \
    X(168, OfflineHookG, kGroup, "TypeID, ProcRef, void*")                                                       \
    X(169, ProcessFileList, kGroup, "TypeID, ProcRef, SFileList*, SFileList*")                                   \
    X(170, ProcessFileListEx, kGroup, "TypeID, ProcRef, SFileList*, SFileList*, uint8_t")                        \
    X(171, TakeHostPointer, kGroup, "TypeID, ProcRef, void*")                                                    \
    X(172, GetComponentInterface, kGroup, "TypeID, ProcRef, IOQMUnknown**")                                      \
    X(173, OfflineHookH, kGroup, "TypeID, ProcRef")

namespace sel {

// Each row of the list becomes one enumerator, so a selector's name and its number cannot drift
// apart. The enum is unscoped inside namespace sel: callers write sel::kGetControlValue and the
// value converts to int32_t without a cast, which is what the host's descriptor call takes. The
// enumerators share the namespace with kLast, kSlotCount and kTable, so a routine named Last,
// SlotCount or Table would clash with them. Two rows with the same name fail to compile here,
// while two rows with the same number do not.
enum ESelector : int32_t {
// Pastes a k in front of the row's name and gives it the row's number, so X(45, GetControlValue,
// ...) turns into kGetControlValue = 45. The number is written out rather than counted up because
// the list has gaps: after 10 comes 12, and implicit numbering would shift every later selector by
// one. Kind and shape are accepted only because each row passes four arguments. The commas in a
// shape are harmless, as they sit inside a string literal.
#define WRAPPER_SELECTOR_ENUM(number, name, kind, shape) k##name = number,
    // Expands the whole list with the helper above. The helper supplies the comma after each
    // enumerator, and the language allows the one left over after the last. The helper is
    // undefined straight afterwards so that it does not leak into the files that include this
    // header.
    WRAPPER_ROUTINE_SELECTORS(WRAPPER_SELECTOR_ENUM)
#undef WRAPPER_SELECTOR_ENUM
};

// The highest selector; the routine table has kLast + 1 slots.
constexpr int32_t kLast = kOfflineHookH;
// One slot for each number from 0 to kLast, so a table of this size can be indexed by the selector
// itself: 173 + 1 = 174 slots. This is not the number of routines. The nine numbers without a
// routine take up a slot too, while kTable holds only 165 rows. Use this constant for arrays
// indexed by selector and std::size(kTable) for walking the rows.
constexpr int32_t kSlotCount = kLast + 1;

// The list writes the kinds bare, as kGroup or kFixed, and the table's helper macro puts EKind::
// in front, so a new kind in the list needs an enumerator of the same spelling here. Being scoped,
// these two names cannot collide with the selector enumerators of the namespace. Name() tests for
// kGroup, so a further kind would get no name from it until that test is widened.
enum class EKind { kGroup, kFixed };

// One row of the list as data, for code that needs names and argument lists at run time or in
// constant expressions. The table fills it by position with {number, name, kind, shape}, so the
// order of the fields has to match the helper macro. Swapping name and shape would still compile,
// since both are const char*, and would silently exchange the two texts. It holds only plain
// values and pointers to string literals, so copies are cheap and nothing needs freeing.
struct SInfo {
    // The selector as the host passes it, and the key that Index searches for. It is not the row's
    // position: selector 12 sits at index 11 because 11 has no row. It has to be unique, because
    // the search stops at the first match and a second row with the same number would never be
    // found.
    int32_t number;
    // Made from the list's bare name by the preprocessor, so it lacks the k of the enumerator:
    // sel::kGetControlValue goes with "GetControlValue". Fixed rows carry a placeholder built from
    // their number, such as "AnswersZero43", which can be read here but which Name() does not
    // return.
    const char* name;  // "GetControlValue"
    // Tells callers whether an operation of the process group stands behind the number or just the
    // constant answer 0. Both kinds have a row, so finding a row does not by itself mean that the
    // routine does any work.
    EKind kind;
    // The argument types in the order of the parameter list, separated by commas, and an empty
    // string for a routine without arguments, such as SignalTypesA. To the compiler this is only
    // text and it is not compared with the function behind the selector, so a changed signature
    // has to be changed here as well. The count matters on 32-bit Windows, where the callee pops
    // its arguments: the four of GetControlValue take 16 bytes of stack, and a caller that pushes
    // another number leaves the stack unbalanced.
    const char* shape;  // "TypeID, ProcRef, int32_t, int32_t*"
};

// Rows stand in the order of the list, packed without holes, so a selector must not be used as an
// index into this array. Up to selector 10 the two agree. After that each missing number moves the
// rows down by one: selector 45 has five missing numbers below it and sits at index 40, and
// selector 173 is at index 164. Go through Find or Name instead. As an inline variable the table
// is one object for the whole program, so a row has the same address in every source file that
// includes this header.
inline constexpr SInfo kTable[] = {
#define WRAPPER_SELECTOR_INFO(number, name, kind, shape) {number, #name, EKind::kind, shape},
    WRAPPER_ROUTINE_SELECTORS(WRAPPER_SELECTOR_INFO)
#undef WRAPPER_SELECTOR_INFO
};

namespace detail {
// The selector's index in kTable, or -1. (Compile-time checks read the index: a compiler may not
// compare the address of a table row with null in a constant expression.)
constexpr int Index(int32_t number) {
    // A linear search, since the gaps keep the position from being computed from the number. The
    // bound comes from the array itself, so rows added to the list are covered without a count to
    // maintain. A number without a routine costs a pass over all 165 rows, which is worth knowing
    // before calling this for each block of audio.
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].number == number) return int(i);
    // Reached for the numbers in the gaps, for negative numbers and for anything above kLast. The
    // answer cannot be 0, because index 0 is a real row, that of selector 0, DrawView.
    return -1;
}
}  // namespace detail

// The selector's row, or null for a number without a routine.
constexpr const SInfo* Find(int32_t number) {
    // Any number may be passed in: the range needs no check beforehand, because an unknown one
    // simply fails to match. Fixed routines are found too, so Find(43) gives a row although
    // Name(43) is null.
    const int index = detail::Index(number);
    // The test is for below zero, not for zero, so that selector 0 keeps its row. The pointer
    // refers to the static table: it stays valid for the life of the program and the caller must
    // not free it.
    return index < 0 ? nullptr : &kTable[index];
}

// The name of a group routine ("SetControlValue"), or null for a fixed-answer routine or a
// number without a routine.
constexpr const char* Name(int32_t number) {
    // Uses the index rather than Find, so that the function can also be evaluated in compile-time
    // checks without comparing a row's address with null.
    const int index = detail::Index(number);
    // The index has to be tested first: && stops there for -1, and the table is not read out of
    // bounds. The condition as a whole then selects the result, so Name(45) gives
    // "GetControlValue", while Name(43), a fixed routine, and Name(11), a gap, both give null. A
    // caller that has to tell those two apart should use Find.
    return index >= 0 && kTable[index].kind == EKind::kGroup ? kTable[index].name : nullptr;
}

// Keeps kLast, which is set by hand, in step with the list. Appending a row 174 without moving
// kLast makes the second half false and stops the build; otherwise kSlotCount would stay at 174
// and the new selector would index one past the end of a table of that size. The check looks only
// at the number directly after kLast, so a row added beyond a gap needs kLast moved with it.
static_assert(detail::Index(kLast) >= 0 && detail::Index(kLast + 1) < 0);

}  // namespace sel
