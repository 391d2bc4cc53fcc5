#include "bridge/WrapperProcess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "bridge/ControlCatalogue.h"
#include "bridge/ControlIndex.h"
#include "base/ScopeExit.h"
#include "bridge/WrapperProcessGroup.h"
#include "framework/controls/PluginControl.h"
#include "framework/process/ProcessGroupInterface.h"
#include "host/Engine.h"
#include "host/Extension.h"
#include "os/Os.h"

namespace {

VstEntryProc sEntryForTests = nullptr;

// Room the host is told about beyond the record itself, so that a state that grows a little
// between the size query and the fetch still fits.
constexpr int32_t kStateSlack = kChunkHeaderSize;

// Names the effect an instance runs: how it is opened, its record's identity and its parameter
// names. Processes whose effects have the same key share what the catalogue learned.
std::string EffectKey(CPluginWrapper& wrapper, VstEntryProc entry) {
    std::string key =
        entry != nullptr ? std::string("test entry") : std::string("lib ") + CWrapperProcess::kCoreLibName;
    if (const AEffect* effect = wrapper.Effect()) {
        key += " id " + std::to_string(effect->uniqueID) + " version " + std::to_string(effect->version) +
               " programs " + std::to_string(effect->numPrograms) + " params " + std::to_string(effect->numParams);
    }
    const int32_t parameters = wrapper.GetNumParameters();
    for (int32_t i = 0; i < parameters; ++i)
        key += '\n' + bridge::ReadEffectText(wrapper, bridge::EffectText::kName, i);
    return key;
}

}  // namespace

CWrapperProcess::CWrapperProcess() {
    fReady.store(0);
    fRendering.store(0);
    fMainThread = os::CurrentThreadId();
    for (uint32_t i = 0; i < uint32_t(kAutomationQueueLength); ++i) fAutomationQueue[i].sequence.store(i);

    fWrapper = std::make_unique<CPluginWrapper>(this);
    // The effect's notifications reach this process only once it is built and initialised: an
    // effect's own thread may report from effOpen on, and must not call into a process whose
    // construction is still running (Initialize).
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

    // Whatever the catalogue learns by setting parameters, it learns on an instance of its own,
    // opened as this one was: this process's effect stays exactly as it was loaded.
    const VstEntryProc entry = sEntryForTests;
    bridge::CEffectKnowledge::Opener open = [entry, rate, frames = fFramesPerEffectCall]() {
        auto scratch = std::make_unique<CPluginWrapper>(nullptr);
        if (entry != nullptr) {
            scratch->LoadEntry(entry);
        } else {
            scratch->LoadPlugin(kCoreLibName);
        }
        scratch->SetSampleRate(float(rate));
        scratch->SetBlockSize(frames);
        return std::unique_ptr<CPluginWrapperInterface>(std::move(scratch));
    };
    const std::string key = EffectKey(*fWrapper, entry);
    if (auto* group = dynamic_cast<CWrapperProcessGroup*>(gProcessGroup)) {
        fKnowledge = group->EffectKnowledge(key, std::move(open));
    } else {
        // (Not make_shared: its type tag would be a "unique" symbol, and the module would no longer
        // unload.)
        fKnowledge.reset(new bridge::CEffectKnowledge(key, std::move(open)));
    }
    fKnowledge->AddUser();

    AddControl(bridge::NewMasterBypassControl());
    SetMasterBypassControl(bridge::kMasterBypassControl);
    const int32_t parameters = std::max(fWrapper->GetNumParameters(), 0);
    for (int32_t i = 0; i < parameters; ++i)
        AddControl(bridge::NewParameterControl(*fWrapper, fKnowledge, i, bridge::ControlSpecFor(i)));
    fInStep.assign(size_t(parameters), 0);
    fEchoes.assign(size_t(parameters), SEcho{});
    // The controls show what the effect really runs with, not the catalogue's defaults.
    TakeParameterValues();

    for (auto& buffer : fWorkBuffers) {
        buffer.reset(static_cast<float*>(std::calloc(size_t(fWorkBufferLength), sizeof(float))));
        if (!buffer) throw std::bad_alloc();
    }
    // Every channel the effect declares gets a buffer of its own: channels 0 and 1 and the key
    // buffer twice, as always, then a piece of scratch per further channel.
    const AEffect* effect = fWrapper->Effect();
    fChannelCount = std::max(fWrapper->EffectChannelCount(), kHostChannels);
    if (fChannelCount > CPluginWrapper::kMaxChannels) fChannelCount = kHostChannels;  // never processed
    fChannels = std::make_unique<float*[]>(size_t(fChannelCount));
    fCallChannels = std::make_unique<float*[]>(size_t(fChannelCount));
    fChannels[0] = fWorkBuffers[0].get();
    fChannels[1] = fWorkBuffers[1].get();
    fChannels[2] = fChannels[3] = fWorkBuffers[2].get();
    const size_t piece = size_t(PieceLength());
    if (fChannelCount > kHostChannels) {
        fScratch = std::make_unique<float[]>(size_t(fChannelCount - kHostChannels) * piece);
        for (int32_t c = kHostChannels; c < fChannelCount; ++c)
            fChannels[c] = fScratch.get() + size_t(c - kHostChannels) * piece;
    }
    for (int32_t c = 0; c < fChannelCount; ++c) fCallChannels[c] = fChannels[c];
    fKeySilent = true;
    fEffectWritesKey = effect != nullptr && effect->numOutputs > 2;
    // An effect with one output writes channel 0 only: that is what both host channels get.
    fSecondOutput = fWrapper->EffectOutputCount() == 1 ? 0 : 1;

    fLatency.store(CurrentLatency());
    // The bypass writes a whole piece before it reads one: the lines hold the latency and a
    // piece, no more (a short line stays in the cache). They start silent, so the first latency
    // of bypassed output is silence.
    fDelayLines = NewDelayLines(fLatency.load(), PieceLength());
    fDelayLength = fDelayLines->length;
    fDelayMask = uint32_t(fDelayLength - 1);
    fLinesCapacity.store(fDelayLength - PieceLength());
    fDelayWrite = 0;

    fAutomatedParameters = std::max(fWrapper->GetNumParameters(), 0);
    fLatestValue = std::make_unique<std::atomic<uint32_t>[]>(size_t(fAutomatedParameters));
    fLatestWaiting = std::make_unique<std::atomic<uint32_t>[]>(size_t(fAutomatedParameters));
    fLatestAfter = std::make_unique<std::atomic<uint32_t>[]>(size_t(fAutomatedParameters));
    for (int32_t i = 0; i < fAutomatedParameters; ++i) {
        fLatestValue[i].store(0);
        fLatestWaiting[i].store(0);
        fLatestAfter[i].store(0);
    }

    fReady.store(1);

    const int32_t stateSize = CurrentStateSize();
    AddChunk(kStateChunkID, kStateChunkName, stateSize + kChunkHeaderSize);
    fStateCapacity = stateSize + kStateSlack;
}

