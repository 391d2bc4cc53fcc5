#include "Render.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "Controls.h"
#include "Json.h"
#include "OutputFile.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "driver/Render.h"

#ifdef _WIN32
#include <io.h>
#define PIHOST_ISATTY _isatty
#define PIHOST_FILENO _fileno
#else
#include <unistd.h>
#define PIHOST_ISATTY isatty
#define PIHOST_FILENO fileno
#endif

namespace pihost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMasterBypass = 1;
constexpr int32_t kDefaultOfflineBlock = 1024;
constexpr int32_t kSettleIdles = 1024;  // at most, after the render

// A progress bar on a terminal, shown once a render has taken a second.
class Progress {
public:
    explicit Progress(std::FILE* err) : err_(err), tty_(PIHOST_ISATTY(PIHOST_FILENO(err)) != 0) {}
    ~Progress() { Finish(); }

    void Update(int64_t done, int64_t total) {
        if (!tty_ || total <= 0 || Clock::now() - start_ < std::chrono::seconds(1)) return;
        const int width = 40;
        const int filled = int(std::min<int64_t>(width, done * width / total));
        std::fprintf(err_, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                     int(std::min<int64_t>(100, done * 100 / total)));
        std::fflush(err_);
        shown_ = true;
    }
    void Finish() {
        if (shown_) std::fputc('\n', err_);
        shown_ = false;
    }

private:
    std::FILE* err_;
    bool tty_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
};

double Decibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

void JsonLevels(json::Writer& w, const std::vector<ChannelLevel>& levels) {
    w.BeginArray();
    for (const ChannelLevel& l : levels) {
        w.BeginObject();
        w.Key("peak").Real(l.peak);
        w.Key("rms").Real(l.rms);
        w.EndObject();
    }
    w.EndArray();
}

std::vector<ChannelLevel> ParseLevels(const json::Value* array) {
    std::vector<ChannelLevel> levels;
    if (array == nullptr) return levels;
    for (const json::Value& item : array->items)
        levels.push_back(ChannelLevel{item.Number("peak"), item.Number("rms")});
    return levels;
}

uint32_t TypeFromText(const std::string& text) {
    uint32_t type = 0;
    for (size_t i = 0; i < 4; ++i) type = (type << 8) | uint8_t(i < text.size() ? text[i] : ' ');
    return type;
}

}  // namespace

std::vector<ChannelLevel> Levels(const Audio& audio) {
    std::vector<ChannelLevel> levels;
    for (const std::vector<float>& channel : audio.channels) {
        ChannelLevel l;
        double sum = 0.0;
        for (const float x : channel) {
            l.peak = std::max(l.peak, double(std::fabs(x)));
            sum += double(x) * double(x);
        }
        l.rms = channel.empty() ? 0.0 : std::sqrt(sum / double(channel.size()));
        levels.push_back(l);
    }
    return levels;
}

std::string SummaryJson(const RenderSummary& s) {
    json::Writer w;
    w.BeginObject();
    w.Key("command").String("render");
    w.Key("module").String(s.module);
    w.Key("type").String(FourCCText(s.typeID));
    w.Key("mode").String(s.mode);
    w.Key("input").String(s.input);
    w.Key("output").String(s.output);
    w.Key("format").String(s.format);
    w.Key("rate").Number(s.rate);
    w.Key("file_channels").Number(s.fileChannels);
    w.Key("channels").Number(s.channels);
    w.Key("frames").Number(s.frames);
    w.Key("blocks").Number(s.blocks);
    w.Key("block").Number(s.block);
    w.Key("quantum").Number(s.quantum);
    w.Key("frames_per_call").Number(s.framesPerCall);
    w.Key("latency").Number(s.latency);
    w.Key("latency_after").Number(s.latencyAfter);
    w.Key("bypass").Bool(s.bypass);
    w.Key("mixed").Bool(s.mixed);
    w.Key("key_input").Bool(s.keyInput);
    w.Key("wine").Bool(s.wine);
    w.Key("input_levels");
    JsonLevels(w, s.inputLevels);
    w.Key("output_levels");
    JsonLevels(w, s.outputLevels);
    w.Key("automation");
    JsonAutomation(w, s.automation);
    w.Key("wall_seconds").Real(s.wallSeconds);
    w.Key("speed").Real(s.speed);
    JsonCoreLib(w, s.coreLib);
    w.EndObject();
    return w.Text();
}

