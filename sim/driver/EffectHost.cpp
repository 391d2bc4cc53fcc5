/*
 * Hosts one VST 2 effect: finds its entry point in a library, opens the effect, answers its
 * callbacks and runs audio through it. Load keeps the entry point, and Open or OpenAsProcess go
 * through Start to get the effect's record; audio needs OpenAsProcess, which also lays out the
 * channel buffers. Calls into the effect are wrapped in InCall, whose thread-local site lets the
 * callback log tell what the host was doing when the effect called back. The latency is read again
 * wherever the effect may have changed it, and RenderOffline relies on that to line its output up
 * with the input.
 */
#include "driver/EffectHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vsthost/Vst2.h"
#include "driver/Breadcrumbs.h"
#include "driver/Loader.h"
#include "os/Os.h"

namespace simdriver::vst2 {
namespace {

// The host whose entry point or effOpen runs on this thread: the record does not point at its
// host before the entry point returned.
thread_local Effect* tOpening = nullptr;

// The call of the host this thread is inside now, and its opcode.
thread_local CallSite tSite = CallSite::kNone;
// Means something only while tSite is kDispatcher; the other call sites set it to -1.
thread_local int32_t tSiteOpcode = -1;

// Marks the calling thread as inside one effect call for as long as the object lives. The previous
// site and opcode are saved and put back, so a nested call does not leave the outer one
// mislabelled.
class InCall {
public:
    InCall(CallSite site, int32_t opcode, const char* name, int32_t frames) : site_(tSite), opcode_(tSiteOpcode) {
        tSite = site;
        tSiteOpcode = opcode;
        breadcrumbs::EnterEffectCall(name, frames);
    }
    ~InCall() {
        breadcrumbs::LeaveEffectCall();
        tSite = site_;
        tSiteOpcode = opcode_;
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

private:
    CallSite site_;
    int32_t opcode_;
};

// The text takes 11 bytes with its terminator, so the 16-byte buffer holds every 32-bit value.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

// Names a dispatcher call for the breadcrumb. An opcode not listed, such as effGetParamName, shows
// up there just as "dispatcher".
const char* DispatcherName(int32_t opcode) {
    switch (opcode) {
        case effOpen: return "effOpen";
        case effClose: return "effClose";
        case effSetProgram: return "effSetProgram";
        case effGetProgram: return "effGetProgram";
        case effSetSampleRate: return "effSetSampleRate";
        case effSetBlockSize: return "effSetBlockSize";
        case effMainsChanged: return "effMainsChanged";
        case effEditGetRect: return "effEditGetRect";
        case effEditOpen: return "effEditOpen";
        case effEditClose: return "effEditClose";
        case effEditIdle: return "effEditIdle";
        case effGetChunk: return "effGetChunk";
        case effSetChunk: return "effSetChunk";
        case effProcessEvents: return "effProcessEvents";
        default: return "dispatcher";
    }
}

}  // namespace

// The callback handed to the entry point, in the interface's calling convention.
intptr_t VSTCALL HostCallbackEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                   float opt) {
    // The effect gets a plain function without a host pointer, so the static member has to work
    // out which host is meant.
    return Effect::Callback(effect, opcode, index, value, ptr, opt);
}

// Known bits become words; what is left over is appended in hex so that no set bit goes
// unreported. Editor and replacing plus an unnamed bit 0x40000000 give "editor replacing
// 0x40000000"; zero gives "none".
std::string FlagsText(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kNames[] = {{effFlagsHasEditor, "editor"},
                  {effFlagsCanReplacing, "replacing"},
                  {effFlagsProgramChunks, "chunks"},
                  {effFlagsIsSynth, "synth"},
                  {effFlagsNoSoundInStop, "no-sound-in-stop"}};
    std::string text;
    // Kept unsigned so that the top bit can be cleared and printed like the others.
    uint32_t rest = uint32_t(flags);
    for (const auto& n : kNames) {
        if ((flags & n.bit) == 0) continue;
        if (!text.empty()) text += ' ';
        text += n.name;
        rest &= ~uint32_t(n.bit);
    }
    if (rest != 0) text += (text.empty() ? "" : " ") + Hex(rest);
    return text.empty() ? "none" : text;
}

float ParameterFromControlValue(int32_t value) {
    // The control values run from INT32_MIN to INT32_MAX; the arithmetic is the module's, in
    // double, rounded to float at the end.
    constexpr double kOffset = 2147483648.0;
    // One less than 2^32, so both ends are hit exactly: INT32_MIN gives 0/4294967295 = 0.0 and
    // INT32_MAX gives 4294967295/4294967295 = 1.0. A value of 0 lands a hair above one half and
    // rounds to 0.5f.
    constexpr double kSpan = 4294967295.0;
    return float(0.0 + (1.0 - 0.0) * (double(value) + kOffset) / kSpan);
}

// The phrases are written to follow a count in Summary, as in "10 inside processReplacing". The
// switch has no default; a value outside the enumeration falls through to "?".
const char* CallSiteName(CallSite site) {
    switch (site) {
        case CallSite::kNone: return "outside any call";
        case CallSite::kDispatcher: return "inside a dispatcher call";
        case CallSite::kSetParameter: return "inside setParameter";
        case CallSite::kGetParameter: return "inside getParameter";
        case CallSite::kProcessReplacing: return "inside processReplacing";
        case CallSite::kEntry: return "inside the entry point";
    }
    return "?";
}

// Returns a string rather than a literal because an unlisted opcode is answered with its number in
// the text.
std::string HostOpcodeName(int32_t opcode) {
    switch (opcode) {
        case audioMasterAutomate: return "audioMasterAutomate";
        case audioMasterVersion: return "audioMasterVersion";
        case audioMasterCurrentId: return "audioMasterCurrentId";
        case audioMasterIdle: return "audioMasterIdle";
        case audioMasterPinConnected: return "audioMasterPinConnected";
        case audioMasterGetTime: return "audioMasterGetTime";
        case audioMasterProcessEvents: return "audioMasterProcessEvents";
        case audioMasterIOChanged: return "audioMasterIOChanged";
        case audioMasterSizeWindow: return "audioMasterSizeWindow";
        case audioMasterGetSampleRate: return "audioMasterGetSampleRate";
        case audioMasterGetBlockSize: return "audioMasterGetBlockSize";
        case audioMasterGetVendorString: return "audioMasterGetVendorString";
        case audioMasterGetProductString: return "audioMasterGetProductString";
        case audioMasterGetVendorVersion: return "audioMasterGetVendorVersion";
        case audioMasterVendorSpecific: return "audioMasterVendorSpecific";
        case audioMasterCanDo: return "audioMasterCanDo";
        case audioMasterUpdateDisplay: return "audioMasterUpdateDisplay";
        case audioMasterBeginEdit: return "audioMasterBeginEdit";
        case audioMasterEndEdit: return "audioMasterEndEdit";
        default: return "host opcode " + std::to_string(opcode);
    }
}

// ---- The log ------------------------------------------------------------------------------------

void CallbackLog::Add(const HostCall& call) {
    // Callbacks can arrive on the effect's own threads, so the log's readers and writers take this
    // lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first kKept calls are stored in detail, which bounds the memory when an effect
    // calls back in every block. The counts below go on past that limit, so Total can exceed the
    // size of Calls.
    if (calls_.size() < kKept) calls_.push_back(call);
    Counts& c = counts_[call.opcode];
    ++c.all;
    if (!call.mainThread) ++c.offMain;
    ++c.bySite[size_t(call.site)];
    ++total_;
}

void CallbackLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    counts_.clear();
    total_ = 0;
}

