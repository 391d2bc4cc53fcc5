// pihost validate: the module under load. The engine's render thread plays a looping stream
// through a real-time process as fast as it can while the main thread does what a host's user
// does meanwhile (saves and restores the state, moves controls, opens and closes the window);
// processes come and go by the hundred; and the render thread's own calls out of the module and
// its core lib are counted.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "Validate.h"
#include "ValidateTools.h"
#include "driver/CallCounter.h"
#include "driver/EffectHost.h"
#include "driver/Render.h"
#include "simhost/SimHost.h"
#include "simhost/SimWindows.h"

namespace pihost::validate {
namespace {

namespace calls = simdriver::calls;

constexpr int32_t kRate = 44100;
constexpr int64_t kLoopFrames = kRate / 2;

std::vector<const TypeInfo*> RealTimeTypes(const Context& c) {
    std::vector<const TypeInfo*> types;
    for (const TypeInfo& t : c.types)
        if (t.realtime && t.inputs >= 1 && t.inputs <= 2 && t.outputs >= 1 && t.outputs <= 2) types.push_back(&t);
    return types;
}

// The first sample that is NaN, infinite or denormal, as text; empty when there is none.
std::string FirstFault(const std::vector<std::vector<float>>& out) {
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t i = 0; i < out[c].size(); ++i) {
            const float x = out[c][i];
            if (std::isnan(x) || std::isinf(x) || (x != 0.0f && std::fabs(x) < FLT_MIN))
                return std::string(std::isnan(x)   ? "NaN"
                                   : std::isinf(x) ? "infinity"
                                                   : "denormal") +
                       " at frame " + std::to_string(i) + " channel " + std::to_string(c + 1);
        }
    return {};
}

// Whether the effect gives out such a sample of its own: the loop through an instance of the
// reference host at the same rate, in blocks of the engine's quantum. A non-finite sample under
// load is then the effect's property (render.finite compares it exactly), not the module's fault.
bool EffectGivesItOut(const Context& c, const std::vector<std::vector<float>>& loop) {
    if (c.coreLib.lib.path.empty() || loop.empty()) return false;
    simdriver::vst2::Effect effect;
    std::string error;
    const int32_t quantum = std::max(sim_FicGetMaximumNIMBQuantum(), 1);
    if (!effect.Load(c.coreLib.lib.path, c.coreLib.lib.entryName, error) ||
        !effect.OpenAsProcess(nullptr, float(kRate), quantum, error))
        return false;
    const auto& first = loop[0];
    const auto& second = loop.size() > 1 ? loop[1] : loop[0];
    std::vector<std::vector<float>> out(2, std::vector<float>(first.size(), 0.0f));
    for (size_t offset = 0; offset < first.size(); offset += size_t(quantum)) {
        const int32_t n = int32_t(std::min(first.size() - offset, size_t(quantum)));
        effect.ProcessBlock(first.data() + offset, second.data() + offset, out[0].data() + offset,
                            out[1].data() + offset, n);
    }
    return !FirstFault(out).empty();
}

// A process of a real-time type with the engine playing a loop of noise and a tone through it,
// for as long as the object lives.
class LoopingEngine {
public:
    LoopingEngine(Context& c, const TypeInfo& type) : c_(c), type_(type) {}
    ~LoopingEngine() {
        Halt();
        process_.reset();
    }
    LoopingEngine(const LoopingEngine&) = delete;
    LoopingEngine& operator=(const LoopingEngine&) = delete;

    int32_t reference() const { return process_ ? process_->reference() : 0; }
    std::string where() const { return Quoted(type_.id); }