bool ParseSummary(const std::string& text, RenderSummary& s, std::string& error) {
    json::Value v;
    if (!json::Parse(text, v, error)) return false;
    if (v.kind != json::Value::Kind::Object || v.String("command") != "render") {
        error = "not a render summary";
        return false;
    }
    s = RenderSummary();
    s.module = v.String("module");
    s.typeID = TypeFromText(v.String("type"));
    s.mode = v.String("mode");
    s.input = v.String("input");
    s.output = v.String("output");
    s.format = v.String("format");
    s.rate = int32_t(v.Number("rate"));
    s.fileChannels = int32_t(v.Number("file_channels"));
    s.channels = int32_t(v.Number("channels"));
    s.frames = int64_t(v.Number("frames"));
    s.blocks = int64_t(v.Number("blocks"));
    s.block = int32_t(v.Number("block"));
    s.quantum = int32_t(v.Number("quantum"));
    s.framesPerCall = int32_t(v.Number("frames_per_call"));
    s.latency = int32_t(v.Number("latency"));
    s.latencyAfter = int32_t(v.Number("latency_after"));
    s.bypass = v.Bool("bypass");
    s.mixed = v.Bool("mixed");
    s.keyInput = v.Bool("key_input");
    s.wine = v.Bool("wine");
    s.inputLevels = ParseLevels(v.Find("input_levels"));
    s.outputLevels = ParseLevels(v.Find("output_levels"));
    if (const json::Value* automation = v.Find("automation")) s.automation = ParseAutomation(*automation);
    s.wallSeconds = v.Number("wall_seconds");
    s.speed = v.Number("speed");
    s.coreLib = ParseCoreLib(v);
    return true;
}

void PrintSummaryText(const RenderSummary& s, std::FILE* out) {
    std::fprintf(out, "render '%s' (%s%s) of %s\n", FourCCText(s.typeID).c_str(), s.mode.c_str(),
                 s.wine ? ", under Wine" : "", s.module.c_str());
    std::fprintf(out, "input       %s: %d channel(s)%s at %d Hz, %lld frames (%.3f s)\n", s.input.c_str(),
                 int(s.fileChannels), s.mixed ? " mixed down" : "", int(s.rate), (long long)s.frames,
                 s.rate > 0 ? double(s.frames) / s.rate : 0.0);
    std::fprintf(out, "output      %s: %d channel(s), %s\n", s.output.c_str(), int(s.channels), s.format.c_str());
    if (s.mode == "offline")
        std::fprintf(out, "blocks      %lld of %d frames, in effect calls of at most %d frames\n", (long long)s.blocks,
                     int(s.block), int(s.framesPerCall));
    else
        std::fprintf(out,
                     "blocks      %lld engine callbacks of %s%d frames, at most %d frames per effect call "
                     "(quantum %d)\n",
                     (long long)s.blocks, s.block == 0 ? "the quantum, " : "", int(s.block == 0 ? s.quantum : s.block),
                     int(s.framesPerCall), int(s.quantum));
    std::fprintf(out, "latency     %d samples%s\n", int(s.latency),
                 s.mode == "offline" ? " (compensated: the output is aligned with the input)"
                                     : " (the output is delayed by it)");
    if (s.latencyAfter != s.latency)
        std::fprintf(out, "            %d samples after the render (told by the effect while it ran)\n",
                     int(s.latencyAfter));
    if (s.bypass) std::fprintf(out, "bypass      on\n");
    if (s.keyInput) std::fprintf(out, "key input   silence\n");
    const auto levels = [&](const char* what, const std::vector<ChannelLevel>& list) {
        for (size_t c = 0; c < list.size(); ++c)
            std::fprintf(out, "%-6s %zu    peak %8.4f (%7.2f dBFS)  rms %8.4f (%7.2f dBFS)\n", what, c + 1,
                         list[c].peak, Decibels(list[c].peak), list[c].rms, Decibels(list[c].rms));
    };
    levels("in", s.inputLevels);
    levels("out", s.outputLevels);
    PrintAutomation(s.automation, out);
    if (s.automation.empty()) std::fprintf(out, "automation  none\n");
    std::fprintf(out, "wall time   %.3f s, %.1f x real time\n", s.wallSeconds, s.speed);
    PrintCoreLib(s.coreLib, out);
}

int ReadPlayableType(const simdriver::Module& m, uint32_t typeID, const char* use, int16_t& inputs, int16_t& outputs,
                     int32_t& enable, std::FILE* err) {
    if (m.GetInputChannelCount(typeID, &inputs) != 0 || m.GetOutputChannelCount(typeID, &outputs) != 0 ||
        m.GetEnableCode(typeID, &enable) != 0 || inputs < 1 || inputs > 2 || outputs < 1 || outputs > 2) {
        std::fprintf(err, "pihost: type '%s' has %d input and %d output channels; 1 or 2 can be %s\n",
                     FourCCText(typeID).c_str(), int(inputs), int(outputs), use);
        return int(kExitRoutineFailed);
    }
    return int(kExitOk);
}

