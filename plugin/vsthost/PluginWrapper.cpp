// The wrapped-effect host.
//
// Audio and state transfers are kept apart by two flags. Process raises "processing" and then
// looks at "chunk busy"; a transfer raises "chunk busy" and then waits until "processing" is
// clear. Both flags are sequentially consistent atomics, so of the two sides at least one sees
// the other's flag: either the block sees the transfer and leaves the effect alone, or the
// transfer sees the block and waits for it to end. No block runs while a transfer owns the effect.
#include "vsthost/PluginWrapper.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/ModuleGlobals.h"
#include "vsthost/HostCallback.h"
#include "base/ScopeExit.h"

std::atomic<int32_t> CPluginWrapper::sInstanceCount{0};

namespace {

// Size of the state's trailer: the marker and the current program.
constexpr int kTrailerBytes = 8;
// Room that the effect may fill when it writes a program name (the state keeps 64 bytes of it).
constexpr size_t kNameScratchBytes = 1024;

void WriteBE32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t ReadBE32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

int32_t ClampToInt32(int64_t value) { return int32_t(std::min<int64_t>(value, INT32_MAX)); }

}  // namespace

CPluginWrapper::CPluginWrapper(CEffectProcess* owner) : fOwner(owner) {
    fEvents = std::make_unique<VstMidiEvent[]>(2 * kMaxEvents);
    for (int list = 0; list < 2; ++list) {
        fEventLists[list] = std::make_unique<SEventList>();
        for (int i = 0; i < kMaxEvents; ++i)
            fEventLists[list]->events[i] = reinterpret_cast<VstEvent*>(&fEvents[list * kMaxEvents + i]);
    }
    fDeliverList = fEventLists[0].get();
    fCollectList = fEventLists[1].get();

    fLightEntry = os::EnableProcessWideBarrier();
    fTimeInfo.sampleRate = kDefaultSampleRate;
    fTimeInfo.tempo = 120.0;
    fTimeInfo.timeSigNumerator = 4;
    fTimeInfo.timeSigDenominator = 4;
    fTimeInfo.flags = kVstPpqPosValid | kVstTempoValid;

    // The editor's window class lives as long as any wrapper of the module.
    if (sInstanceCount.load() == 0) os::RegisterWindowClass(ModuleInstance(), kWindowClassName, &EditorWindowMessage);
    ++sInstanceCount;
}

CPluginWrapper::~CPluginWrapper() {
    // Each step runs however the effect's previous call ended: what it throws stops here.
    base::Quietly([this] {
        if (fEditorOpen) CloseEditor();
    });
    base::Quietly([this] {
        if (fResumed) Suspend();
    });
    base::Quietly([this] {
        if (fEffectOpen) UnloadPlugin();
    });
    // A core lib whose effect was rejected is still loaded.
    ReleaseLibrary();
    FreeBuffers();
    if (--sInstanceCount == 0) os::UnregisterWindowClass(ModuleInstance(), kWindowClassName);
}

void CPluginWrapper::SetCallback(void*, CPluginWrapperCallback* callback) {
    // Both sides are sequentially consistent: a notifier counts itself and then reads the
    // callback, this stores it and then reads the count, so one of them sees the other.
    fCallback.store(callback);
    if (callback == nullptr)
        while (fCallbackUsers.load() != 0) std::this_thread::yield();
}

int32_t CPluginWrapper::LoadPlugin(const char* fileName) {
    if (fEffectOpen) UnloadPlugin();
    ReleaseLibrary();
    fFileName = fileName != nullptr ? fileName : "";
    std::string reason;
    fLibrary = os::LoadLibraryByName(fFileName, &reason);
    if (fLibrary == nullptr) {
        ShowLoadFailure(ELoadFailure::kNotFound, reason);
        return kNoEffect;
    }
    fLibraryPath = os::LibraryPath(fLibrary);
    void* entry = os::FindEffectEntry(fLibrary);
    if (entry == nullptr) {
        ShowLoadFailure(ELoadFailure::kNoEntryPoint);
        ReleaseLibrary();
        return kNoEffect;
    }
    return OpenEffect(reinterpret_cast<VstEntryProc>(entry));
}