// Hands out a copy made under the lock, so the caller can walk it while the effect goes on calling
// back.
std::vector<HostCall> CallbackLog::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int64_t CallbackLog::Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

// Reads the counters, not the stored calls, so the answer stays exact after kKept is reached. An
// opcode that was not called has no entry and gives 0.
int64_t CallbackLog::Count(int32_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(opcode);
    return it == counts_.end() ? 0 : it->second.all;
}

int64_t CallbackLog::Count(int32_t opcode, CallSite site) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(opcode);
    return it == counts_.end() ? 0 : it->second.bySite[size_t(site)];
}

int64_t CallbackLog::CountOffMain(int32_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(opcode);
    return it == counts_.end() ? 0 : it->second.offMain;
}

// Writes one line per opcode. Twelve calls, two from another thread and ten during processing,
// read "audioMasterGetTime x12 (2 on other threads, 10 inside processReplacing)". The parts need
// not add up to the total: slot 0 is skipped, and a call can count both by thread and by site.
std::string CallbackLog::Summary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& [opcode, c] : counts_) {
        text += HostOpcodeName(opcode) + " x" + std::to_string(c.all);
        std::string parts;
        if (c.offMain > 0) parts += std::to_string(c.offMain) + " on other threads";
        for (size_t s = 1; s < 6; ++s)
            if (c.bySite[s] > 0)
                parts += (parts.empty() ? "" : ", ") + std::to_string(c.bySite[s]) + " " + CallSiteName(CallSite(s));
        if (!parts.empty()) text += " (" + parts + ")";
        text += '\n';
    }
    return text;
}

