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
#include "framework/process/Process.h"
#include "framework/process/ProcessGroupInterface.h"
#include "host/Selectors.h"

namespace {

using G = CProcessGroupInterface;

// Every operation of the group interface notes its name and the lock depth it ran at, and
// answers 0; so does every operation of the one process that every reference resolves to. The
// lock brackets only count.
class CRecordingGroup : public CProcessGroupInterface {
public:
    // Two numbers are kept apart: fLocks only grows and tells how many brackets were opened, while
    // fDepth also falls and tells whether a lock is held now.
    int32_t LockPlugIn() override {
        ++fLocks;
        return ++fDepth;
    }
    // Succeeds each time and counts like the plain lock, so a routine that merely tries the lock
    // still goes on to its operation and is seen as bracketed.
    bool TryLockPlugIn() override {
        ++fLocks;
        ++fDepth;
        return true;
    }
    // Lowers the depth but leaves fLocks alone, so a finished bracket reads as one lock at depth
    // 0. An unlock without a lock would show as a negative depth.
    int32_t UnlockPlugIn() override { return --fDepth; }

    // The text given to Seen must be spelled exactly like the method, because the rows take their
    // expected name from the method's own identifier. A wrong spelling here would fail a correct
    // routine.
    int32_t GetProductVersion() override { return Seen("GetProductVersion"); }
    int32_t DefaultOneArgA(int32_t) override { return Seen("DefaultOneArgA"); }
    int32_t GetManufacturerName(int32_t maxLength, unsigned char* name) override { return Seen("GetManufacturerName"); }
    // Out-parameters are left untouched throughout this class. The rows pass null for each
    // pointer, so writing through one would crash the test.
    int32_t GetReservedValue(TypeID, int32_t* value) override { return Seen("GetReservedValue"); }
    int32_t GetTypeName(TypeID, int32_t maxLength, unsigned char* name) override { return Seen("GetTypeName"); }
    // The parameter lists of these overrides matter beyond compiling: the row macros deduce from
    // the interface's matching declaration which arguments the routine is called with.
    int32_t GetTypeIdentity(int32_t typeIndex, uint32_t* manufacturerID, uint32_t* productID,
                            uint32_t* typeID) override {
        return Seen("GetTypeIdentity");
    }
    int32_t SetSampleRate(int32_t rate) override { return Seen("SetSampleRate"); }
    int32_t SetSharedValue(int32_t value) override { return Seen("SetSharedValue"); }
    int32_t SetTimeCodeInfo(SFicTimeCodeInfo* info) override { return Seen("SetTimeCodeInfo"); }
    int32_t DefaultOneArgB(int32_t) override { return Seen("DefaultOneArgB"); }
    // The channel counts exist on the group and on the process. The rows for them name the group's
    // operation, and the process versions below note nothing, so a routine going to the process
    // would show no call.
    int32_t GetInputChannelCount(TypeID, int32_t, int16_t* count) override { return Seen("GetInputChannelCount"); }
    int32_t GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats) override { return Seen("GetStemFormats"); }
    int32_t SetHostCallback(HostCallbackProc callback) override { return Seen("SetHostCallback"); }
    int32_t HandleEffectEvent(TypeID, ProcRef, EventRecord*) override { return Seen("HandleEffectEvent"); }
    int32_t SignalTypesA() override { return Seen("SignalTypesA"); }
    int32_t GetOutputChannelCount(TypeID, int32_t, int16_t* count) override { return Seen("GetOutputChannelCount"); }
    int32_t SignalTypesB() override { return Seen("SignalTypesB"); }
    // No process is created and no reference is written. The later rows need none, since a zero
    // reference resolves to the recording process as well.
    int32_t CreateProcess(TypeID, ProcRef* process) override { return Seen("CreateProcess"); }
    int32_t DeleteProcess(TypeID, ProcRef) override { return Seen("DeleteProcess"); }
    int32_t DefaultNoArg() override { return Seen("DefaultNoArg"); }
    int32_t GetTypeCount(int16_t* count) override { return Seen("GetTypeCount"); }
    int32_t GetReservedShort(TypeID, int16_t* value) override { return Seen("GetReservedShort"); }
    int32_t DefaultSevenArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t* flag) override {
        return Seen("DefaultSevenArgs");
    }
    int32_t DefaultSixArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return Seen("DefaultSixArgs");
    }
    // Input and output have identical signatures, so swapping the two routines would compile and
    // run without complaint; the noted name is what tells them apart.
    int32_t ConnectInput(TypeID, ProcRef, int32_t port, intptr_t value) override { return Seen("ConnectInput"); }
    int32_t ConnectOutput(TypeID, ProcRef, int32_t port, intptr_t value) override { return Seen("ConnectOutput"); }
    int32_t DefaultSixArgsB(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return Seen("DefaultSixArgsB");
    }
    int32_t GetGroupInfoA(int32_t* value, char* text) override { return Seen("GetGroupInfoA"); }
    int32_t GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) override {
        return Seen("GetGroupInfoB");
    }
    // This operation and the next take the same arguments and both run outside the lock, which
    // leaves the name as the one sign of a swapped row.
    int32_t GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t) override {
        return Seen("GetProcessInfo");
    }
    int32_t GetProcessInfoAlt(int32_t* value, intptr_t* key, TypeID type, ProcRef process, int32_t x) override {
        return Seen("GetProcessInfoAlt");
    }
    // No row names the CallHost and HostHelper operations. They are noted all the same, so that a
    // routine landing on one fails by name and does not run the inherited behaviour unseen.
    int32_t CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) override {
        return Seen("CallHostA");
    }
    int32_t CallHostB(int32_t a, int32_t b) override { return Seen("CallHostB"); }
    int32_t CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) override { return Seen("CallHostC"); }
    int32_t CallHostD(int32_t a, int32_t b) override { return Seen("CallHostD"); }
    int32_t HostHelperA(int32_t a, void* pointer) override { return Seen("HostHelperA"); }
    int32_t HostHelperB(int32_t a, void* pointer) override { return Seen("HostHelperB"); }
    int32_t GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value) override { return Seen("GetReservedPair"); }
    int32_t GetReservedLong(TypeID, int32_t, int32_t* value) override { return Seen("GetReservedLong"); }
    int32_t GetInterfaceMode() override { return Seen("GetInterfaceMode"); }
    int32_t GetReservedOne(TypeID, int32_t, uint32_t, uint32_t, int32_t* value) override {
        return Seen("GetReservedOne");
    }
    int32_t GetTypeValue(TypeID, int32_t, uint32_t* value) override { return Seen("GetTypeValue"); }
    // The chunk operations take a chunk pointer that is null here, which is harmless because
    // nothing looks into it. Their rows expect them outside the lock.
    int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override { return Seen("GetChunk"); }
    int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override { return Seen("SetChunk"); }
    int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) override {
        return Seen("CompareChunk");
    }
    int32_t FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) override { return Seen("FindTypeForSpec"); }
    // The two stem specifiers arrive by value, while the routine takes their parts as separate
    // integers. That difference is why its row spells out the argument types.
    int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                            SStemSpecifier output) override {
        return Seen("MatchPlugInSpec");
    }
    int32_t SetTypeFlagA(uint8_t flag) override { return Seen("SetTypeFlagA"); }
    int32_t SetGroupFlag(uint8_t flag) override { return Seen("SetGroupFlag"); }
    int32_t SetTypeFlagB(uint8_t flag) override { return Seen("SetTypeFlagB"); }
    int32_t HostHelperC(int32_t a, void* pointer) override { return Seen("HostHelperC"); }
    // Also without a row, like the host helpers above, so any routine that reached it would fail
    // on the name.
    int32_t DSPCardQuery(int32_t) override { return Seen("DSPCardQuery"); }
    int32_t EnableTypes(int32_t enableCode) override { return Seen("EnableTypes"); }
    int32_t GetEnableCode(TypeID, int32_t* code) override { return Seen("GetEnableCode"); }
    int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) override {
        return Seen("IsCapabilitySupported");
    }
    // Answers 0 without filling the text, so the routine's own result must be 0 as well for its
    // row to pass.
    int32_t GetNamedString(TypeID, ProcRef, int32_t key, unsigned char* text) override {
        return Seen("GetNamedString");
    }
    int32_t PropagateRegion(TypeID, ProcRef) override { return Seen("PropagateRegion"); }
    int32_t ReservedTypeQuery(TypeID, int32_t, int32_t, int32_t, int16_t* value) override {
        return Seen("ReservedTypeQuery");
    }
    int32_t NotifyTypes(int32_t a, int32_t b) override { return Seen("NotifyTypes"); }
    // The region getter and setter share one signature, and their rows are neighbours with the
    // same bracket, so again the name alone separates them.
    int32_t GetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) override { return Seen("GetOfflineRegion"); }
    int32_t SetOfflineRegion(TypeID, ProcRef, int32_t, SBWPRegion*) override { return Seen("SetOfflineRegion"); }

    // Every process reference resolves to the group's recording process (below).
    CProcess* ResolveProcess(TypeID, ProcRef) override { return &fProcess; }

    // Points at the string literal passed to Seen, so nothing is owned or freed. Null means that
    // no operation has run yet.
    const char* fLast = nullptr;
    // Needed beside fLast, which keeps just the latest name: a count of exactly 1 proves that no
    // other noted operation ran before it.
    int32_t fCalls = 0;
    int32_t fLocks = 0;
    int32_t fDepth = 0;
    // Starts at -1 because 0 is a real result, namely an operation that ran without the lock.
    int32_t fDepthSeen = -1;