int32_t CPluginWrapper::LoadEntry(VstEntryProc entry) {
    if (fEffectOpen) UnloadPlugin();
    ReleaseLibrary();
    return OpenEffect(entry);
}

std::string CPluginWrapper::LoadFailureText(ELoadFailure cause, const std::string& fileName, const std::string& foundAt,
                                            const std::string& detail, int32_t magic) {
    std::string why;
    switch (cause) {
        case ELoadFailure::kNotFound: why = "not found" + (detail.empty() ? std::string() : " (" + detail + ")"); break;
        case ELoadFailure::kNoEntryPoint:
            why = "no entry point (it exports none of main, Main and VSTPluginMain)";
            break;
        case ELoadFailure::kNullEntryResult: why = "its entry point returned no effect"; break;
        case ELoadFailure::kBadMagic: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", unsigned(uint32_t(magic)));
            why = std::string("bad magic ") + hex + " (an effect starts with 'VstP')";
            break;
        }
        case ELoadFailure::kNullDispatcher: why = "its effect has no dispatcher"; break;
    }
    std::string where;
    if (!fileName.empty()) where = foundAt.empty() ? fileName : fileName + " (" + foundAt + ")";
    return std::string(kLoadFailureText) + "\n" + (where.empty() ? why : where + ": " + why);
}

void CPluginWrapper::ShowLoadFailure(ELoadFailure cause, const std::string& detail, int32_t magic) {
    os::ShowMessage(LoadFailureText(cause, fFileName, fLibraryPath, detail, magic));
}

int32_t CPluginWrapper::OpenEffect(VstEntryProc entry) {
    fEntry = entry;
    AEffect* record = entry != nullptr ? entry(&HostCallback) : nullptr;
    if (record == nullptr) {
        ShowLoadFailure(ELoadFailure::kNullEntryResult);
        ReleaseLibrary();
        return kNoEffect;
    }
    if (record->dispatcher == nullptr) {
        fEntryReturned = true;
        ShowLoadFailure(ELoadFailure::kNullDispatcher);
        return kNoEffect;
    }
    record->resvd1 = reinterpret_cast<intptr_t>(this);
    if (record->magic != kEffectMagic) {
        fEntryReturned = true;
        ShowLoadFailure(ELoadFailure::kBadMagic, {}, record->magic);
        return kNoEffect;
    }

    // Installing the effect is a transfer too: a block running meanwhile must not see it half set.
    const CTransfer transfer(*this);
    fEffect = record;
    fDispatcher = record->dispatcher;
    fProcessReplacing = record->processReplacing;
    fSetParameter = record->setParameter;
    fGetParameter = record->getParameter;
    Dispatch(effOpen, 0, 0, nullptr, 0.0f);
    Dispatch(effSetSampleRate, 0, 0, nullptr, kDefaultSampleRate);
    fEffectOpen = true;
    fInputCount = record->numInputs;
    fOutputCount = record->numOutputs;
    fParameterLockCount = std::max(record->numParams, 0);
    fParameterLocks = std::make_unique<std::atomic<int32_t>[]>(size_t(fParameterLockCount));
    fChannelCount = std::max({fInputCount, fOutputCount, 2});
    fPieceChannelCount = std::max(EffectChannelCount(), 4);
    fPieceChannels = std::make_unique<float*[]>(size_t(fPieceChannelCount));
    ReadLatency();

    fEntryReturned = true;
    return 0;
}

