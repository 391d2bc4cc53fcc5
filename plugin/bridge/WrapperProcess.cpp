#include "bridge/WrapperProcess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "bridge/ControlCatalogue.h"
#include "framework/controls/PluginControl.h"
#include "framework/process/ProcessGroupInterface.h"
#include "host/Engine.h"
#include "os/Os.h"

namespace {

VstEntryProc sEntryForTests = nullptr;

// Room the host is told about beyond the record itself, so that a state that grows a little
// between the size query and the fetch still fits.
constexpr int32_t kStateSlack = kChunkHeaderSize;

}  // namespace

CWrapperProcess::CWrapperProcess() {
    fReady.store(0);
    fRendering.store(0);

    fWrapper = std::make_unique<CPluginWrapper>(this);
    fWrapper->SetCallback(nullptr, this);
    // Without an effect (the failure has been shown to the user) the process goes on as a
    // plug-in that passes audio through.
    if (sEntryForTests != nullptr) {
        fWrapper->LoadEntry(sEntryForTests);
    } else {
        fWrapper->LoadPlugin(kCoreLibName);
    }

    fWorkBufferLength = kWorkBufferLength;
    const int32_t rate = SampleRate() != 0 ? SampleRate() : kDefaultSampleRate;
    fWrapper->SetSampleRate(float(rate));
    fFramesPerEffectCall = GetMaximumBlockSize();
    fWrapper->SetBlockSize(fFramesPerEffectCall);
    fWrapper->Resume();

    AddControl(bridge::NewMasterBypassControl());
    SetMasterBypassControl(1);
    const int32_t parameters = fWrapper->GetNumParameters();
    for (int32_t i = 0; i < parameters; ++i)
        AddControl(bridge::NewParameterControl(*fWrapper, i, bridge::ControlSpecFor(i)));
    // The controls show what the effect really runs with, not the catalogue's defaults.
    TakeParameterValues();

    for (auto& buffer : fWorkBuffers) buffer = std::make_unique<float[]>(size_t(fWorkBufferLength));
    fDelayLength = kDelayLength;
    for (auto& line : fDelayLines) line = std::make_unique<float[]>(size_t(fDelayLength));

    fLatency = fWrapper->GetLatency();
    fDelayWrite = 0;
    // The read index trails the write index by the latency, in 16-bit arithmetic.
    fDelayRead = uint16_t(kDelayLength - fLatency);

    fReady.store(1);

    const int32_t stateSize = CurrentStateSize();
    AddChunk(kStateChunkID, kStateChunkName, stateSize + kChunkHeaderSize);
    fStateCapacity = stateSize + kStateSlack;
}

CWrapperProcess::~CWrapperProcess() {
    while (fRendering.load() != 0) std::this_thread::yield();
    for (auto& buffer : fWorkBuffers) buffer.reset();
    for (auto& line : fDelayLines) line.reset();
    std::unique_ptr<CPluginWrapper> wrapper = std::move(fWrapper);
    wrapper.reset();
}

VstEntryProc CWrapperProcess::SetEffectEntryForTests(VstEntryProc entry) {
    const VstEntryProc previous = sEntryForTests;
    sEntryForTests = entry;
    return previous;
}

int32_t CWrapperProcess::GetMaximumBlockSize() {
    intptr_t enabled = 0;
    if (FicGestalt(Gestalt::kBlockSizeQuery, &enabled) != 0 || enabled == 0) return kDefaultBlockSize;
    // The engine is the library the module runs in; it is asked only when it is loaded.
    const auto quantum =
        reinterpret_cast<FicGetMaximumNIMBQuantumPtr>(os::FindEngineExport(EngineExport::kGetMaximumNIMBQuantum));
    if (quantum == nullptr) return kDefaultBlockSize;
    const int32_t frames = quantum();
    return frames >= 1 ? frames : kDefaultBlockSize;
}

// ---- Idle and window ----------------------------------------------------------------------------

int32_t CWrapperProcess::IdleEvent(EventRecord* event) {
    const int32_t result = CEffectProcessBW::IdleEvent(event);
    if (fWrapper) fWrapper->Idle();
    return result;
}

int32_t CWrapperProcess::Idle() {
    const int32_t result = CEffectProcessBW::Idle();
    if (fWrapper) fWrapper->Idle();
    return result;
}

int32_t CWrapperProcess::DrawView(Rect*) {
    if (fWrapper) fWrapper->RedrawEditor();
    return 0;
}

int32_t CWrapperProcess::MouseDown(EventRecord* event) {
    constexpr int16_t kMouseDownEvent = 1;
    if (event != nullptr && event->what == kMouseDownEvent && fWrapper)
        fWrapper->EditorEvent(event->where.h, event->where.v);
    return 0;
}

// ---- Settings ---------------------------------------------------------------------------------------

