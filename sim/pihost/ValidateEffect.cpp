// pihost validate: what the effect itself does through its host (reports automation from other
// threads or while it processes, links its parameters, idles from its processing), as the
// reference host saw it, and whether the module copes: in bounded time, leaving nothing behind,
// calling nothing on the render thread, and with the host ending at the values the effect holds.
// Where the effect does none of it the test says so and is skipped.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "Validate.h"
#include "ValidateTools.h"
#include "vsthost/Vst2.h"
#include "host/Engine.h"
#include "simhost/SimHost.h"

namespace pihost::validate {
namespace {

using Clock = std::chrono::steady_clock;
using simdriver::vst2::CallSite;
using simdriver::vst2::HostCall;

constexpr int64_t kFrames = 16384;  // the render of each test
constexpr int32_t kBlock = 512;
constexpr auto kQuiet = std::chrono::milliseconds(150);  // no callback for this long: done
constexpr double kQuietSeconds = 0.15;
constexpr auto kReferenceLimit = std::chrono::seconds(5);
constexpr int32_t kMostLinked = 32;  // parameters tried for links
constexpr float kTolerance = 1e-6f;  // of a parameter value through a 32-bit control value

// The control value the module gives a parameter value (the inverse of the value it sends).
int32_t ControlFromParameter(float value) {
    const double v = std::clamp(double(value), 0.0, 1.0) * 4294967295.0 - 2147483648.0;
    return int32_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

std::string Value(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 0.1 ? "%.2f ms" : "%.2f s", s < 0.1 ? s * 1000.0 : s);
    return text;
}

// Waits until the reference instance's callbacks have stopped for kQuiet (its own threads are
// done), at most kReferenceLimit. Answers when the last one came, in seconds since `start`;
// `quiet`, whether they stopped.
double WaitQuiet(simdriver::vst2::Effect& reference, Clock::time_point start = Clock::now(), bool* quiet = nullptr) {
    int64_t last = reference.Log().Total();
    auto since = Clock::now();
    if (quiet != nullptr) *quiet = false;
    while (Clock::now() - start < kReferenceLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int64_t now = reference.Log().Total();
        if (now != last) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= kQuiet) {
            if (quiet != nullptr) *quiet = true;
            break;
        }
    }
    return std::chrono::duration<double>(since - start).count();
}

// A reference instance as a process of the module runs it: opened, the signal processed in
// engine blocks, then left until its callbacks stop (`busy`: the seconds from the open to the
// last; `quiet`: whether they stopped within kReferenceLimit). False with the reason.
bool RunReference(const Context& context, simdriver::vst2::Effect& reference, const Signal& in, std::string& error,
                  double* busy = nullptr, bool* quiet = nullptr) {
    const auto start = Clock::now();
    if (!OpenReference(context, reference, error)) return false;
    std::vector<float> out0(static_cast<size_t>(kBlock)), out1(static_cast<size_t>(kBlock));
    const std::vector<float>& left = in.front();
    const std::vector<float>& right = in.size() > 1 ? in[1] : in.front();
    for (size_t at = 0; at + size_t(kBlock) <= left.size(); at += size_t(kBlock))
        reference.ProcessBlock(left.data() + at, right.data() + at, out0.data(), out1.data(), kBlock);
    const double last = WaitQuiet(reference, start, quiet);
    if (busy != nullptr) *busy = last;
    return true;
}

// The last value the effect reported for each parameter among `calls`.
std::map<int32_t, float> LastReported(const std::vector<HostCall>& calls) {
    std::map<int32_t, float> last;
    for (const HostCall& call : calls)
        if (call.opcode == audioMasterAutomate) last[call.index] = call.opt;
    return last;
}

// Idles as the host does until the module's automation is done: an idle delivered nothing, left
// no request waiting and nothing new was sent for kQuiet. False when `limit` passed first.
bool SettleAutomation(simdriver::Module& m, Clock::duration limit, double& seconds) {
    const auto start = Clock::now();
    int32_t sent = sim_sds_sent_count();
    auto since = start;
    bool done = false;
    while (!done && Clock::now() - start < limit) {
        const bool settled = IdleUntilSettled(m, 64);
        const int32_t now = sim_sds_sent_count();
        if (now != sent || !settled) {
            sent = now;
            since = Clock::now();
        } else {
            done = Clock::now() - since >= kQuiet;
        }
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return done;
}

// The effect's parameter values in a process, as its state shows them: the process's state
// chunk loaded into a reference instance. False with the reason.
bool EffectValues(const Context& context, const TypeInfo& type, int32_t process, std::vector<float>& values,
                  std::string& error) {
    std::vector<Chunk> chunks;
    if (SaveChunks(context.module, type.id, process, chunks, error) != 0) return false;
    const Chunk* state = FindChunk(chunks, kStateChunk);
    if (state == nullptr || state->record.size() <= size_t(kChunkHeaderSize)) {
        error = "the settings hold no state";
        return false;
    }
    simdriver::vst2::Effect reference;
    if (!OpenReference(context, reference, error)) return false;
    LoadEffectState(reference, std::vector<uint8_t>(state->record.begin() + kChunkHeaderSize, state->record.end()));
    values.clear();
    for (int32_t p = 0; p < reference.Facts().parameters; ++p) values.push_back(reference.GetParameter(p));
    return true;
}

// The controls of a process that the host heard a value report of since the sent token `first`.
std::set<int32_t> ControlsReported(const simdriver::Module& m, int32_t process, int32_t first) {
    std::set<int32_t> heard;
    for (int32_t i = first; i < sim_sds_sent_count(); ++i) {
        SimSentToken sent{};
        sim_sds_sent(i, &sent);
        if (sent.token.type != Messaging::kValueReport || sent.token.subtype != Messaging::kControlValue) continue;
        uint32_t type = 0;
        int32_t owner = 0, index = 0;
        if (m.FindControlByName(sent.token.destination, &type, &owner, &index) && owner == process) heard.insert(index);
    }
    return heard;
}

// Compares the host's value of each parameter in `expected` with it; answers the values compared.
int32_t CompareValues(const Context& context, Check& check, const TypeInfo& type, int32_t process,
                      const std::map<int32_t, float>& expected, const std::string& what) {
    const std::vector<ControlInfo> controls = ReadControls(context.module, type.id, process);
    const int32_t bypass = MasterBypass(context.module, type.id, process);
    int32_t compared = 0;
    for (const auto& [parameter, value] : expected) {
        const int32_t control = ControlOfParameter(controls, bypass, parameter);
        if (!check.Expect(control > 0, Quoted(type.id) + ": no control for parameter " + std::to_string(parameter) +
                                           ", which the effect reported"))
            continue;
        ++compared;
        const float host =
            simdriver::vst2::ParameterFromControlValue(ControlValue(context.module, type.id, process, control));
        check.Expect(std::fabs(host - value) <= kTolerance, Quoted(type.id) + " control " + std::to_string(control) +
                                                                " (parameter " + std::to_string(parameter) +
                                                                "): the host ends at " + Value(host) + ", " + what +
                                                                " " + Value(value));
    }
    return compared;
}

// Each parameter holds its expected value in the module's instance of the effect (its state as
// the module saves it), within the tolerance; `how` says where the expectation came from.
void ExpectHeld(const Context& context, Check& check, const TypeInfo& type, int32_t process,
                const std::map<int32_t, float>& expected, const std::string& how) {
    std::vector<float> held;
    std::string error;
    if (!check.Expect(EffectValues(context, type, process, held, error),
                      Quoted(type.id) + ": reading the effect's values failed: " + error))
        return;
    for (const auto& [parameter, value] : expected)
        if (size_t(parameter) < held.size())
            check.Expect(std::fabs(held[size_t(parameter)] - value) <= kTolerance,
                         Quoted(type.id) + ": parameter " + std::to_string(parameter) + " holds " +
                             Value(held[size_t(parameter)]) + " in the module's instance, " + Value(value) + " " + how);
}

// Every holding of the stand-in is back where it was.
void ExpectHoldings(Check& check, const Holdings& before, const std::string& what) {
    const auto was = before.Items(), now = ReadHoldings().Items();
    for (size_t i = 0; i < was.size(); ++i)
        check.Expect(was[i].second == now[i].second, std::string(was[i].first) + ": " + std::to_string(was[i].second) +
                                                         " before, " + std::to_string(now[i].second) + " after " +
                                                         what);
}

void Watch(void*) { sim_watch_this_thread(1); }
void Unwatch(void*) { sim_watch_this_thread(0); }

// Nothing the render thread may not call: the host's yield, message service, lock service, object
// service or callback, as the stand-in counted them on the watched thread since the last reset.
void ExpectRenderThreadQuiet(Check& check, const TypeInfo& type) {
    SimWatchedCalls watched{};
    sim_watched_calls(&watched);
    const std::pair<const char*, int64_t> served[] = {{"yielded to the host", watched.yields},
                                                      {"called the host's message service", watched.messageService},
                                                      {"called the host's lock service", watched.lockService},
                                                      {"called the host's object service", watched.objectService},
                                                      {"called the host callback", watched.hostCallback}};
    for (const auto& [what, n] : served)
        check.Expect(n == 0, Quoted(type.id) + ": the render thread " + what + " " + std::to_string(n) + " times");
}

Signal Input(const TypeInfo& type, const Signal& stereo) {
    return Signal(stereo.begin(), stereo.begin() + std::clamp<int16_t>(type.inputs, 1, 2));
}

void TestAutomation(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("effect.automation");
    const Signal in = TestSignal(2, kFrames, random());
    simdriver::vst2::Effect reference;
    std::string error;
    double reporting = 0.0;
    bool quiet = false;
    if (!RunReference(context, reference, in, error, &reporting, &quiet))
        return check.Skip("no reference instance: " + error);
    int64_t offMain = 0, inProcess = 0;
    const std::vector<HostCall> calls = reference.Log().Calls();
    for (const HostCall& call : calls) {
        if (call.opcode != audioMasterAutomate) continue;
        if (!call.mainThread)
            ++offMain;
        else if (call.site == CallSite::kProcessReplacing)
            ++inProcess;
    }
    if (offMain == 0 && inProcess == 0)
        return check.Skip(
            "the effect reports no automation from a thread of its own or while it processes "
            "(a reference instance opened and rendering " +
            std::to_string(kFrames) + " frames)");
    const std::map<int32_t, float> expected = LastReported(calls);
    reference.Close();

    int32_t compared = 0, unheard = 0, endless = 0;
    double slowest = 0.0;
    // An effect that never stops reporting is seen to go on within a second.
    const auto limit = quiet ? std::chrono::seconds(10 * context.level) : std::chrono::seconds(1);
    for (const TypeInfo& type : context.types) {
        IdleUntilSettled(m);
        const Holdings before = ReadHoldings();
        {
            const int32_t firstSent = sim_sds_sent_count();
            const auto creating = Clock::now();
            ScopedProcess process(m, type.id);
            const double created = std::chrono::duration<double>(Clock::now() - creating).count();
            if (!check.Expect(process.ok(), Quoted(type.id) + ": creating a process failed: error " +
                                                std::to_string(process.result())))
                continue;
            Signal out;
            sim_watched_calls_reset();
            if (!check.Expect(
                    RenderProcess(m, type, process.reference(), Input(type, in), out, kBlock, error, &Watch, &Unwatch),
                    Quoted(type.id) + ": rendering failed: " + error))
                continue;
            // Automation made on the render thread waits there for the main thread's idle.
            if (type.realtime) ExpectRenderThreadQuiet(check, type);
            double seconds = 0.0;
            if (!SettleAutomation(m, limit, seconds)) {
                // An effect whose own threads never stop reporting keeps the automation coming:
                // there is no last value to compare.
                const std::string still = Quoted(type.id) +
                                          ": the effect's automation still comes out of the module after " +
                                          Seconds(seconds);
                if (quiet) {
                    check.Fail(still);
                } else {
                    ++endless;
                    check.EffectFinding(still + "; a reference instance still reported after " + Seconds(reporting) +
                                        ": the effect's own threads never stop reporting");
                }
                continue;
            }
            slowest = std::max(slowest, seconds);
            // Reports an effect makes before its process is ready (while the module builds it)
            // reach no process: when the effect's own threads were done about as soon as the
            // process was built, only the values the host heard of are compared.
            std::map<int32_t, float> reached = expected;
            if (offMain > 0 && reporting < 2.0 * created + kQuietSeconds) {
                const std::vector<ControlInfo> controls = ReadControls(m, type.id, process.reference());
                const int32_t bypass = MasterBypass(m, type.id, process.reference());
                const std::set<int32_t> heard = ControlsReported(m, process.reference(), firstSent);
                reached.clear();
                for (const auto& [parameter, value] : expected)
                    if (heard.count(ControlOfParameter(controls, bypass, parameter)) != 0)
                        reached[parameter] = value;
                    else
                        ++unheard;
            }
            compared += CompareValues(context, check, type, process.reference(), reached,
                                      "the effect's last report (as a reference instance made it)");
        }
        IdleUntilSettled(m);
        ExpectHoldings(check, before, Quoted(type.id) + ": a process whose effect reported automation came and went");
    }
    check.Note("the effect reports automation " + std::to_string(offMain) + " times from threads of its own and " +
               std::to_string(inProcess) + " times while processing (reference host); " +
               std::to_string(context.types.size()) + " types rendered " + std::to_string(kFrames) + " frames" +
               (check.Failed() || endless > 0
                    ? std::string()
                    : " (the render thread calling none of the host's services): settled "
                      "within " +
                          Seconds(slowest) + ", " + std::to_string(compared) + " values as the effect reported last" +
                          (unheard > 0 ? " (" + std::to_string(unheard) + " reported only before the process was ready)"
                                       : std::string()) +
                          ", nothing left behind"));
}

// A parameter that, set, reports others: the reports made inside its setParameter.
struct Link {
    int32_t parameter;
    float value;
    std::map<int32_t, float> reports;
};

void TestLinkedParameters(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(context, reference, error)) return check.Skip("no reference instance: " + error);
    WaitQuiet(reference);
    std::vector<Link> links;
    const int32_t tried = std::min(reference.Facts().parameters, kMostLinked);
    for (int32_t p = 0; p < tried; ++p) {
        const float value = reference.GetParameter(p) < 0.5f ? 0.75f : 0.25f;
        const size_t first = reference.Log().Calls().size();
        reference.SetParameter(p, value);
        const std::vector<HostCall> calls = reference.Log().Calls();
        Link link{p, value, {}};
        for (size_t i = first; i < calls.size(); ++i)
            if (calls[i].opcode == audioMasterAutomate && calls[i].site == CallSite::kSetParameter &&
                calls[i].mainThread && calls[i].index != p)
                link.reports[calls[i].index] = calls[i].opt;
        if (!link.reports.empty()) links.push_back(link);
    }
    reference.Close();
    if (links.empty())
        return check.Skip("the effect links no parameters: setting each of the first " + std::to_string(tried) +
                          " in a reference instance reports no other");

    int32_t sets = 0, compared = 0;
    ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        IdleUntilSettled(m);
        const std::vector<ControlInfo> controls = ReadControls(m, type.id, process);
        const int32_t bypass = MasterBypass(m, type.id, process);
        for (const Link& link : links) {
            const int32_t control = ControlOfParameter(controls, bypass, link.parameter);
            if (!check.Expect(control > 0,
                              Quoted(type.id) + ": no control for parameter " + std::to_string(link.parameter)))
                continue;
            ++sets;
            SetControl(m, type.id, process, control, ControlFromParameter(link.value));
            // Linked parameters must settle: a value coming back is never sent to the effect again.
            if (!check.Expect(IdleUntilSettled(m), Quoted(type.id) + ": control " + std::to_string(control) +
                                                       " set, the linked parameters still move after 256 idles"))
                continue;
            std::map<int32_t, float> expected = link.reports;
            expected[link.parameter] = link.value;
            compared += CompareValues(context, check, type, process, expected,
                                      "the value a reference instance set the same way reported");
            ExpectHeld(context, check, type, process, expected, "in a reference instance set the same way");
        }
    });
    std::string linked;
    for (const Link& l : links)
        for (const auto& [q, v] : l.reports)
            linked += (linked.empty() ? "" : ", ") + std::to_string(l.parameter) + " -> " + std::to_string(q);
    check.Note("linked parameters (reference host): " + linked + "; " + std::to_string(sets) + " controls set" +
               (check.Failed() ? std::string()
                               : ": settled, " + std::to_string(compared) +
                                     " host values equal to the reference's and to what the effect holds"));
}