void CPluginWrapper::UnloadPlugin() {
    if (fEditorOpen) CloseEditor();
    if (fResumed) Suspend();
    {
        // However effClose ends, the effect is closed for the wrapper.
        const CTransfer transfer(*this);
        const base::CScopeExit forget([this] {
            fEffect = nullptr;
            fDispatcher = nullptr;
            fProcessReplacing = nullptr;
            fSetParameter = nullptr;
            fGetParameter = nullptr;
            fEffectOpen = false;
            fParameterLocks.reset();
            fParameterLockCount = 0;
        });
        Dispatch(effClose, 0, 0, nullptr, 0.0f);
    }
    // Only once effClose has returned: an exception that the effect threw may still need its
    // code (the destructor releases the library after it).
    ReleaseLibrary();
}

void CPluginWrapper::ReleaseLibrary() {
    fFileName.clear();
    fLibraryPath.clear();
    if (fLibrary == nullptr) return;
    os::ReleaseLibrary(fLibrary);
    fLibrary = nullptr;
}

CPluginWrapper::EEditor CPluginWrapper::EditorKind() const {
    if ((fEffect->flags & effFlagsHasEditor) == 0) return EEditor::kNone;
    return os::EditorWindowsAvailable() ? EEditor::kEffect : EEditor::kUnshowable;
}

ERect CPluginWrapper::AskEditorRect() {
    ERect rect{};
    if (EditorKind() == EEditor::kUnshowable) return rect;
    if (EditorKind() == EEditor::kEffect) {
        ERect* reported = &fEditorRect;
        Dispatch(effEditGetRect, 0, 0, &reported, 0.0f);
        rect = reported != nullptr ? *reported : fEditorRect;
    } else {
        // One row per started group of parameters (none: one row), within what the rectangle's
        // 16-bit sides hold.
        const int64_t rows = (int64_t(fEffect->numParams) - 1) / kDefaultEditorGroup + 1;
        rect.right = kDefaultEditorWidth;
        rect.bottom = int16_t(std::clamp<int64_t>(rows * kDefaultEditorRowHeight, 0, INT16_MAX));
    }
    return rect;
}

void CPluginWrapper::GetEditorSize(int* width, int* height) {
    if (width == nullptr || height == nullptr) return;
    if (fEffect == nullptr) {
        *width = 0;
        *height = 0;
        return;
    }
    CloseLostEditor();
    ERect rect{};
    if (EditorKind() == EEditor::kEffect && fEditorWindow == nullptr) {
        // The effect tells its size with its editor open: open it in a window of its own for
        // the moment. Without that window the effect is only asked.
        os::Window temporary =
            os::CreateChildWindow(ModuleInstance(), kWindowClassName, kWindowTitle, nullptr, 0, 30, 5, 5);
        void* handle = os::EditorHandle(temporary);
        if (handle != nullptr) Dispatch(effEditOpen, 0, 0, handle, 0.0f);
        rect = AskEditorRect();
        if (handle != nullptr) Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
        if (temporary != nullptr) os::DestroyWindow(temporary);
    } else {
        // An editor that cannot be shown here answers an empty size: the module offers none.
        rect = AskEditorRect();
    }
    *width = rect.right;
    *height = rect.bottom;
}