private:
    // Every per-process operation notes its name through the group that resolved it, and answers 0.
    class CRecordingProcess : public CProcess {
    public:
        // Only the reference is stored here. The group is still being constructed at this moment,
        // so its members must not be used yet.
        explicit CRecordingProcess(CRecordingGroup& group) : fGroup(group) {}
        // These two answer without noting anything, so a call to them leaves fCalls as it was.
        int32_t GetInputChannelCount(int16_t*) override { return 0; }
        int32_t GetOutputChannelCount(int16_t*) override { return 0; }

        // The process has no counters of its own. It notes through the group, so a row is checked
        // in the same way whether its operation belongs to the group or to the process.
        int32_t DrawView(Rect*) override { return fGroup.Seen("DrawView"); }
        int32_t MouseDown(EventRecord*) override { return fGroup.Seen("MouseDown"); }
        int32_t KeyDown(EventRecord*, uint8_t* handled) override { return fGroup.Seen("KeyDown"); }
        int32_t IdleEvent(EventRecord*) override { return fGroup.Seen("IdleEvent"); }
        int32_t GetViewRect(Rect*) override { return fGroup.Seen("GetViewRect"); }
        int32_t SetViewPort(GrafPtr) override { return fGroup.Seen("SetViewPort"); }
        // Reached through the selector kSetViewPoint, one of the places where selector and
        // operation differ in name, so the row has to give both.
        int32_t MoveViewTo(const Point*) override { return fGroup.Seen("MoveViewTo"); }
        int32_t Activate() override { return fGroup.Seen("Activate"); }
        int32_t Deactivate() override { return fGroup.Seen("Deactivate"); }
        int32_t GetProcessStatus() override { return fGroup.Seen("GetProcessStatus"); }
        int32_t SetOptionA(int16_t) override { return fGroup.Seen("SetOptionA"); }
        int32_t SetOptionB(int16_t) override { return fGroup.Seen("SetOptionB"); }
        // The three connection queries have the same parameters and could be exchanged without a
        // compile error; each therefore notes its own name.
        int32_t IsInputConnected(int32_t port, uint8_t* connected) override { return fGroup.Seen("IsInputConnected"); }
        int32_t IsOutputAvailable(int32_t port, uint8_t* available) override {
            return fGroup.Seen("IsOutputAvailable");
        }
        int32_t IsOutputConnected(int32_t port, uint8_t* connected) override {
            return fGroup.Seen("IsOutputConnected");
        }
        int32_t DisconnectInput(int32_t port) override { return fGroup.Seen("DisconnectInput"); }
        int32_t DisconnectOutput(int32_t port) override { return fGroup.Seen("DisconnectOutput"); }
        int32_t GetControlCount(int16_t* count) override { return fGroup.Seen("GetControlCount"); }
        int32_t GetMasterBypassControl(int32_t* control) override { return fGroup.Seen("GetMasterBypassControl"); }
        int32_t GetControlFlag(int32_t control, int16_t* flag) override { return fGroup.Seen("GetControlFlag"); }
        int32_t GetControlStepCount(int32_t control, int32_t* steps) override {
            return fGroup.Seen("GetControlStepCount");
        }
        int32_t GetControlName(int32_t control, unsigned char* name) override { return fGroup.Seen("GetControlName"); }
        // The order of the arguments is not checked here, since they are all zeros and nulls; this
        // class shows just which operation was reached.
        int32_t GetControlNameSized(int32_t control, unsigned char* name, int32_t maxLength, uint32_t surface,
                                    int16_t* result) override {
            return fGroup.Seen("GetControlNameSized");
        }
        int32_t GetControlValue(int32_t control, int32_t* value) override { return fGroup.Seen("GetControlValue"); }
        int32_t SetControlValue(int32_t control, int32_t value) override { return fGroup.Seen("SetControlValue"); }
        int32_t SetAutomationRamp(int32_t control, SFicAutoTimeRampData*) override {
            return fGroup.Seen("SetAutomationRamp");
        }
        // The routine returns a pointer-sized value, and nothing is written through the parameter
        // here. Its row still expects 0, so the routine must not hand back an unset pointer.
        int32_t GetBusAutomationElements(int32_t control, SFicQDLAutoElem** elements) override {
            return fGroup.Seen("GetBusAutomationElements");
        }
        int32_t GetBusAutomationData(int32_t control, SFicQDLAutoElem** data) override {
            return fGroup.Seen("GetBusAutomationData");
        }
        int32_t GetPageCount(uint32_t surface, int16_t slots) override { return fGroup.Seen("GetPageCount"); }
        // Answers 0 like the rest, although a page control query returns its index as the result,
        // so index 0 is what the row sees.
        int32_t GetPageControl(uint32_t surface, int16_t slots, int16_t page, int16_t slot) override {
            return fGroup.Seen("GetPageControl");
        }
        int32_t HasPageTable(uint32_t surface, int16_t key) override { return fGroup.Seen("HasPageTable"); }
        int32_t SetBypassState(int32_t, uint8_t on) override { return fGroup.Seen("SetBypassState"); }
        int32_t GetBypassState(int32_t, uint8_t* on) override { return fGroup.Seen("GetBypassState"); }
        int32_t SetControlHostFlag(int32_t control, uint8_t flag) override { return fGroup.Seen("SetControlHostFlag"); }
        int32_t GetControlHostFlag(int32_t control, uint8_t* flag) override {
            return fGroup.Seen("GetControlHostFlag");
        }
        // A null control pointer comes in here, so even a plausible default must not be stored.
        int32_t GetSpecialControl(uint32_t mask, uint32_t* control) override {
            return fGroup.Seen("GetSpecialControl");
        }
        int32_t GetMeterCount(int32_t* count) override { return fGroup.Seen("GetMeterCount"); }
        int32_t GetMeterValues(int32_t count, int32_t* values) override { return fGroup.Seen("GetMeterValues"); }
        int32_t GetMeterName(int32_t meter, unsigned char* name) override { return fGroup.Seen("GetMeterName"); }
        int32_t GetMeterOrientation(int32_t meter, EMeterOrientation* orientation) override {
            return fGroup.Seen("GetMeterOrientation");
        }
        // The meter type arrives as the enum's zero value, whatever that names, because the caller
        // value-initialises each argument.
        int32_t GetMeterCountOfType(EMeterType, int32_t* count) override { return fGroup.Seen("GetMeterCountOfType"); }
        int32_t GetMeterOfType(EMeterType, int32_t occurrence, int32_t* meter) override {
            return fGroup.Seen("GetMeterOfType");
        }
        int32_t HasClipped(uint8_t* clipped) override { return fGroup.Seen("HasClipped"); }
        int32_t ClearClip() override { return fGroup.Seen("ClearClip"); }
        // The reserved operations are noted like the others: each has a selector of its own, and a
        // shift by one among their neighbouring rows would otherwise go unseen.
        int32_t ReservedB(int32_t, int32_t, uint8_t) override { return fGroup.Seen("ReservedB"); }
        int32_t ReservedC(uint8_t* value) override { return fGroup.Seen("ReservedC"); }
        int32_t ReservedD(int32_t, void*, uint8_t* value) override { return fGroup.Seen("ReservedD"); }
        int32_t ReservedE() override { return fGroup.Seen("ReservedE"); }
        int32_t ReservedF(int32_t, int32_t) override { return fGroup.Seen("ReservedF"); }
        int32_t GetChunkCount(int32_t* count) override { return fGroup.Seen("GetChunkCount"); }
        int32_t GetChunkID(int32_t index, uint32_t* chunkID) override { return fGroup.Seen("GetChunkID"); }
        int32_t GetChunkName(uint32_t chunkID, unsigned char* name) override { return fGroup.Seen("GetChunkName"); }
        int32_t GetChunkSize(uint32_t chunkID, int32_t* size) override { return fGroup.Seen("GetChunkSize"); }
        // Text and pointer are both null here. Since nothing dereferences them, the row tests the
        // route and the lock, not the handling of null.
        int32_t TakeHostText(const char* text) override { return fGroup.Seen("TakeHostText"); }
        int32_t TakeHostPointer(void* pointer) override { return fGroup.Seen("TakeHostPointer"); }
        int32_t GetChangeCount(int32_t* count) override { return fGroup.Seen("GetChangeCount"); }
        int32_t SetProcessFlag(int32_t control, uint8_t flag) override { return fGroup.Seen("SetProcessFlag"); }
        int32_t GetShortStatus(int16_t* status) override { return fGroup.Seen("GetShortStatus"); }
        int32_t GetLongStatus(int32_t* status) override { return fGroup.Seen("GetLongStatus"); }
        int32_t GetDefaultFormat(int16_t, int16_t, SFicAudioFormat* format) override {
            return fGroup.Seen("GetDefaultFormat");
        }
        int32_t CheckFormat(int16_t, int16_t, SFicAudioFormat* format) override { return fGroup.Seen("CheckFormat"); }
        // Its row writes out the argument types in full and expects no lock, unlike most rows of
        // the control operations around it.
        int32_t GetParamValue(int16_t, int16_t, int16_t, int16_t* value) override {
            return fGroup.Seen("GetParamValue");
        }
        int32_t GetParamText(int16_t, int16_t, int16_t, int16_t, unsigned char* text) override {
            return fGroup.Seen("GetParamText");
        }
        int32_t OfflineStepB(int32_t, int32_t) override { return fGroup.Seen("OfflineStepB"); }
        int32_t GetInputPosition(int16_t input, int32_t, int32_t* position) override {
            return fGroup.Seen("GetInputPosition");
        }
        // Differs from RenderAndCount in its bracket as well: this one runs unlocked at each
        // version tested, the other inside the lock at version 100.
        int32_t RenderAltAndCount(int32_t* count) override { return fGroup.Seen("RenderAltAndCount"); }
        int32_t RenderAndCount(int32_t* count) override { return fGroup.Seen("RenderAndCount"); }
        int32_t AddControlDelta(int32_t control, int32_t delta) override { return fGroup.Seen("AddControlDelta"); }
        // The three control attribute queries have the same signature and the same bracket, so no
        // check but the name could catch two of them swapped.
        int32_t GetControlAttributeA(int32_t control, int32_t* value) override {
            return fGroup.Seen("GetControlAttributeA");
        }
        int32_t GetInstanceNameID(int32_t* id) override { return fGroup.Seen("GetInstanceNameID"); }
        int32_t GetControlNameID(int32_t control, int32_t* id) override { return fGroup.Seen("GetControlNameID"); }
        int32_t GetControlAttributeB(int32_t control, int32_t* value) override {
            return fGroup.Seen("GetControlAttributeB");
        }
        int32_t GetControlAttributeC(int32_t control, int32_t* value) override {
            return fGroup.Seen("GetControlAttributeC");
        }
        int32_t GetControlValueTextSized(int32_t control, int32_t value, unsigned char* text,
                                         int32_t maxLength) override {
            return fGroup.Seen("GetControlValueTextSized");
        }
        int32_t GetControlHighlight(int32_t control, int16_t* on, int16_t* colour) override {
            return fGroup.Seen("GetControlHighlight");
        }
        int32_t SetControlHighlightColour(int32_t control, int16_t on, int16_t colour) override {
            return fGroup.Seen("SetControlHighlightColour");
        }
        // The internal variants are separate from SetControlValue and AddControlDelta.
        // SetControlValue runs unlocked while its internal twin is locked, so confusing those two
        // fails on the bracket as well.
        int32_t SetControlValueInternal(int32_t control, int32_t value) override {
            return fGroup.Seen("SetControlValueInternal");
        }
        int32_t AddControlDeltaInternal(int32_t control, int32_t delta) override {
            return fGroup.Seen("AddControlDeltaInternal");
        }
        int32_t GetControlAtPoint(Point*, int32_t* control) override { return fGroup.Seen("GetControlAtPoint"); }
        // Takes the same arguments as GetControlValue but is expected inside the lock, where the
        // plain query runs outside it.
        int32_t GetControlValueLive(int32_t control, int32_t* value) override {
            return fGroup.Seen("GetControlValueLive");
        }
        int32_t ControlExtensionQuery(int32_t, int32_t, int32_t, int32_t* value) override {
            return fGroup.Seen("ControlExtensionQuery");
        }
        int32_t SetHostValueB(int32_t value) override { return fGroup.Seen("SetHostValueB"); }
        int32_t SetPlugInSpec(const SFicPlugInSpec*) override { return fGroup.Seen("SetPlugInSpec"); }
        int32_t GetPlugInSpec(SFicPlugInSpec*) override { return fGroup.Seen("GetPlugInSpec"); }
        // Both spec matches take a null spec and share signature and bracket; the name is the only
        // difference the test can see.
        int32_t MatchSpecA(SFicPlugInSpec*, int32_t, int32_t* value) override { return fGroup.Seen("MatchSpecA"); }
        int32_t MatchSpecB(SFicPlugInSpec*, int32_t, int32_t* value) override { return fGroup.Seen("MatchSpecB"); }
        int32_t ReservedG(int32_t, uint8_t) override { return fGroup.Seen("ReservedG"); }
        // Hooks A and D, and likewise B and E, have equal signatures, so an exchange within a pair
        // would compile cleanly.
        int32_t OfflineHookA(int32_t, int32_t) override { return fGroup.Seen("OfflineHookA"); }
        int32_t OfflineHookB(int32_t, int32_t* value) override { return fGroup.Seen("OfflineHookB"); }
        int32_t OfflineHookC(int32_t* value) override { return fGroup.Seen("OfflineHookC"); }
        int32_t OfflineHookD(int32_t, int32_t) override { return fGroup.Seen("OfflineHookD"); }
        int32_t OfflineHookE(int32_t, int32_t* value) override { return fGroup.Seen("OfflineHookE"); }
        int32_t OfflineHookF(int32_t, uint8_t) override { return fGroup.Seen("OfflineHookF"); }
        int32_t GetStemInfoCount(int32_t* count) override { return fGroup.Seen("GetStemInfoCount"); }
        int32_t GetStemInfo(int32_t index, SFicPlugInStemInfo* info) override { return fGroup.Seen("GetStemInfo"); }
        int32_t OfflineHookG(void*) override { return fGroup.Seen("OfflineHookG"); }
        int32_t ProcessFileList(SFileList*, SFileList*) override { return fGroup.Seen("ProcessFileList"); }
        // Has one argument more than ProcessFileList. The row derives the call from this longer
        // signature, so the routine must have a matching parameter list.
        int32_t ProcessFileListEx(SFileList*, SFileList*, uint8_t) override { return fGroup.Seen("ProcessFileListEx"); }
        int32_t OfflineHookH() override { return fGroup.Seen("OfflineHookH"); }
        int32_t GetComponentInterface(IOQMUnknown** unknown) override { return fGroup.Seen("GetComponentInterface"); }

    private:
        // The group owns the process as a member, so the reference cannot outlive what it refers
        // to.
        CRecordingGroup& fGroup;
    };

    // Each group carries its own process, so a new group for each call also means that no notes
    // are carried over from an earlier one.
    CRecordingProcess fProcess{*this};

    // Every noted operation ends here, so one place decides what is recorded. The answer 0 lets
    // the test expect 0 from each routine that has a row with an operation.
    int32_t Seen(const char* operation) {
        fLast = operation;
        ++fCalls;
        // Copied while the operation runs, because the routine has released the lock again by the
        // time the test looks at fDepth.
        fDepthSeen = fDepth;
        return 0;
    }
};