    // Creates the process (at 44100 Hz) and connects its ports: false with the failure recorded.
    bool Create(Check& check) {
        if (const int32_t r = c_.module.Call(sel::kSetSampleRate, kRate); r != 0)
            return check.Expect(false, where() + ": setting the sample rate failed: error " + std::to_string(r));
        process_ = std::make_unique<ScopedProcess>(c_.module, type_.id);
        if (!check.Expect(process_->ok(),
                          where() + ": creating a process failed: error " + std::to_string(process_->result())))
            return false;
        int32_t key = 0;
        const bool hasKey =
            c_.module.IsCapabilitySupported(type_.id, simdriver::Capability::kKeyInput, &key) == 0 && key != 0;
        in_.assign(size_t(type_.inputs + (hasKey ? 1 : 0)), SHostPortRecord{});
        out_.assign(size_t(type_.outputs), SHostPortRecord{});
        for (size_t p = 0; p < in_.size(); ++p, ++inputsConnected_)
            if (const int32_t r = c_.module.ConnectInput(type_.id, reference(), int32_t(p + 1), &in_[p]); r != 0)
                return check.Expect(false, where() + ": connecting input port " + std::to_string(p + 1) +
                                               " failed: error " + std::to_string(r));
        for (size_t p = 0; p < out_.size(); ++p, ++outputsConnected_)
            if (const int32_t r = c_.module.ConnectOutput(type_.id, reference(), int32_t(p + 1), &out_[p]); r != 0)
                return check.Expect(false, where() + ": connecting output port " + std::to_string(p + 1) +
                                               " failed: error " + std::to_string(r));
        return true;
    }

    // Starts the loop on the engine's thread: false with the failure recorded.
    bool Start(Check& check, std::mt19937_64& random, void (*threadStart)(void*) = nullptr,
               void (*threadEnd)(void*) = nullptr) {
        std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
        loop_.assign(size_t(type_.inputs), std::vector<float>(size_t(kLoopFrames)));
        for (size_t ch = 0; ch < loop_.size(); ++ch)
            for (int64_t i = 0; i < kLoopFrames; ++i)
                loop_[ch][size_t(i)] = noise(random) + 0.25f * float(std::sin(0.0627 * double(ch + 1) * double(i)));
        output_.assign(size_t(type_.outputs), std::vector<float>(size_t(kLoopFrames), 0.0f));
        SimRtStream stream{};
        stream.typeID = type_.id;
        stream.reference = reference();
        stream.frames = kLoopFrames;
        for (size_t ch = 0; ch < loop_.size(); ++ch) stream.input[ch] = loop_[ch].data();
        for (size_t ch = 0; ch < output_.size(); ++ch) stream.output[ch] = output_[ch].data();
        stream.blockSize = 0;
        stream.realtime = 0;
        stream.sampleRate = kRate;
        stream.loop = 1;
        stream.threadStart = threadStart;
        stream.threadEnd = threadEnd;
        const int32_t r = sim_rt_start(&stream);
        running_ = r == 0;
        return check.Expect(running_, where() + ": the engine did not start: error " + std::to_string(r));
    }

    SimRtStatus Status() const {
        SimRtStatus status{};
        sim_rt_status(&status);
        return status;
    }

    // Stops the engine and checks what it saw: no failing callback, blocks rendered, finite
    // output. Answers the blocks rendered.
    int64_t Stop(Check& check) {
        if (!running_) return 0;
        Halt();
        const SimRtStatus status = Status();
        check.Expect(status.firstFailure == 0, where() + ": the render callback failed while loaded: error " +
                                                   std::to_string(status.firstFailure));
        check.Expect(status.callbacks > 0, where() + ": the engine rendered no block");
        const std::string fault = FirstFault(output_);
        if (fault.empty()) return status.callbacks;
        if (EffectGivesItOut(c_, loop_))
            check.EffectFinding(where() + ": the output under load holds a " + fault +
                                ", as the effect's own output does");
        else
            check.Fail(where() + ": the output under load holds a " + fault);
        return status.callbacks;
    }

private:
    void Halt() {
        if (running_) {
            sim_rt_stop();
            sim_rt_wait();
            running_ = false;
        }
        for (; inputsConnected_ > 0; --inputsConnected_)
            c_.module.DisconnectInput(type_.id, reference(), int32_t(inputsConnected_));
        for (; outputsConnected_ > 0; --outputsConnected_)
            c_.module.DisconnectOutput(type_.id, reference(), int32_t(outputsConnected_));
    }

