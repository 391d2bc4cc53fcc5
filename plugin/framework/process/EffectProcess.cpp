/*
 * Runs the host-facing side of an effect process: settings chunks, bypass, names and clip state in
 * CEffectProcess, audio ports and rendering in CEffectProcessBW. Initialize copies the channel
 * layout and enable code from the process type, and later calls answer from those copies. Settings
 * travel through one shared parser, fParser: writing fills it from the controls, reading parses a
 * chunk into it and then looks up controls by key, so two chunk operations must not overlap. In
 * CEffectProcessBW the port calls fill the slots that are handed to the adaptor, and the bypass
 * control is mirrored in an atomic that the render calls read.
 */
#include "framework/process/EffectProcess.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"
#include "framework/process/EffectGroup.h"
#include "framework/process/EffectType.h"
#include "framework/process/RenderPortHooks.h"
#include "framework/process/ViewHooks.h"
#include "base/ModuleGlobals.h"
#include "base/NameAlternatives.h"
#include "base/Outputs.h"

namespace {

// The chunk key of a control: its ID as four characters, high byte first, ending at the first
// zero byte (so the small IDs of this module all give the empty key).
std::string ChunkKey(uint32_t id) {
    // For example 0x47414900 gives "GAI": the bytes 0x47, 0x41 and 0x49 are taken and the zero
    // byte stops the loop.
    std::string key;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xFF);
        if (c == 0) break;
        key += c;
    }
    return key;
}