void TestIdleInProcess(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("effect.idle-in-process");
    const Signal in = TestSignal(2, kFrames, random());
    simdriver::vst2::Effect reference;
    std::string error;
    if (!RunReference(context, reference, in, error)) return check.Skip("no reference instance: " + error);
    const int64_t idles = reference.Log().Count(audioMasterIdle, CallSite::kProcessReplacing);
    reference.Close();
    if (idles == 0)
        return check.Skip("the effect asks for no idle time while it processes (a reference instance rendering " +
                          std::to_string(kFrames) + " frames)");

    int32_t renders = 0;
    ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        Signal out;
        sim_watched_calls_reset();
        // The real-time types render on the engine's thread, which is watched; the offline
        // render runs on this one, inside the render routine, where the host's yield does not
        // belong either.
        bool rendered;
        if (type.realtime) {
            rendered = RenderProcess(m, type, process, Input(type, in), out, kBlock, error, &Watch, &Unwatch);
        } else {
            Watch(nullptr);
            rendered = RenderProcess(m, type, process, Input(type, in), out, kBlock, error);
            Unwatch(nullptr);
        }
        if (!check.Expect(rendered, Quoted(type.id) + ": rendering failed: " + error)) return;
        ++renders;
        if (type.realtime) {
            ExpectRenderThreadQuiet(check, type);
        } else {
            SimWatchedCalls watched{};
            sim_watched_calls(&watched);
            check.Expect(watched.yields == 0, Quoted(type.id) + ": the offline render yielded to the host " +
                                                  std::to_string(watched.yields) +
                                                  " times for the effect's idle requests");
        }
    });
    check.Note("the effect asks for idle time " + std::to_string(idles) + " times while processing " +
               std::to_string(kFrames) + " frames (reference host); " + std::to_string(renders) + " renders" +
               (check.Failed() ? std::string()
                               : ": the render thread and the offline render never yielded to the "
                                 "host or called its services"));
}