// ---- The host -----------------------------------------------------------------------------------

Effect::Effect() = default;

// The order matters: effClose runs code inside the library, so the effect must be closed before
// the library goes.
Effect::~Effect() {
    Close();
    Unload();
}

// Does not close the effect itself; callers run Close first. The entry point is an address inside
// the library, so it is cleared along with it.
void Effect::Unload() {
    library_.reset();
    entry_ = nullptr;
    path_.clear();
    entryName_.clear();
}

// The previous effect and library go first, so a failed Load leaves nothing loaded.
bool Effect::Load(const std::string& path, const std::string& entryName, std::string& error) {
    Close();
    Unload();
    std::string why;
    loader::OwnedLibrary library(loader::Load(path, false, why));
    if (library == nullptr) {
        error = "cannot load " + path + (why.empty() ? "" : ": " + why);
        return false;
    }
    void* entry = nullptr;
    std::string found;
    // A name given by the caller is the only one tried. Without one, the known names are tried in
    // their listed order and the first exported one wins.
    if (!entryName.empty()) {
        entry = loader::Symbol(library.get(), entryName.c_str());
        found = entryName;
    } else {
        for (const char* name : os::kEffectEntryNames)
            if ((entry = loader::Symbol(library.get(), name)) != nullptr) {
                found = name;
                break;
            }
    }
    if (entry == nullptr) {
        error = path + " exports no entry point " + (entryName.empty() ? "(main, Main, VSTPluginMain)" : entryName);
        return false;
    }
    // The members change only after an entry point was found; until then the local owner releases
    // the library on an early return.
    library_ = std::move(library);
    entry_ = entry;
    path_ = path;
    entryName_ = found;
    return true;
}

intptr_t Effect::Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // The record carries its host in resvd1 once Start has stored it there. Before that, or when
    // the effect passes no record, the host opening on this thread is taken.
    Effect* host = effect != nullptr && effect->resvd1 != 0 ? reinterpret_cast<Effect*>(effect->resvd1) : tOpening;
    if (host == nullptr) {
        // An effect's own thread before its record was handed back: a plain answer, unlogged.
        switch (opcode) {
            case audioMasterVersion: return kHostVersion;
            case audioMasterGetSampleRate: return intptr_t(kSampleRate);
            case audioMasterGetBlockSize: return kBlockSize;
            default: return 0;
        }
    }
    HostCall call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.opt = opt;
    // The main thread here is the one that called Start, not necessarily the process's first
    // thread.
    call.mainThread = std::this_thread::get_id() == host->mainThread_;
    call.site = tSite;
    call.insideOpcode = tSite == CallSite::kDispatcher ? tSiteOpcode : -1;
    host->log_.Add(call);
    return host->Answer(opcode, index, value, ptr, opt);
}

intptr_t Effect::Answer(int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return kHostVersion;
        // The cast drops any fraction of the rate. The value is loaded atomically because the
        // question may come from any thread.
        case audioMasterGetSampleRate: return intptr_t(rate_.load());
        case audioMasterGetBlockSize: return blockSize_;
        // The effect receives a pointer into the host's own structure, which has to outlive the
        // call.
        case audioMasterGetTime: return reinterpret_cast<intptr_t>(time_.get());
        case audioMasterIOChanged:
            // The effect has just written its new latency: read on the calling thread, as the
            // module does.
            if (effect_ != nullptr) ReadLatency();
            return 1;
        default: return 0;
    }
}

