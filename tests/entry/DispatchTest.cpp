// The routine table, the dispatch and the resource byte-order callback, against a probe group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeGroup.h"
#include "entry/Dispatch.h"
#include "entry/GroupFunctions.h"
#include "entry/ModuleEntry.h"
#include "entry/RoutineTable.h"
#include "host/Selectors.h"

namespace {

using EAction = CProbeGroup::EAction;

// The routine behind a selector, as the host calls it.
template <class R, class... A>
auto Routine(int32_t selector) {
    void* slot = nullptr;
    EXPECT_EQ(PI_GetRoutineDescriptor(selector, &slot), 0) << "selector " << selector;
    // The cast is unchecked, so the template arguments must spell out the routine's real result
    // and parameter types. A caller that gets one wrong still compiles and passes its arguments
    // wrongly.
    return reinterpret_cast<R(HOSTCALL*)(A...)>(slot);
}

constexpr TypeID kType = FourCC("LSGs");

// ---- Selector coverage ------------------------------------------------------------------------

TEST(RoutineTable, EverySelectorAnswersAsAssigned) {
    // The gaps in the numbering. A selector listed here has to be refused even though it lies
    // between 0 and sel::kLast.
    const std::vector<int32_t> unassigned = {11, 13, 21, 26, 34, 60, 61, 106, 107};
    int32_t assigned = 0;
    // The range runs one past each end, so -1 and kLast + 1 check that the bounds themselves are
    // refused.
    for (int32_t selector = -1; selector <= sel::kLast + 1; ++selector) {
        void* slot = reinterpret_cast<void*>(&assigned);  // must be overwritten either way
        const OSErr result = PI_GetRoutineDescriptor(selector, &slot);
        const bool known = selector >= 0 && selector <= sel::kLast &&
                           std::find(unassigned.begin(), unassigned.end(), selector) == unassigned.end();
        if (known) {
            EXPECT_EQ(result, 0) << "selector " << selector;
            EXPECT_NE(slot, nullptr) << "selector " << selector;
            ++assigned;
        } else {
            EXPECT_EQ(result, OSErr(err::kUnknownSelector)) << "selector " << selector;
            EXPECT_EQ(slot, nullptr) << "selector " << selector;
        }
    }
    // With the nine gaps above, 165 assigned selectors make 174 numbers, 0 to 173. Adding or
    // retiring a selector means changing this count, the list of gaps, or both.
    EXPECT_EQ(assigned, 165);
    // A null slot pointer gets its own code, which takes precedence over the unknown-selector
    // answer: the out-of-range 0x80000000 and the assigned 0 both give kUnexpected.
    EXPECT_EQ(PI_GetRoutineDescriptor(int32_t(0x80000000), nullptr), OSErr(err::kUnexpected));
    EXPECT_EQ(PI_GetRoutineDescriptor(0, nullptr), OSErr(err::kUnexpected));
}

// Calls a routine with as many zero arguments as its row's argument list names (every argument
// the host pushes is one machine word wide).
intptr_t CallWithZeros(void* routine, const char* shape) {
    // One argument more than there are commas: "a,b,c" has two commas and gives 3. An empty shape
    // has no comma either, so it needs its own case to give 0 instead of 1.
    int count = shape[0] == 0 ? 0 : 1;
    for (const char* c = shape; *c != 0; ++c) count += *c == ',' ? 1 : 0;
    using W = intptr_t;
    // The number of arguments is part of the function pointer type and must be known at compile
    // time, hence one cast for each count. A row with eight or more arguments needs a new case
    // here.
    switch (count) {
        case 0: return reinterpret_cast<W(HOSTCALL*)()>(routine)();
        case 1: return reinterpret_cast<W(HOSTCALL*)(W)>(routine)(0);
        case 2: return reinterpret_cast<W(HOSTCALL*)(W, W)>(routine)(0, 0);
        case 3: return reinterpret_cast<W(HOSTCALL*)(W, W, W)>(routine)(0, 0, 0);
        case 4: return reinterpret_cast<W(HOSTCALL*)(W, W, W, W)>(routine)(0, 0, 0, 0);
        case 5: return reinterpret_cast<W(HOSTCALL*)(W, W, W, W, W)>(routine)(0, 0, 0, 0, 0);
        case 6: return reinterpret_cast<W(HOSTCALL*)(W, W, W, W, W, W)>(routine)(0, 0, 0, 0, 0, 0);
        case 7: return reinterpret_cast<W(HOSTCALL*)(W, W, W, W, W, W, W)>(routine)(0, 0, 0, 0, 0, 0, 0);
    }
    // The recorded failure is what counts. The 0 returned after it could match the expected answer
    // of a fixed routine and would otherwise let the row pass uncalled.
    ADD_FAILURE() << "no caller for " << count << " arguments";
    return 0;
}

TEST(RoutineTable, EverySelectorRowHasItsKindOfRoutineAndNoOtherNumberHasOne) {
    // Without a group, a routine of the group answers -7003 (the pointer routines 0) and a fixed
    // routine its 0; a number without a row has no routine.
    CProcessGroupInterface* const saved = gProcessGroup;
    // The group pointer is a global that other tests use too, so it is put back at the end. While
    // it is null, the routines of the group must answer without a process to work on, which is
    // what lets one generic caller serve them all with zeros.
    gProcessGroup = nullptr;
    for (int32_t selector = -1; selector <= sel::kSlotCount; ++selector) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        // Any non-null value would do. The variable's own address makes sure that a null found
        // afterwards was written by the lookup.
        void* slot = &slot;
        const OSErr result = PI_GetRoutineDescriptor(selector, &slot);
        // The table of rows is the reference here, unlike the handwritten list of gaps in the test
        // above. The lookup and the table must agree on each number, including those from the last
        // selector up to kSlotCount.
        const sel::SInfo* info = sel::Find(selector);
        if (info == nullptr) {
            EXPECT_EQ(result, OSErr(err::kUnknownSelector));
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        // These two are assertions because the slot is called below; going on with a null one
        // would crash the test program.
        ASSERT_EQ(result, 0);
        ASSERT_NE(slot, nullptr);
        // These two routines return an address, so an error code such as -7003 would look like a
        // pointer to the caller. They report failure as 0 instead.
        const bool pointer = selector == sel::kGetBusAutomationElements || selector == sel::kGetBusAutomationData;
        const intptr_t expected = info->kind == sel::EKind::kFixed || pointer ? 0 : err::kNoProcessGroup;
        // The routines are called as if they returned a full machine word, but most are declared
        // with a 32-bit result. The upper half of the word is then not meaningful, so the
        // comparison uses the low 32 bits.
        EXPECT_EQ(int32_t(CallWithZeros(slot, info->shape)), expected) << info->name;
    }
    gProcessGroup = saved;
}

// ---- Dispatch -----------------------------------------------------------------------------------

struct SThrowCase {
    // What the probe does once the function reaches it: answer with a code or throw one of three
    // kinds of exception.
    EAction action;
    // The code the probe answers with or puts into its CORB error. The other two exceptions carry
    // none, so their rows hold 0 and the expected value comes from the dispatch itself.
    int32_t code;
    int32_t expected;
};

TEST(Dispatch, ExceptionsBecomeCodesAndTheLockIsLeftAsFound) {
    const SThrowCase cases[] = {
        {EAction::kAnswer, -7126, -7126},
        {EAction::kThrowCORBError, -7157, -7157},
        {EAction::kThrowBadAlloc, 0, err::kOutOfMemory},
        {EAction::kThrowForeign, 0, err::kUnexpected},
    };
    // Version 0 turns the lock off altogether, while 99 and 100 both take it. The exception codes
    // must come out the same in either case.
    for (const int32_t version : {0, 99, 100}) {
        for (const SThrowCase& c : cases) {
            CProbeGroupScope group(version);
            // Starting at 2 instead of 0 tells restoring apart from clearing: a dispatch that
            // reset the depth to 0 after an exception would drop the caller's own two holds.
            group->fDepth = 2;  // already held twice by the caller
            group->fAction = c.action;
            group->fCode = c.code;
            auto function = MakeProcessFunc<&CProcess::Activate>(kType, ProcRef(5));
            for (int run = 0; run < 2; ++run) {  // an object runs again as it ran the first time
                EXPECT_EQ(RunBracketed(function), c.expected) << "version " << version;
                EXPECT_EQ(group->fDepth, 2) << "version " << version;
                // The unbracketed run translates exceptions just as the bracketed one does. It
                // takes no lock, which is why two rounds of both add up to 2 locks and not 4.
                EXPECT_EQ(RunUnbracketed(function), c.expected) << "version " << version;
                EXPECT_EQ(group->fDepth, 2) << "version " << version;
            }
            // Only a bracketed run with a non-zero version takes the lock, and runs inside it.
            EXPECT_EQ(group->fLocks, version == 0 ? 0 : 2) << "version " << version;
            EXPECT_EQ(group->fType, kType);
            EXPECT_EQ(group->fProcess, 5);
        }
    }
}

TEST(Dispatch, RoutineWithoutGroupAnswersNoGroupAndRunsNothing) {
    CProbeGroupScope group;
    // The function object is made while the group is still set and run after it is cleared. The
    // answer therefore shows that the group is looked up at each run, not remembered from
    // construction.
    auto function = MakeProcessFunc<&CProcess::Activate>(kType, ProcRef(1));
    gProcessGroup = nullptr;
    EXPECT_EQ(RunBracketed(function), err::kNoProcessGroup);
    EXPECT_EQ(RunUnbracketed(function), err::kNoProcessGroup);
    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef>(sel::kActivate)(kType, 1)), err::kNoProcessGroup);
    // The scope still owns the probe after the global is cleared, so its call counter can be read
    // to prove that nothing reached it.
    EXPECT_EQ(group->fCalls, 0);
}