int32_t CWrapperProcess::Initialize() {
    const int32_t result = CEffectProcessBW::Initialize();
    if (fWrapper) fWrapper->SetCallback(nullptr, this);
    return result;
}

void CWrapperProcess::StopNotifications() {
    fReady.store(0);
    // No notification of the effect's enters from now on, and those inside one end first (an
    // effect's own thread may be reporting right now).
    fClosing.store(1);
    if (fWrapper) fWrapper->SetCallback(nullptr, nullptr);
    while (fNotifying.load() != 0) std::this_thread::yield();
}

void CWrapperProcess::Destroy(bool deleteIt) {
    // Before the most derived destructor starts: a notification running meanwhile would call a
    // process whose parts are being torn down.
    StopNotifications();
    CEffectProcessBW::Destroy(deleteIt);
}

CWrapperProcess::~CWrapperProcess() {
    StopNotifications();
    while (fRendering.load() != 0) std::this_thread::yield();
    for (auto& buffer : fWorkBuffers) buffer.reset();
    std::unique_ptr<CPluginWrapper> wrapper = std::move(fWrapper);
    wrapper.reset();
    // After the effect is closed: none of its threads announces a latency any more.
    delete fDelayLines;
    delete fPendingLines.exchange(nullptr);
    delete fRetiredLines.exchange(nullptr);
    if (fKnowledge) fKnowledge->RemoveUser();
}

CWrapperProcess::SDelayLines* CWrapperProcess::NewDelayLines(int32_t latency, int32_t piece) {
    const int64_t needed = int64_t(latency) + piece;
    int64_t length = kMinDelayLength;
    while (length < needed) length *= 2;
    auto lines = std::make_unique<SDelayLines>();
    lines->length = int32_t(length);
    lines->samples = std::make_unique<float[]>(size_t(2 * length));  // silent
    return lines.release();
}