// Common first half of both opens: closes the previous effect, calls the entry point, checks the
// record and sends effOpen. A null entry means the one found by Load. On failure effect_ stays
// null, so a later Close sends nothing.
bool Effect::Start(void* entry, std::string& error) {
    Close();
    if (entry == nullptr) entry = entry_;
    if (entry == nullptr) {
        error = "no entry point";
        return false;
    }
    mainThread_ = std::this_thread::get_id();
    // Each start begins a new log; callbacks made while the previous effect closed are dropped
    // here too.
    log_.Clear();
    // The rate, block size and time must be in place before the entry point is called, since an
    // effect may ask for them while it is being constructed.
    rate_ = kSampleRate;
    blockSize_ = kBlockSize;
    // Allocated once and then reset in place, so its address stays the same over later starts of
    // this host.
    if (!time_) time_ = std::make_unique<VstTimeInfo>();
    *time_ = VstTimeInfo{};
    time_->sampleRate = kSampleRate;
    time_->tempo = 120.0;
    time_->timeSigNumerator = 4;
    time_->timeSigDenominator = 4;
    time_->flags = kVstPpqPosValid | kVstTempoValid;

    // Set just before the entry point runs, and cleared on every way out of this method; a
    // leftover value would send a later callback without a record to the wrong host.
    tOpening = this;
    AEffect* record = nullptr;
    {
        // The inner scope ends the call mark as soon as the entry point returns, so the checks
        // below do not count as part of it.
        InCall in(CallSite::kEntry, -1, "entry point", 0);
        record = reinterpret_cast<VstEntryProc>(entry)(&HostCallbackEntry);
    }
    if (record == nullptr) {
        tOpening = nullptr;
        error = "the entry point returned no effect";
        return false;
    }
    // Checked before any other field is used, because a wrong magic means the memory may not be an
    // effect record at all.
    if (record->magic != kEffectMagic) {
        tOpening = nullptr;
        error = "bad magic " + Hex(uint32_t(record->magic));
        return false;
    }
    if (record->dispatcher == nullptr) {
        tOpening = nullptr;
        error = "the effect has no dispatcher";
        return false;
    }
    // Both links are needed before effOpen: resvd1 lets callbacks from other threads find this
    // host, and Dispatch does nothing while effect_ is null.
    record->resvd1 = reinterpret_cast<intptr_t>(this);
    effect_ = record;
    Dispatch(effOpen, 0, 0, nullptr, 0.0f);
    tOpening = nullptr;
    return true;
}

// Opens the effect at the default rate and block size to learn its facts. The mains stay off and
// no channel buffers are laid out.
bool Effect::Open(void* entry, std::string& error) {
    if (!Start(entry, error)) return false;
    Dispatch(effSetSampleRate, 0, 0, nullptr, kSampleRate);
    Dispatch(effSetBlockSize, 0, kBlockSize, nullptr, 0.0f);
    ReadFacts();
    ReadLatency();
    return true;
}

// Brings the effect up for audio: default rate, facts, the process's rate, block size, mains on,
// then buffers. The latency is read after each step because an effect may change its delay at any
// of them. facts_ keeps the delay seen at the default rate, while latency_ follows the later ones.
bool Effect::OpenAsProcess(void* entry, float rate, int32_t framesPerCall, std::string& error) {
    if (!Start(entry, error)) return false;
    Dispatch(effSetSampleRate, 0, 0, nullptr, kSampleRate);
    ReadFacts();
    ReadLatency();
    // The process's rate, as the module takes it (a rate that is not a number is replaced too).
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) rate = kSampleRate;
    rate_ = rate;
    time_->sampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    ReadLatency();
    framesPerCall_ = std::max(framesPerCall, 1);
    blockSize_ = framesPerCall;
    Dispatch(effSetBlockSize, framesPerCall, framesPerCall, nullptr, 0.0f);
    ReadLatency();
    // Switches the effect on, which the interface expects only after the rate and block size are
    // set.
    Dispatch(effMainsChanged, 1, 1, nullptr, 0.0f);
    ReadLatency();
    // Makes the first processing call read the latency once more.
    processedSinceResume_ = false;
    LayOutChannels();
    return true;
}

// A snapshot taken at open. Code that needs the present channel counts reads the record instead.
void Effect::ReadFacts() {
    facts_.uniqueID = effect_->uniqueID;
    facts_.version = effect_->version;
    facts_.inputs = effect_->numInputs;
    facts_.outputs = effect_->numOutputs;
    facts_.parameters = effect_->numParams;
    facts_.programs = effect_->numPrograms;
    facts_.flags = effect_->flags;
    facts_.latency = effect_->initialDelay;
}