// How a selector answers: refused, a routine that answers 0 by itself, or an operation of the
// group run always, never, or above interface version 98 or 99 inside the lock.
enum class EForm { kRefused, kConstant, kAlways, kNever, kAbove98, kAbove99 };
// The short names keep the long table readable, with one row to a line in most cases.
constexpr EForm B = EForm::kAlways;
constexpr EForm U = EForm::kNever;
// The comparison is strict: a B98 row is unlocked at version 98 and locked from 99 on, and a B99
// row is still unlocked at 99 and locked at 100.
constexpr EForm B98 = EForm::kAbove98;
constexpr EForm B99 = EForm::kAbove99;

// Turns a row's form and a version into the expected bracket. For B98 this gives false at 0 and 98
// and true at 99 and 100; for B99 it is true at 100 alone.
bool Bracketed(EForm form, int32_t version) {
    // Version 0 comes first because it overrides the form: even a row marked B is expected to run
    // without the lock then.
    if (version == 0) return false;
    // Constant and never-locked forms match none of the three terms and so give false, which the
    // test reads as no lock taken at all.
    return form == B || (form == B98 && version > 98) || (form == B99 && version > 99);
}

// Calls a routine as the host does, with the argument types of its row (zeros and nulls).
using Caller = int32_t (*)(void* routine);

