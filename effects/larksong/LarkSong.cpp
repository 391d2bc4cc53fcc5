// larkSong, the look-ahead compressor.
#include "LarkSong.h"
#include "LarkSongEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace larksong {

namespace {

const char* const kParamNames[kNumParams] = {"Process", " ", "Ratio", " ", "Time", "Compression",
                                             "Output",  " ", " ",     " ", " ",    " "};
const char* const kProcessTexts[kProcessSteps] = {"Off", "Peak", "RMS"};
const char* const kRatioTexts[kRatioSteps] = {"1:1", "1.5:1", "2:1", "3:1", "4:1", "8:1", "20:1"};
const double kRatios[kRatioSteps] = {1.0, 1.5, 2.0, 3.0, 4.0, 8.0, 20.0};

// Program names fit the interface's 24 bytes with their terminator.
constexpr size_t kNameBytes = 24;

struct SPreset {
    const char* name;
    float values[kNumParams];
};

// Values as step / (steps - 1).
constexpr float Steps(int step, int steps) { return float(step) / float(steps - 1); }

const SPreset kPresets[kNumPrograms] = {
    {"Gentle Glue", {Steps(1, 3), 0, Steps(2, 7), 0, Steps(14, 21), Steps(10, 41), Steps(32, 61)}},
    {"Vocal Leveler", {Steps(2, 3), 0, Steps(4, 7), 0, Steps(10, 21), Steps(18, 41), Steps(36, 61)}},
    {"Drum Smash", {Steps(1, 3), 0, Steps(5, 7), 0, Steps(5, 21), Steps(24, 41), Steps(38, 61)}},
    {"Bus Limiter", {Steps(1, 3), 0, Steps(6, 7), 0, Steps(8, 21), Steps(6, 41), Steps(30, 61)}},
    {"Deep Squeeze", {Steps(2, 3), 0, Steps(3, 7), 0, Steps(18, 21), Steps(30, 41), Steps(42, 61)}},
    {"Straight Through", {Steps(0, 3), 0, Steps(0, 7), 0, Steps(10, 21), Steps(0, 41), Steps(30, 61)}},
};

// Bank chunk: 'LSGb', version, program count, current program, then per program its name
// (24 bytes) and the parameter values. Program chunk: 'LSGp', version, name, values. All
// integers and floats big-endian.
constexpr uint32_t kBankTag = 0x4C534762;
constexpr uint32_t kProgramTag = 0x4C534770;
constexpr uint32_t kChunkVersion = 1;
constexpr size_t kProgramBytes = kNameBytes + 4 * kNumParams;
constexpr size_t kBankBytes = 16 + kNumPrograms * kProgramBytes;

int StepOf(float value, int steps) {
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return int(std::lround(clamped * float(steps - 1)));
}

double ReleaseMilliseconds(int step) { return 10.0 * std::pow(100.0, step / double(kTimeSteps - 1)); }
int ThresholdDecibels(int step) { return -step; }
double OutputDecibels(int step) { return double(step - (kOutputSteps - 1) / 2); }
double GainOf(double decibels) { return std::pow(10.0, decibels / 20.0); }

void PutBE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

uint32_t GetBE32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutBE32(out, bits);
}