void Effect::LayOutChannels() {
    // Every channel the effect declares gets a buffer: channels 0 and 1 and the key buffer twice,
    // then scratch per further channel. More than the module processes: none.
    const int32_t declared = std::max({effect_->numInputs, effect_->numOutputs, 0});
    // There are at least the host's own channels, even for an effect that declares fewer.
    channelCount_ = std::max(declared, kHostChannels);
    // Above the limit the count falls back to the host's channels, and ProcessInPieces then skips
    // the effect because it declares more than was laid out.
    if (channelCount_ > kMaxChannels) channelCount_ = kHostChannels;
    // One buffer fewer than channels, as channels 2 and 3 share one. With six channels there are
    // five buffers: 0 and 1 for the main pair, 2 for the key, 3 for channel 4 and 4 for channel 5.
    buffers_.assign(size_t(channelCount_ - 1), {});
    buffers_[0].assign(size_t(kWorkBufferLength), 0.0f);
    buffers_[1].assign(size_t(kWorkBufferLength), 0.0f);
    buffers_[2].assign(size_t(kWorkBufferLength), 0.0f);
    channels_.assign(size_t(channelCount_), nullptr);
    pieceChannels_.assign(size_t(channelCount_), nullptr);
    channels_[0] = buffers_[0].data();
    channels_[1] = buffers_[1].data();
    channels_[2] = channels_[3] = buffers_[2].data();
    // A scratch channel holds one piece.
    const size_t piece = size_t(std::max(std::min(framesPerCall_, kWorkBufferLength), 1));
    for (int32_t c = kHostChannels; c < channelCount_; ++c) {
        buffers_[size_t(c - 1)].assign(piece, 0.0f);
        channels_[size_t(c)] = buffers_[size_t(c - 1)].data();
    }
}

// The effect frees its record during effClose, so the pointer is dropped right after and not read
// again. The library stays loaded, so the effect can be started anew; a second Close does nothing.
void Effect::Close() {
    if (effect_ == nullptr) return;
    Dispatch(effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
}

// Clamped to 0..kMaxLatency, so a negative or huge delay cannot upset the offsets computed from
// it. May run on an effect's thread through audioMasterIOChanged, hence the atomic field.
void Effect::ReadLatency() { latency_ = effect_ != nullptr ? std::clamp(effect_->initialDelay, 0, kMaxLatency) : 0; }

int32_t Effect::Latency() const { return latency_.load(); }

// The delay exactly as the effect states it now, without the clamp.
int32_t Effect::DeclaredLatency() const { return effect_ != nullptr ? effect_->initialDelay : 0; }

// Answers 0 without an open effect, which callers cannot tell from an effect that answered 0.
intptr_t Effect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (effect_ == nullptr || effect_->dispatcher == nullptr) return 0;
    InCall in(CallSite::kDispatcher, opcode, DispatcherName(opcode), 0);
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// An index outside the effect's present parameter count gives 0.0 and does not reach the effect.
float Effect::GetParameter(int32_t index) {
    if (effect_ == nullptr || effect_->getParameter == nullptr || index < 0 || index >= effect_->numParams) return 0.0f;
    InCall in(CallSite::kGetParameter, -1, "getParameter", 0);
    return effect_->getParameter(effect_, index);
}

// Skips the call when the effect already reports this value. Widening a float to double is exact,
// so the comparison allows no tolerance: the smallest difference is still sent.
void Effect::SetParameter(int32_t index, float value) {
    if (effect_ == nullptr || index < 0 || index >= effect_->numParams) return;
    if (double(GetParameter(index)) == double(value) || effect_->setParameter == nullptr) return;
    InCall in(CallSite::kSetParameter, -1, "setParameter", 0);
    effect_->setParameter(effect_, index, value);
}

// A mono effect has its single output used for both sides; the count is the one read at open.
int32_t Effect::SecondOutput() const { return facts_.outputs == 1 ? 0 : 1; }

namespace {

// The interface's text limits are 8 to 64 characters; effects write more than that.
constexpr size_t kTextBuffer = 1024;

}  // namespace

// The buffer starts zeroed, so an effect that writes nothing yields an empty string. strnlen keeps
// the read inside the buffer when the text has no terminator.
std::string Effect::DispatchText(int32_t opcode, int32_t index) {
    char text[kTextBuffer] = {};
    Dispatch(opcode, index, 0, text, 0.0f);
    return std::string(text, strnlen(text, sizeof text));
}

std::string Effect::VendorString() { return DispatchText(effGetVendorString, 0); }
std::string Effect::ProductString() { return DispatchText(effGetProductString, 0); }
std::string Effect::EffectName() { return DispatchText(effGetEffectName, 0); }
std::string Effect::ParameterName(int32_t index) { return DispatchText(effGetParamName, index); }
std::string Effect::ParameterLabel(int32_t index) { return DispatchText(effGetParamLabel, index); }
std::string Effect::ParameterDisplay(int32_t index) { return DispatchText(effGetParamDisplay, index); }

// Asks for the name by index first. An effect that answers 0 is switched to the program, asked for
// its current name and switched back: with program 3 current and 5 wanted, it gets 5, then 3. The
// effect's state really changes in between.
std::string Effect::ProgramName(int32_t index) {
    if (effect_ == nullptr) return {};
    char text[kTextBuffer] = {};
    if (Dispatch(effGetProgramNameIndexed, index, -1, text, 0.0f) != 0)
        return std::string(text, strnlen(text, sizeof text));
    const intptr_t current = Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    if (current != index) Dispatch(effSetProgram, 0, index, nullptr, 0.0f);
    const std::string name = DispatchText(effGetProgramName, 0);
    if (current != index) Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
    return name;
}

// The effect points data at memory of its own and answers the size in bytes; only the size is
// passed on. Index 1 asks for the current program, 0 for the whole bank.
int64_t Effect::ChunkSize(bool program) {
    void* data = nullptr;
    return int64_t(Dispatch(effGetChunk, program ? 1 : 0, 0, &data, 0.0f));
}

// The rectangle belongs to the effect, so its fields are copied out. On false the four outputs are
// left untouched.
bool Effect::EditorRect(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) {
    ERect* rect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr) return false;
    top = rect->top;
    left = rect->left;
    bottom = rect->bottom;
    right = rect->right;
    return true;
}