// R and A must be the routine's real result and parameter types. The pointer arrives as void*, so
// the compiler cannot check them, and calling a function through a different type is undefined
// behaviour.
template <class R, class... A>
int32_t CallWith(void* routine) {
    // A{} gives each argument its zero value: 0 for integers and enums, null for pointers and
    // callbacks. The result is cut to 32 bits, which loses nothing for the expected 0.
    return int32_t(reinterpret_cast<R(HOSTCALL*)(A...)>(routine)(A{}...));
}

// A routine whose arguments are those of its operation.
template <auto Operation>
struct SCallAs;
// Matching the member pointer against this pattern lets the compiler read the parameter types P
// from the declaration. For GetTypeCount, P is int16_t*, so the routine is called with one null
// pointer.
template <class... P, int32_t (G::*Operation)(P...)>
struct SCallAs<Operation> {
    static int32_t Call(void* routine) { return CallWith<int32_t, P...>(routine); }
};

// A routine of a per-process operation: the type ID and the process reference, then the
// operation's arguments.
template <auto Operation>
struct SCallProcessAs;
// The same deduction for a member of CProcess. A separate template is needed because a process
// routine takes two leading arguments that its operation does not have.
template <class... P, int32_t (CProcess::*Operation)(P...)>
struct SCallProcessAs<Operation> {
    // For GetControlFlag, whose own parameters are int32_t and int16_t*, the routine is called
    // with TypeID, ProcRef, int32_t and int16_t*.
    static int32_t Call(void* routine) { return CallWith<int32_t, TypeID, ProcRef, P...>(routine); }
};