int32_t CWrapperProcess::CurrentStateSize() {
    int32_t size = 0;
    if (fWrapper) fWrapper->GetChunk(nullptr, 0, &size);
    return size;
}

int32_t CWrapperProcess::GetChunkSize(uint32_t chunkID, int32_t* size) {
    if (chunkID != kStateChunkID) return CEffectProcessBW::GetChunkSize(chunkID, size);
    ClearOut(size);
    // The state as it is now: a program chunk may be far larger than the parameter layout, and
    // may have grown since the process was built.
    const int32_t state = CurrentStateSize();
    if (state > std::numeric_limits<int32_t>::max() - kChunkHeaderSize - kStateSlack) return err::kChunk;
    fStateCapacity = state + kStateSlack;
    if (size) *size = kChunkHeaderSize + fStateCapacity;
    return 0;
}

int32_t CWrapperProcess::GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunkID != kStateChunkID) return CEffectProcessBW::GetChunk(chunkID, chunk);
    if (chunk == nullptr) return err::kNullOut;
    if (!fWrapper) return err::kMissing;
    // Never beyond what the host was told: a state that no longer fits is refused whole.
    int32_t size = 0;
    const int32_t result = fWrapper->GetChunk(chunk->data, fStateCapacity, &size);
    if (result != 0) return result;
    chunk->size = size + kChunkHeaderSize;
    return 0;
}

int32_t CWrapperProcess::SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunkID == kStateChunkID) {
        if (chunk == nullptr) return err::kNullOut;
        if (chunk->size < kChunkHeaderSize) return err::kUnexpected;
        if (fWrapper) fWrapper->SetChunk(chunk->data, chunk->size - kChunkHeaderSize);
        TakeParameterValues();
        return 0;
    }
    if (chunkID == kControlsChunkID) {
        const int32_t result = CEffectProcessBW::SetChunk(chunkID, chunk);
        if (result != 0) return result;
        int16_t count = 0;
        GetControlCount(&count);
        for (int32_t i = 1; i <= count; ++i)
            if (i != fMasterBypass) ControlValueChanged(i);
        return 0;
    }
    return 0;
}

// ---- Controls and parameters ------------------------------------------------------------------------

int32_t CWrapperProcess::GetLongStatus(int32_t* status) {
    if (!fWrapper) {
        if (status) *status = 0;
        return 1;
    }
    if (status) *status = fWrapper->GetLatency();
    return 0;
}

void CWrapperProcess::ControlValueChanged(int32_t index) {
    // The master bypass stays with the bridge; the effect never sees it.
    if (index < 2 || !HasControl(index) || !fWrapper) return;
    const double value = controls::LinearToContinuous(0.0, 1.0, GetControl(index)->GetControlValue());
    fWrapper->SetParameter(index - 2, float(value));
}

void CWrapperProcess::TakeParameterValues() {
    if (!fWrapper) return;
    const int32_t parameters = fWrapper->GetNumParameters();
    for (int32_t i = 0; i < parameters && HasControl(i + 2); ++i) {
        CPluginControl* control = GetControl(i + 2);
        const double value = double(fWrapper->GetParameter(i));
        if (auto* continuous = dynamic_cast<CPluginControl_Continuous*>(control)) {
            control->SetControlValue(continuous->ContinuousToValue(value));
        } else if (auto* discrete = dynamic_cast<CPluginControl_Discrete*>(control)) {
            control->SetControlValue(discrete->IndexToValue(controls::SaturateToInt32(value + 0.5)));
        }
    }
}

void CWrapperProcess::OnParameterAutomated(int index, float value) {
    if (fReady.load() == 0 || !fWrapper) return;
    if (index < 0 || index >= fWrapper->GetNumParameters()) return;
    SetControlValue(index + 2, controls::LinearToValue(0.0, 1.0, double(value)));
}

void CWrapperProcess::OnHostIdle() {
    if (gProcessGroup != nullptr) gProcessGroup->YieldUnlocked();
}

int32_t CWrapperProcess::RenderDry() {
    fRendering.store(1);
    int32_t produced = 0;
    int16_t outputs = 0;
    GetOutputChannelCount(&outputs);
    for (int32_t port = 1; port <= outputs; ++port) {
        SPortRecord* in = InputPort(port);
        SPortRecord* out = OutputPort(port);
        if (in == nullptr || out == nullptr || in->buffer == nullptr || out->buffer == nullptr) continue;
        const int32_t frames = std::min(in->sampleCount, out->sampleCount);
        if (frames > 0 && in->buffer != out->buffer)
            std::memmove(out->buffer, in->buffer, size_t(frames) * sizeof(float));
        if (port == 1) produced = std::max(frames, 0);
    }
    fRendering.store(0);
    return produced;
}

void CWrapperProcess::PrepareInitialize() { SetViewsOff(true); }
