/*
 * Renders audio through a module's effect and reports how it went. RunRender works out the IN and
 * OUT pairs and hands each to RenderOne or to Wine; RenderOne and RunRenderRaw read the input,
 * call RenderAudio and write its output once that has succeeded. RenderAudio opens a Session,
 * applies settings, edits and automation in that order, runs the offline or real-time driver and
 * fills a RenderSummary. SummaryJson writes that summary, ParseSummary reads it back and
 * PrintSummaryText shows it to people. Failures are printed to err and travel up as exit codes.
 */
#include "Render.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "Controls.h"
#include "Json.h"
#include "OutputFile.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "driver/EffectHost.h"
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

// Index of the control that --bypass sets to INT32_MAX.
constexpr int32_t kMasterBypass = 1;
// Block size of an offline render when no positive --block is given.
constexpr int32_t kDefaultOfflineBlock = 1024;
constexpr int32_t kSettleIdles = 1024;  // at most, after the render

// A progress bar on a terminal, shown once a render has taken a second, with the time left.
class Progress {
public:
    // When err is redirected to a file or pipe no bar is drawn, so logs stay free of carriage
    // returns.
    explicit Progress(std::FILE* err) : err_(err), tty_(PIHOST_ISATTY(PIHOST_FILENO(err)) != 0) {}
    // Ends a bar left open by an early return, so that the next message starts on its own line.
    ~Progress() { Finish(); }

    void Update(int64_t done, int64_t total) {
        const Clock::duration elapsed = Clock::now() - start_;
        if (!tty_ || total <= 0 || elapsed < std::chrono::seconds(1)) return;
        // The carriage return puts each bar over the one before; ProgressLine pads its text so
        // that no old characters show through.
        std::fprintf(err_, "\r%s", ProgressLine(done, total, std::chrono::duration<double>(elapsed).count()).c_str());
        std::fflush(err_);
        shown_ = true;
    }
    void Finish() {
        if (shown_) std::fputc('\n', err_);
        // Makes a second call harmless: RenderAudio calls Finish after the render and the
        // destructor calls it again.
        shown_ = false;
    }

private:
    std::FILE* err_;
    bool tty_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
};

// A level of 1.0 is 0 dB and 0.5 about -6.02 dB. Silence gives minus infinity without asking for
// the logarithm of zero.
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

// A missing array gives an empty list, not an error, so a summary without levels can still be
// read.
std::vector<ChannelLevel> ParseLevels(const json::Value* array) {
    std::vector<ChannelLevel> levels;
    if (array == nullptr) return levels;
    for (const json::Value& item : array->items)
        levels.push_back(ChannelLevel{item.Number("peak"), item.Number("rms")});
    return levels;
}

// Packs the first character into the highest byte: "abcd" gives 0x61626364. Shorter text is filled
// up with spaces, so "ab" gives 0x61622020, and characters after the fourth are dropped.
uint32_t TypeFromText(const std::string& text) {
    uint32_t type = 0;
    for (size_t i = 0; i < 4; ++i) type = (type << 8) | uint8_t(i < text.size() ? text[i] : ' ');
    return type;
}

// Six significant digits without trailing zeros: 1.5 stays "1.5", where std::to_string would give
// "1.500000".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

// The rate the module runs its effect at for a process of `rate`: outside the rates it takes, its default.
int32_t EffectRate(int32_t rate) {
    return rate >= simdriver::vst2::Effect::kMinSampleRate && rate <= simdriver::vst2::Effect::kMaxSampleRate
               ? rate
               : int32_t(simdriver::vst2::Effect::kSampleRate);
}

// The curves resolved to a control and its values, and set between the blocks of a render.
class Automator {
public:
    // Holds a reference, so the session must outlive this object. Resolve comes first, then At(0)
    // before the render and At between its blocks, and last Failure and Report.
    Automator(Session& session, int32_t rate) : session_(session), rate_(rate) {}