// The same channel array serves as input and output, so the effect works in place. Without
// processReplacing the buffers stay as they are and the input passes through. The caller must have
// checked effect_.
void Effect::CallProcess(float** channels, int32_t frames) {
    if (effect_->processReplacing == nullptr) return;
    InCall in(CallSite::kProcessReplacing, -1, "processReplacing", frames);
    effect_->processReplacing(effect_, channels, channels, frames);
}

void Effect::ProcessInPieces(float** at, int32_t frames) {
    // As declared now; an effect that declares more than it did when opened is left alone.
    const int32_t declared = std::max({effect_->numInputs, effect_->numOutputs, 0});
    if (declared > channelCount_ || declared > kMaxChannels) return;
    // No call exceeds the block size announced to the effect or the work buffer; at least 1 keeps
    // the loop moving.
    const int32_t piece = std::max(std::min(framesPerCall_, kWorkBufferLength), 1);
    // Only scratch channels that the effect reads as inputs need silence; those it merely writes
    // are not cleared.
    const int32_t silentUpTo = std::min(channelCount_, std::max(effect_->numInputs, 0));
    float** call = pieceChannels_.data();
    for (int32_t c = kHostChannels; c < channelCount_; ++c) call[c] = channels_[size_t(c)];
    // With a piece of 256, 600 frames run as 256, 256 and 88 at offsets 0, 256 and 512.
    for (int32_t offset = 0; offset < frames; offset += piece) {
        const int32_t n = std::min(piece, frames - offset);
        // The main pair moves along with the offset, while channels 2 and 3 start at the head of
        // the key buffer for every piece.
        for (int32_t c = 0; c < kHostChannels; ++c) call[c] = at[c] + (c < 2 ? offset : 0);
        // Cleared again for each piece, because processing in place may have written over these
        // inputs.
        for (int32_t c = kHostChannels; c < silentUpTo; ++c) std::memset(call[c], 0, size_t(n) * sizeof(float));
        CallProcess(call, n);
    }
    // An effect may settle its delay in its first processing call, so it is read once afterwards;
    // later changes arrive through audioMasterIOChanged.
    if (!processedSinceResume_) {
        processedSinceResume_ = true;
        ReadLatency();
    }
}

