// A small reference host of the VST 2 interface, of the command-line host's own: it opens one
// instance of an effect through its entry point, reads what the effect says of itself and closes
// it. A validator of effects can grow on it (more calls between Open and Close).
#pragma once

#include <cstdint>
#include <string>

struct AEffect;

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

class Effect {
public:
    // The host callback's answers that an effect may ask for while it is open.
    static constexpr int32_t kHostVersion = 2400;
    static constexpr float kSampleRate = 44100.0f;
    static constexpr int32_t kBlockSize = 512;

    Effect() = default;
    ~Effect() { Close(); }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Calls the entry point (an effect library's main, Main or VSTPluginMain) with this host's
    // callback, checks the record (not null, magic 'VstP', a dispatcher), sends effOpen, the
    // sample rate and the block size, and reads the facts. False with the reason when the effect
    // could not be opened.
    bool Open(void* entry, std::string& error);
    bool IsOpen() const { return effect_ != nullptr; }
    const EffectFacts& Facts() const { return facts_; }
    // effClose; nothing when not open.
    void Close();

private:
    AEffect* effect_ = nullptr;
    EffectFacts facts_;
};

}  // namespace simdriver::vst2