    // Resolves every curve before anything is set: kExitOk, or kExitUsage with the reason printed.
    int Resolve(const std::vector<std::string>& given, const std::vector<ControlState>& controls, std::FILE* err) {
        for (const std::string& text : given) {
            AutomationCurve curve;
            std::string error;
            if (!ParseAutomationCurve(text, curve, error)) return UsageError(error, err);
            std::vector<Edit> edits;
            // Each point becomes an ordinary edit of the curve's control, so that texts in a curve
            // are understood exactly as those of single edits are.
            for (const AutomationPoint& p : curve.points) {
                Edit e;
                e.control = curve.control;
                if (p.normalised) {
                    e.kind = Edit::Kind::Value;
                    e.value = PositionValue(p.position);
                } else {
                    e.kind = Edit::Kind::Text;
                    e.text = p.text;
                }
                edits.push_back(std::move(e));
            }
            std::vector<EditResult> resolved;
            // One call resolves the whole curve. The code below counts on one result per edit in
            // the same order, since it pairs resolved[i] with the time of curve.points[i].
            if (!session_.Resolve(edits, controls, resolved, error))
                return UsageError("--automate " + text + ": " + error, err);
            // The parser lets no curve through without a point, so there is a first result to take
            // the index from.
            AutomatedControl a;
            a.index = resolved[0].index;
            // Control indices count from 1, so index 3 is found at controls[2].
            a.name =
                controls[size_t(a.index - 1)].names.empty() ? std::string() : controls[size_t(a.index - 1)].names[0];
            for (size_t i = 0; i < resolved.size(); ++i) a.points.emplace_back(curve.points[i].time, resolved[i].value);
            controls_.push_back(std::move(a));
            // Kept in step with controls_: the entry at c belongs to the control at c.
            setYet_.push_back(false);
        }
        return kExitOk;
    }

    bool empty() const { return controls_.empty(); }

    // Sets every control whose curve has moved by the frame, then lets the host idle.
    void At(int64_t frame) {
        // Turns a frame into seconds, the unit of the curve's times: frame 22050 at 44100 Hz is
        // 0.5.
        const double t = rate_ > 0 ? double(frame) / rate_ : 0.0;
        bool any = false;
        for (size_t c = 0; c < controls_.size(); ++c) {
            AutomatedControl& a = controls_[c];
            const int32_t value = ValueAt(a.points, t);
            // Skips a control whose value has not changed since its last set. setYet_ forces the
            // first set, because before it a.last holds no value that was sent.
            if (setYet_[c] && value == a.last) continue;
            EditResult edit{a.index, "--automate", "", value, 0};
            session_.Apply(edit);
            // Keeps the first failure alone. The render goes on, and Failure turns it into an exit
            // code afterwards.
            if (edit.result != 0 && failure_ == 0) {
                failure_ = edit.result;
                failedIndex_ = a.index;
                failedValue_ = value;
            }
            // Recorded even if the set failed, so the same value is not tried again at each block
            // while the curve is flat.
            a.last = value;
            ++a.sets;
            setYet_[c] = true;
            any = true;
        }
        // One idle serves all controls moved at this frame, and none is spent when nothing moved.
        if (any) session_.Idle();
    }

    // The first set that failed: kExitOk, or kExitRoutineFailed with it printed.
    int Failure(std::FILE* err) const {
        if (failure_ == 0) return kExitOk;
        std::fprintf(err, "pihost: automating control %d to %d failed: error %d\n", int(failedIndex_),
                     int(failedValue_), int(failure_));
        return kExitRoutineFailed;
    }

    // Works on a copy and asks the module for the text of each last value, so the session must
    // still be open.
    std::vector<AutomatedControl> Report() const {
        std::vector<AutomatedControl> report = controls_;
        for (AutomatedControl& a : report)
            a.lastText = ValueText(session_.module(), session_.type(), session_.process(), a.index, a.last);
        return report;
    }

private:
    // Linear between the points around t; the first point's value before it, the last's after it.
    static int32_t ValueAt(const std::vector<std::pair<double, int32_t>>& points, double t) {
        // Needs at least one point, which the parser guarantees.
        if (t <= points.front().first) return points.front().second;
        // Looks for the first point later than t. The one before it is then at or before t, so t1
        // - t0 cannot be zero, and of two points at the same time the second takes over at once,
        // which makes a step.
        for (size_t i = 1; i < points.size(); ++i) {
            const auto& [t1, v1] = points[i];
            if (t >= t1) continue;
            const auto& [t0, v0] = points[i - 1];
            // From 0 at 1 s to 1000 at 3 s, t = 1.5 gives 250. The difference is taken in double
            // because that of two 32-bit values can overflow 32 bits.
            const double v = double(v0) + (double(v1) - double(v0)) * (t - t0) / (t1 - t0);
            return int32_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
        }
        return points.back().second;
    }

    Session& session_;
    int32_t rate_;
    std::vector<AutomatedControl> controls_;
    std::vector<bool> setYet_;
    int32_t failure_ = 0, failedIndex_ = 0, failedValue_ = 0;
};

}  // namespace

