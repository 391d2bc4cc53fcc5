// The "render", "render-raw", "make-test-recording" and "compare" commands of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "AudioFile.h"
#include "CoreLibReport.h"
#include "Report.h"

namespace simdriver {
class Module;
}

namespace pihost {

struct ChannelLevel {
    double peak = 0.0;  // largest magnitude
    double rms = 0.0;
};

// The progress bar's line: the bar, the percentage and, once some is done, the time left.
std::string ProgressLine(int64_t done, int64_t total, double elapsedSeconds);

// One --automate curve: CONTROL=TIME:VALUE,TIME:VALUE,...
struct AutomationPoint {
    double time = 0.0;        // seconds from the start of IN
    bool normalised = false;  // VALUE was a number from 0 to 1
    double position = 0.0;    // normalised: 0 the control's lowest value, 1 its highest
    std::string text;         // else the value text
};
struct AutomationCurve {
    std::string control;  // as --set names it
    std::vector<AutomationPoint> points;
};
// Reads a curve: true, or false with the reason (a usage error).
bool ParseAutomationCurve(const std::string& text, AutomationCurve& curve, std::string& error);
// The control value of a normalised position (0: -2147483648, 1: 2147483647).
int32_t PositionValue(double position);

// What the host did with one curve.
struct AutomatedControl {
    int32_t index = 0;
    std::string name;
    std::vector<std::pair<double, int32_t>> points;  // time and control value
    int64_t sets = 0;                                // values the host set
    int32_t last = 0;                                // the last value set
    std::string lastText;
};

struct RenderSummary {
    std::string module;
    uint32_t typeID = 0;
    std::string mode;           // "offline" or "realtime"
    std::string input, output;  // the files
    std::string format;         // the output file's format
    int32_t rate = 0;
    int32_t fileChannels = 0;  // channels of the input file
    int32_t channels = 0;      // channels of the output (the type's)
    int64_t frames = 0;        // input frames
    int64_t outputFrames = 0;  // output frames: the input's and the tail
    int64_t tail = 0;          // frames rendered past the input, silence in
    int32_t effectRate = 0;    // the rate the module runs its effect at (its own range aside: IN's)
    std::vector<std::string> warnings;
    std::vector<AutomatedControl> automated;
    int64_t blocks = 0;
    int32_t block = 0;          // the block asked for (real time 0: the quantum)
    int32_t quantum = 0;        // the engine's maximum quantum
    int32_t framesPerCall = 0;  // the largest number of frames the effect gets in one call
    int32_t latency = 0;        // before the render
    int32_t latencyAfter = 0;   // after it: an effect may tell its latency only once it processes
    bool bypass = false;
    bool mixed = false;
    bool keyInput = false;
    bool wine = false;
    std::vector<ChannelLevel> inputLevels, outputLevels;
    std::vector<AutomationEvent> automation;
    double wallSeconds = 0.0;
    double speed = 0.0;  // seconds of audio per second of wall time
    CoreLibReport coreLib;
};

std::vector<ChannelLevel> Levels(const Audio& audio);

std::string SummaryJson(const RenderSummary& summary);
// Reads what SummaryJson wrote: true, or false and the reason.
bool ParseSummary(const std::string& text, RenderSummary& summary, std::string& error);
void PrintSummaryText(const RenderSummary& summary, std::FILE* out);

// Renders `in` through a process of args.typeID as args say; `out` gets the type's channels.
// kExitOk, or the exit code with the reason printed on `err`.
int RenderAudio(const Arguments& args, const Audio& in, Audio& out, RenderSummary& summary, std::FILE* err);

// Reads the channel counts and the enable code of a type, which must have 1 or 2 inputs and 1 or
// 2 outputs for pihost to `use` it ("rendered", "played"): kExitOk, or kExitRoutineFailed with the
// reason printed on `err`.
int ReadPlayableType(const simdriver::Module& m, uint32_t typeID, const char* use, int16_t& inputs, int16_t& outputs,
                     int32_t& enable, std::FILE* err);

// Reads a sound file a command takes: kExitOk, or kExitBadAudio with the reason printed. A WAV
// file cut short is read as far as it goes with a warning, or refused when `strict`.
int ReadAudioInput(const std::string& path, bool strict, Audio& audio, std::FILE* err);
// render and render-raw: OUT and --summary must be neither IN, --settings nor each other
// (kExitOk, or kExitUsage with the reason printed, before anything is read or written).
int CheckRenderFiles(const Arguments& args, std::FILE* err);

int RunRender(const Arguments& args, std::FILE* out, std::FILE* err);
int RunRenderRaw(const Arguments& args, std::FILE* out, std::FILE* err);
int RunMakeTestRecording(const Arguments& args, std::FILE* out, std::FILE* err);
int RunCompare(const Arguments& args, std::FILE* out, std::FILE* err);

// The deterministic test recording: a drum pattern of loud and soft hits, stereo, `seconds` long.
Audio TestRecording(int32_t rate, double seconds);

// --wine: decodes IN, runs pihost.exe render-raw beside the DLL under Wine, encodes OUT.
int RunRenderUnderWine(const Arguments& args, std::FILE* out, std::FILE* err);

}  // namespace pihost