// ---- Brackets by interface version ------------------------------------------------------------------

TEST(RoutineTable, BracketFollowsTheInterfaceVersion) {
    Rect area{};
    int32_t count = 0;
    int16_t controls = 0;
    struct SCase {
        const char* name;
        int32_t minimumVersion;  // bracketed when the version is above this; -1: always; 1000: never
        std::function<int32_t()> call;
    };
    const SCase cases[] = {
        {"DrawView", 98, [&] { return Routine<int32_t, TypeID, ProcRef, Rect*>(sel::kDrawView)(kType, 1, &area); }},
        {"SetViewPort", 98,
         [&] { return Routine<int32_t, TypeID, ProcRef, GrafPtr>(sel::kSetViewPort)(kType, 1, nullptr); }},
        {"GetInterfaceMode", 99, [&] { return Routine<int32_t>(sel::kGetInterfaceMode)(); }},
        {"RenderAndCount", 99,
         [&] { return Routine<int32_t, TypeID, ProcRef, int32_t*>(sel::kRenderAndCount)(kType, 1, &count); }},
        {"GetProcessStatus", 99, [&] { return Routine<int32_t, TypeID, ProcRef>(sel::kGetProcessStatus)(kType, 1); }},
        {"Activate", -1, [&] { return Routine<int32_t, TypeID, ProcRef>(sel::kActivate)(kType, 1); }},
        {"GetControlCount", 1000,
         [&] { return Routine<int32_t, TypeID, ProcRef, int16_t*>(sel::kGetControlCount)(kType, 1, &controls); }},
    };
    // The versions sit on both sides of each threshold. DrawView (98) is bracketed at 99 and 100
    // but not at 98, GetInterfaceMode (99) at 100 alone, and Activate (-1) at all but 0.
    for (const int32_t version : {0, 98, 99, 100}) {
        for (const SCase& c : cases) {
            CProbeGroupScope group(version);
            // A non-zero code that must come back unchanged, showing that the call reached the
            // probe and was not answered on the way.
            group->fCode = -7125;
            EXPECT_EQ(c.call(), -7125) << c.name << " at version " << version;
            // Version 0 is excluded separately, since 0 is above the -1 of Activate and would
            // otherwise count as bracketed.
            const bool bracketed = version != 0 && version > c.minimumVersion;
            // The depth as the probe saw it during the call. The check after it covers the
            // release, so a lock taken but never given back fails there.
            EXPECT_EQ(group->fDepthSeen, bracketed ? 1 : 0) << c.name << " at version " << version;
            EXPECT_EQ(group->fDepth, 0) << c.name << " at version " << version;
        }
    }
}