void CPluginWrapper::OpenEditor(void* parentWindow) {
    fParentWindow = parentWindow;
    if (fEffect == nullptr) return;
    if (fEditorOpen) {
        // Open in this window already: it stays. Open in another window (a port of a second
        // window came without a null port between), or in one gone with the host's window: it
        // is closed, and opened again below in the window handed over.
        if (EditorWindowAlive() && os::WindowParent(fEditorWindow) == parentWindow) {
            fIdleCountdown = kEditorIdleCountdown;
            return;
        }
        CloseEditor();
    }
    // Without a window of the host there is nothing to open the editor in; an effect's editor
    // that cannot be shown (no real windows) is not offered: no window, nothing asked of it.
    if (parentWindow == nullptr || EditorKind() == EEditor::kUnshowable) return;
    const os::SWindowRect client = os::ClientRect(parentWindow);
    fEditorWindow = os::CreateChildWindow(ModuleInstance(), kWindowClassName, kWindowTitle, parentWindow, 0, 30, 5, 5);
    if (fEditorWindow == nullptr) return;
    // The effect's editor gets a real window or nothing.
    void* handle = EditorKind() == EEditor::kEffect ? os::EditorHandle(fEditorWindow) : nullptr;
    if (EditorKind() == EEditor::kEffect && handle == nullptr) {
        os::DestroyWindow(fEditorWindow);
        fEditorWindow = nullptr;
        return;
    }
    os::SetWindowUserData(fEditorWindow, this);
    // An effect that throws while its editor opens leaves no window behind that names the wrapper.
    const base::CScopeFail discard([this, handle] {
        if (handle != nullptr) base::Quietly([this] { Dispatch(effEditClose, 0, 0, nullptr, 0.0f); });
        os::DestroyWindow(fEditorWindow);
        fEditorWindow = nullptr;
    });
    if (handle != nullptr) Dispatch(effEditOpen, 0, 0, handle, 0.0f);
    const ERect rect = AskEditorRect();
    fEditorRect = rect;

    // At the bottom edge of the host's client area.
    os::PlaceWindow(fEditorWindow, 0, client.bottom - client.top - rect.bottom, rect.right - rect.left,
                    rect.bottom - rect.top);
    fEditorWidth = rect.right - rect.left;
    fEditorHeight = rect.bottom - rect.top;

    Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    os::ShowWindowNormal(fEditorWindow);
    os::UpdateWindow(fEditorWindow);
    os::InvalidateWindow(fEditorWindow);
    fEditorOpen = true;
    fIdleCountdown = kEditorIdleCountdown;
}

int32_t CPluginWrapper::CloseEditor() {
    const bool wasOpen = fEditorOpen;
    fEditorOpen = false;
    if (!wasOpen) return 0;
    bool destroyed = false;
    {
        // The window goes however effEditClose ends: it must not outlive the wrapper it names. A
        // window gone with the host's is not destroyed again (its handle may name another by now).
        const base::CScopeExit destroy([this, &destroyed] {
            destroyed = EditorWindowAlive() && os::DestroyWindow(fEditorWindow);
            fEditorWindow = nullptr;
        });
        Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    }
    return destroyed ? 1 : 0;
}

bool CPluginWrapper::EditorWindowAlive() const {
    return os::IsWindowOfClass(fEditorWindow, ModuleInstance(), kWindowClassName);
}

void CPluginWrapper::CloseLostEditor() {
    if (fEditorOpen && !EditorWindowAlive()) CloseEditor();
}

void CPluginWrapper::EditorWindowMessage(os::Window, void* userData, os::EWindowMessage message) {
    // Called by the system's window procedure: nothing the effect throws goes back through it.
    if (message == os::EWindowMessage::kClose && userData != nullptr)
        base::Quietly([userData] { static_cast<CPluginWrapper*>(userData)->CloseEditor(); });
}

void CPluginWrapper::GetNumChannels(int* count) {
    if (count != nullptr) *count = fChannelCount;
}

void CPluginWrapper::SetSampleRate(float rate) {
    // Written so that a rate that is not a number is replaced too.
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) rate = kDefaultSampleRate;
    fTimeInfo.sampleRate = rate;
    fSampleRate = int(rate);
    if (fEffect != nullptr) Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    ReadLatency();
}

void CPluginWrapper::SetBlockSize(int size) {
    FreeBuffers();
    fBlockSize = size;
    if (fEffect != nullptr) Dispatch(effSetBlockSize, size, size, nullptr, 0.0f);
    ReadLatency();
    AllocateBuffers();
}

int CPluginWrapper::GetBlockSize() { return fBlockSize; }

int CPluginWrapper::GetNumParameters() { return fEffect != nullptr ? fEffect->numParams : 0; }

bool CPluginWrapper::ValidParameter(int index) const {
    return fEffect != nullptr && index >= 0 && index < fEffect->numParams;
}

bool CPluginWrapper::ProgramChunks() const {
    return fEffect != nullptr && (fEffect->flags & effFlagsProgramChunks) != 0;
}

float CPluginWrapper::GetParameter(int index) { return ValidParameter(index) ? CallGetParameter(index) : 0.0f; }