int RenderAudio(const Arguments& args, const Audio& in, Audio& out, RenderSummary& s, std::FILE* err) {
    s.module = args.module;
    s.typeID = args.typeID;
    s.rate = in.rate;
    s.fileChannels = int32_t(in.channels.size());
    s.frames = in.Frames();
    s.bypass = args.bypass;
    if (in.channels.empty() || in.channels.size() > 2) return UsageError("the input must have 1 or 2 channels", err);

    // A settings file is checked whole before anything is loaded.
    Settings settings;
    if (!args.settingsFile.empty())
        if (const int read = ReadSettingsFile(args.settingsFile, args.typeID, settings, err); read != kExitOk)
            return read;

    // The type is checked, and the rate and engine set, before the process is created.
    int16_t inputs = 0, outputs = 0;
    int32_t enable = 0;
    Session session;
    const int opened = session.Open(args, err, [&](const simdriver::Module& m) {
        if (const int read = ReadPlayableType(m, args.typeID, "rendered", inputs, outputs, enable, err);
            read != kExitOk)
            return read;
        if (inputs == 1 && in.channels.size() == 2 && !args.mix)
            return UsageError("the input is stereo and type '" + FourCCText(args.typeID) +
                                  "' takes one channel; give --mix to mix it down",
                              err);
        if (args.quantum > 0) sim_engine_set_max_quantum(args.quantum);
        if (const int32_t r = m.Call(sel::kSetSampleRate, int32_t(in.rate)); r != 0) {
            std::fprintf(err, "pihost: setting the sample rate %d failed: error %d\n", int(in.rate), int(r));
            return int(kExitRoutineFailed);
        }
        return int(kExitOk);
    });
    if (opened != kExitOk) return opened;
    const simdriver::Module& m = session.module();
    s.coreLib = session.coreLib();

    // The input as the type takes it.
    std::vector<std::vector<float>> mixed;
    std::vector<const float*> inputPointers;
    if (inputs == 1 && in.channels.size() == 2) {
        s.mixed = true;
        mixed.emplace_back(in.channels[0].size());
        for (size_t i = 0; i < mixed[0].size(); ++i)
            mixed[0][i] = float(0.5 * (double(in.channels[0][i]) + double(in.channels[1][i])));
        inputPointers.push_back(mixed[0].data());
    } else {
        for (int c = 0; c < inputs; ++c)
            inputPointers.push_back(in.channels[std::min(size_t(c), in.channels.size() - 1)].data());
    }

    // Settings, edits and the bypass, as the host's editor makes them; then the host idles.
    session.StartAutomation();
    std::vector<ChunkReport> chunkReports;
    std::vector<std::vector<uint32_t>> records;
    if (!settings.chunks.empty())
        if (const int stored = StoreSettings(session, settings, chunkReports, records, err); stored != kExitOk)
            return stored;
    const std::vector<ControlState> controls = session.ListControls();
    std::vector<EditResult> edits;
    std::string error;
    if (!session.Resolve(args.edits, controls, edits, error)) return UsageError(error, err);
    if (args.bypass) edits.push_back(EditResult{kMasterBypass, "--bypass", "", INT32_MAX, 0});
    if (const int applied = session.ApplyAll(edits, err); applied != kExitOk) return applied;
    session.Idle();

    const bool offline = enable == simdriver::kOfflineEnableCode;
    s.mode = offline ? "offline" : "realtime";
    s.channels = outputs;
    s.quantum = sim_FicGetMaximumNIMBQuantum();
    out = Audio();
    out.rate = in.rate;
    out.format = in.format;
    out.channels.assign(size_t(outputs), std::vector<float>(size_t(in.Frames()), 0.0f));

    simdriver::RenderJob job;
    job.typeID = args.typeID;
    job.reference = session.process();
    job.frames = in.Frames();
    job.input = inputPointers;
    for (std::vector<float>& channel : out.channels) job.output.push_back(channel.data());
    job.blockSize = args.block > 0 ? args.block : offline ? kDefaultOfflineBlock : 0;
    job.sampleRate = in.rate;
    Progress progress(err);
    job.progress = [&progress](int64_t done, int64_t total) { progress.Update(done, total); };
    simdriver::RenderStats stats;
    const auto renderStart = Clock::now();
    const int32_t rendered =
        offline ? simdriver::RenderOffline(m, job, stats, error) : simdriver::RenderRealTime(m, job, stats, error);
    const double wall = std::chrono::duration<double>(Clock::now() - renderStart).count();
    progress.Finish();
    s.block = job.blockSize;
    s.blocks = stats.blocks;
    s.latency = stats.latency;
    s.latencyAfter = stats.latencyAfter;
    s.keyInput = stats.keyInput;
    // The process calls its effect with at most the engine's quantum (the block size it told it),
    // offline too: the priming, when it fits, is one call.
    const int32_t fed = offline ? std::max(stats.largestBlock, stats.latency) : stats.largestBlock;
    s.framesPerCall = std::min(fed, s.quantum > 0 ? s.quantum : fed);
    if (rendered != 0) {
        std::fprintf(err, "pihost: rendering '%s' failed: %s\n", FourCCText(args.typeID).c_str(), error.c_str());
        return kExitRoutineFailed;
    }
    // What the effect changed while it rendered waits in the module until the host idles: each
    // idle sends the waiting changes out as value requests and delivers those of the idle before,
    // and a control with a request in flight sends its next change only once that one is back.
    bool settled = false;
    session.IdleUntilSettled(kSettleIdles, settled);
    if (!settled)
        std::fprintf(err, "pihost: the effect's automation was still arriving after %d idles; reported what came\n",
                     int(kSettleIdles));
    s.automation = session.Automation();
    s.inputLevels = Levels(in);
    s.outputLevels = Levels(out);
    s.wallSeconds = wall;
    s.speed = wall > 0.0 && in.rate > 0 ? double(in.Frames()) / in.rate / wall : 0.0;
    return kExitOk;
}