    Context& c_;
    const TypeInfo& type_;
    std::unique_ptr<ScopedProcess> process_;
    std::vector<SHostPortRecord> in_, out_;
    size_t inputsConnected_ = 0, outputsConnected_ = 0;
    std::vector<std::vector<float>> loop_, output_;
    bool running_ = false;
};

// Runs `work` for `rounds` rounds on the main thread while the engine renders every real-time type
// in turn; the evidence counts rounds and blocks.
// One round of main-thread work on a process the engine is rendering: false stops the rounds
// (the failure recorded).
struct Round {
    Context& c;
    Check& check;
    const TypeInfo& type;
    int32_t process;
    std::mt19937_64& random;
    int number;  // from 1

    std::string where() const { return Quoted(type.id) + " round " + std::to_string(number); }
    // A random step of each control (continuous ones: of 256), set as the host's editor sets it;
    // the steps of the stepped controls, by index. False when a set failed (recorded).
    // Every control to a random step, in order; `set` gets each value as it was set.
    bool SetEveryControl(const std::vector<ControlInfo>& controls, std::map<int32_t, int32_t>& stepped,
                         std::vector<std::pair<int32_t, int32_t>>* set = nullptr) const {
        for (const ControlInfo& control : controls) {
            const int32_t steps = control.steps >= 2 ? control.steps : 256;
            const int32_t step = int32_t(random() % uint64_t(steps));
            const int32_t value = StepValue(step, steps);
            const int32_t r = SetControl(c.module, type.id, process, control.index, value);
            if (!check.Expect(r == 0, where() + ": setting control " + std::to_string(control.index) +
                                          " failed: error " + std::to_string(r)))
                return false;
            if (control.steps >= 2) stepped[control.index] = step;
            if (set != nullptr) set->emplace_back(control.index, value);
        }
        return true;
    }
};
using RoundFunction = bool (*)(const Round& round);

// Runs rounds of `work` on the main thread while the engine renders every real-time type in
// turn: at least `rounds`, and on until the engine has rendered a good many blocks beside them.
void WhileRendering(Context& c, Check& check, const char* name, int rounds, const char* what, RoundFunction work) {
    std::mt19937_64 random = c.Random(name);
    const auto types = RealTimeTypes(c);
    if (types.empty()) return check.Skip("no real-time type the engine can render");
    const int64_t minBlocks = c.Rounds(100);
    int64_t blocks = 0;
    int64_t done = 0;
    for (const TypeInfo* type : types) {
        LoopingEngine engine(c, *type);
        if (!engine.Create(check) || !engine.Start(check, random)) continue;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * c.level);
        for (int n = 0; n < rounds || engine.Status().callbacks < minBlocks; ++n, ++done)
            if (std::chrono::steady_clock::now() > deadline ||
                !work(Round{c, check, *type, engine.reference(), random, n + 1}))
                break;
        blocks += engine.Stop(check);
    }
    check.Note(std::to_string(types.size()) + " real-time types: " + std::to_string(done) + " rounds of " + what +
               " while the engine rendered " + std::to_string(blocks) + " blocks");
}

// The chunks saved after a restore equal the chunks restored; else the first difference recorded.
bool SameChunks(const std::vector<Chunk>& restored, const std::vector<Chunk>& saved, const std::string& where,
                Check& check) {
    if (!check.Expect(restored.size() == saved.size(), where + ": " + std::to_string(restored.size()) +
                                                           " chunks restored, " + std::to_string(saved.size()) +
                                                           " saved after"))
        return false;
    for (size_t i = 0; i < restored.size(); ++i) {
        const auto& a = restored[i].record;
        const auto& b = saved[i].record;
        if (restored[i].id == saved[i].id && a == b) continue;
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        check.Fail(where + ": chunk " + Quoted(restored[i].id) + " restored (" + std::to_string(a.size()) +
                   " bytes) saves differently after (" + Quoted(saved[i].id) + ", " + std::to_string(b.size()) +
                   " bytes), first at byte " + std::to_string(at));
        return false;
    }
    return true;
}