void CWrapperProcess::PrepareDelayLines() {
    if (!fDryDelay || fPreparingLines.test_and_set(std::memory_order_acquire)) return;
    delete fRetiredLines.exchange(nullptr, std::memory_order_acquire);
    // One set waits at a time; lines the render gives back after the look above are freed the
    // next time, before any new ones are made.
    const int32_t latency = CurrentLatency();
    if (latency > fLinesCapacity.load(std::memory_order_relaxed) &&
        fPendingLines.load(std::memory_order_acquire) == nullptr &&
        fRetiredLines.load(std::memory_order_acquire) == nullptr) {
        SDelayLines* lines = NewDelayLines(latency, PieceLength());
        fLinesCapacity.store(lines->length - PieceLength(), std::memory_order_relaxed);
        fPendingLines.store(lines, std::memory_order_release);
    }
    fPreparingLines.clear(std::memory_order_release);
}

void CWrapperProcess::OnLatencyChanged() {
    // Counted like the other notifications, so that destruction waits for one that is inside.
    fNotifying.fetch_add(1);
    const uintptr_t renderer = fRenderThread.load(std::memory_order_acquire);
    if (fClosing.load() == 0 && fReady.load() != 0 && (renderer == 0 || renderer != os::CurrentThreadId()))
        PrepareDelayLines();
    fNotifying.fetch_sub(1);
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
    // The framework's version runs Idle, which delivers the queued automation.
    const int32_t result = CEffectProcessBW::IdleEvent(event);
    if (fWrapper) fWrapper->Idle();
    return result;
}

int32_t CWrapperProcess::Idle() {
    // Taken first: a render that fails while this idle runs is told at the next one.
    const bool renderFailed = fRenderFailed.exchange(0, std::memory_order_acquire) != 0;
    DeliverAutomation();
    PrepareDelayLines();
    AgeEchoes();
    const int32_t result = CEffectProcessBW::Idle();
    if (fWrapper) fWrapper->Idle();
    return renderFailed ? err::kUnexpected : result;
}

int32_t CWrapperProcess::DrawView(Rect*) {
    if (fWrapper) fWrapper->RedrawEditor();
    return 0;
}

int32_t CWrapperProcess::SetViewPort(GrafPtr port) {
    const int32_t result = CEffectProcessBW::SetViewPort(port);
    if (fWrapper) {
        if (port != nullptr)
            fWrapper->OpenEditor(CorvNativeWindow(port));
        else
            fWrapper->CloseEditor();
    }
    return result;
}

int32_t CWrapperProcess::GetViewRect(Rect* frame) {
    int width = kDefaultViewSize;
    int height = kDefaultViewSize;
    if (fWrapper) fWrapper->GetEditorSize(&width, &height);
    if (frame != nullptr) {
        frame->top = 0;
        frame->left = 0;
        frame->bottom = int16_t(height);
        frame->right = int16_t(width);
    }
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
    if (chunkID == kControlsChunkID && chunk != nullptr) {
        // The controls chunk holds the values of the state the effect has: a change the effect
        // made without telling (a program of its own editor) would otherwise be undone when the
        // settings are loaded beside the state.
        FollowUntoldChanges();
    }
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
        // Only what differs from the effect reaches it: values that the chunk holds for the state
        // the effect has already leave it untouched.
        for (int32_t i = 1; i <= count; ++i)
            if (i != fMasterBypass) PushControl(i);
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
    if (status) *status = CurrentLatency();
    return 0;
}

void CWrapperProcess::ControlValueChanged(int32_t index) {
    // The master bypass stays with the bridge; the effect never sees it.
    if (index < bridge::kFirstParameterControl || !HasControl(index) || !fWrapper) return;
    const size_t parameter = size_t(bridge::ParameterOfControl(index));
    if (parameter < fEchoes.size() && fEchoes[parameter].pending &&
        fEchoes[parameter].value == GetControl(index)->GetControlValue()) {
        // The host gave back the request sent for the effect's own change: the effect has that
        // value already, or has moved on since, and then the control follows it once more.
        fEchoes[parameter].pending = false;
        --fEchoesPending;
        if (fInStep[parameter] != fEchoes[parameter].value) SendEcho(int32_t(parameter));
        return;
    }
    PushControl(index);
}