// The value text of a control value, as the host would see it at full width.
std::string ValueText(CPluginControl_Continuous& control, int32_t value) {
    char text[256] = {};
    control.ValueToText(text, 255, value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CEffectProcess

CEffectProcess::CEffectProcess() {
    // The controls chunk must stay the first entry: GetChunkCount and GetChunkID leave out
    // position 0 when there is no control to save. fChunkLengths runs in step with fChunks, index
    // for index.
    fChunks.push_back(SChunkEntry{kControlsChunkID, kControlsChunkName});
    fChunkLengths.push_back(0);  // its size is always computed
}

CEffectProcess::~CEffectProcess() = default;

bool CEffectProcess::SetMasterBypassControl(int32_t index) {
    fMasterBypass = index;
    if (!HasControl(index)) return false;
    auto* discrete = GetControl(index)->AsDiscrete();
    // Exclusion goes by control ID, so a control with ID 0 cannot be excluded; the index recorded
    // above is kept even when this answers false.
    if (discrete == nullptr || discrete->GetID() == 0) return false;
    fExcludedControls.insert(discrete->GetID());
    ControlsChanged();  // the controls chunk leaves it out from now on
    return true;
}

void CEffectProcess::AddChunk(uint32_t chunkID, const std::string& name, int32_t dataLength) {
    fChunks.push_back(SChunkEntry{chunkID, name});
    fChunkLengths.push_back(dataLength);
    // Lets GetChunkSize answer from the table of lengths; the controls chunk and "midi" do not
    // switch that on.
    if (chunkID != kControlsChunkID && chunkID != FourCC("midi")) fCustomChunks = 1;
}

int32_t CEffectProcess::Initialize() {
    if (auto* type = dynamic_cast<CEffectType*>(GetProcessType())) {
        fInputChannels = type->InputChannels();
        fOutputChannels = type->OutputChannels();
        fEnableCode = type->EnableCode();
        fStemFormats[0] = type->InputStemFormat();
        fStemFormats[1] = type->OutputStemFormat();
        fStemFormats[2] = type->ThirdStemFormat();
        int32_t keyStem = 0;
        type->GetCapability(5, &keyStem);
        fKeyInputStem = keyStem;
    }
    // Runs after the type's layout is copied and before the clip tables are sized, so it can read
    // the one and still change the size of the other.
    PrepareInitialize();
    if (fClipTableSize > 0) {
        fClipValues.assign(size_t(fClipTableSize), 0);
        fClipFlags.assign(size_t(fClipTableSize), 0);
    }
    CDSPProcess::Initialize();
    int16_t count = 0;
    GetControlCount(&count);
    // Eight controls with one excluded leave 7 to save; at 0 the controls chunk is hidden from the
    // host. The count is taken here, so a control must be excluded before this point to be left
    // out of it.
    fSavedControlCount = int32_t(count) - int32_t(fExcludedControls.size());
    return 0;
}

int32_t CEffectProcess::KeyDown(EventRecord* event, uint8_t* handled) {
    uint8_t done = 0;
    CDSPProcess::KeyDown(event, &done);
    if (done == 0) done = HandleUnhandledKey(event) ? 1 : 0;
    if (handled) *handled = done;
    return 0;
}

int32_t CEffectProcess::SetBypassState(int32_t, uint8_t on) {
    if (fMasterBypass == 0) return 0;
    // The two ends of the control range stand for on and off; GetBypassState reads a value from 0
    // upwards as on.
    return SetControlValueInternal(fMasterBypass, on ? INT32_MAX : INT32_MIN);
}

int32_t CEffectProcess::GetBypassState(int32_t, uint8_t* on) {
    ClearOut(on);
    if (fMasterBypass == 0) return 0;
    int32_t value = 0;
    const int32_t result = GetControlValue(fMasterBypass, &value);
    if (on) *on = value >= 0 ? 1 : 0;
    return result;
}

int32_t CEffectProcess::GetMasterBypassControl(int32_t* index) {
    if (index) *index = fMasterBypass;
    return 0;
}

int32_t CEffectProcess::GetInputChannelCount(int16_t* count) {
    if (count) *count = fInputChannels;
    return 0;
}

int32_t CEffectProcess::GetOutputChannelCount(int16_t* count) {
    if (count) *count = fOutputChannels;
    return 0;
}

// Settings chunks.

void CEffectProcess::BuildControlsChunk() {
    fParser.Clear();
    // Stops at the first index without a control, so controls must be numbered from 1 without
    // gaps. Continuous controls are stored as their real value and discrete ones as an index, not
    // as raw control values, and LoadControlFromChunk must read the same kinds back.
    for (int32_t i = 1; HasControl(i); ++i) {
        CPluginControl* control = GetControl(i);
        if (fExcludedControls.count(control->GetID()) != 0) continue;
        if (auto* continuous = control->AsContinuous())
            fParser.AddDouble(ChunkKey(control->GetID()), continuous->GetContinuousValue());
        else if (auto* discrete = control->AsDiscrete())
            fParser.AddLong(ChunkKey(control->GetID()), discrete->GetIndex());
    }
}

int32_t CEffectProcess::GetChunkCount(int32_t* count) {
    if (count) *count = int32_t(fChunks.size()) - (fSavedControlCount <= 0 ? 1 : 0);
    return 0;
}

int32_t CEffectProcess::GetChunkID(int32_t index, uint32_t* chunkID) {
    // Index 1 maps to position 0, the controls chunk, when there are controls to save, and
    // otherwise to position 1, past it.
    const int32_t position = fSavedControlCount <= 0 ? index : index - 1;  // 0-based in the table
    if (index < 1 || position >= int32_t(fChunks.size())) return CDSPProcess::GetChunkID(index, chunkID);
    if (chunkID) *chunkID = fChunks[size_t(position)].id;
    return 0;
}

int32_t CEffectProcess::GetChunkName(uint32_t chunkID, unsigned char* name) {
    if (name == nullptr) return 0;
    for (const SChunkEntry& chunk : fChunks) {
        // The loop runs on after a hit: if an ID is listed twice the later name stands, and an
        // unknown ID leaves name untouched.
        if (chunk.id == chunkID) WritePString(chunk.name, name);
    }
    return 0;
}

int32_t CEffectProcess::GetChunkSize(uint32_t chunkID, int32_t* size) {
    if (chunkID == kControlsChunkID) {
        // The size depends on which controls there are, not on their values: it is computed again
        // only after the controls changed.
        if (fControlsChunkSize == 0 || fControlsChunkVersion != ControlsVersion()) {
            BuildControlsChunk();
            fControlsChunkSize = fParser.GetRecordSize();
            fControlsChunkVersion = ControlsVersion();
        }
        if (size) *size = fControlsChunkSize;
        return 0;
    }
    if (fCustomChunks != 0) {
        for (size_t i = 0; i < fChunks.size(); ++i) {
            if (fChunks[i].id != chunkID) continue;
            // The table holds the length of the data alone, so a chunk of 100 data bytes reports
            // 100 + kChunkHeaderSize.
            if (size) *size = fChunkLengths[i] + kChunkHeaderSize;
            return 0;
        }
    }
    return CDSPProcess::GetChunkSize(chunkID, size);
}

int32_t CEffectProcess::GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunkID != kControlsChunkID) return CDSPProcess::GetChunk(chunkID, chunk);
    if (chunk == nullptr) return err::kNullOut;
    BuildControlsChunk();
    // The host sized the record by the size it was last told: a record that has grown since (the
    // controls changed in between) is refused rather than written beyond that.
    if (fControlsChunkSize != 0 && fParser.GetRecordSize() > fControlsChunkSize) return err::kChunk;
    fParser.Write(chunk);
    return 0;
}