// With 250 of 1000 done after 2 s, 10 of the 40 places are filled, the figure is 25% and the time
// left is 2 * 750 / 250 = 6 s. Out-of-range counts are clamped first, and a total of zero shows an
// empty bar at 0%.
std::string ProgressLine(int64_t done, int64_t total, double elapsedSeconds) {
    const int width = 40;
    total = std::max<int64_t>(total, 0);
    done = std::clamp<int64_t>(done, 0, total);
    const int filled = total > 0 ? int(done * width / total) : 0;
    char line[160];
    // The first precision cuts the row of marks to the filled part, and the second width pads an
    // empty string for the rest, so the bar keeps its length.
    int n = std::snprintf(line, sizeof line, "[%.*s%*s] %3d%%", filled, "########################################",
                          width - filled, "", total > 0 ? int(done * 100 / total) : 0);
    // At the start there is no pace to judge by, and done = 0 would divide by zero; at the end
    // nothing is left. Both get blanks that wipe the earlier time.
    if (done > 0 && done < total && elapsedSeconds > 0.0) {
        const double left = elapsedSeconds * double(total - done) / double(done);
        const long long whole = std::llround(left);
        // 125 seconds read as 2:05. The shorter form ends in spaces to cover a minutes text that
        // stood there before.
        if (whole >= 60)
            std::snprintf(line + n, sizeof line - size_t(n), "  %lld:%02lld left", whole / 60, whole % 60);
        else
            std::snprintf(line + n, sizeof line - size_t(n), "  %lld s left   ", whole);
    } else {
        std::snprintf(line + n, sizeof line - size_t(n), "%14s", "");
    }
    return line;
}

int32_t PositionValue(double position) {
    const double q = -2147483648.0 + 4294967295.0 * std::clamp(position, 0.0, 1.0);
    return int32_t(std::llround(std::fmin(std::fmax(q, -2147483648.0), 2147483647.0)));
}