int ReadAudioInput(const std::string& path, bool strict, Audio& audio, std::FILE* err) {
    std::string error, shortfall;
    if (!ReadSoundFile(path, audio, error, &shortfall)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    if (shortfall.empty()) return kExitOk;
    if (strict) {
        std::fprintf(err, "pihost: %s is cut short: %s (--strict)\n", path.c_str(), shortfall.c_str());
        return kExitBadAudio;
    }
    std::fprintf(err, "pihost: warning: %s is cut short: %s; its %lld whole frames are used\n", path.c_str(),
                 shortfall.c_str(), (long long)audio.Frames());
    return kExitOk;
}

int CheckRenderFiles(const Arguments& args, std::FILE* err) {
    std::string error;
    if (!CheckOutputsApart({{"IN", args.input}, {"--settings", args.settingsFile}},
                           {{"OUT", args.output}, {"--summary", args.summaryFile}}, error))
        return UsageError(error, err);
    return kExitOk;
}

int RunRender(const Arguments& args, std::FILE* out, std::FILE* err) {
    if (const int apart = CheckRenderFiles(args, err); apart != kExitOk) return apart;
    if (args.wine) return RunRenderUnderWine(args, out, err);
    if (!HaveSoundFiles()) {
        std::string error;
        Audio unused;
        ReadSoundFile(args.input, unused, error);
        return UsageError(error, err);
    }
    Audio in, rendered;
    std::string error;
    if (const int read = ReadAudioInput(args.input, args.strict, in, err); read != kExitOk) return read;
    RenderSummary summary;
    summary.input = args.input;
    summary.output = args.output;
    summary.format = FormatText(in.format);
    if (const int r = RenderAudio(args, in, rendered, summary, err); r != kExitOk) return r;
    if (!WriteSoundFile(args.output, rendered, in.format, error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    if (args.json)
        std::fprintf(out, "%s\n", SummaryJson(summary).c_str());
    else
        PrintSummaryText(summary, out);
    return kExitOk;
}

int RunRenderRaw(const Arguments& args, std::FILE* out, std::FILE* err) {
    if (const int apart = CheckRenderFiles(args, err); apart != kExitOk) return apart;
    Audio in, rendered;
    std::string error;
    if (!ReadRawFile(args.input, args.channels, args.rate, in, error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    RenderSummary summary;
    summary.input = args.input;
    summary.output = args.output;
    summary.format = "raw 32-bit float";
    if (const int r = RenderAudio(args, in, rendered, summary, err); r != kExitOk) return r;
    if (!WriteRawFile(args.output, rendered, error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    const std::string text = SummaryJson(summary) + "\n";
    if (args.summaryFile.empty()) {
        std::fputs(text.c_str(), out);
        return kExitOk;
    }
    if (!WriteWholeFile(args.summaryFile, text, error)) {
        std::fprintf(err, "pihost: the summary: %s\n", error.c_str());
        return kExitBadAudio;
    }
    return kExitOk;
}

}  // namespace pihost