int32_t CEffectProcess::SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunkID != kControlsChunkID) return 0;
    if (chunk == nullptr) return err::kNullOut;
    // Fills fParser, from which LoadControlFromChunk reads, so it must run before the loop. The
    // master bypass is skipped there, so loading settings does not switch bypass.
    ParseChunk(chunk);
    for (int32_t i = 1; HasControl(i); ++i) {
        if (i != fMasterBypass) LoadControlFromChunk(i, false);
    }
    return 0;
}

int32_t CEffectProcess::LoadControlFromChunk(int32_t index, bool internal) {
    if (!HasControl(index)) return 0;
    CPluginControl* control = GetControl(index);
    const std::string key = ChunkKey(control->GetID());
    int32_t value;
    if (auto* continuous = control->AsContinuous()) {
        double x = 0;
        // A key missing from the chunk is no error: the control keeps its value, so chunks with
        // fewer controls still load.
        if (!fParser.GetDouble(key, &x)) return 0;
        value = continuous->ContinuousToValue(x);
    } else if (auto* discrete = control->AsDiscrete()) {
        int32_t i = 0;
        if (!fParser.GetLong(key, &i)) return 0;
        value = discrete->IndexToValue(i);
    } else {
        return err::kUnexpected;
    }
    return internal ? SetControlValueInternal(index, value) : SetControlValue(index, value);
}

int32_t CEffectProcess::CompareChunk(SFicPlugInChunk* chunk, uint8_t* equal) {
    // Cleared first, so an early return of 0 inside the loop reports a difference.
    ClearOut(equal);
    if (chunk == nullptr) return err::kNullOut;
    if (chunk->chunkID != kControlsChunkID) {
        if (equal) *equal = 1;
        return 0;
    }
    ParseChunk(chunk);
    for (int32_t i = 1; HasControl(i); ++i) {
        if (i == fMasterBypass) continue;
        CPluginControl* control = GetControl(i);
        const std::string key = ChunkKey(control->GetID());
        if (auto* continuous = control->AsContinuous()) {
            double stored = 0;
            if (!fParser.GetDouble(key, &stored)) continue;
            // Continuous values are compared as text, so a difference too small to show does not
            // count. The current value takes the same trip through ContinuousToValue, so both
            // sides are rounded alike: if both read "3.0" they are equal.
            const std::string storedText = ValueText(*continuous, continuous->ContinuousToValue(stored));
            const std::string currentText =
                ValueText(*continuous, continuous->ContinuousToValue(continuous->GetContinuousValue()));
            if (storedText != currentText) return 0;
        } else if (auto* discrete = control->AsDiscrete()) {
            int32_t stored = 0;
            if (!fParser.GetLong(key, &stored)) continue;
            if (discrete->IndexToValue(stored) != discrete->IndexToValue(discrete->GetIndex())) return 0;
        }
    }
    if (equal) *equal = 1;
    return 0;
}

// Names, strings, stems, meters and clips.

int32_t CEffectProcess::GetBaseName(char* text) {
    if (text == nullptr) return 0;
    text[0] = 0;
    if (auto* group = dynamic_cast<CEffectGroup*>(gProcessGroup)) {
        const std::string& base = group->MessageBaseName();
        // Writes a zero-terminated string, unlike the length-prefixed names elsewhere; text needs
        // room for kMaxPStringLength + 1 bytes.
        const size_t length = std::min(base.size(), size_t(kMaxPStringLength));
        std::memcpy(text, base.data(), length);
        text[length] = 0;
    }
    return 0;
}

int32_t CEffectProcess::GetNamedString(int32_t id, unsigned char* text) {
    for (const SNamedString& entry : fNamedStrings) {
        if (entry.id == id && text != nullptr) {
            WritePString(entry.text, text);
            break;
        }
    }
    return 0;
}

int32_t CEffectProcess::GetStemInfoCount(int32_t* count) {
    if (count) *count = int32_t(fStemInfos.size());
    return 0;
}

int32_t CEffectProcess::GetStemInfo(int32_t index, SFicPlugInStemInfo* info) {
    // Stem indexes start at 0, unlike control and chunk indexes. One out of range answers 0 with
    // info untouched.
    if (info == nullptr || index < 0 || size_t(index) >= fStemInfos.size()) return 0;
    const SStemInfo& stem = fStemInfos[size_t(index)];
    info->count = std::min(stem.count, int32_t(1));
    info->value = stem.value;
    info->format = stem.format;
    WritePString(stem.name, info->name);
    return 0;
}