// Clears the curve first and adds points as they are read, so after a failure it may hold the
// points before the bad one and should not be used.
bool ParseAutomationCurve(const std::string& text, AutomationCurve& curve, std::string& error) {
    curve = AutomationCurve();
    std::string rest;
    // Returns false so that each check below can set the error and leave in one statement.
    const auto bad = [&](const std::string& why) {
        error = "--automate " + text + ": " + why + " (CONTROL=TIME:VALUE,TIME:VALUE,...)";
        return false;
    };
    if (!SplitEdit(text, curve.control, rest)) return bad("no CONTROL=");
    size_t start = 0;
    for (;;) {
        const size_t comma = rest.find(',', start);
        // A comma ends a point wherever it stands, so a value's text cannot contain one. An empty
        // piece, as after a trailing comma, has no colon and is refused below; success therefore
        // means at least one point.
        const std::string point = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The first colon parts time from value, so later colons stay in the value: "2:1:30" is
        // the text "1:30" at 2 s.
        const size_t colon = point.find(':');
        AutomationPoint p;
        if (colon == std::string::npos || colon + 1 == point.size()) return bad("'" + point + "' is no TIME:VALUE");
        if (!ParseReal(point.substr(0, colon), p.time) || p.time < 0.0 || p.time > 86400.0)
            return bad("'" + point.substr(0, colon) + "' is no time in seconds from 0 to 86400");
        // Refuses a time earlier than the one before it; equal times pass and make a step in the
        // curve.
        if (!curve.points.empty() && p.time < curve.points.back().time) return bad("the times must rise");
        const std::string value = point.substr(colon + 1);
        double x = 0.0;
        // A bare number from 0 to 1 is a position in the control's range; anything else, such as 2
        // or -6, is kept as text for the session to resolve. So "1" means the top of the range,
        // not the control's own reading of "1".
        if (ParseReal(value, x) && x >= 0.0 && x <= 1.0) {
            p.normalised = true;
            p.position = x;
        } else {
            p.text = value;
        }
        curve.points.push_back(std::move(p));
        // Bounds the memory and the resolving work that one argument can ask for.
        if (curve.points.size() > 100000) return bad("more than 100000 points");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Peak is the largest magnitude and rms the root of the mean square, so 0.5 and -0.5 give 0.5 for
// both. The sum is kept in double because a long file adds up millions of small squares.
std::vector<ChannelLevel> Levels(const Audio& audio) {
    std::vector<ChannelLevel> levels;
    for (const std::vector<float>& channel : audio.channels) {
        ChannelLevel l;
        double sum = 0.0;
        for (const float x : channel) {
            l.peak = std::max(l.peak, double(std::fabs(x)));
            sum += double(x) * double(x);
        }
        // An empty channel gets 0, where the division would be 0 / 0.
        l.rms = channel.empty() ? 0.0 : std::sqrt(sum / double(channel.size()));
        levels.push_back(l);
    }
    return levels;
}

// ParseSummary looks these keys up by the same names, so a key renamed or added here needs the
// same change there.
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
    w.Key("output_frames").Number(s.outputFrames);
    w.Key("tail").Number(s.tail);
    w.Key("effect_rate").Number(s.effectRate);
    w.Key("warnings").BeginArray();
    for (const std::string& warning : s.warnings) w.String(warning);
    w.EndArray();
    w.Key("automate").BeginArray();
    for (const AutomatedControl& a : s.automated) {
        w.BeginObject();
        w.Key("index").Number(a.index);
        w.Key("name").String(a.name);
        w.Key("points").BeginArray();
        // Points are written as resolved, in seconds and 32-bit values, not as the text given on
        // the command line.
        for (const auto& [time, value] : a.points) {
            w.BeginObject();
            w.Key("time").Real(time);
            w.Key("value").Number(value);
            w.EndObject();
        }
        w.EndArray();
        w.Key("sets").Number(a.sets);
        w.Key("last").Number(a.last);
        w.Key("last_text").String(a.lastText);
        w.EndObject();
    }
    w.EndArray();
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
    // Unlike the calls above, this one gets no key first; ParseCoreLib in turn is handed the whole
    // object.
    JsonCoreLib(w, s.coreLib);
    w.EndObject();
    return w.Text();
}

// Leaves s untouched if the text is not JSON or not a render's summary; past those checks s is
// reset, so nothing of an earlier summary remains.
bool ParseSummary(const std::string& text, RenderSummary& s, std::string& error) {
    json::Value v;
    if (!json::Parse(text, v, error)) return false;
    // Keeps the JSON of another command from being read as a render full of defaults.
    if (v.kind != json::Value::Kind::Object || v.String("command") != "render") {
        error = "not a render summary";
        return false;
    }
    s = RenderSummary();
    s.module = v.String("module");
    // Undoes FourCCText, which SummaryJson used to write the type.
    s.typeID = TypeFromText(v.String("type"));
    s.mode = v.String("mode");
    s.input = v.String("input");
    s.output = v.String("output");
    s.format = v.String("format");
    s.rate = int32_t(v.Number("rate"));
    s.fileChannels = int32_t(v.Number("file_channels"));
    s.channels = int32_t(v.Number("channels"));
    s.frames = int64_t(v.Number("frames"));
    s.outputFrames = int64_t(v.Number("output_frames"));
    s.tail = int64_t(v.Number("tail"));
    s.effectRate = int32_t(v.Number("effect_rate"));
    // A list missing from the text simply stays empty.
    if (const json::Value* warnings = v.Find("warnings"))
        for (const json::Value& warning : warnings->items) s.warnings.push_back(warning.text);
    if (const json::Value* automate = v.Find("automate"))
        for (const json::Value& item : automate->items) {
            AutomatedControl a;
            a.index = int32_t(item.Number("index"));
            a.name = item.String("name");
            if (const json::Value* points = item.Find("points"))
                for (const json::Value& point : points->items)
                    a.points.emplace_back(point.Number("time"), int32_t(point.Number("value")));
            a.sets = int64_t(item.Number("sets"));
            a.last = int32_t(item.Number("last"));
            a.lastText = item.String("last_text");
            s.automated.push_back(std::move(a));
        }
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

// Prints the same summary for people. Lines that matter only in some runs, such as the effect's
// rate, the bypass or a changed latency, appear only then.
void PrintSummaryText(const RenderSummary& s, std::FILE* out) {
    std::fprintf(out, "render '%s' (%s%s) of %s\n", FourCCText(s.typeID).c_str(), s.mode.c_str(),
                 s.wine ? ", under Wine" : "", s.module.c_str());
    std::fprintf(out, "input       %s: %d channel(s)%s at %d Hz, %lld frames (%.3f s)\n", s.input.c_str(),
                 int(s.fileChannels), s.mixed ? " mixed down" : "", int(s.rate), (long long)s.frames,
                 s.rate > 0 ? double(s.frames) / s.rate : 0.0);
    std::fprintf(out, "output      %s: %d channel(s), %s, %lld frames (%.3f s)\n", s.output.c_str(), int(s.channels),
                 s.format.c_str(), (long long)s.outputFrames, s.rate > 0 ? double(s.outputFrames) / s.rate : 0.0);
    if (s.effectRate != s.rate) std::fprintf(out, "effect rate %d Hz\n", int(s.effectRate));
    // In real time a block of 0 means that the engine's quantum set the size, so the quantum is
    // printed in its place.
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
    std::fprintf(out, "tail        %lld samples (%.3f s) rendered past the input, silence in\n", (long long)s.tail,
                 s.rate > 0 ? double(s.tail) / s.rate : 0.0);
    if (s.bypass) std::fprintf(out, "bypass      on\n");
    if (s.keyInput) std::fprintf(out, "key input   silence\n");
    // Channels are counted from 1 in the printout. Silence shows as minus infinity dBFS.
    const auto levels = [&](const char* what, const std::vector<ChannelLevel>& list) {
        for (size_t c = 0; c < list.size(); ++c)
            std::fprintf(out, "%-6s %zu    peak %8.4f (%7.2f dBFS)  rms %8.4f (%7.2f dBFS)\n", what, c + 1,
                         list[c].peak, Decibels(list[c].peak), list[c].rms, Decibels(list[c].rms));
    };
    levels("in", s.inputLevels);
    levels("out", s.outputLevels);
    for (const AutomatedControl& a : s.automated) {
        std::string points;
        for (const auto& [time, value] : a.points)
            points += (points.empty() ? "" : ", ") + Seconds(time) + " s " + std::to_string(value);
        std::fprintf(out, "automate    control %d %s: %s; %lld values set, the last %d  %s\n", int(a.index),
                     a.name.c_str(), points.c_str(), (long long)a.sets, int(a.last), a.lastText.c_str());
    }
    // A long run of reports (an automated control sends one per block) shows its start and end.
    constexpr size_t kShownAutomation = 24;
    // Of 100 reports the first 20 and the last 4 are printed, with "76 more" between them. Having
    // more than 24 ensures that the two ends do not overlap.
    if (s.automation.size() > kShownAutomation) {
        const size_t head = kShownAutomation - 4;
        PrintAutomation(std::vector<AutomationEvent>(s.automation.begin(), s.automation.begin() + long(head)), out);
        std::fprintf(out, "automation  ... %zu more reports ...\n", s.automation.size() - kShownAutomation);
        PrintAutomation(std::vector<AutomationEvent>(s.automation.end() - 4, s.automation.end()), out);
    } else {
        PrintAutomation(s.automation, out);
    }
    if (s.automation.empty()) std::fprintf(out, "automation  none\n");
    for (const std::string& warning : s.warnings) std::fprintf(out, "warning     %s\n", warning.c_str());
    std::fprintf(out, "wall time   %.3f s, %.1f x real time\n", s.wallSeconds, s.speed);
    PrintCoreLib(s.coreLib, out);
}

// Reads a type's channel counts and enable code, and accepts one or two channels each way. The
// queries stop at the first that fails, leaving the later values as the caller set them, so
// callers should start them at zero since the message prints them. The word in use completes that
// message, as in "can be rendered".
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

// Renders in into out and fills s along the way; s.input, s.output and s.format are left to the
// caller. After a failure s may be partly filled and out empty or incomplete, so both count only
// with kExitOk.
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
    // The callback runs with the module loaded but no process yet, which is when the rate and
    // quantum must be set. A result other than kExitOk makes RenderAudio give up with that code.
    const int opened = session.Open(args, err, [&](const simdriver::Module& m) {
        if (const int read = ReadPlayableType(m, args.typeID, "rendered", inputs, outputs, enable, err);
            read != kExitOk)
            return read;
        // Mixing down loses the stereo image, so it is done only when asked for.
        if (inputs == 1 && in.channels.size() == 2 && !args.mix)
            return UsageError("the input is stereo and type '" + FourCCText(args.typeID) +
                                  "' takes one channel; give --mix to mix it down",
                              err);
        if (args.quantum > 0) sim_engine_set_max_quantum(args.quantum);
        if (const int32_t r = m.Call(sel::kSetSampleRate, int32_t(in.rate)); r != 0) {
            std::fprintf(err, "pihost: setting the sample rate %d failed: error %d\n", int(in.rate), int(r));
            return int(kExitRoutineFailed);
        }
        // The casts in this lambda give each return the type int, as a deduced return type must be
        // the same throughout.
        return int(kExitOk);
    });
    if (opened != kExitOk) return opened;
    const simdriver::Module& m = session.module();
    s.coreLib = session.coreLib();

    // The input as the type takes it.
    std::vector<std::vector<float>> mixed;
    // These point into in or mixed, so neither may be resized or destroyed before the render is
    // over.
    std::vector<const float*> inputPointers;
    if (inputs == 1 && in.channels.size() == 2) {
        s.mixed = true;
        mixed.emplace_back(in.channels[0].size());
        // Takes the average, not the sum, so two full-scale channels stay at full scale: 0.5 and
        // 0.25 give 0.375.
        for (size_t i = 0; i < mixed[0].size(); ++i)
            mixed[0][i] = float(0.5 * (double(in.channels[0][i]) + double(in.channels[1][i])));
        inputPointers.push_back(mixed[0].data());
    } else {
        // A mono input to a type with two inputs goes to both: for c = 1 the smaller of 1 and 0
        // picks channel 0 again.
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
    // Listed after the settings are stored, so edits and curves are resolved against the controls
    // as the settings left them.
    const std::vector<ControlState> controls = session.ListControls();
    std::vector<EditResult> edits;
    std::string error;
    // Edits and curves are both resolved before ApplyAll, so a mistake in either ends the run
    // before any of them is set.
    if (!session.Resolve(args.edits, controls, edits, error)) return UsageError(error, err);
    // Placed after the user's own edits, and built as a finished result because its index and
    // value need no resolving.
    if (args.bypass) edits.push_back(EditResult{kMasterBypass, "--bypass", "", INT32_MAX, 0});
    Automator automator(session, in.rate);
    if (const int resolved = automator.Resolve(args.automate, controls, err); resolved != kExitOk) return resolved;
    if (const int applied = session.ApplyAll(edits, err); applied != kExitOk) return applied;
    session.Idle();

    // The module runs its effect at its default rate when the file's is outside the rates it takes.
    s.effectRate = EffectRate(in.rate);
    // The render still goes ahead and the file keeps the input's rate. The warning goes into the
    // summary too, so it reaches readers who do not see err.
    if (s.effectRate != in.rate) {
        const std::string warning =
            "the module runs the effect at " + std::to_string(s.effectRate) + " Hz, not at " + std::to_string(in.rate) +
            " Hz (it takes " + std::to_string(int(simdriver::vst2::Effect::kMinSampleRate)) + " to " +
            std::to_string(int(simdriver::vst2::Effect::kMaxSampleRate)) + " Hz): the output, written at " +
            std::to_string(in.rate) + " Hz, is not what the effect does at that rate";
        std::fprintf(err, "pihost: warning: %s\n", warning.c_str());
        s.warnings.push_back(warning);
    }

    // The type's enable code, not an argument, decides which driver runs.
    const bool offline = enable == simdriver::kOfflineEnableCode;
    s.mode = offline ? "offline" : "realtime";
    s.channels = outputs;
    // Read back from the engine after --quantum may have changed it, so the summary shows the
    // value in force.
    s.quantum = sim_FicGetMaximumNIMBQuantum();
    // The tail: as asked, else in real time the latency (so that the input's end comes out),
    // offline none (the output is aligned with the input).
    const int32_t latencyBefore = simdriver::ProcessLatency(m, args.typeID, session.process());
    // A --tail of 0.5 at 48000 Hz is 24000 frames, and a negative value means none was given.
    // Without it, a real-time latency of 256 gives a tail of 256 and an offline render none.
    s.tail = args.tail >= 0.0 ? int64_t(std::llround(args.tail * in.rate)) : offline ? 0 : latencyBefore;
    // Checked before the output is allocated, so an overlong tail ends in a message and not in a
    // huge allocation.
    if (in.Frames() + s.tail > kLargestAudioFrames)
        return UsageError("the input and the tail are longer than " + std::to_string(kLargestAudioFrames) + " frames",
                          err);
    s.outputFrames = in.Frames() + s.tail;
    out = Audio();
    out.rate = in.rate;
    out.format = in.format;
    // Gives the output its full length at once and in silence. The job keeps raw pointers to these
    // samples, so the channels must not grow or move until the render ends.
    out.channels.assign(size_t(outputs), std::vector<float>(size_t(s.outputFrames), 0.0f));

    simdriver::RenderJob job;
    job.typeID = args.typeID;
    job.reference = session.process();
    job.frames = in.Frames();
    job.tail = s.tail;
    job.input = inputPointers;
    for (std::vector<float>& channel : out.channels) job.output.push_back(channel.data());
    // In real time 0 leaves the block size to the driver.
    job.blockSize = args.block > 0 ? args.block : offline ? kDefaultOfflineBlock : 0;
    job.sampleRate = in.rate;
    Progress progress(err);
    // Both callbacks refer to locals of this function, so the job must not be run after it
    // returns.
    job.progress = [&progress](int64_t done, int64_t total) { progress.Update(done, total); };
    if (!automator.empty()) {
        // The curves' values at the start are set before the render; then between its blocks,
        // and in real time at the pace of real time, as a host plays automation.
        automator.At(0);
        job.betweenBlocks = [&automator](int64_t frame) { automator.At(frame); };
        job.pollMilliseconds = 5;
        job.paced = true;
    }
    simdriver::RenderStats stats;
    // Times the render alone; loading, settings and the idles afterwards are left out of the
    // speed.
    const auto renderStart = Clock::now();
    const int32_t rendered =
        offline ? simdriver::RenderOffline(m, job, stats, error) : simdriver::RenderRealTime(m, job, stats, error);
    const double wall = std::chrono::duration<double>(Clock::now() - renderStart).count();
    // Closes the bar's line before any message goes to the same stream.
    progress.Finish();
    s.block = job.blockSize;
    s.blocks = stats.blocks;
    s.latency = stats.latency;
    s.latencyAfter = stats.latencyAfter;
    s.keyInput = stats.keyInput;
    // The process calls its effect with at most the engine's quantum (the block size it told it),
    // offline too: the priming, when it fits, is one call.
    const int32_t fed = offline ? std::max(stats.largestBlock, stats.latency) : stats.largestBlock;
    // A largest block of 1024 with a quantum of 512 gives 512; a quantum of 0 sets no cap.
    s.framesPerCall = std::min(fed, s.quantum > 0 ? s.quantum : fed);
    if (rendered != 0) {
        std::fprintf(err, "pihost: rendering '%s' failed: %s\n", FourCCText(args.typeID).c_str(), error.c_str());
        return kExitRoutineFailed;
    }
    // A curve that could not be set fails the whole render, even though the driver finished, since
    // the audio would not follow what was asked.
    if (const int automated = automator.Failure(err); automated != kExitOk) return automated;
    s.automated = automator.Report();
    // A latency told only while the effect ran delays the output by more than the tail keeps.
    if (!offline && s.latencyAfter > s.tail) {
        const std::string warning = "the process told a latency of " + std::to_string(s.latencyAfter) +
                                    " samples while it rendered, more than the tail of " + std::to_string(s.tail) +
                                    ": the input's last " + std::to_string(s.latencyAfter - s.tail) +
                                    " samples are not in the output; give --tail";
        std::fprintf(err, "pihost: warning: %s\n", warning.c_str());
        s.warnings.push_back(warning);
    }
    // What the effect changed while it rendered waits in the module until the host idles: each
    // idle sends the waiting changes out as value requests and delivers those of the idle before,
    // and a control with a request in flight sends its next change only once that one is back.
    bool settled = false;
    // The limit ends the wait for an effect that keeps sending changes. Reaching it prints a
    // notice, but the render still succeeds with the reports that came.
    session.IdleUntilSettled(kSettleIdles, settled);
    if (!settled)
        std::fprintf(err, "pihost: the effect's automation was still arriving after %d idles; reported what came\n",
                     int(kSettleIdles));
    s.automation = session.Automation();
    // Measures the file as read, before any mixing down.
    s.inputLevels = Levels(in);
    s.outputLevels = Levels(out);
    s.wallSeconds = wall;
    // Ten seconds of output, tail included, rendered in two give 5. A zero time or rate gives 0
    // and avoids a division by zero.
    s.speed = wall > 0.0 && in.rate > 0 ? double(s.outputFrames) / in.rate / wall : 0.0;
    return kExitOk;
}

// A file shorter than it claims can still be read, with the reason in shortfall. By default that
// is a warning and its whole frames are used; strict turns it into a failure.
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

// Refuses a run in which writing the output or the summary would overwrite a file being read, or
// one would overwrite the other. The labels name the clashing arguments in the message.
int CheckRenderFiles(const Arguments& args, std::FILE* err) {
    std::string error;
    if (!CheckOutputsApart({{"IN", args.input}, {"--settings", args.settingsFile}},
                           {{"OUT", args.output}, {"--summary", args.summaryFile}}, error))
        return UsageError(error, err);
    return kExitOk;
}

namespace {

// One IN to one OUT (args.input, args.output), natively.
int RenderOne(const Arguments& args, std::FILE* out, std::FILE* err) {
    Audio in, rendered;
    std::string error;
    if (const int read = ReadAudioInput(args.input, args.strict, in, err); read != kExitOk) return read;
    OutputKind kind;
    // Decided before rendering, so an output that cannot be written as asked fails early and not
    // after a long render. It comes after the read because the input's format takes part in the
    // choice.
    if (!OutputKindFor(args.output, args.bitDepth, in.format, kind, error)) return UsageError(error, err);
    RenderSummary summary;
    summary.input = args.input;
    summary.output = args.output;
    summary.format = kind.raw ? "raw 32-bit float" : FormatText(kind.format);
    if (const int r = RenderAudio(args, in, rendered, summary, err); r != kExitOk) return r;
    // Raw files carry samples alone, while sound files are written in the format chosen above.
    if (!(kind.raw ? WriteRawFile(args.output, rendered, error)
                   : WriteSoundFile(args.output, rendered, kind.format, error))) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    if (args.json)
        std::fprintf(out, "%s\n", SummaryJson(summary).c_str());
    else
        PrintSummaryText(summary, out);
    return kExitOk;
}

}  // namespace

namespace {

// The files of a render: IN OUT, or every IN to --out-dir. kExitOk, or kExitUsage with the reason printed.
int RenderJobs(const Arguments& args, std::vector<std::pair<std::string, std::string>>& jobs, std::FILE* err) {
    jobs.clear();
    if (args.outDir.empty()) {
        // Refused because the extension would have no effect when OUT is named in full.
        if (!args.outExt.empty()) return UsageError("--out-ext goes with --out-dir", err);
        if (args.inputFiles.size() != 2)
            return UsageError(args.inputFiles.size() < 2
                                  ? "render needs IN OUT, or IN... --out-dir DIR"
                                  : "render takes one IN and OUT; several inputs need --out-dir DIR",
                              err);
        jobs.emplace_back(args.inputFiles[0], args.inputFiles[1]);
    } else {
        std::error_code e;
        // Passing the error code makes a failing query return false where the other overload would
        // throw.
        if (!std::filesystem::is_directory(args.outDir, e))
            return UsageError("--out-dir " + args.outDir + " is no directory", err);
        std::string ext = args.outExt;
        // Accepts "wav" and ".wav" alike.
        if (!ext.empty() && ext[0] != '.') ext = "." + ext;
        for (const std::string& input : args.inputFiles) {
            // Keeps the name and drops the input's folder: music/a.flac with the extension wav
            // becomes a.wav inside the output folder.
            std::filesystem::path name = std::filesystem::path(input).filename();
            if (!ext.empty()) name.replace_extension(ext);
            const std::string output = (std::filesystem::path(args.outDir) / name).string();
            // Inputs of the same name from different folders, such as x/a.wav and y/a.wav, would
            // end up in one file, so the earlier outputs are searched for each new one.
            for (const auto& [otherIn, otherOut] : jobs)
                if (otherOut == output)
                    return UsageError("--out-dir: " + otherIn + " and " + input + " would both be written to " + output,
                                      err);
            jobs.emplace_back(input, output);
        }
    }
    // Every OUT's format, and each job's files apart, before anything is read or written.
    for (const auto& [input, output] : jobs) {
        OutputKind kind;
        std::string error;
        // No input has been read yet, so its format is passed as 0; RenderOne asks again with the
        // real one.
        if (!OutputKindFor(output, args.bitDepth, 0, kind, error)) return UsageError(error, err);
        Arguments one = args;
        one.input = input;
        one.output = output;
        if (const int apart = CheckRenderFiles(one, err); apart != kExitOk) return apart;
    }
    return kExitOk;
}

}  // namespace

int RunRender(const Arguments& args, std::FILE* out, std::FILE* err) {
    // Without sound file support, the read is made just for the error text it gives; its result is
    // dropped. Under Wine the check is skipped.
    if (!args.wine && !HaveSoundFiles()) {
        std::string error;
        Audio unused;
        ReadSoundFile(args.inputFiles.empty() ? args.input : args.inputFiles[0], unused, error);
        return UsageError(error, err);
    }
    std::vector<std::pair<std::string, std::string>> jobs;
    if (const int checked = RenderJobs(args, jobs, err); checked != kExitOk) return checked;
    // One process per file; a usage error stops the run, other failures only their file's render.
    int first = kExitOk;
    size_t done = 0;
    for (const auto& [input, output] : jobs) {
        // Each job gets its own copy of the arguments, so its paths do not carry over to the next.
        Arguments one = args;
        one.input = input;
        one.output = output;
        const int r = args.wine ? RunRenderUnderWine(one, out, err) : RenderOne(one, out, err);
        if (r == kExitUsage) return r;
        if (r == kExitOk) ++done;
        // Keeps the first code that is not kExitOk, so later successes do not hide an earlier
        // failure from the caller.
        if (first == kExitOk) first = r;
    }
    if (jobs.size() > 1 && done < jobs.size())
        std::fprintf(err, "pihost: rendered %zu of %zu files\n", done, jobs.size());
    return first;
}

// Works on headerless samples, so the channel count and rate must come from the arguments. The
// file check is made here because this path does not go through RenderJobs.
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
    // Written as JSON whatever args.json says, in the form that ParseSummary reads.
    const std::string text = SummaryJson(summary) + "\n";
    if (args.summaryFile.empty()) {
        std::fputs(text.c_str(), out);
        return kExitOk;
    }
    // By now the audio has been written and stays in place; the exit code still tells that the run
    // was incomplete.
    if (!WriteWholeFile(args.summaryFile, text, error)) {
        std::fprintf(err, "pihost: the summary: %s\n", error.c_str());
        return kExitBadAudio;
    }
    return kExitOk;
}

}  // namespace pihost