void CWrapperProcess::PushControl(int32_t index) {
    if (index < bridge::kFirstParameterControl || !HasControl(index) || !fWrapper) return;
    const int32_t value = GetControl(index)->GetControlValue();
    const size_t parameter = size_t(bridge::ParameterOfControl(index));
    if (parameter < fInStep.size()) {
        if (fInStep[parameter] == value) return;
        // An effect that throws has not taken the value for sure: the same value is sent again
        // next time.
        const int32_t previous = fInStep[parameter];
        fInStep[parameter] = value;
        const base::CScopeFail untaken([this, parameter, previous] { fInStep[parameter] = previous; });
        fWrapper->SetParameter(int32_t(parameter), float(controls::LinearToContinuous(0.0, 1.0, value)));
        return;
    }
    fWrapper->SetParameter(int32_t(parameter), float(controls::LinearToContinuous(0.0, 1.0, value)));
}

namespace {

// The control value that shows a parameter value (0 to 1) of the effect.
int32_t ControlValueOf(CPluginControl& control, double value) {
    if (auto* continuous = control.AsContinuous()) return continuous->ContinuousToValue(value);
    if (auto* discrete = control.AsDiscrete()) return discrete->IndexToValue(controls::SaturateToInt32(value + 0.5));
    return control.GetControlValue();
}

}  // namespace

void CWrapperProcess::TakeParameterValues() {
    if (!fWrapper) return;
    const int32_t parameters = fWrapper->GetNumParameters();
    for (int32_t i = 0; i < parameters && HasControl(bridge::ControlIndexOfParameter(i)); ++i) {
        CPluginControl* control = GetControl(bridge::ControlIndexOfParameter(i));
        control->SetControlValue(ControlValueOf(*control, double(fWrapper->GetParameter(i))));
        if (size_t(i) < fInStep.size()) fInStep[size_t(i)] = control->GetControlValue();
    }
}

void CWrapperProcess::FollowUntoldChanges() {
    if (!fWrapper) return;
    const int32_t parameters = std::min(fWrapper->GetNumParameters(), int32_t(fInStep.size()));
    for (int32_t i = 0; i < parameters && HasControl(bridge::ControlIndexOfParameter(i)); ++i) {
        CPluginControl* control = GetControl(bridge::ControlIndexOfParameter(i));
        const float effectValue = fWrapper->GetParameter(i);
        // A control whose value sends exactly what the effect holds is in step, whatever it shows.
        if (float(controls::LinearToContinuous(0.0, 1.0, control->GetControlValue())) == effectValue) continue;
        const int32_t value = ControlValueOf(*control, double(effectValue));
        if (value == control->GetControlValue()) continue;
        fInStep[size_t(i)] = value;
        // Reported to the host as the control's value; nothing goes to the effect.
        SetControlValueInternal(bridge::ControlIndexOfParameter(i), value);
    }
}

void CWrapperProcess::OnParameterAutomated(int index, float value) {
    fNotifying.fetch_add(1);
    if (fClosing.load() == 0) TakeAutomation(index, value);
    fNotifying.fetch_sub(1);
}

void CWrapperProcess::TakeAutomation(int32_t index, float value) {
    if (fReady.load() == 0 || !fWrapper) return;
    if (index < 0 || index >= fWrapper->GetNumParameters()) return;
    // The control path sends tokens, takes locks and runs on the main thread: a change from any
    // other thread (the audio thread, the offline one, a thread of the effect's own) or from
    // inside a render waits for the next idle there.
    const uintptr_t renderer = fRenderThread.load(std::memory_order_acquire);
    if (!OnMainThread() || (renderer != 0 && renderer == os::CurrentThreadId())) {
        QueueAutomation(index, value);
        return;
    }
    Automate(index, value);
}

void CWrapperProcess::Automate(int32_t index, float value) {
    // The index was checked when the change came in, queued or not.
    const size_t parameter = size_t(index);
    const int32_t q = controls::LinearToValue(0.0, 1.0, double(value));
    if (parameter >= fInStep.size()) {
        SetControlValue(bridge::ControlIndexOfParameter(index), q);
        return;
    }
    // The value the control is in step with already (above all the one the module has just sent
    // the effect, reported back): nothing to tell anyone.
    if (fInStep[parameter] == q || float(controls::LinearToContinuous(0.0, 1.0, fInStep[parameter])) == value) return;
    fInStep[parameter] = q;
    if (!MessagingOn()) {
        // Set at once; the control is in step, so nothing goes back to the effect.
        SetControlValue(bridge::ControlIndexOfParameter(index), q);
        return;
    }
    // One request in flight per control: a later change goes out when that one comes back.
    if (!fEchoes[parameter].pending) SendEcho(index);
}