// Save, move every control, restore what was saved, save again.
bool StateRound(const Round& r) {
    std::vector<Chunk> saved, again;
    std::string error;
    if (const int32_t code = SaveChunks(r.c.module, r.type.id, r.process, saved, error); code != 0) {
        r.check.Fail(r.where() + ": saving the state failed: " + error + " (" + std::to_string(code) + ")");
        return false;
    }
    std::map<int32_t, int32_t> stepped;
    if (!r.SetEveryControl(ReadControls(r.c.module, r.type.id, r.process), stepped)) return false;
    r.c.module.HostIdle();
    if (const int32_t code = LoadChunks(r.c.module, r.type.id, r.process, saved, error); code != 0) {
        r.check.Fail(r.where() + ": restoring the state failed: " + error + " (" + std::to_string(code) + ")");
        return false;
    }
    r.c.module.HostIdle();
    if (const int32_t code = SaveChunks(r.c.module, r.type.id, r.process, again, error); code != 0) {
        r.check.Fail(r.where() + ": saving the restored state failed: " + error + " (" + std::to_string(code) + ")");
        return false;
    }
    // The first restore may settle values onto the steps of their controls (the settings tests
    // judge that); from then on every restore must hold.
    return r.number == 1 || SameChunks(saved, again, r.where(), r.check);
}

void StateWhileRendering(Context& c, Check& check) {
    WhileRendering(c, check, "load.state-while-rendering", c.Rounds(16), "save, change, restore and save again",
                   StateRound);
}

// The step a control would show of the parameter value a reference instance holds after the same
// values were set in the same order (an effect that links its parameters moves some itself), or
// -1 when no reference instance opens.
int32_t ReferenceStep(const Round& r, const std::vector<ControlInfo>& controls,
                      const std::vector<std::pair<int32_t, int32_t>>& set, int32_t index) {
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(r.c, reference, error)) return -1;
    const int32_t bypass = MasterBypass(r.c.module, r.type.id, r.process);
    for (const auto& [control, value] : set)
        if (const int32_t parameter = ParameterOfControl(controls, bypass, control); parameter >= 0)
            reference.SetControlValue(parameter, value);
    const int32_t parameter = ParameterOfControl(controls, bypass, index);
    if (parameter < 0) return -1;
    // The control value nearest to the parameter value (0 to 1 across the 32-bit range).
    const double x = double(reference.GetParameter(parameter));
    const double q = std::clamp(std::round(x * 4294967295.0 - 2147483648.0), double(INT32_MIN), double(INT32_MAX));
    return NearestStep(int32_t(q), controls[size_t(index - 1)].steps);
}

// Every control to a random step, the host's idle until the module's requests settled, and every
// stepped control shows its step, or the step of the value the effect itself moved it to.
bool ControlsRound(const Round& r) {
    const std::vector<ControlInfo> controls = ReadControls(r.c.module, r.type.id, r.process);
    std::map<int32_t, int32_t> stepped;
    std::vector<std::pair<int32_t, int32_t>> set;
    if (!r.SetEveryControl(controls, stepped, &set)) return false;
    IdleUntilSettled(r.c.module);
    for (const auto& [index, step] : stepped) {
        const ControlInfo& control = controls[size_t(index - 1)];
        const int32_t now = NearestStep(ControlValue(r.c.module, r.type.id, r.process, index), control.steps);
        if (now == step || now == ReferenceStep(r, controls, set, index)) continue;
        // An effect that moves its parameters by itself (from threads of its own, or while it
        // processes) may have moved this one since: its own doing.
        if (std::string why; EffectMovesItself(r.c, why)) continue;
        r.check.Fail(r.where() + ": control " + std::to_string(index) + " (" + control.name + ") set to step " +
                     std::to_string(step) + " shows step " + std::to_string(now) +
                     ", and a reference instance set the same way holds neither");
        return false;
    }
    return true;
}

