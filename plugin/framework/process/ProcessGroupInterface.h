// The process group as the routine table reaches it: one virtual operation per group-wide or
// per-type host operation, each with a default (clear the outputs, answer 0 or a fixed code), and
// the one path to the per-process operations (OnProcess): the group resolves the process once and
// the routine calls the process operation itself. CProcessGroup overrides the group's own
// operations and passes the per-type ones to its types; only the per-process operations whose
// group or type adds something of its own (a check, a conversion, a fixed argument) keep a
// group operation here.
//
// Argument conventions: TypeID is the 4-character type ID, ProcRef the process reference, and
// a control index is 1-based. Texts are byte buffers; names go to the host as length-prefixed
// strings. Every operation answers a 32-bit error code (0 = success) unless noted.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/HostTypes.h"
#include "host/Selectors.h"
#include "base/CORBError.h"
#include "base/Outputs.h"

class CProcess;
class CProcessGroup;

using TypeID = uint32_t;
using ProcRef = int32_t;

// How a per-process operation treats the process reference (see CProcessGroupInterface::OnProcess).
enum class EProcessLookup {
    kProcess,        // no such process: -7126
    kProcessOrZero,  // no such process: 0 (bus-automation and page queries)
    kView,           // the group's access check first, then as kProcess
};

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

    // Declaration order follows the group's operation table. The host never sees this order (it
    // reaches every routine by selector through the routine table), so it is kept for reading.
    virtual int32_t Initialize() { return 0; }
    virtual bool IsValidSelector(int16_t selector) { return selector >= -6 && selector <= sel::kLast; }
    virtual int32_t GetProductVersion() { return 1; }
    // Reached by no routine (the host has no selector for it); answers 0.
    virtual int32_t DefaultOneArgA(int32_t) { return 0; }
    virtual int32_t GetManufacturerName(int32_t maxLength, unsigned char* name) {
        if (name) name[0] = 0;
        return 0;
    }
    // sel::kGetReservedValue: the host's use is not known; the type clears the value, answers 0.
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
    // Reached by no routine; answers 0.
    virtual int32_t DefaultOneArgB(int32_t) { return 0; }
    virtual int32_t GetInputChannelCount(TypeID, int32_t, int16_t* count) { return ClearOut(count); }
    virtual int32_t GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats);
    virtual int32_t SetHostCallback(HostCallbackProc callback) { return 0; }
    virtual int32_t HandleEffectEvent(TypeID, ProcRef, EventRecord*) { return 0; }
    // sel::kSignalTypesA, sel::kSignalTypesB: the host's use is not known; each calls one of the
    // types' two broadcasts (SignalA, SignalB) on every type and answers the first non-zero result.
    virtual int32_t SignalTypesA() { return 0; }
    virtual int32_t GetOutputChannelCount(TypeID, int32_t, int16_t* count) { return ClearOut(count); }
    virtual int32_t SignalTypesB() { return 0; }
    virtual int32_t CreateProcess(TypeID, ProcRef* process) { return ClearOut(process); }
    virtual int32_t DeleteProcess(TypeID, ProcRef) { return 0; }
    // Reached by no routine; answers 0.
    virtual int32_t DefaultNoArg() { return 0; }
    virtual int32_t GetTypeCount(int16_t* count) { return ClearOut(count); }
    // sel::kGetReservedShort: the host's use is not known; the type clears the value, answers 0.
    virtual int32_t GetReservedShort(TypeID, int16_t* value) { return ClearOut(value); }
    // The three defaults below are reached by no routine; they answer 0 (the first clearing its
    // byte), -7102 and 0.
    virtual int32_t DefaultSevenArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t* flag) {
        return ClearOut(flag);
    }
    virtual int32_t DefaultSixArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);  // -7102
    virtual int32_t ConnectInput(TypeID, ProcRef, int32_t port, intptr_t value) { return 0; }
    virtual int32_t ConnectOutput(TypeID, ProcRef, int32_t port, intptr_t value) { return 0; }
    virtual int32_t DefaultSixArgsB(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // sel::kGetGroupInfoA, sel::kGetGroupInfoB, also the two own slots of IProcessGroup: the host's
    // use is not known. A clears the value and answers 0; B answers flag 1 and value 27 for
    // selector 21 with a count above 0, else flag 0.
    virtual int32_t GetGroupInfoA(int32_t* value, char* text) { return ClearOut(value); }
    virtual int32_t GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value);
    virtual int32_t GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t);
    // sel::kGetProcessInfoAlt: the same query as sel::kGetProcessInfo under a second selector.
    virtual int32_t GetProcessInfoAlt(int32_t* value, intptr_t* key, TypeID type, ProcRef process, int32_t x) {
        return GetProcessInfo(value, key, type, process, x);
    }
    // Calls back to the host through its callback (no routine reaches them): the callback
    // selectors 10/17, 11, 12 and 14; the host's use of them is not known. The host-helper calls
    // are reached by no routine and answer 0.
    virtual int32_t CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) { return 0; }
    virtual int32_t CallHostB(int32_t a, int32_t b) { return 0; }
    virtual int32_t CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) { return 0; }
    virtual int32_t CallHostD(int32_t a, int32_t b) { return 0; }
    virtual int32_t HostHelperA(int32_t a, void* pointer) { return 0; }
    virtual int32_t HostHelperB(int32_t a, void* pointer) { return 0; }
    // sel::kGetReservedPair, sel::kGetReservedLong: the host's use is not known; the type clears
    // the outputs and answers 0 (-9013 for a null output).
    virtual int32_t GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value);
    virtual int32_t GetReservedLong(TypeID, int32_t, int32_t* value);
    virtual int32_t GetInterfaceMode() { return 0; }
    // sel::kGetReservedOne: the host's use is not known; the type writes 1 and answers 0.
    virtual int32_t GetReservedOne(TypeID, int32_t, uint32_t, uint32_t, int32_t* value) {
        if (value) *value = 1;
        return 0;
    }
    virtual int32_t GetTypeValue(TypeID, int32_t, uint32_t* value) { return ClearOut(value); }
    virtual int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) { return 0; }
    virtual int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) { return 0; }
    virtual int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) { return ClearOut(equal); }
    virtual int32_t FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) { return 0; }
    virtual int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                                    SStemSpecifier output) {
        return 0;
    }
    // sel::kSetTypeFlagA, sel::kSetTypeFlagB: host flags whose meaning is the host's; the group
    // passes each to every type and process (which ignore it), first non-zero result.
    // sel::kSetGroupFlag: likewise the host's; answers 0.
    virtual int32_t SetTypeFlagA(uint8_t flag) { return 0; }
    virtual int32_t SetGroupFlag(uint8_t flag) { return 0; }
    virtual int32_t SetTypeFlagB(uint8_t flag) { return 0; }
    virtual int32_t HostHelperC(int32_t a, void* pointer) { return 0; }
    // Reached by no routine; answers -7000 (no DSP card runs this module's types).
    virtual int32_t DSPCardQuery(int32_t) { return err::kReserved; }
    virtual int32_t EnableTypes(int32_t enableCode) { return 0; }
    virtual int32_t GetEnableCode(TypeID, int32_t* code) { return ClearOut(code); }
    virtual int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) { return ClearOut(value); }
    virtual int32_t GetNamedString(TypeID, ProcRef, int32_t key, unsigned char* text) {
        if (text) text[0] = 0;
        return 0;
    }
    // sel::kPropagateRegion: the process is asked with a region value of 0.
    virtual int32_t PropagateRegion(TypeID, ProcRef) { return 0; }
    // sel::kReservedTypeQuery: the host's use is not known; the type clears the value, answers 0.
    virtual int32_t ReservedTypeQuery(TypeID, int32_t, int32_t, int32_t, int16_t* value) { return ClearOut(value); }
    virtual int32_t NotifyTypes(int32_t a, int32_t b) { return 0; }
    // sel::kGetOfflineRegion, sel::kSetOfflineRegion: answer 0; no group here overrides them.
    virtual int32_t GetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) { return 0; }
    virtual int32_t SetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) { return 0; }
    virtual int32_t LockPlugIn() { return 0; }
    virtual bool TryLockPlugIn() { return true; }
    virtual int32_t UnlockPlugIn() { return 0; }
    virtual int32_t YieldUnlocked() { return 0; }
    virtual int32_t SetInterfaceVersion(int32_t version);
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
    int32_t GetControlValueTextSizedSpec(SControlSpecifier* s, int32_t value, unsigned char* text, int32_t maxLength);
    int32_t GetControlNameSizedSpec(SControlSpecifier* s, unsigned char* name, int32_t maxLength, uint32_t surface,
                                    int16_t* result);
    int32_t GetPageControlSpec(SProcessSpecifier* s, uint32_t surface, int16_t slots, int16_t page, int16_t slot);
    int32_t GetParamValueSpec(SParamSpecifier* s, int16_t* value);
    int32_t GetParamTextSpec(SParamSpecifier* s, int16_t d, unsigned char* text);
    // Selectors 73 and 74 answer the element pointer itself (0 when the operation failed).
    intptr_t GetBusAutomationElementsResult(TypeID type, ProcRef process, int32_t control);
    intptr_t GetBusAutomationDataResult(TypeID type, ProcRef process, int32_t control);

    // The one path from a routine to a per-process operation: the group resolves the process that
    // the host's type ID and process reference name, then the operation runs on it. A type the
    // group does not have throws CORBError -7125 (from ResolveProcess); a reference that names no
    // live process answers -7126, or 0 for the bus-automation and page queries. The view
    // operations run the group's access check first. Whoever names an operation includes Process.h.
    template <auto Operation, EProcessLookup Lookup = EProcessLookup::kProcess, class... A>
    int32_t OnProcess(TypeID type, ProcRef process, A... args) {
        if constexpr (Lookup == EProcessLookup::kView) {
            const int32_t check = CheckAccess();
            if (check != 0) return check;
        }
        CProcess* const target = ResolveProcess(type, process);
        if (target == nullptr) return Lookup == EProcessLookup::kProcessOrZero ? 0 : err::kNoSuchProcess;
        return (target->*Operation)(args...);
    }

    template <auto Operation, class... A>
    int32_t OnView(TypeID type, ProcRef process, A... args) {
        return OnProcess<Operation, EProcessLookup::kView>(type, process, args...);
    }
    template <auto Operation, class... A>
    int32_t OnProcessOrZero(TypeID type, ProcRef process, A... args) {
        return OnProcess<Operation, EProcessLookup::kProcessOrZero>(type, process, args...);
    }

    // The live process of that type with that reference, or null when the type has none; a type
    // the group does not have throws CORBError -7125. A group without types resolves nothing.
    virtual CProcess* ResolveProcess(TypeID type, ProcRef process) { return nullptr; }
    // The group's access check before creation and the view operations that take a port or a
    // place (GetViewRect, SetViewPort, SetViewPoint); it passes (0) unless a group says otherwise.
    virtual int32_t CheckAccess() { return 0; }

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