void CWrapperProcess::SendEcho(int32_t parameter) {
    SEcho& echo = fEchoes[size_t(parameter)];
    echo.value = fInStep[size_t(parameter)];
    echo.idles = 0;
    if (!echo.pending) ++fEchoesPending;
    echo.pending = true;
    SetControlValue(bridge::ControlIndexOfParameter(parameter), echo.value);
}

void CWrapperProcess::AgeEchoes() {
    if (fEchoesPending == 0) return;
    for (size_t parameter = 0; parameter < fEchoes.size(); ++parameter) {
        SEcho& echo = fEchoes[parameter];
        if (!echo.pending || ++echo.idles <= kEchoIdles) continue;
        // The host dropped it or answered another value: the control takes the effect's value
        // itself (and reports it), which sends nothing to the effect.
        echo.pending = false;
        --fEchoesPending;
        SetControlValueInternal(bridge::ControlIndexOfParameter(int32_t(parameter)), fInStep[parameter]);
    }
}

void CWrapperProcess::QueueAutomation(int32_t index, float value) {
    if (index >= fAutomatedParameters) return;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // A parameter whose latest value already waits beside the queue stays there, so that the
    // queue never holds a value of it newer than that one.
    if (fLatestWaiting[index].load(std::memory_order_acquire) == 0) {
        uint32_t position = fAutomationWrite.load(std::memory_order_relaxed);
        for (;;) {
            SAutomationCell& cell = fAutomationQueue[position % uint32_t(kAutomationQueueLength)];
            const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
            const int32_t difference = int32_t(sequence - position);
            if (difference == 0) {
                // The cell is free for this position: claim the position, then fill the cell.
                if (fAutomationWrite.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.index = index;
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return;
                }
            } else if (difference < 0) {
                // Full: every queued change of this parameter lies before this position.
                fLatestAfter[index].store(position, std::memory_order_relaxed);
                break;
            } else {
                position = fAutomationWrite.load(std::memory_order_relaxed);
            }
        }
    }
    // The queue is full: only the latest value per parameter is kept, so nothing is lost that
    // matters (the control ends where the effect left it); it goes out after the queued ones.
    fLatestValue[index].store(bits, std::memory_order_relaxed);
    fLatestWaiting[index].store(1, std::memory_order_release);
}

void CWrapperProcess::DeliverAutomation() {
    // What is queued now, and no more: an effect that keeps sending cannot hold the idle. A cell
    // still being filled ends the round; it goes out at the next idle.
    const uint32_t end = fAutomationWrite.load(std::memory_order_acquire);
    uint32_t read = fAutomationRead.load(std::memory_order_relaxed);
    while (read != end) {
        SAutomationCell& cell = fAutomationQueue[read % uint32_t(kAutomationQueueLength)];
        if (cell.sequence.load(std::memory_order_acquire) != read + 1) break;
        const int32_t index = cell.index;
        const float value = cell.value;
        cell.sequence.store(read + uint32_t(kAutomationQueueLength), std::memory_order_release);
        ++read;
        fAutomationRead.store(read, std::memory_order_relaxed);
        Automate(index, value);
    }
    for (int32_t i = 0; i < fAutomatedParameters; ++i) {
        if (fLatestWaiting[i].load(std::memory_order_acquire) == 0) continue;
        // Changes of it queued before the latest value that are not delivered yet go first.
        if (int32_t(fLatestAfter[i].load(std::memory_order_relaxed) - read) > 0) continue;
        // Taken before the value is read: a value stored meanwhile raises the flag again and goes
        // out (once more) at the next idle.
        fLatestWaiting[i].exchange(0, std::memory_order_acq_rel);
        const uint32_t bits = fLatestValue[i].load(std::memory_order_relaxed);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        Automate(i, value);
    }
}

void CWrapperProcess::OnHostIdle() {
    if (fClosing.load() != 0) return;
    // Yielding gives up and takes the plug-in lock and runs the host's event work: never on the
    // render thread (it would block it, and deadlock against a deletion that waits for the render
    // to end), nor on any thread but the main one.
    if (!OnMainThread()) return;
    const uintptr_t renderer = fRenderThread.load(std::memory_order_acquire);
    if (renderer != 0 && renderer == os::CurrentThreadId()) return;
    if (gProcessGroup != nullptr) gProcessGroup->YieldUnlocked();
}

// ---- Rendering ----------------------------------------------------------------------------------

