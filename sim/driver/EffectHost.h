// The command-line host's own VST 2 host, a plain one: it loads an effect library (or takes an
// entry point), opens one instance through it, reads what the effect says of itself, and runs it
// directly: parameters, processReplacing, the dispatcher. It opens, sets and processes the effect
// in exactly the calls the module makes (rate, block size, resume; pieces of the frames per
// effect call restarting with every host block; the module's channel layout; the offline type's
// priming), so that what the module gives out can be compared with it bit for bit.
//
// Every call the effect makes into this host's callback is logged: the opcode and arguments, the
// thread it came on (the thread that opened the effect, or another), and the call of the host it
// came from inside (a dispatcher call, setParameter, processReplacing, or none).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/Loader.h"

struct AEffect;
struct VstTimeInfo;

namespace simdriver::vst2 {

// What an effect's record says of it once opened.
struct EffectFacts {
    int32_t uniqueID = 0;
    int32_t version = 0;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t parameters = 0;
    int32_t programs = 0;
    int32_t flags = 0;
    int32_t latency = 0;  // initialDelay, read after effOpen
};

// The flags by name ("editor replacing chunks"), with the bits no name covers in hex.
std::string FlagsText(int32_t flags);

// The float the module hands setParameter for a control value: the control's value range mapped
// linearly onto 0 to 1 (the lowest value gives 0, the highest 1).
float ParameterFromControlValue(int32_t value);

// Which call of the host an effect's callback came from inside.
enum class CallSite { kNone, kDispatcher, kSetParameter, kGetParameter, kProcessReplacing, kEntry };
const char* CallSiteName(CallSite site);

// One call the effect made into the host's callback.
struct HostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
    bool mainThread = true;  // on the thread that opened the effect
    CallSite site = CallSite::kNone;
    int32_t insideOpcode = -1;  // site kDispatcher: the opcode of that call
};

// The calls an effect made into its host, safe to write from any thread. The first kKept calls
// are kept in order; counts go on for every call.
class CallbackLog {
public:
    static constexpr size_t kKept = 100000;

    void Add(const HostCall& call);
    void Clear();
    std::vector<HostCall> Calls() const;  // the kept ones, in order
    int64_t Total() const;                // every call, kept or not
    // Calls of an opcode; with a site, only those from inside it; offMain: only those on another
    // thread than the one that opened the effect.
    int64_t Count(int32_t opcode) const;
    int64_t Count(int32_t opcode, CallSite site) const;
    int64_t CountOffMain(int32_t opcode) const;
    // "audioMasterAutomate x12 (3 on other threads, 9 inside setParameter)", one opcode per line.
    std::string Summary() const;

private:
    struct Counts {
        int64_t all = 0, offMain = 0;
        int64_t bySite[6] = {};
    };
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
    std::map<int32_t, Counts> counts_;
    int64_t total_ = 0;
};

// The name of a host opcode ("audioMasterAutomate"), or its number.
std::string HostOpcodeName(int32_t opcode);

class Effect {
public:
    // The host callback's answers that an effect may ask for while it is open.
    static constexpr int32_t kHostVersion = 2400;
    static constexpr float kSampleRate = 44100.0f;
    static constexpr int32_t kBlockSize = 512;
    // As the module: the rate every effect is opened at, the rates it accepts (others become the
    // default), its work buffers, its largest latency and the channels it processes at most.
    static constexpr float kMinSampleRate = 15000.0f;
    static constexpr float kMaxSampleRate = 200000.0f;
    static constexpr int32_t kWorkBufferLength = 65536;
    static constexpr int32_t kMaxLatency = 1 << 19;
    static constexpr int32_t kMaxChannels = 256;
    static constexpr int32_t kHostChannels = 4;