void ControlsWhileRendering(Context& c, Check& check) {
    WhileRendering(c, check, "load.controls-while-rendering", c.Rounds(16), "every control set and the host idled",
                   ControlsRound);
}

// The host window opened, its port given, idles, the port withdrawn and the window closed. With
// real windows an effect's own editor opens in the module's child window (natively an X window);
// without them (natively no display) the module must not offer it: an empty window size and no
// window, so that nothing is asked of the effect's editor.
bool EditorRound(const Round& r) {
    const bool known = !r.c.coreLib.lib.path.empty();
    const bool effectEditor = known && (r.c.coreLib.lib.facts.flags & 1) != 0;  // effFlagsHasEditor
    const bool real = sim_windows_real() != 0;
    Rect view{};
    r.c.module.GetViewRect(r.type.id, r.process, &view);
    const bool empty = view.right <= 0 || view.bottom <= 0;
    if (effectEditor && !real &&
        !r.check.Expect(empty, r.where() + ": without real windows (no X display) the window size is " +
                                   std::to_string(view.right) + " x " + std::to_string(view.bottom) +
                                   ": the module offers an editor it cannot show"))
        return false;
    const int32_t width = std::clamp<int32_t>(view.right, 320, 4096);
    const int32_t height = std::clamp<int32_t>(view.bottom, 0, 4096) + 40;
    GrafPtr port = sim_host_window_open("validate", width, height);
    if (!r.check.Expect(port != nullptr, r.where() + ": the host window could not be opened")) return false;
    void* window = sim_host_window_native(port);
    const int32_t given = r.c.module.SetViewPort(r.type.id, r.process, port);
    const int32_t opened = window != nullptr ? sim_window_child_count(window) : 0;
    void* child = opened > 0 ? sim_window_child(window, 0) : nullptr;
#ifdef _WIN32
    const bool childReal = child != nullptr;
#else
    const bool childReal = child != nullptr && simwin_native_window(child) != 0;
#endif
    const int idles = 1 + int(r.random() % 4);
    for (int i = 0; i < idles; ++i) {
        r.c.module.HostIdle();
        sim_window_pump();
    }
    const int32_t withdrawn = r.c.module.SetViewPort(r.type.id, r.process, GrafPtr(nullptr));
    sim_window_pump();
    r.c.module.HostIdle();
    const int32_t left = window != nullptr ? sim_window_child_count(window) : 0;
    sim_host_window_close(port);
    const bool editorShown =
        !effectEditor ||
        (real ? r.check.Expect(!empty && opened == 1 && childReal,
                               r.where() +
                                   ": the effect's editor did not open in a real child window of the host "
                                   "window (window size " +
                                   std::to_string(view.right) + " x " + std::to_string(view.bottom) + ", " +
                                   std::to_string(opened) + " child window(s))")
              : r.check.Expect(opened == 0, r.where() + ": " + std::to_string(opened) +
                                                " window(s) made for an editor that cannot be shown (no X display)"));
    return editorShown &&
           r.check.Expect(given == 0, r.where() + ": giving the process the window's port failed: error " +
                                          std::to_string(given)) &&
           r.check.Expect(withdrawn == 0,
                          r.where() + ": withdrawing the port failed: error " + std::to_string(withdrawn)) &&
           r.check.Expect(left == 0, r.where() + ": " + std::to_string(left) +
                                         " window(s) left in the host window after the port was withdrawn");
}

void EditorWhileRendering(Context& c, Check& check) {
    const bool effectEditor = !c.coreLib.lib.path.empty() && (c.coreLib.lib.facts.flags & 1) != 0;
    WhileRendering(c, check, "load.editor-while-rendering", c.Rounds(8),
                   !effectEditor ? "the window opened, idled and closed"
                   : sim_windows_real() != 0
                       ? "the effect's own editor opened in a real window, idled and closed"
                       : "no editor offered for the effect's editor without real windows (no X display)",
                   EditorRound);
}