// Needs the buffers laid out by OpenAsProcess. A null in1 repeats in0, and a null output is
// dropped. Each stretch is copied in before its output is written, so an output may be the same
// buffer as its input.
void Effect::ProcessBlock(const float* in0, const float* in1, float* out0, float* out1, int32_t frames) {
    if (effect_ == nullptr) return;
    if (in1 == nullptr) in1 = in0;
    const int32_t second = SecondOutput();
    // When the effect declares no output beyond the main pair, the key buffer keeps the zeros it
    // was laid out with.
    const bool writesKey = effect_->numOutputs > 2;
    for (int32_t offset = 0; offset < frames;) {
        const int32_t n = std::min(kWorkBufferLength, frames - offset);
        const size_t bytes = size_t(n) * sizeof(float);
        std::memcpy(channels_[0], in0 + offset, bytes);
        std::memcpy(channels_[1], in1 + offset, bytes);
        // The key is silent; an effect that writes it finds it cleared for every stretch.
        if (writesKey) std::memset(channels_[2], 0, bytes);
        ProcessInPieces(channels_.data(), n);
        if (out0 != nullptr) std::memcpy(out0 + offset, channels_[0], bytes);
        if (out1 != nullptr) std::memcpy(out1 + offset, channels_[size_t(second)], bytes);
        offset += n;
    }
}

// Renders a mono input with the effect's delay removed, so output and input have equal length and
// line up. The effect is first fed as many frames as its latency with the output dropped, then
// each block is kept. What is returned is the second output, or the only one of a mono effect.
bool Effect::RenderOffline(const std::vector<float>& input, int32_t block, std::vector<float>& output,
                           std::string& error) {
    output.assign(input.size(), 0.0f);
    if (effect_ == nullptr) {
        error = "no effect open";
        return false;
    }
    block = std::max(block, 1);
    const int64_t frames = int64_t(input.size());
    const int32_t piece = std::max(std::min(framesPerCall_, kWorkBufferLength), 1);
    std::vector<float> in(static_cast<size_t>(block)), out(static_cast<size_t>(block));
    int64_t produced = 0;
    int64_t fed = 0;  // the input offset: latency primed so far
    int64_t silent = 0;
    while (produced < frames) {
        const int32_t count = int32_t(std::min<int64_t>(block, frames - produced));
        // Input is read ahead of the output by the latency fed so far. With latency 100 and block
        // 64, priming takes 64 and then 36 frames, and the first kept block reads from input frame
        // 100.
        const int64_t position = produced + fed;
        // Past the end of the input this is 0 and the block stays silent, which pushes the
        // effect's delayed tail out.
        const int64_t available = std::clamp<int64_t>(frames - position, 0, block);
        std::fill(in.begin(), in.end(), 0.0f);
        if (available > 0) std::memcpy(in.data(), input.data() + position, size_t(available) * sizeof(float));
        const int64_t latency = latency_.load();
        int32_t rendered = 0;
        if (fed < latency) {
            // Priming: only what the block holds, a piece at a time; the output is dropped.
            const int32_t take = int32_t(std::min<int64_t>(count, latency - fed));
            for (int32_t offset = 0; offset < take;) {
                const int32_t n = std::min(piece, take - offset);
                ProcessBlock(in.data() + offset, nullptr, nullptr, nullptr, n);
                offset += n;
            }
            fed += take;
        } else {
            fed = latency;
            ProcessBlock(in.data(), nullptr, nullptr, out.data(), count);
            rendered = count;
            // The latency may have grown during this very block, so its first frames are still
            // delay. Growth from 100 to 130 in a 64-frame block drops 30, moves the other 34 to
            // the front and sets fed to 130; the next read is at 34 + 130 = 164, right after the
            // input already used.
            const int64_t drop = std::min<int64_t>(rendered, int64_t(latency_.load()) - fed);
            if (drop > 0) {
                rendered -= int32_t(drop);
                std::memmove(out.data(), out.data() + drop, size_t(rendered) * sizeof(float));
                fed += drop;
            }
        }
        if (rendered == 0) {
            // Stops a render whose effect keeps raising its latency and so would never yield a
            // frame. The blocks that priming needs are allowed on top of 64: latency 1000 with
            // block 256 adds 4, so the 68th empty block in a row fails.
            if (++silent >= 64 + (latency_.load() + block - 1) / block) {
                error = "the effect gave no output in " + std::to_string(silent) + " blocks in a row";
                return false;
            }
            continue;
        }
        // Any block with output restarts the count, so the limit applies to consecutive empty
        // blocks.
        silent = 0;
        const int64_t kept = std::min<int64_t>(rendered, frames - produced);
        std::memcpy(output.data() + produced, out.data(), size_t(kept) * sizeof(float));
        produced += kept;
    }
    return true;
}

}  // namespace simdriver::vst2