// Holds everything the test expects of one selector, together with a caller that knows the
// routine's argument types, since the table lookup yields nothing but a void*.
struct SRow {
    int32_t selector;
    const char* operation;  // the group operation reached; null for none
    // Kept apart from the null operation, because refused and constant rows both have none yet are
    // checked quite differently.
    EForm form;
    // Null in refused rows, which must therefore never get as far as the call.
    Caller call;
};

// The identifier is used twice, as text for the comparison and as a member for the argument types,
// so the two cannot drift apart. ROW(sel::kGetTypeCount, GetTypeCount, B) expects "GetTypeCount"
// and calls through SCallAs<&G::GetTypeCount>.
#define ROW(selector, operation, form) \
    SRow { selector, #operation, form, &SCallAs<&G::operation>::Call }
// The same for an operation of the process. The member is looked up in CProcess, so choosing the
// wrong macro for an operation that exists in just one of the two classes does not compile.
#define PROW(selector, operation, form) \
    SRow { selector, #operation, form, &SCallProcessAs<&CProcess::operation>::Call }
// Takes the routine's argument types from the row itself. MatchPlugInSpec needs this: its routine
// has a pointer and five integers, its operation a pointer, one code and two specifiers. Nothing
// checks the list against the routine.
#define PACKED(selector, operation, form, ...) \
    SRow { selector, #operation, form, &CallWith<int32_t, __VA_ARGS__> }
// There is no operation to deduce types from, so the row lists them. The null operation makes the
// test demand that no noted operation ran.
#define CONSTANT(selector, ...) \
    SRow { selector, nullptr, EForm::kConstant, &CallWith<int32_t, __VA_ARGS__> }
// Both operation and caller are null, so the lookup is the only thing that can be tested for such
// a row.
#define REFUSED(selector) \
    SRow { selector, nullptr, EForm::kRefused, nullptr }

// The position is part of the data: a row stands at its selector plus 6, so selector 0 is the
// seventh row. Adding or moving one shifts all that follow, which the test catches before calling
// anything. The two bus automation rows are written out by hand because their routines return a
// pointer-sized value, while the macros assume int32_t.
const SRow kRows[] = {
    REFUSED(-6),
    REFUSED(-5),
    REFUSED(-4),
    REFUSED(-3),
    REFUSED(-2),
    REFUSED(-1),
    PROW(sel::kDrawView, DrawView, B98),
    PROW(sel::kMouseDown, MouseDown, B),
    PROW(sel::kKeyDown, KeyDown, B),
    PROW(sel::kIdleEvent, IdleEvent, B),
    PROW(sel::kGetViewRect, GetViewRect, B),
    ROW(sel::kGetTypeName, GetTypeName, B),
    ROW(sel::kGetTypeIdentity, GetTypeIdentity, B),
    ROW(sel::kSetSampleRate, SetSampleRate, B),
    PROW(sel::kActivate, Activate, B),
    PROW(sel::kDeactivate, Deactivate, B),
    ROW(sel::kGetInputChannelCount, GetInputChannelCount, B),
    REFUSED(11),
    ROW(sel::kGetManufacturerName, GetManufacturerName, B),
    REFUSED(13),
    ROW(sel::kSetHostCallback, SetHostCallback, B),
    ROW(sel::kHandleEffectEvent, HandleEffectEvent, B),
    ROW(sel::kSignalTypesA, SignalTypesA, B),
    ROW(sel::kGetOutputChannelCount, GetOutputChannelCount, B),
    ROW(sel::kSignalTypesB, SignalTypesB, B),
    ROW(sel::kCreateProcess, CreateProcess, B),
    ROW(sel::kDeleteProcess, DeleteProcess, B),
    REFUSED(21),
    ROW(sel::kGetTypeCount, GetTypeCount, B),
    PROW(sel::kSetOptionA, SetOptionA, B),
    PROW(sel::kSetOptionB, SetOptionB, B),
    ROW(sel::kGetReservedValue, GetReservedValue, B),
    REFUSED(26),
    PROW(sel::kIsInputConnected, IsInputConnected, B),
    PROW(sel::kIsOutputAvailable, IsOutputAvailable, B),
    PROW(sel::kIsOutputConnected, IsOutputConnected, B),
    ROW(sel::kConnectInput, ConnectInput, B),
    ROW(sel::kConnectOutput, ConnectOutput, B),
    PROW(sel::kDisconnectInput, DisconnectInput, B),
    PROW(sel::kDisconnectOutput, DisconnectOutput, B),
    REFUSED(34),
    ROW(sel::kGetGroupInfoA, GetGroupInfoA, U),
    ROW(sel::kGetProcessInfo, GetProcessInfo, U),
    ROW(sel::kGetProcessInfoAlt, GetProcessInfoAlt, U),
    ROW(sel::kSetHostContext, SetHostContext, U),
    PROW(sel::kSetBypassState, SetBypassState, B),
    PROW(sel::kGetControlCount, GetControlCount, U),
    PROW(sel::kGetControlFlag, GetControlFlag, U),
    PROW(sel::kGetControlStepCount, GetControlStepCount, U),
    CONSTANT(sel::kAnswersZero43, int32_t, int32_t, int32_t, int32_t),
    PROW(sel::kGetControlName, GetControlName, U),
    PROW(sel::kGetControlValue, GetControlValue, U),
    PROW(sel::kSetControlValue, SetControlValue, U),
    PROW(sel::kSetViewPort, SetViewPort, B98),
    PROW(sel::kSetViewPoint, MoveViewTo, B),
    PROW(sel::kSetAutomationRamp, SetAutomationRamp, B),
    PROW(sel::kSetControlHostFlag, SetControlHostFlag, B),
    PROW(sel::kGetBypassState, GetBypassState, B),
    PROW(sel::kGetControlHostFlag, GetControlHostFlag, B),
    PROW(sel::kGetMeterCount, GetMeterCount, U),
    PROW(sel::kGetMeterValues, GetMeterValues, U),
    PROW(sel::kGetMeterName, GetMeterName, U),
    CONSTANT(sel::kAnswersZero56, int32_t),
    CONSTANT(sel::kAnswersZero57, int32_t),
    CONSTANT(sel::kAnswersZero58, int32_t),
    ROW(sel::kReservedTypeQuery, ReservedTypeQuery, U),
    REFUSED(60),
    REFUSED(61),
    PROW(sel::kGetChunkCount, GetChunkCount, U),
    PROW(sel::kGetChunkID, GetChunkID, U),
    PROW(sel::kGetChunkName, GetChunkName, U),
    PROW(sel::kGetChunkSize, GetChunkSize, U),
    ROW(sel::kGetChunk, GetChunk, U),
    ROW(sel::kSetChunk, SetChunk, U),
    ROW(sel::kFindTypeForSpec, FindTypeForSpec, U),
    ROW(sel::kSetTypeFlagA, SetTypeFlagA, B),
    ROW(sel::kSetGroupFlag, SetGroupFlag, B),
    PROW(sel::kSetProcessFlag, SetProcessFlag, U),
    ROW(sel::kSetTypeFlagB, SetTypeFlagB, B),
    SRow{sel::kGetBusAutomationElements, "GetBusAutomationElements", U, &CallWith<intptr_t, TypeID, ProcRef, int32_t>},
    SRow{sel::kGetBusAutomationData, "GetBusAutomationData", U, &CallWith<intptr_t, TypeID, ProcRef, int32_t>},
    ROW(sel::kGetInterfaceMode, GetInterfaceMode, B99),
    CONSTANT(sel::kAnswersZero76, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero77, int32_t),
    CONSTANT(sel::kAnswersZero78, int32_t, int32_t),
    ROW(sel::kGetReservedShort, GetReservedShort, B),
    PROW(sel::kGetShortStatus, GetShortStatus, B),
    PROW(sel::kAddControlDelta, AddControlDelta, B),
    PROW(sel::kGetControlAttributeA, GetControlAttributeA, B),
    CONSTANT(sel::kAnswersZero83, int32_t),
    CONSTANT(sel::kAnswersZero84, int32_t, int32_t),
    PROW(sel::kGetInstanceNameID, GetInstanceNameID, B),
    PROW(sel::kGetControlNameID, GetControlNameID, B),
    PROW(sel::kGetControlAtPoint, GetControlAtPoint, B),
    PROW(sel::kGetControlAttributeB, GetControlAttributeB, B),
    PROW(sel::kGetControlAttributeC, GetControlAttributeC, B),
    PACKED(sel::kGetControlValueTextSized, GetControlValueTextSized, B, TypeID, ProcRef, int32_t, int32_t,
           unsigned char*, int32_t),
    ROW(sel::kEnableTypes, EnableTypes, U),
    ROW(sel::kGetEnableCode, GetEnableCode, U),
    ROW(sel::kIsCapabilitySupported, IsCapabilitySupported, U),
    PROW(sel::kGetDefaultFormat, GetDefaultFormat, U),
    PROW(sel::kCheckFormat, CheckFormat, U),
    PACKED(sel::kGetParamValue, GetParamValue, U, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t*),
    PACKED(sel::kGetParamText, GetParamText, U, TypeID, ProcRef, int16_t, int16_t, int16_t, int16_t, unsigned char*),
    CONSTANT(sel::kAnswersZero98, int32_t, int32_t, int32_t, uint8_t*, int32_t),
    PROW(sel::kSetControlValueInternal, SetControlValueInternal, B),
    PROW(sel::kAddControlDeltaInternal, AddControlDeltaInternal, B),
    ROW(sel::kPropagateRegion, PropagateRegion, U),
    PROW(sel::kOfflineStepB, OfflineStepB, U),
    PROW(sel::kGetInputPosition, GetInputPosition, U),
    PROW(sel::kRenderAltAndCount, RenderAltAndCount, U),
    PROW(sel::kRenderAndCount, RenderAndCount, B99),
    REFUSED(106),
    REFUSED(107),
    ROW(sel::kGetNamedString, GetNamedString, U),
    PROW(sel::kGetControlValueLive, GetControlValueLive, B),
    PROW(sel::kGetChangeCount, GetChangeCount, B),
    ROW(sel::kSetTimeCodeInfo, SetTimeCodeInfo, B),
    CONSTANT(sel::kAnswersZero112, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero113, int32_t, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero114, int32_t, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero115, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero116, int32_t, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero117, int32_t, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero118, int32_t, int32_t, int32_t),
    CONSTANT(sel::kAnswersZero119, int32_t, int32_t, int32_t),
    PROW(sel::kGetPageCount, GetPageCount, U),
    PACKED(sel::kGetPageControl, GetPageControl, U, TypeID, ProcRef, uint32_t, int16_t, int16_t, int16_t),
    ROW(sel::kNotifyTypes, NotifyTypes, B),
    ROW(sel::kGetOfflineRegion, GetOfflineRegion, B),
    ROW(sel::kSetOfflineRegion, SetOfflineRegion, B),
    ROW(sel::kSetSharedValue, SetSharedValue, B),
    PROW(sel::kGetControlHighlight, GetControlHighlight, B),
    PROW(sel::kSetControlHighlightColour, SetControlHighlightColour, B),
    ROW(sel::kCompareChunk, CompareChunk, U),
    PROW(sel::kHasPageTable, HasPageTable, U),
    PROW(sel::kSetHostValueB, SetHostValueB, B),
    PACKED(sel::kGetControlNameSized, GetControlNameSized, U, TypeID, ProcRef, int32_t, unsigned char*, int32_t,
           uint32_t, int16_t*),
    PROW(sel::kGetMasterBypassControl, GetMasterBypassControl, U),
    ROW(sel::kGetReservedOne, GetReservedOne, B),
    ROW(sel::kGetTypeValue, GetTypeValue, B),
    PROW(sel::kGetSpecialControl, GetSpecialControl, B),
    ROW(sel::kGetGroupInfoB, GetGroupInfoB, U),
    ROW(sel::kGetStemFormats, GetStemFormats, B),
    PACKED(sel::kMatchPlugInSpec, MatchPlugInSpec, U, SFicPlugInSpec*, int32_t, int32_t, int32_t, int32_t, int32_t),
    PROW(sel::kSetPlugInSpec, SetPlugInSpec, B),
    PROW(sel::kGetPlugInSpec, GetPlugInSpec, B),
    PROW(sel::kMatchSpecA, MatchSpecA, B),
    PROW(sel::kMatchSpecB, MatchSpecB, B),
    PROW(sel::kReservedG, ReservedG, B),
    PROW(sel::kGetProcessStatus, GetProcessStatus, B99),
    PROW(sel::kGetLongStatus, GetLongStatus, B),
    PROW(sel::kGetMeterOrientation, GetMeterOrientation, B),
    PROW(sel::kGetMeterCountOfType, GetMeterCountOfType, B),
    PROW(sel::kGetMeterOfType, GetMeterOfType, B),
    PROW(sel::kHasClipped, HasClipped, B),
    PROW(sel::kClearClip, ClearClip, B),
    PROW(sel::kOfflineHookA, OfflineHookA, B),
    PROW(sel::kOfflineHookB, OfflineHookB, B),
    PROW(sel::kOfflineHookC, OfflineHookC, B),
    PROW(sel::kOfflineHookD, OfflineHookD, B),
    PROW(sel::kOfflineHookE, OfflineHookE, B),
    PROW(sel::kControlExtensionQuery, ControlExtensionQuery, B),
    PROW(sel::kOfflineHookF, OfflineHookF, B),
    PROW(sel::kGetStemInfoCount, GetStemInfoCount, B),
    PROW(sel::kGetStemInfo, GetStemInfo, B),
    PROW(sel::kReservedB, ReservedB, B),
    PROW(sel::kReservedC, ReservedC, B),
    PROW(sel::kReservedD, ReservedD, B),
    PROW(sel::kReservedE, ReservedE, B),
    PROW(sel::kReservedF, ReservedF, B),
    PROW(sel::kTakeHostText, TakeHostText, B),
    ROW(sel::kGetReservedPair, GetReservedPair, B),
    ROW(sel::kGetReservedLong, GetReservedLong, B),
    PROW(sel::kOfflineHookG, OfflineHookG, B),
    PROW(sel::kProcessFileList, ProcessFileList, B),
    PROW(sel::kProcessFileListEx, ProcessFileListEx, B),
    PROW(sel::kTakeHostPointer, TakeHostPointer, B),
    PROW(sel::kGetComponentInterface, GetComponentInterface, B),
    PROW(sel::kOfflineHookH, OfflineHookH, B),
    REFUSED(174),
};

// Installs a recording group at an interface version for one call and restores the module-wide
// values afterwards.
class CRecordingScope {
public:
    // The two old values are read in the initialiser list, ahead of the group's construction, so
    // that the version restored later is the one from before the scope.
    explicit CRecordingScope(int32_t version) : fSavedGroup(gProcessGroup), fSavedVersion(gInterfaceVersion) {
        // The routines find their group through this global, so it has to be set before any of
        // them is called.
        gProcessGroup = &fGroup;
        gInterfaceVersion = version;  // after the group's constructor, which sets its own
    }
    // This body runs before the members are destroyed, so the global stops pointing at fGroup
    // while the group still exists.
    ~CRecordingScope() {
        gProcessGroup = fSavedGroup;
        gInterfaceVersion = fSavedVersion;
    }
    CRecordingGroup& Group() { return fGroup; }

private:
    // The declaration order matters, since members are initialised in this order: with fGroup
    // first, its constructor would already have changed the version when it is saved.
    CProcessGroupInterface* fSavedGroup;
    int32_t fSavedVersion;
    CRecordingGroup fGroup;
};

// Checks the table's shape first, then takes each row through the lookup and, where there is a
// routine, calls it at four interface versions with a new group each time.
TEST(RoutineRows, EverySelectorReachesItsOperationInItsBracket) {
    // One row per selector from -6 to 174, in order.
    ASSERT_EQ(std::size(kRows), size_t(174 + 6 + 1));
    // Index 0 must hold -6 and index 180 must hold 174. This rules out gaps, duplicates and
    // swapped rows, and a failure ends the test because later results would be filed under wrong
    // selectors.
    for (size_t i = 0; i < std::size(kRows); ++i) ASSERT_EQ(kRows[i].selector, int32_t(i) - 6);

    for (const SRow& row : kRows) {
        // A null operation is replaced by an empty text, because adding a null char pointer to a
        // std::string is undefined.
        SCOPED_TRACE("selector " + std::to_string(row.selector) + " " + (row.operation ? row.operation : ""));
        // Starts out as its own address, a value that is certainly not null. A refusal must
        // therefore clear the pointer actively, and leaving it alone would not pass.
        void* routine = &routine;
        if (row.form == EForm::kRefused) {
            EXPECT_EQ(PI_GetRoutineDescriptor(row.selector, &routine), OSErr(err::kUnknownSelector));
            EXPECT_EQ(routine, nullptr);
            // Skips the call, for which a refused row has neither a routine nor a caller.
            continue;
        }
        // Looked up once, outside the version loop. The same pointer then serves all four
        // versions, so the routine itself must decide about the lock when it is called, not when
        // it is looked up.
        ASSERT_EQ(PI_GetRoutineDescriptor(row.selector, &routine), 0);
        // An ASSERT, since calling through a null pointer would crash the whole test program.
        ASSERT_NE(routine, nullptr);
        // These values straddle both thresholds: 0 locks nothing, 98 locks the B rows, 99 adds the
        // B98 rows and 100 adds the B99 rows.
        for (const int32_t version : {0, 98, 99, 100}) {
            SCOPED_TRACE("interface version " + std::to_string(version));
            // A new group for each version starts its counters at zero, so the exact counts below
            // need no subtraction. The old values return at the end of each pass.
            CRecordingScope scope(version);
            CRecordingGroup& group = scope.Group();
            // The one operation that is not virtual: the host context it stores shows it ran.
            const bool hostContext = row.operation != nullptr && std::strcmp(row.operation, "SetHostContext") == 0;
            // Only the address is used, as a context that is certainly not null.
            int marker = 0;
            // Set beforehand because the routine will be called with null: a context that was null
            // from the start could not show whether the call did anything.
            if (hostContext) group.SetHostContext(&marker);

            // The same 0 is expected from operations, constants and the host context alike, so
            // this line alone does not tell whether the right thing ran; the checks below do.
            EXPECT_EQ(row.call(routine), 0);
            EXPECT_EQ(group.fDepth, 0) << "the lock is left as found";
            const bool bracketed = Bracketed(row.form, version);
            // Exactly one lock is expected, so a routine that brackets twice fails even if it
            // balances both.
            EXPECT_EQ(group.fLocks, bracketed ? 1 : 0) << "bracketed";
            if (row.operation == nullptr) {
                EXPECT_EQ(group.fCalls, 0) << "a constant routine reaches no operation";
            } else if (hostContext) {
                // The routine passed on its null argument and replaced the marker, which proves
                // that it reached the setter.
                EXPECT_EQ(group.HostContext(), nullptr);
                // The setter does not go through Seen, so a count above 0 would mean that some
                // other operation ran as well.
                EXPECT_EQ(group.fCalls, 0);
            } else {
                EXPECT_EQ(group.fCalls, 1);
                // Compares the characters, because the two names are separate literals that need
                // not share an address. It also copes with a null fLast and reports it as a
                // difference.
                EXPECT_STREQ(group.fLast, row.operation);
                // The lock count cannot show this: a routine that locked and unlocked before
                // calling its operation would also count 1, but the depth seen would be 0.
                EXPECT_EQ(group.fDepthSeen, bracketed ? 1 : 0) << "the lock held while it ran";
            }
        }
    }
}

}  // namespace