void ProcessChurn(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("load.process-churn");
    if (c.types.empty()) return check.Fail("the module has no type");
    // One of each first: what the first process of a type sets up once may stay.
    for (const TypeInfo& type : c.types) {
        ScopedProcess warm(c.module, type.id);
        if (!check.Expect(warm.ok(),
                          Quoted(type.id) + ": creating a process failed: error " + std::to_string(warm.result())))
            return;
    }
    const Holdings before = ReadHoldings();
    const int rounds = c.Rounds(16);
    int64_t created = 0;
    int32_t most = 0;
    for (int round = 0; round < rounds; ++round) {
        // A handful of every type alive at once, deleted in a random order.
        std::vector<std::unique_ptr<ScopedProcess>> alive;
        for (const TypeInfo& type : c.types)
            for (int i = 0; i < 1 + int(random() % 4); ++i) {
                alive.push_back(std::make_unique<ScopedProcess>(c.module, type.id));
                ++created;
                if (!check.Expect(alive.back()->ok(), Quoted(type.id) + " round " + std::to_string(round + 1) +
                                                          ": creating process " + std::to_string(alive.size()) +
                                                          " failed: error " + std::to_string(alive.back()->result())))
                    return;
            }
        most = std::max(most, int32_t(alive.size()));
        c.module.HostIdle();
        std::shuffle(alive.begin(), alive.end(), random);
        for (auto& process : alive) {
            const uint32_t type = process->type();
            const int32_t r = process->Delete();
            if (!check.Expect(r == 0, Quoted(type) + " round " + std::to_string(round + 1) +
                                          ": deleting a process failed: error " + std::to_string(r)))
                return;
        }
    }
    const Holdings after = ReadHoldings();
    const auto was = before.Items(), now = after.Items();
    for (size_t i = 0; i < was.size(); ++i)
        check.Expect(was[i].second == now[i].second, std::string(was[i].first) + ": " + std::to_string(was[i].second) +
                                                         " before, " + std::to_string(now[i].second) + " after " +
                                                         std::to_string(created) + " processes came and went");
    check.Note(std::to_string(created) + " processes of " + std::to_string(c.types.size()) + " types in " +
               std::to_string(rounds) + " rounds (at most " + std::to_string(most) + " alive at once)" +
               (check.Failed() ? "" : "; handles, objects, locks, names and windows as before"));
}

