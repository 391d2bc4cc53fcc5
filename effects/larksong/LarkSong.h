// larkSong: the stereo look-ahead compressor that the module ships as its core lib.
//
// Parameters (all 0.0 to 1.0, stepped ones snap to the nearest step):
//    0 "Process"      3 steps: Off (the input, delayed by the look-ahead), Peak or RMS detection
//    2 "Ratio"        7 steps: 1:1, 1.5:1, 2:1, 3:1, 4:1, 8:1, 20:1
//    4 "Time"         21 steps: release time from 10 ms to 1000 ms, evenly spaced in log time
//    5 "Compression"  41 steps: threshold from 0 dB down to -40 dB in 1 dB steps
//    6 "Output"       61 steps: output gain from -30 dB to +30 dB in 1 dB steps
//    1, 3, 7 to 11    " ": spacers, kept but without effect
// The look-ahead is 1.5 ms at the current sample rate and is the effect's initialDelay; the
// gain follows the detected level with an attack as long as the look-ahead, so it has come
// down by the time a peak reaches the output.
#pragma once

#include <cstdint>

#include "vsthost/Vst2.h"

namespace larksong {

enum class StateLayout {
    ProgramChunk,  // effFlagsProgramChunks: the whole bank as one chunk
    Parameters,    // no chunk: the host saves programs, names and parameter values itself
};

constexpr int32_t kNumParams = 12;
constexpr int32_t kNumPrograms = 6;
constexpr int32_t kUniqueID = 0x514C5347;  // 'QLSG'
enum Param : int32_t { kProcess = 0, kRatio = 2, kTime = 4, kCompression = 5, kOutput = 6 };
// Steps of the stepped parameters (value k / (steps - 1) is step k).
constexpr int32_t kProcessSteps = 3, kRatioSteps = 7, kTimeSteps = 21, kCompressionSteps = 41, kOutputSteps = 61;
constexpr double kLookAheadSeconds = 0.0015;
constexpr int32_t kMaxLookAhead = 512;  // samples; enough for 200 kHz

// A new instance with its record; the instance deletes itself on effClose.
AEffect* Create(audioMasterCallback host, StateLayout layout);

}  // namespace larksong