float GetFloat(const uint8_t* in) {
    const uint32_t bits = GetBE32(in);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void CopyText(void* out, const char* text) {
    if (out != nullptr) std::memcpy(out, text, std::strlen(text) + 1);
}

class CLarkSong {
public:
    CLarkSong(audioMasterCallback host, StateLayout layout) {
        fRecord.magic = kEffectMagic;
        fRecord.dispatcher = &DispatcherProc;
        fRecord.process = &ProcessProc;
        fRecord.setParameter = &SetParameterProc;
        fRecord.getParameter = &GetParameterProc;
        fRecord.processReplacing = &ProcessReplacingProc;
        fRecord.numPrograms = kNumPrograms;
        fRecord.numParams = kNumParams;
        fRecord.numInputs = 2;
        fRecord.numOutputs = 2;
        fRecord.flags = effFlagsCanReplacing | (layout == StateLayout::ProgramChunk ? effFlagsProgramChunks : 0);
        fRecord.ioRatio = 1.0f;
        fRecord.object = this;
        fRecord.uniqueID = kUniqueID;
        fRecord.version = 1;
        for (int p = 0; p < kNumPrograms; ++p) {
            std::snprintf(fNames[p], kNameBytes, "%s", kPresets[p].name);
            for (int i = 0; i < kNumParams; ++i) fValues[p][i].store(kPresets[p].values[i]);
        }
        SetSampleRate(44100.0f);
        fEditor = CreateEditor(SEditorLink{&fRecord, host, &fMeterReduction});
        if (fEditor != nullptr) fRecord.flags |= effFlagsHasEditor;
    }

    AEffect* Record() { return &fRecord; }

private:
    static CLarkSong* Self(AEffect* e) { return static_cast<CLarkSong*>(e->object); }

    static intptr_t VSTCALL DispatcherProc(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt) {
        return Self(e)->Dispatch(opcode, index, value, ptr, opt);
    }
    static void VSTCALL ProcessProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
        // Accumulating: process into scratch space would need allocation; the replacing entry
        // is the one hosts use. Leave the outputs as they are.
    }
    static void VSTCALL ProcessReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
        Self(e)->Render(inputs, outputs, frames);
    }
    static void VSTCALL SetParameterProc(AEffect* e, int32_t index, float value) {
        if (index >= 0 && index < kNumParams) Self(e)->Current()[index].store(std::clamp(value, 0.0f, 1.0f));
    }
    static float VSTCALL GetParameterProc(AEffect* e, int32_t index) {
        return index >= 0 && index < kNumParams ? Self(e)->Current()[index].load() : 0.0f;
    }

    std::atomic<float>* Current() { return fValues[fProgram.load()]; }
    int StepOfParam(int index, int steps) { return StepOf(Current()[index].load(std::memory_order_relaxed), steps); }

    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        switch (opcode) {
            case effClose:
                delete this;
                return 1;
            case effSetProgram:
                if (value >= 0 && value < kNumPrograms) fProgram.store(int32_t(value));
                return 0;
            case effGetProgram:
                return fProgram.load();
            case effSetProgramName:
                if (ptr != nullptr) std::snprintf(fNames[fProgram.load()], kNameBytes, "%s", static_cast<const char*>(ptr));
                return 0;
            case effGetProgramName:
                CopyText(ptr, fNames[fProgram.load()]);
                return 0;
            case effGetParamLabel:
                if (index >= 0 && index < kNumParams) CopyText(ptr, "");
                return 0;
            case effGetParamDisplay:
                if (index >= 0 && index < kNumParams) Display(index, static_cast<char*>(ptr));
                return 0;
            case effGetParamName:
                if (index >= 0 && index < kNumParams) CopyText(ptr, kParamNames[index]);
                return 0;
            case effSetSampleRate:
                SetSampleRate(opt);
                return 0;
            case effMainsChanged:
                if (value != 0) Reset();
                return 0;
            case effGetChunk:
                if (!(fRecord.flags & effFlagsProgramChunks) || ptr == nullptr) return 0;
                fChunk = index == 0 ? SaveBank() : SaveProgram(fProgram.load());
                *static_cast<void**>(ptr) = fChunk.data();
                return intptr_t(fChunk.size());
            case effEditGetRect:
                if (fEditor == nullptr || ptr == nullptr) return 0;
                *static_cast<ERect**>(ptr) = fEditor->Rect();
                return 1;
            case effEditOpen:
                return fEditor != nullptr && fEditor->Open(ptr) ? 1 : 0;
            case effEditClose:
                if (fEditor != nullptr) fEditor->Close();
                return 0;
            case effEditIdle:
                if (fEditor != nullptr) fEditor->Idle();
                return 0;
            case effSetChunk:
                if (!(fRecord.flags & effFlagsProgramChunks) || ptr == nullptr || value <= 0) return 0;
                return index == 0 ? LoadBank(static_cast<const uint8_t*>(ptr), size_t(value))
                                  : LoadProgram(static_cast<const uint8_t*>(ptr), size_t(value), fProgram.load());
            default:
                return 0;
        }
    }

    void Display(int index, char* out) {
        if (out == nullptr) return;
        char text[16] = "";
        switch (index) {
            case kProcess:
                std::snprintf(text, sizeof text, "%s", kProcessTexts[StepOfParam(index, kProcessSteps)]);
                break;
            case kRatio:
                std::snprintf(text, sizeof text, "%s", kRatioTexts[StepOfParam(index, kRatioSteps)]);
                break;
            case kTime:
                std::snprintf(text, sizeof text, "%.0f ms", ReleaseMilliseconds(StepOfParam(index, kTimeSteps)));
                break;
            case kCompression:
                std::snprintf(text, sizeof text, "%d dB", ThresholdDecibels(StepOfParam(index, kCompressionSteps)));
                break;
            case kOutput: {
                const double gain = OutputDecibels(StepOfParam(index, kOutputSteps));
                std::snprintf(text, sizeof text, gain == 0.0 ? "0 dB" : "%+.0f dB", gain);
                break;
            }
            default:
                break;
        }
        CopyText(out, text);
    }

    void SetSampleRate(float rate) {
        fSampleRate = rate >= 1000.0f && std::isfinite(rate) ? rate : 44100.0f;
        fLookAhead = std::clamp(int(std::lround(kLookAheadSeconds * fSampleRate)), 1, kMaxLookAhead);
        fRecord.initialDelay = fLookAhead;
        Reset();
    }

    // Clears the delay line and the detector.
    void Reset() {
        for (auto& line : fDelay) std::fill(std::begin(line), std::end(line), 0.0f);
        fDelayPos = 0;
        fMeanSquare = 0.0;
        fPeakFront = 0;
        fPeakCount = 0;
        fPeakClock = 0;
        fReduction = 0.0;
        fMeterReduction.store(0.0f, std::memory_order_relaxed);
    }

    // The largest of the last fLookAhead peaks, this one included: a smaller peak that comes while
    // a larger one is held takes over when the larger one leaves the window. The window is a queue
    // of candidates in a fixed ring, oldest first and falling in value: a new peak first drops
    // every candidate it is not smaller than, since none of them can be the largest again. Each
    // peak enters and leaves the queue once, so a sample costs O(1) on average, and the queue
    // never holds more than fLookAhead (at most kMaxLookAhead) candidates.
    float HoldPeak(float peak) {
        const uint32_t now = fPeakClock++;  // wraps; only differences of it count
        while (fPeakCount > 0 && now - fPeakTime[fPeakFront] >= uint32_t(fLookAhead)) {
            fPeakFront = (fPeakFront + 1) % kRing;
            --fPeakCount;
        }
        while (fPeakCount > 0 && fPeakValue[(fPeakFront + fPeakCount - 1) % kRing] <= peak) --fPeakCount;
        const uint32_t back = (fPeakFront + fPeakCount) % kRing;
        fPeakValue[back] = peak;
        fPeakTime[back] = now;
        ++fPeakCount;
        return fPeakValue[fPeakFront];
    }

    void Render(float** inputs, float** outputs, int32_t frames) {
        if (inputs == nullptr || outputs == nullptr || frames <= 0) return;
        const int mode = StepOfParam(kProcess, kProcessSteps);
        const double slope = 1.0 - 1.0 / kRatios[StepOfParam(kRatio, kRatioSteps)];
        const double threshold = ThresholdDecibels(StepOfParam(kCompression, kCompressionSteps));
        const double makeup = OutputDecibels(StepOfParam(kOutput, kOutputSteps));
        const double fs = fSampleRate;
        // The gain settles (to 2 %) within the look-ahead, so it is down when the peak arrives.
        const double attack = 1.0 - std::exp(-4.0 / fLookAhead);
        const double release = 1.0 - std::exp(-1.0 / (ReleaseMilliseconds(StepOfParam(kTime, kTimeSteps)) * 0.001 * fs));
        const double average = 1.0 - std::exp(-1.0 / (0.010 * fs));

        for (int32_t i = 0; i < frames; ++i) {
            const float left = inputs[0][i], right = inputs[1][i];
            const float delayedLeft = fDelay[0][fDelayPos], delayedRight = fDelay[1][fDelayPos];
            fDelay[0][fDelayPos] = left;
            fDelay[1][fDelayPos] = right;
            if (++fDelayPos == fLookAhead) fDelayPos = 0;

            // Peak detection holds each peak for the look-ahead, so that the gain keeps coming down
            // between the peaks of a waveform until the first one reaches the output.
            const double heldPeak = HoldPeak(std::max(std::fabs(left), std::fabs(right)));
            fMeanSquare += average * ((double(left) * left + double(right) * right) * 0.5 - fMeanSquare);
            const double level = mode == 2 ? std::sqrt(fMeanSquare) : heldPeak;
            const double levelDb = 20.0 * std::log10(std::max(level, 1e-9));
            const double target = std::max(0.0, levelDb - threshold) * slope;
            fReduction += (target > fReduction ? attack : release) * (target - fReduction);

            const float gain = mode == 0 ? 1.0f : float(GainOf(makeup - fReduction));
            outputs[0][i] = delayedLeft * gain;
            outputs[1][i] = delayedRight * gain;
        }
        // For the editor's meter: what the gain is down by now (nothing while Off).
        fMeterReduction.store(mode == 0 ? 0.0f : float(fReduction), std::memory_order_relaxed);
    }

    void PutProgram(std::vector<uint8_t>& out, int program) const {
        char name[kNameBytes] = {};
        std::memcpy(name, fNames[program], std::strlen(fNames[program]));
        out.insert(out.end(), name, name + kNameBytes);
        for (int i = 0; i < kNumParams; ++i) PutFloat(out, fValues[program][i].load());
    }

    // Values outside 0 to 1 are clamped; one that is not a number reads as 0, as StepOf reads it.
    void GetProgram(const uint8_t* in, int program) {
        std::snprintf(fNames[program], kNameBytes, "%.*s", int(kNameBytes - 1), reinterpret_cast<const char*>(in));
        for (int i = 0; i < kNumParams; ++i) {
            const float value = GetFloat(in + kNameBytes + 4 * i);
            fValues[program][i].store(std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f));
        }
    }

    std::vector<uint8_t> SaveBank() const {
        std::vector<uint8_t> out;
        PutBE32(out, kBankTag);
        PutBE32(out, kChunkVersion);
        PutBE32(out, kNumPrograms);
        PutBE32(out, uint32_t(fProgram.load()));
        for (int p = 0; p < kNumPrograms; ++p) PutProgram(out, p);
        return out;
    }

    std::vector<uint8_t> SaveProgram(int program) const {
        std::vector<uint8_t> out;
        PutBE32(out, kProgramTag);
        PutBE32(out, kChunkVersion);
        PutProgram(out, program);
        return out;
    }

    intptr_t LoadBank(const uint8_t* in, size_t size) {
        if (size != kBankBytes || GetBE32(in) != kBankTag || GetBE32(in + 4) != kChunkVersion ||
            GetBE32(in + 8) != uint32_t(kNumPrograms))
            return 0;
        for (int p = 0; p < kNumPrograms; ++p) GetProgram(in + 16 + p * kProgramBytes, p);
        const uint32_t current = GetBE32(in + 12);
        if (current < uint32_t(kNumPrograms)) fProgram.store(int32_t(current));
        return 1;
    }

    intptr_t LoadProgram(const uint8_t* in, size_t size, int program) {
        if (size != 8 + kProgramBytes || GetBE32(in) != kProgramTag || GetBE32(in + 4) != kChunkVersion) return 0;
        GetProgram(in + 8, program);
        return 1;
    }

    AEffect fRecord{};
    std::atomic<int32_t> fProgram{0};
    std::atomic<float> fValues[kNumPrograms][kNumParams];
    char fNames[kNumPrograms][kNameBytes] = {};
    std::vector<uint8_t> fChunk;  // what effGetChunk handed out last

    // Audio state: set up while the effect is suspended, then used by the audio calls only.
    float fSampleRate = 44100.0f;
    int fLookAhead = 1;
    float fDelay[2][kMaxLookAhead] = {};
    int fDelayPos = 0;
    double fMeanSquare = 0.0;
    // The peak detector's window (see HoldPeak): candidate peaks and the sample clock at which
    // each came, fPeakCount of them from fPeakFront on, wrapping.
    static constexpr uint32_t kRing = kMaxLookAhead;
    float fPeakValue[kRing] = {};
    uint32_t fPeakTime[kRing] = {};
    uint32_t fPeakFront = 0;
    uint32_t fPeakCount = 0;
    uint32_t fPeakClock = 0;
    double fReduction = 0.0;  // gain reduction in dB
    std::atomic<float> fMeterReduction{0.0f};  // fReduction as the audio thread last left it
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread's store must take no lock");

    // Last, so that it goes first: its window may still report an edit to the host.
    std::unique_ptr<IEditor> fEditor;
};

}  // namespace

AEffect* Create(audioMasterCallback host, StateLayout layout) {
    // An effect answers only a host that knows the interface.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return (new CLarkSong(host, layout))->Record();
}

}  // namespace larksong