// The render thread is watched by the import counter and by the host's services.
void WatchStart(void*) {
    calls::WatchThisThread();
    sim_watch_this_thread(1);
}
void WatchEnd(void*) {
    sim_watch_this_thread(0);
    calls::StopWatching();
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The module's own entry among the loaded libraries (by its file name), or its path made absolute.
std::string ModuleLibrary(const std::string& modulePath, const std::vector<std::string>& loaded) {
    for (const std::string& path : loaded)
        if (FileName(path) == FileName(modulePath)) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(modulePath, error);
    return error ? modulePath : absolute.string();
}

void RenderThreadCalls(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("load.render-thread-calls");
    const auto types = RealTimeTypes(c);
    if (types.empty()) return check.Skip("no real-time type the engine can render");
    const int64_t wanted = c.Rounds(200);
    std::set<std::string> hookedLibraries;
    int32_t imports = 0;
    int64_t blocks = 0;
    int64_t counted = 0;
    std::map<std::string, int64_t> allowed;           // kind -> calls, of what the render thread may call
    std::map<std::string, int64_t> allowedFunctions;  // function -> calls, of those
    for (const TypeInfo* type : types) {
        const std::vector<std::string> before = calls::LoadedLibraries();
        LoopingEngine engine(c, *type);
        if (!engine.Create(check)) continue;
        const std::vector<std::string> after = calls::LoadedLibraries();
        // The module itself, and whatever its process brought in (its core lib).
        std::vector<std::string> hook{ModuleLibrary(c.modulePath, after)};
        for (const std::string& path : after)
            if (std::find(before.begin(), before.end(), path) == before.end() && path != hook.front())
                hook.push_back(path);
        for (const std::string& path : hook) {
            std::string error;
            const int32_t n = calls::Hook(path, error);
            if (n < 0)
                return check.Fail("the render-thread call counter is unavailable: hooking " + FileName(path) +
                                  " failed: " + error);
            imports += n;
            hookedLibraries.insert(FileName(path));
        }
        calls::Reset();
        sim_watched_calls_reset();
        if (!engine.Start(check, random, WatchStart, WatchEnd)) continue;
        // The main thread moves controls meanwhile, as a host's user does.
        const std::vector<ControlInfo> controls = ReadControls(c.module, type->id, engine.reference());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 * c.level);
        while (engine.Status().callbacks < wanted && std::chrono::steady_clock::now() < deadline) {
            for (const ControlInfo& control : controls) {
                const int32_t steps = control.steps >= 2 ? control.steps : 256;
                SetControl(c.module, type->id, engine.reference(), control.index,
                           StepValue(int32_t(random() % uint64_t(steps)), steps));
            }
            c.module.HostIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        blocks += engine.Stop(check);
        for (const calls::CountedCall& call : calls::Counts()) {
            counted += call.calls;
            // The host's own functions are no better: what they do inside is the host's business.
            if (call.kind == calls::Kind::Allocation || call.kind == calls::Kind::Lock ||
                call.kind == calls::Kind::System || call.kind == calls::Kind::Host)
                check.Fail(Quoted(type->id) + ": " + call.library + " calls " + call.function +
                           " on the render thread (" + calls::KindName(call.kind) + ", " + std::to_string(call.calls) +
                           " times)");
            else {
                allowed[calls::KindName(call.kind)] += call.calls;
                allowedFunctions[call.function] += call.calls;
            }
        }
        // The services reached through the pointers the host handed out, which no import shows.
        SimWatchedCalls services{};
        sim_watched_calls(&services);
        const std::pair<const char*, int64_t> served[] = {{"the host's lock service", services.lockService},
                                                          {"the host's object service", services.objectService},
                                                          {"the host callback", services.hostCallback}};
        for (const auto& [service, n] : served)
            check.Expect(n == 0, Quoted(type->id) + ": the render thread called " + service + " " + std::to_string(n) +
                                     " times");
    }
    std::string libraries, kinds;
    for (const std::string& l : hookedLibraries) libraries += (libraries.empty() ? "" : ", ") + l;
    for (const auto& [kind, n] : allowed) kinds += ", " + std::to_string(n) + " " + kind;
    // The functions called most, as evidence of what the render path does use.
    std::vector<std::pair<int64_t, std::string>> most;
    for (const auto& [function, n] : allowedFunctions) most.emplace_back(n, function);
    std::sort(most.begin(), most.end(), std::greater<>());
    for (size_t i = 0; i < most.size() && i < 4; ++i)
        kinds += (i == 0 ? " (" : ", ") + most[i].second + " " + std::to_string(most[i].first) +
                 (i + 1 == most.size() || i == 3 ? ")" : "");
    check.Note(std::to_string(imports) + " imports hooked in " + libraries + "; " + std::to_string(blocks) +
               " blocks rendered with the controls moving: " + std::to_string(counted) + " calls counted" + kinds +
               (check.Failed() ? "" : "; none to the host's lock service, object service or callback"));
}

}  // namespace

std::vector<TestCase> LoadTests() {
    return {
        {"load.state-while-rendering", "state saved and restored from the main thread while the engine renders",
         StateWhileRendering},
        {"load.controls-while-rendering", "controls set from the main thread (with idles) while the engine renders",
         ControlsWhileRendering},
        {"load.editor-while-rendering", "the plug-in window opened and closed while the engine renders",
         EditorWhileRendering},
        {"load.process-churn", "processes of every type created and deleted by the hundred leave nothing behind",
         ProcessChurn},
        {"load.render-thread-calls", "no allocation, lock or system call on the engine's render thread",
         RenderThreadCalls},
    };
}

}  // namespace pihost::validate