int32_t CEffectProcess::HasClipped(uint8_t* clipped) {
    // fClipped latches: once a flag of 1 has been seen here it keeps answering 1 until ClearClip.
    if (std::find(fClipFlags.begin(), fClipFlags.end(), uint8_t(1)) != fClipFlags.end()) fClipped = 1;
    if (clipped) *clipped = fClipped;
    return 0;
}

int32_t CEffectProcess::ClearClip() {
    fClipped = 0;  // no meters keep peaks in this module
    return 0;
}

// The root view is a dialog view of the process's own dialog resource.
CPlugInView* CEffectProcess::CreateRootView() {
    const CViewHooks* views = ViewHooks();
    return ViewsOff() || views == nullptr ? nullptr : views->NewDialogView(fDialogResourceID);
}

// ---------------------------------------------------------------------------------------------
// CEffectProcessBW

CEffectProcessBW::CEffectProcessBW() = default;

void CEffectProcessBW::DetachAdaptor() {
    CAdaptorPlugIn* adaptor = fAdaptor;
    // Emptied before the adaptor is destroyed, so code reached during the destruction finds none
    // and the destructor does not destroy it again.
    fAdaptor = nullptr;
    if (adaptor != nullptr) RenderPortHooks()->Destroy(adaptor);
}

CEffectProcessBW::~CEffectProcessBW() {
    if (fEnableCode == 3 && fAdaptor != nullptr) RenderPortHooks()->Destroy(fAdaptor);
}

int32_t CEffectProcessBW::Initialize() {
    CEffectProcess::Initialize();
    InitializeOffline();
    return 0;
}

// Ports are numbered from 1 and the slots from 0, so port 2 lives in fInputs[1].
SPortRecord* CEffectProcessBW::InputPort(int32_t port) const { return IsPort(port) ? fInputs[port - 1] : nullptr; }
SPortRecord* CEffectProcessBW::OutputPort(int32_t port) const { return IsPort(port) ? fOutputs[port - 1] : nullptr; }

int32_t CEffectProcessBW::IsInputConnected(int32_t port, uint8_t* connected) {
    if (!IsPort(port)) return err::kPortRange;
    if (connected) *connected = fInputs[port - 1] != nullptr ? 1 : 0;
    return 0;
}

int32_t CEffectProcessBW::IsOutputAvailable(int32_t port, uint8_t* available) {
    if (available) *available = IsPort(port) && fOutputs[port - 1] == nullptr ? 1 : 0;
    return 0;
}

int32_t CEffectProcessBW::IsOutputConnected(int32_t port, uint8_t* connected) {
    if (!IsPort(port)) return err::kPortRange;
    if (connected) *connected = fOutputs[port - 1] != nullptr ? 1 : 0;
    return 0;
}

int32_t CEffectProcessBW::ConnectInput(int32_t port, void* record) {
    auto* port_record = static_cast<SPortRecord*>(record);
    // Done before the range check, so a key-input stem outside the port slots still switches the
    // flag.
    if (fKeyInputStem > 0 && port == fKeyInputStem) {
        // The key-input flag follows what the slot holds: connecting null empties it.
        if (port_record != nullptr)
            SetKeyInputActive();
        else
            ClearKeyInputActive();
    }
    if (!IsPort(port)) return err::kPortRange;
    SPortRecord*& slot = fInputs[port - 1];
    // An occupied slot takes only null, which empties it; replacing a record means emptying the
    // slot first.
    if (slot != nullptr && port_record != nullptr) return err::kInputInUse;
    slot = port_record;
    return 0;
}

int32_t CEffectProcessBW::ConnectOutput(int32_t port, void* record) {
    if (!IsPort(port)) return err::kPortRange;
    SPortRecord*& slot = fOutputs[port - 1];
    if (slot != nullptr && record != nullptr) return err::kOutputInUse;
    slot = static_cast<SPortRecord*>(record);
    return 0;
}

int32_t CEffectProcessBW::DisconnectInput(int32_t port) {
    if (fKeyInputStem > 0 && port == fKeyInputStem) ClearKeyInputActive();
    if (!IsPort(port)) return err::kPortRange;
    if (fInputs[port - 1] == nullptr) return err::kNotConnected;
    fInputs[port - 1] = nullptr;
    return 0;
}