void CPluginWrapper::ParameterText(int32_t opcode, int index, char* out) {
    if (out == nullptr) return;
    out[0] = 0;
    if (ValidParameter(index)) Dispatch(opcode, index, 0, out, 0.0f);
}

void CPluginWrapper::GetParameterDisplay(int index, char* out) { ParameterText(effGetParamDisplay, index, out); }

void CPluginWrapper::GetParameterDisplayAgain(int index, char* out) { GetParameterDisplay(index, out); }

void CPluginWrapper::GetParameterName(int index, char* out) { ParameterText(effGetParamName, index, out); }

void CPluginWrapper::GetParameterLabel(int index, char* out) { ParameterText(effGetParamLabel, index, out); }

void CPluginWrapper::SetParameter(int index, float value) {
    if (!ValidParameter(index) || IsParameterLocked(index)) return;
    if (double(CallGetParameter(index)) != double(value)) CallSetParameter(index, value);
}

bool CPluginWrapper::IsParameterLocked(int index) const {
    return fParameterLocks != nullptr && index >= 0 && index < fParameterLockCount &&
           fParameterLocks[size_t(index)].load() != 0;
}

void CPluginWrapper::LockParameter(int index) {
    if (fParameterLocks == nullptr || !ValidParameter(index) || index >= fParameterLockCount) return;
    fParameterLocks[size_t(index)].store(1);
}

void CPluginWrapper::UpdateCurrentProgram() {
    fCurrentProgram.store(int32_t(Dispatch(effGetProgram, 0, 0, nullptr, 0.0f)));
}

void CPluginWrapper::Resume() {
    if (fEffect != nullptr) Dispatch(effMainsChanged, 1, 1, nullptr, 0.0f);
    ReadLatency();
    fProcessedSinceResume = false;
    fResumed = true;
}

void CPluginWrapper::Suspend() {
    // Suspended however the effect's call ends: it is not suspended twice.
    fResumed = false;
    if (fEffect != nullptr) Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
}

void CPluginWrapper::QueueMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames) {
    LockEvents();
    SEventList* list = fCollectList;
    if (list->numEvents < kMaxEvents) {
        auto* event = reinterpret_cast<VstMidiEvent*>(list->events[list->numEvents]);
        *event = VstMidiEvent{};
        event->type = kVstMidiType;
        event->byteSize = int32_t(sizeof(VstMidiEvent));
        event->deltaFrames = deltaFrames;
        event->midiData[0] = char(status);
        event->midiData[1] = char(data1);
        event->midiData[2] = char(data2);
        event->midiData[3] = char(data3);
        ++list->numEvents;
        fEventsQueued.store(1, std::memory_order_release);
    }
    UnlockEvents();
}

void CPluginWrapper::Process(float** channels, int frames, const SWrapperTransport* transport) {
    ProcessInPieces(channels, fChannelCount, frames, frames, transport);
}