// ---- Argument packing ---------------------------------------------------------------------------------

TEST(RoutineTable, SpecifierRoutinesPassEveryArgumentInOrder) {
    CProbeGroupScope group;
    unsigned char text[64] = {};
    int16_t result = 7;

    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef, int32_t, int32_t, unsigned char*, int32_t>(
                  sel::kGetControlValueTextSized)(kType, 3, 4, -5, text, 120)),
              0);
    EXPECT_EQ(group->fType, kType);
    EXPECT_EQ(group->fProcess, 3);
    // The probe keeps integers in fArgs in the order they arrive, and the type, process and
    // pointers in fields of their own. The text pointer between -5 and 120 therefore leaves no gap
    // in the list.
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 3)), (std::vector<int32_t>{4, -5, 120}));
    EXPECT_EQ(group->fText, text);

    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef, int32_t, unsigned char*, int32_t, uint32_t, int16_t*>(
                  sel::kGetControlNameSized)(kType, 6, 7, text, 31, FourCC("SfA1"), &result)),
              0);
    EXPECT_EQ(group->fProcess, 6);
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 3)),
              (std::vector<int32_t>{7, 31, int32_t(FourCC("SfA1"))}));
    EXPECT_EQ(group->fShortOut, &result);

    // The page control is the routine's result; 16-bit arguments keep their sign.
    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef, uint32_t, int16_t, int16_t, int16_t>(sel::kGetPageControl)(
                  kType, 8, FourCC("SfB2"), -1, 2, 3)),
              1003);
    EXPECT_EQ(group->fProcess, 8);
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 4)),
              (std::vector<int32_t>{int32_t(FourCC("SfB2")), -1, 2, 3}));

    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t*>(sel::kGetParamValue)(
                  kType, 9, -1, 2, -3, &result)),
              0);
    // The negative values guard the widening to 32 bits: a 16-bit -1 taken as unsigned would
    // arrive as 65535, and -3 as 65533.
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 3)), (std::vector<int32_t>{-1, 2, -3}));
    EXPECT_EQ(group->fShortOut, &result);

    EXPECT_EQ((Routine<int32_t, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char*>(
                  sel::kGetParamText)(kType, 10, 4, -5, 6, -7, text)),
              0);
    EXPECT_EQ(group->fProcess, 10);
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 4)), (std::vector<int32_t>{4, -5, 6, -7}));
    EXPECT_EQ(group->fText, text);

    // Stem specifiers carry the stem format first, then the channel count.
    SFicPlugInSpec spec{};
    group->fCode = err::kNoSpecMatch;
    EXPECT_EQ((Routine<int32_t, SFicPlugInSpec*, int32_t, int32_t, int32_t, int32_t, int32_t>(sel::kMatchPlugInSpec)(
                  &spec, 3, 1, 2, 0, -1)),
              err::kNoSpecMatch);
    EXPECT_EQ(group->fSpec, &spec);
    // The order changes on the way. The routine receives both channel counts (1, 2) and then both
    // formats (0, -1); the group receives them paired as (0, 1) and (-1, 2), after the leading 3.
    EXPECT_EQ((std::vector<int32_t>(group->fArgs, group->fArgs + 5)), (std::vector<int32_t>{3, 0, 1, -1, 2}));
    EXPECT_EQ(group->fDepthSeen, 0);  // not bracketed
}