void CWrapperProcess::FillKey(const SRenderPorts& ports, int32_t offset, int32_t frames) {
    if (ports.key != nullptr) {
        std::memcpy(fChannels[2], ports.key->buffer + offset, size_t(frames) * sizeof(float));
        fKeySilent = false;
    } else if (fEffectWritesKey) {
        std::memset(fChannels[2], 0, size_t(frames) * sizeof(float));
    } else if (!fKeySilent) {
        // An effect that does not write the key buffer leaves it silent: cleared once, whole.
        std::memset(fChannels[2], 0, size_t(fWorkBufferLength) * sizeof(float));
        fKeySilent = true;
    }
}

void CWrapperProcess::ProcessPiece(const SRenderPorts& ports, int32_t offset, int32_t frames) {
    const size_t bytes = size_t(frames) * sizeof(float);
    std::memcpy(fChannels[0], ports.in[0]->buffer + offset, bytes);
    std::memcpy(fChannels[1], ports.in[1]->buffer + offset, bytes);
    FillKey(ports, offset, frames);
    if (fWrapper) fWrapper->ProcessInPieces(fChannels.get(), fChannelCount, frames, frames, nullptr, kHostChannels);
}

void CWrapperProcess::ProcessStretch(const SRenderPorts& ports, int32_t offset, int32_t frames, int32_t piece,
                                     bool inOutputs) {
    const size_t bytes = size_t(frames) * sizeof(float);
    float** channels = fCallChannels.get();
    for (int c = 0; c < 2; ++c) channels[c] = inOutputs ? ports.out[c]->buffer + offset : fChannels[c];
    for (int c = 0; c < 2; ++c)
        if (channels[c] != ports.in[c]->buffer + offset) std::memcpy(channels[c], ports.in[c]->buffer + offset, bytes);
    FillKey(ports, offset, frames);
    if (fWrapper) fWrapper->ProcessInPieces(channels, fChannelCount, frames, piece, nullptr, kHostChannels);
    if (!inOutputs) CopyPieceOut(ports, offset, frames);
}

void CWrapperProcess::DelayPiece(const SRenderPorts& ports, int32_t offset, int32_t frames, bool toOutputs) {
    const int32_t delay = DryDelay();
    if (delay == 0) {
        // Without latency the line would give back what it was just given: no history to keep.
        // (A latency announced later finds the lines filling from then on.)
        if (toOutputs) {
            for (int c = 0; c < 2; ++c) {
                const float* in = ports.in[c]->buffer + offset;
                float* out = ports.out[c]->buffer + offset;
                if (in != out) std::memmove(out, in, size_t(frames) * sizeof(float));
            }
        }
        return;
    }
    if (!toOutputs && frames > fDelayLength) {
        // Only the newest line's worth can ever be read back; the rest would be overwritten. The
        // write position moves by whole turns of the line, which keeps the read position trailing
        // the newest sample by the latency.
        offset += frames - fDelayLength;
        fDelayWrite += uint32_t(frames - fDelayLength);
        frames = fDelayLength;
    }
    // Each transfer is at most two runs: up to the end of the line, then from its start.
    const auto transfer = [this, frames](uint32_t start, auto&& copy) {
        const int32_t first = std::min(frames, fDelayLength - int32_t(start));
        copy(start, 0, first);
        if (first < frames) copy(0u, first, frames - first);
    };
    for (int c = 0; c < 2; ++c) {
        float* line = fDelayLines->Line(c);
        const float* in = ports.in[c]->buffer + offset;
        transfer(fDelayWrite & fDelayMask, [&](uint32_t at, int32_t from, int32_t n) {
            std::memcpy(line + at, in + from, size_t(n) * sizeof(float));
        });
    }
    if (toOutputs) {
        // Channel 1 after channel 0: with one output it is what remains, as in the processed path.
        for (int c = 0; c < 2; ++c) {
            const float* line = fDelayLines->Line(c);
            float* out = ports.out[c]->buffer + offset;
            transfer((fDelayWrite - uint32_t(delay)) & fDelayMask, [&](uint32_t at, int32_t from, int32_t n) {
                std::memcpy(out + from, line + at, size_t(n) * sizeof(float));
            });
        }
    }
    fDelayWrite += uint32_t(frames);
}

void CWrapperProcess::CopyPieceOut(const SRenderPorts& ports, int32_t offset, int32_t frames) {
    const size_t bytes = size_t(frames) * sizeof(float);
    std::memcpy(ports.out[0]->buffer + offset, fChannels[0], bytes);
    std::memcpy(ports.out[1]->buffer + offset, fChannels[fSecondOutput], bytes);
}

void CWrapperProcess::PrepareInitialize() { SetViewsOff(true); }