void CPluginWrapper::ProcessInPieces(float** channels, int channelCount, int frames, int piece,
                                     const SWrapperTransport* transport, int scratchFrom) {
    EnterProcessing();
    // Leaving only has to publish the block's writes to the transfer that waits for it; it leaves
    // however the effect's calls end.
    const base::CScopeExit leave([this] { fProcessing.store(0, std::memory_order_release); });
    // The effect reads and writes as many channels as its record declares now; an effect that
    // declares more than it did when opened (or than the caller hands) is left alone.
    const auto fits = [&] {
        const int declared = std::max({fEffect->numInputs, fEffect->numOutputs, 0});
        return declared <= std::min(channelCount, fPieceChannelCount) && EffectChannelCount() <= kMaxChannels;
    };
    if (fChunkBusy.load() == 0 && fEffect != nullptr && fits()) {
        if (transport != nullptr) {
            fTimeInfo.tempo = transport->tempo;
            fTimeInfo.ppqPos = double(transport->position) / 960000.0;
            const bool playing = transport->playing != 0;
            if (playing != ((fTimeInfo.flags & kVstTransportPlaying) != 0)) {
                fTimeInfo.flags |= kVstTransportChanged;
                if (playing)
                    fTimeInfo.flags |= kVstTransportPlaying;
                else
                    fTimeInfo.flags &= ~kVstTransportPlaying;
            }
        }

        // The audio thread never waits for the list lock: while a queueing thread holds it, the
        // events stay collected and go out with the next block.
        // Most blocks find nothing queued and touch no lock at all.
        if (fEventsQueued.load(std::memory_order_acquire) != 0 && TryLockEvents()) {
            std::swap(fDeliverList, fCollectList);
            fEventsQueued.store(0, std::memory_order_relaxed);
            UnlockEvents();
        }

        // The block's events and transport change are handed over once, whatever the effect does
        // with them.
        const base::CScopeExit delivered([this] {
            fTimeInfo.flags &= ~kVstTransportChanged;
            fDeliverList->numEvents = 0;
        });
        if (fDeliverList->numEvents > 0) Dispatch(effProcessEvents, 0, 0, fDeliverList, 0.0f);
        const int count = std::min(channelCount, fPieceChannelCount);
        const int scratch = std::clamp(scratchFrom, 0, count);
        // The scratch channels that the effect reads: silence before every call.
        const int silentUpTo = std::min(count, std::max(fEffect->numInputs, 0));
        const auto clearScratch = [&](int n) {
            for (int c = scratch; c < silentUpTo; ++c) std::memset(channels[c], 0, size_t(n) * sizeof(float));
        };
        if (piece >= frames || piece < 1) {
            clearScratch(frames);
            CallProcessReplacing(channels, frames);
        } else {
            float** at = fPieceChannels.get();
            for (int c = scratch; c < count; ++c) at[c] = channels[c];
            for (int offset = 0; offset < frames; offset += piece) {
                const int n = std::min(piece, frames - offset);
                for (int c = 0; c < scratch; ++c) at[c] = channels[c] + offset;
                clearScratch(n);
                CallProcessReplacing(at, n);
            }
        }
        // Many effects settle their latency only once they process.
        if (!fProcessedSinceResume) {
            fProcessedSinceResume = true;
            ReadLatency();
        }
    }
}