TEST(RoutineTable, BusAutomationRoutinesAnswerThePointerOrZero) {
    CProbeGroupScope group;
    alignas(8) static char elements[16];
    // The test compares this address and never reads through it, so plain bytes can stand in for
    // the elements.
    group->fElements = reinterpret_cast<SFicQDLAutoElem*>(elements);
    for (const int32_t selector : {sel::kGetBusAutomationElements, sel::kGetBusAutomationData}) {
        auto routine = Routine<intptr_t, TypeID, ProcRef, int32_t>(selector);
        group->fAction = EAction::kAnswer;
        group->fCode = 0;
        EXPECT_EQ(routine(kType, 2, 5), reinterpret_cast<intptr_t>(elements)) << selector;
        EXPECT_EQ(group->fArgs[0], 5);
        // An error answered by the group turns into a null pointer; the code itself does not reach
        // the caller. The thrown error below has to end the same way, with the lock released.
        group->fCode = err::kNoSuchProcess;
        EXPECT_EQ(routine(kType, 2, 5), 0) << selector;
        group->fAction = EAction::kThrowCORBError;
        group->fCode = err::kNoSuchType;
        EXPECT_EQ(routine(kType, 2, 5), 0) << selector;
        EXPECT_EQ(group->fDepth, 0);
    }
    gProcessGroup = nullptr;
    EXPECT_EQ((Routine<intptr_t, TypeID, ProcRef, int32_t>(sel::kGetBusAutomationElements)(kType, 2, 5)), 0);
}