constexpr double kSlowSet = 0.001;  // a setParameter slower than this (seconds) is a slow one
constexpr int32_t kMostTimed = 8;   // parameters timed

void TestSlowSet(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(context, reference, error)) return check.Skip("no reference instance: " + error);
    const int32_t timed = std::min(reference.Facts().parameters, kMostTimed);
    double slowest = 0.0;
    for (int32_t p = 0; p < timed; ++p) {
        const float value = reference.GetParameter(p) < 0.5f ? 0.75f : 0.25f;
        const auto start = Clock::now();
        reference.SetParameter(p, value);
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    reference.Close();
    if (slowest < kSlowSet)
        return check.Skip("the effect's setParameter is not slow: at most " + Seconds(slowest) + " for the first " +
                          std::to_string(timed) + " parameters in a reference instance");

    // The module calls setParameter once per change, where the host sets it: a set takes about
    // as long as the effect's own, never a wait on top of it, and the values settle.
    const double allowed = 4.0 * slowest + 0.05;
    int32_t sets = 0, compared = 0;
    double longest = 0.0;
    ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        IdleUntilSettled(m);
        const std::vector<ControlInfo> controls = ReadControls(m, type.id, process);
        const int32_t bypass = MasterBypass(m, type.id, process);
        std::map<int32_t, float> expected;
        for (int32_t p = 0; p < timed; ++p) {
            const int32_t control = ControlOfParameter(controls, bypass, p);
            if (control <= 0) continue;
            const float now = simdriver::vst2::ParameterFromControlValue(ControlValue(m, type.id, process, control));
            const float value = now < 0.5f ? 0.75f : 0.25f;
            const auto start = Clock::now();
            SetControl(m, type.id, process, control, ControlFromParameter(value));
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            ++sets;
            longest = std::max(longest, took);
            check.Expect(took <= allowed, Quoted(type.id) + ": setting control " + std::to_string(control) + " took " +
                                              Seconds(took) + ", the effect's setParameter at most " +
                                              Seconds(slowest));
            expected[p] = value;
        }
        double seconds = 0.0;
        if (!check.Expect(SettleAutomation(m, std::chrono::seconds(10 * context.level), seconds),
                          Quoted(type.id) + ": the controls still move after " + Seconds(seconds)))
            return;
        compared += CompareValues(context, check, type, process, expected, "set to");
        ExpectHeld(context, check, type, process, expected, "as set");
    });
    check.Note("the effect's setParameter takes up to " + Seconds(slowest) + " (reference host); " +
               std::to_string(sets) + " controls set" +
               (check.Failed() ? std::string()
                               : ", each within " + Seconds(longest) + ": settled, " + std::to_string(compared) +
                                     " host values and the effect's as set"));
}

}  // namespace

std::vector<TestCase> EffectTests() {
    return {
        {"effect.automation",
         "automation the effect reports from its own threads or while processing settles in "
         "bounded time, leaves nothing behind, and the host ends at the values it reported last",
         TestAutomation},
        {"effect.linked-parameters",
         "a parameter that sets others: the host's values settle at what the effect "
         "reports and holds",
         TestLinkedParameters},
        {"effect.idle-in-process",
         "idle requests from the effect's processing never make a render yield to the host "
         "or call its services",
         TestIdleInProcess},
        {"effect.slow-set",
         "a slow setParameter costs the host no more than the effect's own time per change, "
         "and the values settle at what was set",
         TestSlowSet},
    };
}

}  // namespace pihost::validate