void CPluginWrapper::LockEvents() {
    while (fEventLock.exchange(1, std::memory_order_acquire) != 0)
        while (fEventLock.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
}

bool CPluginWrapper::TryLockEvents() { return fEventLock.exchange(1, std::memory_order_acquire) == 0; }

void CPluginWrapper::UnlockEvents() { fEventLock.store(0, std::memory_order_release); }

void CPluginWrapper::EnterProcessing() {
    // A block raises its flag and then looks at the transfer's; a transfer raises its flag and
    // then looks at the block's, so each side needs its store ordered before its load. The audio
    // thread gets that for free when the transfer makes every thread pass a barrier instead.
    if (fLightEntry) {
        fProcessing.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        fProcessing.store(1);
    }
}

void CPluginWrapper::BeginTransfer() {
    fChunkBusy.store(1);
    if (fLightEntry) os::ProcessWideBarrier();
    WaitUntilNotProcessing();
}

void CPluginWrapper::EndTransfer() { fChunkBusy.store(0); }

void CPluginWrapper::WaitUntilNotProcessing() const {
    while (fProcessing.load() != 0) std::this_thread::yield();
}

int64_t CPluginWrapper::ParameterStateSize() const {
    const int64_t params = std::max(fEffect->numParams, 0);
    const int64_t programs = std::max(fEffect->numPrograms, 0);
    return (params + 16) * programs * 4 + 16;
}

void CPluginWrapper::GetChunkSize(int* size) {
    if (size == nullptr) return;
    *size = fEffect != nullptr ? ClampToInt32(ParameterStateSize()) : kTrailerBytes;
}

int32_t CPluginWrapper::GetChunk(void* destination, int32_t capacity, int32_t* size) {
    auto* out = static_cast<uint8_t*>(destination);
    if (out == nullptr) capacity = 0;
    if (fEffect == nullptr) {
        // The empty state: eight bytes that a restore ignores.
        if (size != nullptr) *size = kTrailerBytes;
        if (capacity < kTrailerBytes) return kStateTooLarge;
        std::memset(out, 0, kTrailerBytes);
        return 0;
    }
    UpdateCurrentProgram();
    return ProgramChunks() ? GetProgramChunkState(out, capacity, size) : GetParameterState(out, capacity, size);
}

int32_t CPluginWrapper::GetProgramChunkState(uint8_t* out, int32_t capacity, int32_t* size) {
    void* data = nullptr;
    const intptr_t length = Dispatch(effGetChunk, 0, 0, &data, 0.0f);
    if (size != nullptr) *size = 0;
    if (length < 0) return kStateMalformed;
    const int64_t dataBytes = (length != 0 && data != nullptr) ? int64_t(length) : 0;
    const int64_t total = dataBytes + kTrailerBytes;
    if (size != nullptr) *size = ClampToInt32(total);
    if (total > capacity) return kStateTooLarge;
    if (dataBytes > 0) std::memcpy(out, data, size_t(dataBytes));
    WriteBE32(out + dataBytes, uint32_t(kStateMarker));
    WriteBE32(out + dataBytes + 4, uint32_t(fCurrentProgram.load()));
    return 0;
}

int32_t CPluginWrapper::GetParameterState(uint8_t* out, int32_t capacity, int32_t* size) {
    const int32_t params = std::max(fEffect->numParams, 0);
    const int32_t programs = std::max(fEffect->numPrograms, 0);
    const int64_t total = ParameterStateSize();
    if (size != nullptr) *size = ClampToInt32(total);
    if (total > capacity) return kStateTooLarge;

    const int32_t current = fCurrentProgram.load();
    const CTransfer transfer(*this);
    // An effect that throws while its programs are read is put back on its current program (what
    // it throws then as well is dropped; the first exception goes on).
    const base::CScopeFail putBack(
        [this, current] { base::Quietly([&] { Dispatch(effSetProgram, 0, current, nullptr, 0.0f); }); });
    WriteBE32(out, uint32_t(params));
    WriteBE32(out + 4, uint32_t(programs));
    uint8_t* at = out + 8;
    for (int32_t program = 0; program < programs; ++program) {
        Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
        char name[kNameScratchBytes] = {};
        Dispatch(effGetProgramName, 0, 0, name, 0.0f);
        const size_t length = size_t(std::find(name, name + kStateNameBytes, '\0') - name);
        std::memset(at, 0, kStateNameBytes);
        std::memcpy(at, name, length);
        at += kStateNameBytes;
        for (int32_t param = 0; param < params; ++param, at += 4)
            WriteBE32(at, std::bit_cast<uint32_t>(GetParameter(param)));
    }
    Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
    WriteBE32(at, uint32_t(kStateMarker));
    WriteBE32(at + 4, uint32_t(current));
    return 0;
}

void CPluginWrapper::SetChunk(const void* data, int size) {
    const auto* in = static_cast<const uint8_t*>(data);
    if (in == nullptr || size < 12 || fEffect == nullptr) return;
    const int32_t marker = int32_t(ReadBE32(in + size - 8));
    if (marker != kStateMarkerOld && marker != kStateMarker) return;
    fCurrentProgram.store(int32_t(ReadBE32(in + size - 4)));

    if (ProgramChunks())
        Dispatch(effSetChunk, 0, size - kTrailerBytes, const_cast<uint8_t*>(in), 0.0f);
    else
        SetParameterState(in, size);

    {
        const CTransfer transfer(*this);
        Dispatch(effSetProgram, 0, fCurrentProgram.load(), nullptr, 0.0f);
    }
    fIdleCountdown = 2;
}

void CPluginWrapper::SetParameterState(const uint8_t* in, int size) {
    // Program records lie between the two counts and the trailer; none is read past its start.
    const int64_t end = int64_t(size) - kTrailerBytes;
    const int32_t storedParams = std::max(int32_t(ReadBE32(in)), 0);
    const int32_t storedPrograms = std::max(int32_t(ReadBE32(in + 4)), 0);
    const int32_t params = std::min(storedParams, std::max(fEffect->numParams, 0));
    const int32_t programs = std::min(storedPrograms, std::max(fEffect->numPrograms, 0));
    const int64_t recordBytes = kStateNameBytes + 4 * int64_t(storedParams);

    const CTransfer transfer(*this);
    // An effect that throws while the programs are restored is put on the state's current
    // program all the same (what it throws then as well is dropped; the first exception goes on).
    const base::CScopeFail putBack(
        [this] { base::Quietly([this] { Dispatch(effSetProgram, 0, fCurrentProgram.load(), nullptr, 0.0f); }); });
    int64_t offset = 8;
    for (int32_t program = 0; program < programs; ++program, offset += recordBytes) {
        if (offset + kStateNameBytes + 4 * int64_t(params) > end) break;
        Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
        char name[kStateNameBytes + 1] = {};
        std::memcpy(name, in + offset, kStateNameBytes);
        Dispatch(effSetProgramName, 0, 0, name, 0.0f);
        const uint8_t* values = in + offset + kStateNameBytes;
        for (int32_t param = 0; param < params; ++param)
            SetParameter(param, std::bit_cast<float>(ReadBE32(values + 4 * param)));
    }
}

int CPluginWrapper::Idle() {
    if (fIdleCountdown > 0) --fIdleCountdown;
    // Not idled in a window that is gone.
    CloseLostEditor();
    if (fEditorOpen) return int(Dispatch(effEditIdle, 0, 0, nullptr, 0.0f));
    return fIdleCountdown;
}

void CPluginWrapper::EditorEvent(int32_t, int32_t) {}

void CPluginWrapper::RedrawEditor() {
    CloseLostEditor();
    if (fEditorWindow != nullptr) os::InvalidateWindow(fEditorWindow);
}

int CPluginWrapper::IsSynth() { return fEffect != nullptr && (fEffect->flags & effFlagsIsSynth) != 0 ? 1 : 0; }

int CPluginWrapper::GetLatency() { return fLatency.load(std::memory_order_relaxed); }

void CPluginWrapper::ReadLatency() {
    fLatency.store(fEffect != nullptr ? std::max(fEffect->initialDelay, 0) : 0, std::memory_order_relaxed);
}

void CPluginWrapper::OnIOChanged() {
    // An effect may announce while its entry point or effOpen still runs: the record is set only
    // once it returned.
    if (!fEffectOpen) return;
    ReadLatency();
    Notify([](CPluginWrapperCallback& callback) { callback.OnLatencyChanged(); });
}

float CPluginWrapper::CallGetParameter(int index) {
    return fGetParameter != nullptr ? fGetParameter(fEffect, index) : 0.0f;
}

void CPluginWrapper::CallSetParameter(int index, float value) {
    if (fSetParameter != nullptr) fSetParameter(fEffect, index, value);
}

void CPluginWrapper::CallProcessReplacing(float** channels, int frames) {
    if (fProcessReplacing != nullptr) fProcessReplacing(fEffect, channels, channels, frames);
}

intptr_t CPluginWrapper::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return fDispatcher != nullptr ? fDispatcher(fEffect, opcode, index, value, ptr, opt) : 0;
}

VstTimeInfo* CPluginWrapper::GetTimeInfo() { return &fTimeInfo; }

void CPluginWrapper::AllocateBuffers() {
    fChannelBuffers.assign(size_t(fChannelCount), std::vector<float>(size_t(std::max(fBlockSize, 0))));
}

void CPluginWrapper::FreeBuffers() {
    fChannelBuffers.clear();
    fChannelBuffers.shrink_to_fit();
}

void CPluginWrapper::Reserved() {}
