#include "Validate.h"

#include <chrono>
#include <cstring>

#include "Controls.h"
#include "CoreLibReport.h"
#include "Json.h"
#include "ValidateTools.h"
#include "simhost/SimHost.h"

namespace pihost::validate {
namespace {

constexpr int32_t kNameLength = 255;
constexpr int16_t kMostTypes = 64;

// What the host's side looks like between tests; a test that leaves it otherwise fails.
struct HostState {
    int32_t misuses = 0;
    int32_t locksHeld = 0;   // locks with a depth other than 0
    bool engineRunning = false;
    Holdings holdings{};
};

HostState ReadHostState() {
    HostState state;
    state.misuses = sim_misuse_count();
    for (int32_t i = 0; i < sim_lock_count(); ++i) {
        SimLockInfo info{};
        if (sim_lock_info(i, &info) != 0 && info.disposed == 0 && info.depth != 0) ++state.locksHeld;
    }
    SimRtStatus status{};
    sim_rt_status(&status);
    state.engineRunning = status.running != 0;
    state.holdings = ReadHoldings();
    return state;
}

std::string MisuseText(int32_t index) {
    char text[512] = {};
    sim_misuse_text(index, text, int32_t(sizeof text));
    return text;
}

// The checks the runner makes after every test.
void CheckHostAfter(const HostState& before, Check& check) {
    const HostState after = ReadHostState();
    for (int32_t i = before.misuses; i < after.misuses; ++i) check.Fail("the host logged a misuse: " + MisuseText(i));
    // Against the state before the test, so that what one test leaves fails that test only.
    if (after.locksHeld > before.locksHeld)
        check.Fail(std::to_string(after.locksHeld - before.locksHeld) + " lock(s) left held after the test");
    const auto was = before.holdings.Items(), now = after.holdings.Items();
    for (size_t i = 0; i < was.size(); ++i)
        if (now[i].second > was[i].second)
            check.Fail("the test left " + std::to_string(now[i].second - was[i].second) + " " + was[i].first +
                       " behind (" + std::to_string(was[i].second) + " before, " + std::to_string(now[i].second) +
                       " after)");
    if (after.engineRunning) {
        check.Fail("the engine was left rendering after the test");
        sim_rt_stop();
    }
}

struct Outcome {
    const TestCase* test = nullptr;
    Check check;
    double seconds = 0.0;
};

bool Fails(const Check& check, bool strict) { return std::strcmp(check.Result(strict), "fail") == 0; }

std::vector<TypeInfo> ReadTypes(const simdriver::Module& m) {
    std::vector<TypeInfo> types;
    int16_t count = 0;
    if (m.GetTypeCount(&count) != 0) return types;
    // Type indices count from 1. More types than any module has are not run (identity.types
    // says so), lest every test loop over thousands of them.
    for (int16_t index = 1; index <= count && index <= kMostTypes; ++index) {
        TypeInfo type;
        uint32_t manufacturer = 0, product = 0;
        if (m.GetTypeIdentity(index, &manufacturer, &product, &type.id) != 0) continue;
        unsigned char name[kNameLength + 1] = {};
        if (m.GetTypeName(type.id, kNameLength, name) == 0) type.name = simdriver::FromPascal(name);
        m.GetInputChannelCount(type.id, &type.inputs);
        m.GetOutputChannelCount(type.id, &type.outputs);
        int32_t enable = 0;
        m.GetEnableCode(type.id, &enable);
        type.realtime = enable != simdriver::kOfflineEnableCode;
        types.push_back(type);
    }
    return types;
}

void PrintOutcome(const Outcome& o, bool strict, std::FILE* out) {
    const std::string result = o.check.Result(strict);
    std::fprintf(out, "%s  %-32s %s\n", result == "fail" ? "FAIL" : result.c_str(), o.test->name,
                 o.check.Evidence().c_str());
    for (const std::string& failure : o.check.Failures()) std::fprintf(out, "      module: %s\n", failure.c_str());
    const int32_t more = o.check.FailureCount() - int32_t(o.check.Failures().size());
    if (more > 0) std::fprintf(out, "      module: ... and %d more\n", int(more));
    for (const std::string& finding : o.check.EffectFindings()) std::fprintf(out, "      effect: %s\n", finding.c_str());
    const int32_t moreFindings = o.check.EffectFindingCount() - int32_t(o.check.EffectFindings().size());
    if (moreFindings > 0) std::fprintf(out, "      effect: ... and %d more\n", int(moreFindings));
}

struct Tally {
    int passed = 0, failed = 0, warned = 0, skipped = 0;
    void Count(const Check& check, bool strict) {
        const std::string result = check.Result(strict);
        if (result == "fail") ++failed;
        else if (result == "warn") ++warned;
        else if (result == "skip") ++skipped;
        else ++passed;
    }
};

void PrintSummary(const std::vector<Outcome>& outcomes, bool strict, double seconds, std::FILE* out) {
    Tally tally;
    std::fprintf(out, "\n%-32s %-6s %8s\n", "test", "result", "seconds");
    for (const Outcome& o : outcomes) {
        std::fprintf(out, "%-32s %-6s %8.2f\n", o.test->name, o.check.Result(strict), o.seconds);
        tally.Count(o.check, strict);
    }
    std::fprintf(out, "\n%d tests: %d passed, %d failed, %d warned, %d skipped (%.1f s)\n", int(outcomes.size()),
                 tally.passed, tally.failed, tally.warned, tally.skipped, seconds);
}

void PrintJson(const Arguments& args, const std::vector<TypeInfo>& types, const CoreLibReport& coreLib,
               const std::vector<Outcome>& outcomes, double seconds, std::FILE* out) {
    json::Writer w;
    w.BeginObject().Key("command").String("validate").Key("module").String(args.module);
    w.Key("level").Number(args.level).Key("seed").Number(int64_t(args.seed));
    w.Key("types").BeginArray();
    for (const TypeInfo& t : types) {
        w.BeginObject().Key("type").String(simdriver::CodeText(t.id)).Key("name").String(t.name);
        w.Key("inputs").Number(t.inputs).Key("outputs").Number(t.outputs);
        w.Key("mode").String(t.realtime ? "realtime" : "offline").EndObject();
    }
    w.EndArray();
    JsonCoreLib(w, coreLib);
    w.Key("tests").BeginArray();
    Tally tally;
    for (const Outcome& o : outcomes) {
        w.BeginObject().Key("name").String(o.test->name).Key("behaviour").String(o.test->behaviour);
        w.Key("result").String(o.check.Result(args.strict)).Key("seconds").Real(o.seconds);
        w.Key("evidence").String(o.check.Evidence()).Key("failures").Strings(o.check.Failures());
        w.Key("failureCount").Number(o.check.FailureCount());
        w.Key("effectFindings").Strings(o.check.EffectFindings());
        w.Key("effectFindingCount").Number(o.check.EffectFindingCount()).EndObject();
        tally.Count(o.check, args.strict);
    }
    w.EndArray().Key("passed").Number(tally.passed).Key("failed").Number(tally.failed);
    w.Key("warned").Number(tally.warned).Key("skipped").Number(tally.skipped);
    w.Key("seconds").Real(seconds).EndObject();
    std::fprintf(out, "%s\n", w.Text().c_str());
}

}  // namespace

void Check::Fail(const std::string& evidence) {
    ++failureCount_;
    if (failures_.size() < kKeptFailures) failures_.push_back(evidence);
}

bool Check::Expect(bool condition, const std::string& evidence) {
    if (!condition) Fail(evidence);
    return condition;
}

void Check::EffectFinding(const std::string& evidence) {
    ++findingCount_;
    if (findings_.size() < kKeptFailures) findings_.push_back(evidence);
}

const char* Check::Result(bool strict) const {
    if (Failed() || (strict && HasEffectFindings())) return "fail";
    if (HasEffectFindings()) return "warn";
    return Skipped() ? "skip" : "pass";
}

void Check::Note(const std::string& evidence) { note_ = evidence; }

void Check::Skip(const std::string& why) {
    skipped_ = true;
    note_ = why;
}

std::mt19937_64 Context::Random(const std::string& testName) const {
    // FNV-1a of the name, mixed with the seed.
    uint64_t hash = 1469598103934665603ull;
    for (const char c : testName) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return std::mt19937_64(hash ^ (seed * 0x9E3779B97F4A7C15ull));
}

ScopedProcess::ScopedProcess(simdriver::Module& module, uint32_t typeID) : module_(module), type_(typeID) {
    result_ = module_.CreateProcess(type_, &reference_);
    alive_ = result_ == 0;
}

ScopedProcess::~ScopedProcess() { Delete(); }

int32_t ScopedProcess::Delete() {
    if (!alive_) return 0;
    alive_ = false;
    return module_.DeleteProcess(type_, reference_);
}

std::string Quoted(uint32_t code) {
    std::string text(1, '\'');  // built in steps: g++ 12 warns falsely about "'" + text
    text += simdriver::CodeText(code);
    text += '\'';
    return text;
}

int RunValidate(const Arguments& args, std::FILE* out, std::FILE* err) {
    sim_reset();
    simdriver::Module module;
    const int32_t loaded = module.Load(args.module, args.options);
    if (loaded != 0) {
        std::fprintf(err, "pihost: %s (code %d)\n",
                     module.LastError().empty() ? "the module refused to open" : module.LastError().c_str(),
                     int(loaded));
        return kExitLoadFailed;
    }
    module.SetHostCallback();
    module.EnableTypes(3);
    module.EnableTypes(1);

    Context context{module, args.module, args.level, args.seed, args.strict, ReadTypes(module), args.json ? nullptr : out};
    // The core lib that the module loads for a process of its first type.
    CoreLibReport& coreLib = context.coreLib;
    if (!context.types.empty()) {
        CoreLibWatch watch;
        watch.Start();
        int32_t process = 0;
        const int32_t created = module.CreateProcess(context.types[0].id, &process);
        coreLib = watch.Finish(err);
        if (created == 0) module.DeleteProcess(context.types[0].id, process);
    }
    if (!args.json) {
        std::fprintf(out, "validate %s (level %d, seed %llu)\n", args.module.c_str(), args.level,
                     static_cast<unsigned long long>(args.seed));
        for (const TypeInfo& t : context.types)
            std::fprintf(out, "type %s  %s  %d in, %d out, %s\n", Quoted(t.id).c_str(), t.name.c_str(), int(t.inputs),
                         int(t.outputs), t.realtime ? "real time" : "offline");
        PrintCoreLib(coreLib, out);
        std::fprintf(out, "\n");
        std::fflush(out);
    }

    std::vector<TestCase> tests;
    for (auto group : {ModuleTests, ControlTests, SettingsTests, RenderTests, EffectTests, LoadTests}) {
        const std::vector<TestCase> some = group();
        tests.insert(tests.end(), some.begin(), some.end());
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<Outcome> outcomes;
    outcomes.reserve(tests.size());
    for (const TestCase& test : tests) {
        Outcome outcome;
        outcome.test = &test;
        const HostState before = ReadHostState();
        const auto began = Clock::now();
        test.run(context, outcome.check);
        outcome.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        CheckHostAfter(before, outcome.check);
        if (!args.json) {
            PrintOutcome(outcome, args.strict, out);
            std::fflush(out);
        }
        outcomes.push_back(std::move(outcome));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    if (args.json)
        PrintJson(args, context.types, coreLib, outcomes, seconds, out);
    else
        PrintSummary(outcomes, args.strict, seconds, out);
    for (const Outcome& o : outcomes)
        if (Fails(o.check, args.strict)) return kExitRoutineFailed;
    return kExitOk;
}

}  // namespace pihost::validate
