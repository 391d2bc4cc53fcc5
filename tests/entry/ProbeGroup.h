// A small process group for the entry tests: it counts the plug-in lock depth, records what the
// probed operations saw and does what a test tells it (answer a code or throw). Every process
// reference resolves to its one probe process, whose probed operations record and act likewise.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "base/Outputs.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroupInterface.h"

class CProbeGroup : public CProcessGroupInterface {
public:
    // What a probed operation does: answer a code, or throw one of the kinds the dispatch sorts.
    enum class EAction { kAnswer, kThrowCORBError, kThrowBadAlloc, kThrowForeign };

    static inline int32_t sLive = 0;
    CProbeGroup() { ++sLive; }
    ~CProbeGroup() override { --sLive; }

    // What Initialize does in the next groups built (the life-cycle tests build them through the
    // module's factory seam).
    static inline EAction sInitAction = EAction::kAnswer;
    static inline int32_t sInitCode = 0;
    int32_t Initialize() override { return Act(sInitAction, sInitCode); }

    int32_t LockPlugIn() override {
        ++fLocks;
        return ++fDepth;
    }
    int32_t UnlockPlugIn() override { return --fDepth; }
    int32_t GetTypeIdentity(int32_t, uint32_t*, uint32_t*, uint32_t*) override { return Probe(); }

    // Probed group operations: each records the lock depth it ran at and acts.
    int32_t GetInterfaceMode() override { return Probe(); }
    int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t code, SStemSpecifier input, SStemSpecifier output) override {
        fSpec = spec;
        Record(0, 0, code, input.format, input.channels, output.format, output.channels);
        return Probe();
    }

    // Every process reference resolves to the group's one probe process; the type and the
    // reference the routine passed are recorded.
    CProcess* ResolveProcess(TypeID type, ProcRef process) override {
        fType = type;
        fProcess = process;
        return &fProbeProcess;
    }
    // The test's instructions.
    EAction fAction = EAction::kAnswer;
    int32_t fCode = 0;
    SFicQDLAutoElem* fElements = nullptr;

    // What was seen.
    int32_t fDepth = 0;
    int32_t fLocks = 0;
    int32_t fCalls = 0;
    int32_t fDepthSeen = -1;
    TypeID fType = 0;
    ProcRef fProcess = 0;
    int32_t fArgs[7] = {};
    unsigned char* fText = nullptr;
    int16_t* fShortOut = nullptr;
    SFicPlugInSpec* fSpec = nullptr;

private:
    // The process behind every reference: its probed operations record what they were given
    // and act as the group's instructions say.
    class CProbeProcess : public CProcess {
    public:
        explicit CProbeProcess(CProbeGroup& group) : fGroup(group) {}
        int32_t GetInputChannelCount(int16_t* count) override { return ClearOut(count); }
        int32_t GetOutputChannelCount(int16_t* count) override { return ClearOut(count); }

        int32_t DrawView(Rect*) override { return fGroup.Probe(); }
        int32_t SetViewPort(GrafPtr) override { return fGroup.Probe(); }
        int32_t RenderAndCount(int32_t*) override { return fGroup.Probe(); }
        int32_t GetProcessStatus() override { return fGroup.Probe(); }
        int32_t Activate() override { return fGroup.Probe(); }
        int32_t GetControlCount(int16_t*) override { return fGroup.Probe(); }

        // Operations behind the routines that pack their arguments: record them.
        int32_t GetControlValueTextSized(int32_t control, int32_t value, unsigned char* text,
                                         int32_t maxLength) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, control, value, maxLength);
            fGroup.fText = text;
            return fGroup.Probe();
        }
        int32_t GetControlNameSized(int32_t control, unsigned char* name, int32_t maxLength, uint32_t surface,
                                    int16_t* result) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, control, maxLength, int32_t(surface));
            fGroup.fText = name;
            fGroup.fShortOut = result;
            return fGroup.Probe();
        }
        int32_t GetPageControl(uint32_t surface, int16_t slots, int16_t page, int16_t slot) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, int32_t(surface), slots, page, slot);
            fGroup.Probe();
            return 1000 + slot;  // the control index is the result
        }
        int32_t GetParamValue(int16_t a, int16_t b, int16_t c, int16_t* value) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, a, b, c);
            fGroup.fShortOut = value;
            return fGroup.Probe();
        }
        int32_t GetParamText(int16_t a, int16_t b, int16_t c, int16_t d, unsigned char* text) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, a, b, c, d);
            fGroup.fText = text;
            return fGroup.Probe();
        }
        int32_t GetBusAutomationElements(int32_t control, SFicQDLAutoElem** out) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, control);
            *out = fGroup.fElements;
            return fGroup.Probe();
        }
        int32_t GetBusAutomationData(int32_t control, SFicQDLAutoElem** out) override {
            fGroup.Record(fGroup.fType, fGroup.fProcess, control);
            *out = fGroup.fElements;
            return fGroup.Probe();
        }

    private:
        CProbeGroup& fGroup;
    };

    CProbeProcess fProbeProcess{*this};

    template <class... A>
    void Record(TypeID type, ProcRef process, A... args) {
        fType = type;
        fProcess = process;
        int32_t values[] = {int32_t(args)...};
        for (size_t i = 0; i < sizeof...(A); ++i) fArgs[i] = values[i];
    }

    int32_t Probe() {
        ++fCalls;
        fDepthSeen = fDepth;
        return Act(fAction, fCode);
    }

    static int32_t Act(EAction action, int32_t code) {
        switch (action) {
            case EAction::kAnswer: return code;
            case EAction::kThrowCORBError: throw CORBError(code);
            case EAction::kThrowBadAlloc: throw std::bad_alloc();
            case EAction::kThrowForeign: throw std::runtime_error("foreign");
        }
        return code;
    }
};

// Installs a probe group as the module's group for one test and restores the module-wide values.
class CProbeGroupScope {
public:
    explicit CProbeGroupScope(int32_t interfaceVersion = 99)
            : fSavedGroup(gProcessGroup), fSavedVersion(gInterfaceVersion), fGroup() {
        gProcessGroup = &fGroup;
        gInterfaceVersion = interfaceVersion;
    }
    ~CProbeGroupScope() {
        gProcessGroup = fSavedGroup;
        gInterfaceVersion = fSavedVersion;
    }
    CProbeGroup& operator*() { return fGroup; }
    CProbeGroup* operator->() { return &fGroup; }

private:
    // Saved before the group is built: its constructor may store an interface version.
    CProcessGroupInterface* fSavedGroup;
    int32_t fSavedVersion;
    CProbeGroup fGroup;
};