int32_t CEffectProcessBW::DisconnectOutput(int32_t port) {
    if (!IsPort(port)) return err::kPortRange;
    if (fOutputs[port - 1] == nullptr) return err::kNotConnected;
    fOutputs[port - 1] = nullptr;
    return 0;
}

int32_t CEffectProcessBW::GetDefaultFormat(int16_t, int16_t, SFicAudioFormat* format) {
    if (format == nullptr) return err::kNullOut;
    format->a = 1;
    format->b = 2;
    format->c = 1;
    format->rate = 44100.0f;
    return 0;
}

int32_t CEffectProcessBW::CheckFormat(int16_t, int16_t, SFicAudioFormat* format) {
    // The first three fields must match what GetDefaultFormat hands out; the rate is free apart
    // from 0, so 48000 passes.
    if (format == nullptr || format->a != 1 || format->b != 2 || format->c != 1 || format->rate == 0.0f)
        return err::kBadFormat;
    return 0;
}

int32_t CEffectProcessBW::PropagateRegion(int32_t) {
    const SPortRecord* input = fInputs[0];
    if (input == nullptr) return 0;
    int16_t outputs = 0;
    GetOutputChannelCount(&outputs);
    // The region of input 1 goes to the connected outputs. The bound includes kPortCount, so a
    // larger channel count does not run past fOutputs.
    for (int32_t port = 1; port <= std::min(int32_t(outputs), kPortCount); ++port) {
        if (SPortRecord* output = fOutputs[port - 1]) {
            output->regionStart = input->regionStart;
            output->regionLength = input->regionLength;
        }
    }
    return 0;
}

int32_t CEffectProcessBW::RenderAndCount(int32_t* count) {
    const int32_t produced = Render(fBypass.load(std::memory_order_relaxed));
    // Adds to the caller's total: 64 with 32 produced becomes 96. The caller must therefore set
    // count beforehand.
    if (count) *count += produced;
    return 0;
}

int32_t CEffectProcessBW::RenderAltAndCount(int32_t* count) {
    const int32_t produced = RenderAlternative(fBypass.load(std::memory_order_relaxed));
    if (count) *count += produced;
    return 0;
}

int32_t CEffectProcessBW::SetControlValueInternal(int32_t index, int32_t value) {
    // The render calls read this atomic copy rather than the control. Relaxed order keeps the flag
    // itself whole but orders no other data with it. SetBypassState's INT32_MAX stores 1 and its
    // INT32_MIN stores 0.
    if (fMasterBypass != 0 && index == fMasterBypass) fBypass.store(value > 0 ? 1 : 0, std::memory_order_relaxed);
    return CEffectProcess::SetControlValueInternal(index, value);
}

int32_t CEffectProcessBW::GetNamedString(int32_t id, unsigned char* text) {
    if (id != 5) return CEffectProcess::GetNamedString(id, text);
    if (text == nullptr) return err::kNullOut;
    // The text arrives and leaves as a length-prefixed string.
    const size_t length = text[0];
    // A length of 3 with "abc" becomes "abc" and a zero: the shift frees the byte at text[length],
    // which takes the terminator. The ranges overlap, so memmove is needed rather than memcpy.
    std::memmove(text, text + 1, length);
    text[length] = 0;
    const int32_t result = GetNamedStringFive(reinterpret_cast<char*>(text));
    // GetNamedStringFive may have changed the length, so it is measured again, and capped because
    // the prefix is one byte.
    const size_t out = std::min(std::strlen(reinterpret_cast<const char*>(text)), size_t(kMaxPStringLength));
    std::memmove(text + 1, text, out);
    text[0] = uint8_t(out);
    return result;
}

int32_t CEffectProcessBW::GetShortStatus(int16_t* status) { return ClearOut(status); }

int32_t CEffectProcessBW::AttachAdaptor(uint32_t manufacturerID, uint32_t productID, uint32_t typeID, void* hostContext,
                                        int32_t reference) {
    const CRenderPortHooks* ports = RenderPortHooks();
    if (ports == nullptr) return err::kOutOfMemory;
    CAdaptorPlugIn* adaptor = nullptr;
    try {
        // Attached into a local first, so that a failure leaves the present adaptor in place.
        // Exceptions of other kinds than the two caught below pass to the caller.
        adaptor = ports->Attach({manufacturerID, productID, typeID, hostContext, reference}, *this, fInputs, fOutputs);
        if (adaptor == nullptr) return err::kOutOfMemory;
    } catch (const CORBError& error) {
        return error.Code();
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    if (fAdaptor != nullptr) ports->Destroy(fAdaptor);
    fAdaptor = adaptor;
    return 0;
}