TEST(RoutineTable, ConstantRoutinesAnswerZeroWithoutAGroup) {
    CProbeGroupScope group;
    gProcessGroup = nullptr;
    // The selectors are grouped by how many arguments their routines take, from one to four,
    // because each call must match its routine's signature.
    for (const int32_t selector :
         {sel::kAnswersZero56, sel::kAnswersZero57, sel::kAnswersZero58, sel::kAnswersZero77, sel::kAnswersZero83})
        EXPECT_EQ((Routine<int32_t, int32_t>(selector)(1)), 0);
    for (const int32_t selector : {sel::kAnswersZero76, sel::kAnswersZero78, sel::kAnswersZero84})
        EXPECT_EQ((Routine<int32_t, int32_t, int32_t>(selector)(1, 2)), 0);
    for (const int32_t selector :
         {sel::kAnswersZero112, sel::kAnswersZero115, sel::kAnswersZero118, sel::kAnswersZero119})
        EXPECT_EQ((Routine<int32_t, int32_t, int32_t, int32_t>(selector)(1, 2, 3)), 0);
    for (const int32_t selector :
         {sel::kAnswersZero43, sel::kAnswersZero113, sel::kAnswersZero114, sel::kAnswersZero116, sel::kAnswersZero117})
        EXPECT_EQ((Routine<int32_t, int32_t, int32_t, int32_t, int32_t>(selector)(1, 2, 3, 4)), 0);

    // Filled with a non-zero pattern so that the 0 found afterwards proves the routine wrote it.
    // This routine has an output besides its constant answer, and it must accept a null pointer
    // for it.
    uint8_t flag = 0xAB;
    EXPECT_EQ((Routine<int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t>(sel::kAnswersZero98)(1, 2, 3, &flag, 5)),
              0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(
        (Routine<int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t>(sel::kAnswersZero98)(1, 2, 3, nullptr, 5)), 0);
    EXPECT_EQ(group->fCalls, 0);
}

// ---- Resource byte order -------------------------------------------------------------------------------

TEST(ResourceFlip, ReversesTheBigEndianFieldsOfKnownTypes) {
    // Each byte holds its own offset, so a result shows directly where every byte came from.
    std::vector<unsigned char> input(48);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<unsigned char>(i);

    // 'thng': five 32-bit fields, then four pairs of a 32-bit and a 16-bit field.
    std::vector<unsigned char> thng = input;
    for (size_t offset = 0; offset < 20; offset += 4) std::reverse(thng.begin() + offset, thng.begin() + offset + 4);
    // The pairs start at 20, 26, 32 and 38 and end at 44. In the first, bytes 20 to 23 become 23,
    // 22, 21, 20 and bytes 24 and 25 become 25, 24.
    for (size_t offset = 20; offset < 44; offset += 6) {
        std::reverse(thng.begin() + offset, thng.begin() + offset + 4);
        std::reverse(thng.begin() + offset + 4, thng.begin() + offset + 6);
    }
    std::vector<unsigned char> cfrg = input;
    std::reverse(cfrg.begin() + 32, cfrg.begin() + 36);

    struct SCase {
        uint32_t type;
        int32_t handled;
        // A reference to one of the vectors above, which must outlive the table and stay unchanged
        // while it is used.
        const std::vector<unsigned char>& expected;
    };
    const SCase cases[] = {
        {FourCC("thng"), 1, thng},
        {FourCC("cfrg"), 1, cfrg},
        {FourCC("STR "), 0, input},
        {FourCC("gnht"), 0, input},
    };
    for (const SCase& c : cases) {
        // The flip works in place, so each case needs a fresh copy. For types that are not
        // handled, the copy must come back identical.
        std::vector<unsigned char> data = input;
        EXPECT_EQ(entry::ResourceFlipProc(0, c.type, 0, data.data()), c.handled);
        EXPECT_EQ(data, c.expected);
    }
    // The first field of a 'thng' stands in reverse order; the bytes behind the record are untouched.
    EXPECT_EQ((std::vector<unsigned char>(thng.begin(), thng.begin() + 4)), (std::vector<unsigned char>{3, 2, 1, 0}));
    EXPECT_EQ(thng[44], 44);
    // Without data even a known type counts as not handled.
    EXPECT_EQ(entry::ResourceFlipProc(0, FourCC("thng"), 0, nullptr), 0);
}

}  // namespace