    Effect();
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Loads an effect library by path and finds its entry point (`entryName`, or else the first
    // of main, Main and VSTPluginMain). False with the reason. The library stays loaded until this
    // host is destroyed or loads another.
    bool Load(const std::string& path, const std::string& entryName, std::string& error);
    void* Entry() const { return entry_; }
    const std::string& Path() const { return path_; }
    const std::string& EntryName() const { return entryName_; }

    // Calls the entry point (an effect library's main, Main or VSTPluginMain) with this host's
    // callback, checks the record (not null, magic 'VstP', a dispatcher), sends effOpen, the
    // sample rate and the block size, and reads the facts. False with the reason when the effect
    // could not be opened.
    bool Open(void* entry, std::string& error);
    // As the module's process opens its effect: effOpen, effSetSampleRate(44100), then the
    // process's rate (outside 15000 to 200000 Hz: 44100), effSetBlockSize(framesPerCall) and
    // effMainsChanged(1). Null entry: the loaded one.
    bool OpenAsProcess(void* entry, float rate, int32_t framesPerCall, std::string& error);
    bool IsOpen() const { return effect_ != nullptr; }
    const EffectFacts& Facts() const { return facts_; }
    AEffect* Record() const { return effect_; }
    // effClose; nothing when not open.
    void Close();

    // The latency as the module reads it: initialDelay (within 0 and kMaxLatency) at open, rate,
    // block size, resume, after the first processing call since resume and when the effect says
    // its inputs or latency changed.
    int32_t Latency() const;
    // The effect's initialDelay now.
    int32_t DeclaredLatency() const;

    float GetParameter(int32_t index);
    // As the module sets a parameter: setParameter only when getParameter answers another value.
    void SetParameter(int32_t index, float value);
    // A parameter control's value (the host's 32-bit value), sent as the module sends it.
    void SetControlValue(int32_t parameter, int32_t value) {
        SetParameter(parameter, ParameterFromControlValue(value));
    }
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // The channel the module takes as its second output: 0 for an effect with one output, else 1.
    int32_t SecondOutput() const;

    // What the effect tells a host of itself through its dispatcher, for a host that looks at an
    // effect on its own. Texts are read into a buffer far larger than the interface's limits and
    // cut at the first zero byte (or at its end), so that an effect writing too much or no zero
    // at all overruns nothing; an effect that answers nothing gives "".
    std::string VendorString();
    std::string ProductString();
    std::string EffectName();
    std::string ParameterName(int32_t index);
    std::string ParameterLabel(int32_t index);
    std::string ParameterDisplay(int32_t index);
    // A program's name: asked by index, or (for an effect that does not answer that) by making the
    // program current and asking its name, then making the program that was current so again.
    std::string ProgramName(int32_t index);
    // The size of the effect's state as a chunk (effGetChunk; bank or program), as it answers it.
    int64_t ChunkSize(bool program);
    // The editor's rectangle (effEditGetRect): false when the effect hands out none.
    bool EditorRect(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right);

    // One real-time host block through the effect, as the module's real-time types run it: the
    // inputs in channels 0 and 1 (a mono type hands channel 0's input to both), the key channels
    // silent, the block in stretches of the work buffer and each in pieces of the frames per
    // call. out0 gets channel 0, out1 the second output (the channel a mono type gives out).
    // Either output may be null.
    void ProcessBlock(const float* in0, const float* in1, float* out0, float* out1, int32_t frames);

    // The whole input through the effect as the module's offline type renders it in blocks of
    // `block` frames: the host asks where to read the input (the output position plus the
    // latency primed so far), the effect is primed with the latency (its output dropped), a
    // latency announced while processing is dropped as priming too. The output is as long as the
    // input, aligned with it: the second output (the offline type is mono). False with the
    // reason when the render would not end (the effect holds back output for ever).
    bool RenderOffline(const std::vector<float>& input, int32_t block, std::vector<float>& output, std::string& error);

    CallbackLog& Log() { return log_; }
    const CallbackLog& Log() const { return log_; }

    // The host callback (through a function of the interface's calling convention).
    static intptr_t Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    bool Start(void* entry, std::string& error);
    void ReadLatency();
    void ReadFacts();
    // The channel layout of the effect as opened (every channel it declares, at least four).
    void LayOutChannels();
    // One call of processReplacing on the channels, in place.
    void CallProcess(float** channels, int32_t frames);
    // Channels 0 and 1 hold `frames` of input: processes them in pieces, restarting at the start.
    void ProcessInPieces(float** at, int32_t frames);
    void Unload();
    // A text the dispatcher writes into `ptr` for this opcode and index.
    std::string DispatchText(int32_t opcode, int32_t index);

    loader::OwnedLibrary library_;
    void* entry_ = nullptr;
    std::string path_, entryName_;
    AEffect* effect_ = nullptr;
    EffectFacts facts_;
    std::thread::id mainThread_;
    // Read by the callback on whatever thread the effect calls from.
    std::atomic<float> rate_{kSampleRate};
    std::atomic<int32_t> blockSize_{kBlockSize};
    int32_t framesPerCall_ = kBlockSize;
    std::atomic<int32_t> latency_{0};
    bool processedSinceResume_ = false;
    int32_t channelCount_ = kHostChannels;
    std::vector<std::vector<float>> buffers_;  // channels 0 and 1, the key, scratch per further one
    std::vector<float*> channels_, pieceChannels_;
    CallbackLog log_;
    // The time info answered to audioMasterGetTime: what the module answers while it renders.
    std::unique_ptr<VstTimeInfo> time_;
};

}  // namespace simdriver::vst2
