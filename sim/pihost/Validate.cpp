/*
 * Runs the chosen tests against a module and reports the results as text or JSON. RunValidate is
 * the entry for two roles: as the runner it loads the module for the header, then starts this
 * program again for each test; as the child it goes to RunChild, which loads the module afresh and
 * runs one test. The child's Check travels back through a text file in a scratch folder, and the
 * runner adds failures for a crash, a timeout or a sanitizer report. Where no child can be
 * started, the tests run in the runner's own process. In both cases RunTest compares the host's
 * state before and after.
 */
#include "Validate.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ChildProcess.h"
#include "Controls.h"
#include "CoreLibChoice.h"
#include "CoreLibReport.h"
#include "Json.h"
#include "OutputFile.h"
#include "ValidateTools.h"
#include "simhost/SimHost.h"

namespace pihost::validate {
namespace {

// The most characters a Pascal string can hold, as its length is a single byte.
constexpr int32_t kNameLength = 255;
constexpr int16_t kMostTypes = 64;

// What the host's side looks like between tests; a test that leaves it otherwise fails.
struct HostState {
    // A running total, not a count for one test; the difference between two readings gives a
    // test's own misuses.
    int32_t misuses = 0;
    int32_t locksHeld = 0;  // locks with a depth other than 0
    bool engineRunning = false;
    Holdings holdings{};
};

HostState ReadHostState() {
    HostState state;
    state.misuses = sim_misuse_count();
    for (int32_t i = 0; i < sim_lock_count(); ++i) {
        SimLockInfo info{};
        // Disposed locks keep their index in the list but are not counted, whatever depth they
        // show.
        if (sim_lock_info(i, &info) != 0 && info.disposed == 0 && info.depth != 0) ++state.locksHeld;
    }
    SimRtStatus status{};
    sim_rt_status(&status);
    state.engineRunning = status.running != 0;
    state.holdings = ReadHoldings();
    return state;
}

std::string MisuseText(int32_t index) {
    // Zeroed, so the result is an empty string if nothing is written into it.
    char text[512] = {};
    sim_misuse_text(index, text, int32_t(sizeof text));
    return text;
}

// The checks the runner makes after every test.
void CheckHostAfter(const HostState& before, Check& check) {
    const HostState after = ReadHostState();
    // The log's indices run from 0, so the old total is the index of the first new entry: with 2
    // before and 4 after, entries 2 and 3 are reported.
    for (int32_t i = before.misuses; i < after.misuses; ++i) check.Fail("the host logged a misuse: " + MisuseText(i));
    // Against the state before the test, so that what one test leaves fails that test only.
    if (after.locksHeld > before.locksHeld)
        check.Fail(std::to_string(after.locksHeld - before.locksHeld) + " lock(s) left held after the test");
    // The two lists are compared by position, so Items must give the same kinds in the same order
    // on each call. Only growth fails; a test that ends with fewer than it began with passes.
    const auto was = before.holdings.Items(), now = after.holdings.Items();
    for (size_t i = 0; i < was.size(); ++i)
        if (now[i].second > was[i].second)
            check.Fail("the test left " + std::to_string(now[i].second - was[i].second) + " " + was[i].first +
                       " behind (" + std::to_string(was[i].second) + " before, " + std::to_string(now[i].second) +
                       " after)");
    if (after.engineRunning) {
        check.Fail("the engine was left rendering after the test");
        // Stopped after it is reported, so that when tests share one process the next one does not
        // begin with a running engine.
        sim_rt_stop();
    }
}

struct Outcome {
    // Points into the vector returned by AllTests, which must therefore outlive the outcomes.
    const TestCase* test = nullptr;
    Check check;
    double seconds = 0.0;
    bool abnormal = false;            // its process crashed, timed out, or a sanitizer reported
    std::vector<std::string> output;  // then: the last lines its process printed
};

// Under strict, findings about the effect count as failures too, so the same Check can fail in one
// run and only warn in another.
bool Fails(const Check& check, bool strict) { return std::strcmp(check.Result(strict), "fail") == 0; }

// The default time a test may take: generous for a slow effect in a sanitizer build, doubling
// with the level as the tests' rounds do.
double DefaultTimeout(int level) { return 120.0 * double(1 << (level - 1)); }

// The order of the groups is the order in which tests are listed, run and reported.
std::vector<TestCase> AllTests() {
    std::vector<TestCase> tests;
    for (auto group : {ModuleTests, ControlTests, SettingsTests, RenderTests, EffectTests, LoadTests}) {
        const std::vector<TestCase> some = group();
        tests.insert(tests.end(), some.begin(), some.end());
    }
    return tests;
}

bool Chosen(const TestCase& test, const Arguments& args) {
    // Without an --only pattern every test starts as chosen. The skip patterns are applied last,
    // so a test matched by both --only and --skip is left out.
    bool chosen = args.only.empty();
    for (const std::string& p : args.only) chosen = chosen || MatchesTestPattern(p, test.name);
    for (const std::string& p : args.skip)
        if (MatchesTestPattern(p, test.name)) chosen = false;
    return chosen;
}

std::vector<TypeInfo> ReadTypes(const simdriver::Module& m) {
    std::vector<TypeInfo> types;
    int16_t count = 0;
    // An empty list is not an error here: PrepareModule then creates no process, and the tests
    // still run with no types.
    if (m.GetTypeCount(&count) != 0) return types;
    // Type indices count from 1. More types than any module has are not run (identity.types
    // says so), lest every test loop over thousands of them.
    for (int16_t index = 1; index <= count && index <= kMostTypes; ++index) {
        TypeInfo type;
        uint32_t manufacturer = 0, product = 0;
        // A type whose identity cannot be read is left out, so a position in the result need not
        // be the type's index less one. Later calls go by type ID.
        if (m.GetTypeIdentity(index, &manufacturer, &product, &type.id) != 0) continue;
        // One byte for the length and up to 255 for the characters. If the name cannot be read,
        // the type is kept with the name it started with.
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

// Loads the module as every test finds it: open, host callback set, types enabled, and the core
// lib it loads for a process of its first type read. kExitOk, or the load's exit code with the
// reason in `error`.
int PrepareModule(const Arguments& args, simdriver::Module& module, std::vector<TypeInfo>& types,
                  CoreLibReport& coreLib, std::FILE* boxes, std::string& error) {
    sim_reset();
    // A result other than 0 is a refusal. The module's own message is preferred, and the code is
    // added to it either way.
    const int32_t loaded = module.Load(args.module, args.options);
    if (loaded != 0) {
        error = (module.LastError().empty() ? std::string("the module refused to open") : module.LastError()) +
                " (code " + std::to_string(loaded) + ")";
        return kExitLoadFailed;
    }
    module.SetHostCallback();
    module.EnableTypes(3);
    module.EnableTypes(1);
    types = ReadTypes(module);
    // With no types there is nothing to create, and the core lib report stays as the caller passed
    // it.
    if (!types.empty()) {
        CoreLibWatch watch;
        // The watch has to be running before CreateProcess, since that call is what makes the
        // module load its core lib. It is finished before the process is deleted, so the report
        // describes the lib while the process still exists.
        watch.Start();
        int32_t process = 0;
        const int32_t created = module.CreateProcess(types[0].id, &process);
        coreLib = watch.Finish(boxes);
        // A failed creation is not a load failure at this point: the function goes on and still
        // returns kExitOk unless the report holds a refusal.
        if (created == 0) module.DeleteProcess(types[0].id, process);
        if (!coreLib.refusal.empty()) {
            error = coreLib.refusal;
            return kExitLoadFailed;
        }
    }
    return kExitOk;
}

// Runs one test here, with the checks of the host's state around it.
void RunTest(const TestCase& test, Context& context, Check& check, double& seconds) {
    using Clock = std::chrono::steady_clock;
    // The state is read outside the timed span, so the seconds cover the test's own run and not
    // the checks around it.
    const HostState before = ReadHostState();
    const auto began = Clock::now();
    test.run(context, check);
    seconds = std::chrono::duration<double>(Clock::now() - began).count();
    CheckHostAfter(before, check);
}

std::string InFolder(const std::string& folder, const char* name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// The runner and the child each build their paths from these names and the shared folder, so both
// sides must use the same ones.
constexpr const char* kOutcomeFile = "outcome.txt";
constexpr const char* kBreadcrumbFile = "breadcrumbs.bin";
constexpr const char* kOutputFile = "output.txt";

// A word of a command line as a shell would need it to read it back.
std::string ShellWord(const std::string& word) {
    // Only words made of these characters stay bare. An empty word has none of them but still
    // needs quotes, or it would vanish from the command line.
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-_./:=,+@%\\") == std::string::npos)
        return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that runs one test again, alone, with the same seed.
std::string RerunLine(const Arguments& args, const TestCase& test) {
    // Mode and key are written only where they differ from the defaults, to keep the line short.
    // Level and seed are always written, because the test's rounds and random data depend on them.
    std::string line = "pihost validate";
    if (args.options.mode != simdriver::OpenMode::EngineHandOver)
        line += std::string(" --engine=") + simdriver::ModeName(args.options.mode);
    if (args.options.mode == simdriver::OpenMode::WinPlugInOpen && args.options.key != kWinPlugInOpenKey)
        line += " --key=" + std::to_string(args.options.key);
    // When the run was started through --wine, args.module is a path made for that process, so the
    // line names the module as the user gave it.
    line += args.rerunModule.empty() ? " " + ShellWord(args.module) : " --wine " + ShellWord(args.rerunModule);
    // The core lib choice is taken from the environment, not from args, and an empty variable
    // counts as no choice.
    if (const char* coreLib = std::getenv(kCoreLibGivenVariable); coreLib != nullptr && *coreLib != '\0')
        line += " --core-lib " + ShellWord(coreLib);
    line += " --level " + std::to_string(args.level) + " --seed " + std::to_string(args.seed);
    line += " --only " + ShellWord(test.name);
    if (args.strict) line += " --strict";
    if (args.noEffect) line += " --no-effect";
    if (args.timeout > 0) {
        char text[32];
        // %g drops trailing zeros, so 600 is printed as 600 and 2.5 as 2.5.
        std::snprintf(text, sizeof text, "%g", args.timeout);
        line += std::string(" --timeout ") + text;
    }
    return line;
}

// What a sanitizer's report starts with, in a test's output.
bool SanitizerLine(const std::string& line) {
    // The marks are searched for anywhere in the line, since sanitizers put a process number or a
    // source position in front of them.
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                             "ERROR: ThreadSanitizer", "ERROR: RealtimeSanitizer", "ERROR: MemorySanitizer",
                             ": runtime error: ", "ERROR: UndefinedBehaviorSanitizer"})
        if (line.find(mark) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // Opened as binary so that line ends arrive alike on each platform; the carriage return of a
    // Windows line end is removed below.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// The outcome of one test as its process hands it to the runner: a line per item, text
// escaped ("\\" and "\n"), the last line "end" (a file without it is no outcome).
struct OutcomeFile {
    // Makes any text fit on one line of the file. The backslash itself is escaped as well;
    // otherwise a text that really contains \n, as in C:\new, would come back with a line break in
    // it.
    static std::string Escape(const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out;
    }
    static std::string Unescape(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // A lone backslash at the very end has nothing to escape and is kept as it is.
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char c = text[++i];
            // Any character other than n and r stands for itself, which also turns a doubled
            // backslash back into one.
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        return out;
    }
    static bool Write(const std::string& path, const Check& check, double seconds) {
        std::ostringstream out;
        char number[64];
        std::snprintf(number, sizeof number, "%.6f", seconds);
        out << "seconds " << number << "\n";
        out << "skipped " << (check.skipped_ ? 1 : 0) << "\n";
        out << "evidence " << Escape(check.note_) << "\n";
        for (const std::string& f : check.failures_) out << "failure " << Escape(f) << "\n";
        // The total is written apart from the texts because Check keeps only a limited number of
        // them.
        out << "failures " << check.failureCount_ << "\n";
        for (const std::string& f : check.findings_) out << "finding " << Escape(f) << "\n";
        out << "findings " << check.findingCount_ << "\n";
        // Comes last so that a file cut off partway, for example by a crash during the write, can
        // be told from a complete one.
        out << "end\n";
        std::string error;
        return WriteWholeFile(path, out.str(), error);
    }
    // Returns true only if the end line was seen. What was read before that stays in `check` even
    // when the result is false, so failures from an incomplete file are still reported. A file
    // that does not exist yields no lines and leaves the Check empty.
    static bool Read(const std::string& path, Check& check, double& seconds) {
        bool complete = false;
        for (const std::string& line : ReadLines(path)) {
            const size_t space = line.find(' ');
            const std::string key = line.substr(0, space);
            // A line without a space, such as the end line, is all key and has an empty value.
            const std::string value = space == std::string::npos ? std::string() : Unescape(line.substr(space + 1));
            if (key == "seconds")
                seconds = std::strtod(value.c_str(), nullptr);
            else if (key == "skipped")
                check.skipped_ = value == "1";
            else if (key == "evidence")
                check.note_ = value;
            else if (key == "failure")
                check.failures_.push_back(value);
            else if (key == "failures")
                check.failureCount_ = int32_t(std::strtol(value.c_str(), nullptr, 10));
            else if (key == "finding")
                check.findings_.push_back(value);
            else if (key == "findings")
                check.findingCount_ = int32_t(std::strtol(value.c_str(), nullptr, 10));
            else if (key == "end")
                complete = true;
        }
        // The counts cover what is kept, whatever the file said.
        check.failureCount_ = std::max(check.failureCount_, int32_t(check.failures_.size()));
        check.findingCount_ = std::max(check.findingCount_, int32_t(check.findings_.size()));
        return complete;
    }
};

namespace {

// The test's process: one test, its outcome handed back in the folder. Its exit code is 0 once
// the outcome is written; anything else is for the runner to see (a crash, a sanitizer's exit).
int RunChild(const Arguments& args, std::FILE* err) {
    // Set up before the module is loaded, so that a crash during the load also leaves its last
    // calls in the file. The runner opens that file once this process has ended.
    simdriver::breadcrumbs::KeepIn(
        child::MapShared(InFolder(args.childFolder, kBreadcrumbFile), sizeof(simdriver::breadcrumbs::Snapshot)));
    const std::vector<TestCase> tests = AllTests();
    const TestCase* test = nullptr;
    // The name must match exactly; patterns are resolved by the runner before it starts a child.
    for (const TestCase& t : tests)
        if (args.childTest == t.name) test = &t;
    if (test == nullptr) {
        std::fprintf(err, "pihost: there is no test %s\n", args.childTest.c_str());
        return kExitUsage;
    }
    Check check;
    double seconds = 0.0;
    simdriver::Module module;
    std::vector<TypeInfo> types;
    CoreLibReport coreLib;
    std::string error;
    // A module that does not load here becomes a failure of the test. The outcome is still written
    // and the exit code is still 0, so the runner shows this reason instead of a bare exit code.
    if (PrepareModule(args, module, types, coreLib, nullptr, error) != kExitOk) {
        check.Fail("the module did not load in the test's process: " + error);
    } else {
        Context context{module, args.module, args.level, args.seed,    args.strict,
                        types,  nullptr,     coreLib,    args.noEffect};
        RunTest(*test, context, check, seconds);
    }
    // Flushes all open output streams first, so what the test printed is not lost in a buffer if
    // the process dies while it is being torn down.
    std::fflush(nullptr);
    if (!OutcomeFile::Write(InFolder(args.childFolder, kOutcomeFile), check, seconds)) {
        std::fprintf(err, "pihost: cannot write the test's outcome in %s\n", args.childFolder.c_str());
        return kExitRoutineFailed;
    }
    return kExitOk;
}

// Runs one test in a process of its own and reads what it handed back, or how it ended.
Outcome RunInChild(const TestCase& test, const Arguments& args, const std::string& self, child::ScratchFolder& folder) {
    Outcome outcome;
    outcome.test = &test;
    const std::string outcomeFile = InFolder(folder.Path(), kOutcomeFile);
    const std::string crumbFile = InFolder(folder.Path(), kBreadcrumbFile);
    const std::string outputFile = InFolder(folder.Path(), kOutputFile);
    // The folder is reused for each test. Without these removals a child that crashed early would
    // be given the outcome and the last calls of the test before it.
    std::remove(outcomeFile.c_str());
    std::remove(crumbFile.c_str());

    // The child must see the same level, seed and switches as the runner, or it would run a
    // different test from the one reported. The time limit is not passed on, because the runner
    // enforces it.
    std::vector<std::string> words{"validate",
                                   std::string("--engine=") + simdriver::ModeName(args.options.mode),
                                   "--key=" + std::to_string(args.options.key),
                                   "--level",
                                   std::to_string(args.level),
                                   "--seed",
                                   std::to_string(args.seed)};
    if (args.strict) words.push_back("--strict");
    if (args.noEffect) words.push_back("--no-effect");
    words.insert(words.end(), {"--child", test.name, folder.Path(), args.module});

    using Clock = std::chrono::steady_clock;
    // A timeout of 0 means the default, which doubles with each level: 120 s at level 1, 240 s at
    // level 2 and 480 s at level 3.
    const double limit = args.timeout > 0 ? args.timeout : DefaultTimeout(args.level);
    const auto began = Clock::now();
    const child::Ending ending = child::Run(self, words, outputFile, limit);
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();

    double seconds = 0.0;
    const bool handedBack = OutcomeFile::Read(outcomeFile, outcome.check, seconds);
    // The child's figure covers the test alone. The wall time also includes starting the process
    // and loading the module, and is used when no complete outcome came back.
    outcome.seconds = handedBack ? seconds : wall;
    // What the test's process printed: the first line of a sanitizer's report, and the last lines
    // (read as a stream: an effect may print without end).
    constexpr size_t kKeptLines = 40;
    std::string report;
    std::deque<std::string> last;
    {
        std::ifstream in(outputFile, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Checked before the line is moved into the queue. Only the first report is quoted,
            // and it is found even if more than 40 lines follow it.
            if (report.empty() && SanitizerLine(line)) report = line;
            last.push_back(std::move(line));
            if (last.size() > kKeptLines) last.pop_front();
        }
    }

    // All four are needed: a process can exit with 0 and yet leave no complete outcome. A
    // sanitizer's report makes the run abnormal even when all of them hold.
    const bool clean = ending.started && ending.exited && ending.exitCode == 0 && handedBack;
    if (clean && report.empty()) return outcome;
    outcome.abnormal = true;
    simdriver::breadcrumbs::Snapshot crumbs;
    if (std::FILE* in = std::fopen(crumbFile.c_str(), "rb")) {
        // A short read could leave half a snapshot, so it is replaced by a default one. The same
        // default is used when the file cannot be opened.
        if (std::fread(&crumbs, sizeof crumbs, 1, in) != 1) crumbs = simdriver::breadcrumbs::Snapshot();
        std::fclose(in);
    }
    // The child may have ended in the middle of writing these texts, so both are terminated here
    // before they are read as strings.
    crumbs.routine[sizeof crumbs.routine - 1] = crumbs.effectCall[sizeof crumbs.effectCall - 1] = '\0';
    char routine[128], call[128];
    const std::string where = std::string("; last ") + simdriver::breadcrumbs::DescribeRoutine(crumbs, routine) +
                              "; effect call " + simdriver::breadcrumbs::DescribeEffectCall(crumbs, call);
    char limitText[32];
    std::snprintf(limitText, sizeof limitText, "%g", limit);
    if (!ending.started)
        outcome.check.Fail("the test's process could not be started: " + ending.error);
    else if (ending.timedOut)
        outcome.check.Fail(std::string("the test ran past its time limit of ") + limitText + " s and was ended" +
                           where);
    else if (!ending.exited || ending.exitCode != 0)
        outcome.check.Fail("the test's process ended with " + child::Describe(ending) +
                           (handedBack ? " after the test" : "") + where);
    else if (!handedBack)
        outcome.check.Fail("the test's process ended without handing back its outcome" + where);
    // Stands apart from the chain above, so a process that a sanitizer ended gets two failures:
    // how it ended and what was reported.
    if (!report.empty()) outcome.check.Fail("a sanitizer reported: " + report);
    // Evidence the test did hand back is kept; this text only fills the gap when there is none.
    if (outcome.check.Evidence().empty()) outcome.check.Note("the test did not finish");
    outcome.output.assign(last.begin(), last.end());
    return outcome;
}

void PrintOutcome(const Outcome& o, const Arguments& args, std::FILE* out) {
    const std::string result = o.check.Result(args.strict);
    std::fprintf(out, "%s  %-32s %s\n", result == "fail" ? "FAIL" : result.c_str(), o.test->name,
                 o.check.Evidence().c_str());
    for (const std::string& failure : o.check.Failures()) std::fprintf(out, "      module: %s\n", failure.c_str());
    // Failures past the kept limit are counted but have no text. With 12 counted and 8 kept, 8
    // lines are printed and then "and 4 more".
    const int32_t more = o.check.FailureCount() - int32_t(o.check.Failures().size());
    if (more > 0) std::fprintf(out, "      module: ... and %d more\n", int(more));
    for (const std::string& finding : o.check.EffectFindings())
        std::fprintf(out, "      effect: %s\n", finding.c_str());
    const int32_t moreFindings = o.check.EffectFindingCount() - int32_t(o.check.EffectFindings().size());
    if (moreFindings > 0) std::fprintf(out, "      effect: ... and %d more\n", int(moreFindings));
    // Holds lines only for an abnormal outcome, so an ordinary failure prints none of the test's
    // own output.
    for (const std::string& line : o.output) std::fprintf(out, "      output: %s\n", line.c_str());
    if (result == "fail") std::fprintf(out, "      rerun: %s\n", RerunLine(args, *o.test).c_str());
}

struct Tally {
    int passed = 0, failed = 0, warned = 0, skipped = 0;
    // Uses the same result as the printed tables and adds to exactly one counter, so the four
    // always sum to the number of tests counted.
    void Count(const Check& check, bool strict) {
        const std::string result = check.Result(strict);
        if (result == "fail")
            ++failed;
        else if (result == "warn")
            ++warned;
        else if (result == "skip")
            ++skipped;
        else
            ++passed;
    }
};

// "'Prb1', version 1, 2 in, 2 out, 4 parameters, 3 programs, latency 0".
std::string EffectIdentity(const CoreLibReport& coreLib) {
    const simdriver::vst2::EffectFacts& f = coreLib.lib.facts;
    // The facts are used only for an effect that opened; otherwise the reason it did not open
    // takes their place.
    if (!coreLib.lib.opened) return "its effect did not open: " + coreLib.lib.openError;
    return Quoted(uint32_t(f.uniqueID)) + ", version " + std::to_string(f.version) + ", " + std::to_string(f.inputs) +
           " in, " + std::to_string(f.outputs) + " out, " + std::to_string(f.parameters) + " parameters, " +
           std::to_string(f.programs) + " programs, latency " + std::to_string(f.latency);
}

void PrintSummary(const Arguments& args, const CoreLibReport& coreLib, const std::vector<Outcome>& outcomes,
                  double seconds, std::FILE* out) {
    Tally tally;
    std::fprintf(out, "\n%-32s %-6s %8s\n", "test", "result", "seconds");
    for (const Outcome& o : outcomes) {
        std::fprintf(out, "%-32s %-6s %8.2f\n", o.test->name, o.check.Result(args.strict), o.seconds);
        tally.Count(o.check, args.strict);
    }
    // The module as the user named it (pihost.exe under --wine is given a path of its own).
    std::fprintf(out, "\nmodule:   %s\n", (args.rerunModule.empty() ? args.module : args.rerunModule).c_str());
    if (coreLib.lib.path.empty())
        std::fprintf(out, "core lib: none loaded%s\n", args.noEffect ? " (--no-effect)" : "");
    else
        std::fprintf(out, "core lib: %s (%s)\n", coreLib.lib.path.c_str(), EffectIdentity(coreLib).c_str());
    std::fprintf(out, "\n%d tests: %d passed, %d failed, %d warned, %d skipped (%.1f s)\n", int(outcomes.size()),
                 tally.passed, tally.failed, tally.warned, tally.skipped, seconds);
}

void PrintJson(const Arguments& args, const std::vector<TypeInfo>& types, const CoreLibReport& coreLib,
               const std::vector<Outcome>& outcomes, double seconds, std::FILE* out) {
    // The whole document is built in memory and printed once at the end, so a run that is broken
    // off prints no partial JSON.
    json::Writer w;
    w.BeginObject()
        .Key("command")
        .String("validate")
        .Key("module")
        .String(args.rerunModule.empty() ? args.module : args.rerunModule);
    w.Key("level").Number(args.level).Key("seed").Number(int64_t(args.seed));
    w.Key("strict").Bool(args.strict).Key("no_effect").Bool(args.noEffect);
    w.Key("types").BeginArray();
    for (const TypeInfo& t : types) {
        w.BeginObject().Key("type").String(FourCCText(t.id)).Key("name").String(t.name);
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
        // The list of texts is capped while failureCount is not, so a reader must take the number
        // of failures from the count. The effect findings follow the same rule.
        w.Key("evidence").String(o.check.Evidence()).Key("failures").Strings(o.check.Failures());
        w.Key("failureCount").Number(o.check.FailureCount());
        w.Key("effectFindings").Strings(o.check.EffectFindings());
        w.Key("effectFindingCount").Number(o.check.EffectFindingCount());
        // The output and rerun keys are present only where they apply, so a reader must treat both
        // as optional.
        if (o.abnormal) w.Key("output").Strings(o.output);
        if (Fails(o.check, args.strict)) w.Key("rerun").String(RerunLine(args, *o.test));
        w.EndObject();
        tally.Count(o.check, args.strict);
    }
    w.EndArray().Key("passed").Number(tally.passed).Key("failed").Number(tally.failed);
    w.Key("warned").Number(tally.warned).Key("skipped").Number(tally.skipped);
    w.Key("seconds").Real(seconds).EndObject();
    std::fprintf(out, "%s\n", w.Text().c_str());
}

}  // namespace

// The count goes on past the limit while the texts stop, so a test that fails in a long loop
// cannot fill memory or the report.
void Check::Fail(const std::string& evidence) {
    ++failureCount_;
    if (failures_.size() < kKeptFailures) failures_.push_back(evidence);
}

// Hands the condition back, so a test can record the failure and leave early in one statement.
bool Check::Expect(bool condition, const std::string& evidence) {
    if (!condition) Fail(evidence);
    return condition;
}

// Kept apart from failures because it concerns the effect and not the module: it gives a warning,
// or a failure under strict.
void Check::EffectFinding(const std::string& evidence) {
    ++findingCount_;
    if (findings_.size() < kKeptFailures) findings_.push_back(evidence);
}

// The worst result wins: fail, then warn, then skip, then pass. A test that was skipped after it
// had already recorded a failure therefore still fails.
const char* Check::Result(bool strict) const {
    if (Failed() || (strict && HasEffectFindings())) return "fail";
    if (HasEffectFindings()) return "warn";
    return Skipped() ? "skip" : "pass";
}

// Replaces the earlier evidence, so only the last note is reported.
void Check::Note(const std::string& evidence) { note_ = evidence; }

// The reason shares its field with Note. A later Note replaces the text, but the test stays marked
// as skipped.
void Check::Skip(const std::string& why) {
    skipped_ = true;
    note_ = why;
}

// The sequence depends only on the test's name and the seed, not on which tests ran before it.
// That is what lets a rerun of one test alone see the same random data.
std::mt19937_64 Context::Random(const std::string& testName) const {
    // FNV-1a of the name, mixed with the seed.
    uint64_t hash = 1469598103934665603ull;
    for (const char c : testName) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    // With seed 0 the product is 0, so the generator starts from the name's hash alone.
    return std::mt19937_64(hash ^ (seed * 0x9E3779B97F4A7C15ull));
}

ScopedProcess::ScopedProcess(simdriver::Module& module, uint32_t typeID) : module_(module), type_(typeID) {
    result_ = module_.CreateProcess(type_, &reference_);
    // Only a creation that returned 0 is owned; after a failed one neither Delete nor the
    // destructor calls the module.
    alive_ = result_ == 0;
}

// The result of the deletion is dropped here, so a test that wants to check it must call Delete
// itself.
ScopedProcess::~ScopedProcess() { Delete(); }

int32_t ScopedProcess::Delete() {
    if (!alive_) return 0;
    // Cleared before the call, so the process is deleted at most once even if the deletion fails.
    // A later Delete returns 0 without reaching the module.
    alive_ = false;
    return module_.DeleteProcess(type_, reference_);
}

std::string Quoted(uint32_t code) {
    std::string text(1, '\'');  // built in steps: g++ 12 warns falsely about "'" + text
    text += FourCCText(code);
    text += '\'';
    return text;
}

int RunValidate(const Arguments& args, std::FILE* out, std::FILE* err) {
    // A crash while the module is read for the header ends this program too, never waiting for
    // a debugger's dialog.
    child::EndOnCrash();
    // Decided before the choice of tests, since a child gets its one test by name and must not
    // start children of its own.
    if (!args.childTest.empty()) return RunChild(args, err);
    // Has to live until the end of the function, as `tests` and the outcomes keep pointers to its
    // elements.
    const std::vector<TestCase> all = AllTests();
    std::vector<const TestCase*> tests;
    for (const TestCase& test : all)
        if (Chosen(test, args)) tests.push_back(&test);
    if (tests.empty()) return UsageError("no test is chosen by --only and --skip (pihost validate --list)", err);
    // Listing returns before the module is loaded, so it works whatever state the module is in. It
    // still respects --only and --skip.
    if (args.list && args.json) {
        json::Writer w;
        w.BeginObject().Key("command").String("validate").Key("tests").BeginArray();
        for (const TestCase* test : tests)
            w.BeginObject().Key("name").String(test->name).Key("behaviour").String(test->behaviour).EndObject();
        w.EndArray().EndObject();
        std::fprintf(out, "%s\n", w.Text().c_str());
        return kExitOk;
    }
    if (args.list) {
        for (const TestCase* test : tests) std::fprintf(out, "%-32s %s\n", test->name, test->behaviour);
        return kExitOk;
    }

    simdriver::Module module;
    std::vector<TypeInfo> types;
    CoreLibReport coreLib;
    std::string error;
    // A module that fails to load here ends the run with the load's own exit code, before any test
    // is started.
    if (const int code = PrepareModule(args, module, types, coreLib, err, error); code != kExitOk) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return code;
    }
    if (!args.json) {
        std::fprintf(out, "validate %s (level %d, seed %llu)\n", args.module.c_str(), args.level,
                     static_cast<unsigned long long>(args.seed));
        for (const TypeInfo& t : types)
            std::fprintf(out, "type %s  %s  %d in, %d out, %s\n", Quoted(t.id).c_str(), t.name.c_str(), int(t.inputs),
                         int(t.outputs), t.realtime ? "real time" : "offline");
        PrintCoreLib(coreLib, out);
        std::fprintf(out, "\n");
        // Flushed so that the header is visible while the first test, which may take minutes, is
        // still running.
        std::fflush(out);
    }

    // Each test in a process of its own; where this program cannot start itself again, here.
    const std::string self = child::SelfPath();
    child::ScratchFolder folder;
    // Create is not tried when the program's own path is unknown, and the warning below picks its
    // reason by the same test. Without isolation no time limit applies, and a crash in one test
    // ends the whole run.
    const bool isolated = !self.empty() && folder.Create(error);
    if (!isolated) {
        std::fprintf(err, "pihost: warning: the tests run in this process, unisolated (%s)\n",
                     self.empty() ? "this program's file is not known" : error.c_str());
    } else {
        folder.File(kOutcomeFile);
        folder.File(kBreadcrumbFile);
        folder.File(kOutputFile);
    }
    // Used only when the tests run in this process; each child builds its own. Under --json it
    // gets no stream, so that nothing but the document reaches the output.
    Context context{module,  args.module,  args.level, args.seed, args.strict, types, args.json ? nullptr : out,
                    coreLib, args.noEffect};

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<Outcome> outcomes;
    outcomes.reserve(tests.size());
    for (const TestCase* test : tests) {
        Outcome outcome;
        if (isolated) {
            outcome = RunInChild(*test, args, self, folder);
        } else {
            outcome.test = test;
            RunTest(*test, context, outcome.check, outcome.seconds);
        }
        if (!args.json) {
            PrintOutcome(outcome, args, out);
            // Each result is pushed out at once, so the ones already finished are not lost if a
            // later test takes this process down.
            std::fflush(out);
        }
        outcomes.push_back(std::move(outcome));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    if (args.json)
        PrintJson(args, types, coreLib, outcomes, seconds, out);
    else
        PrintSummary(args, coreLib, outcomes, seconds, out);
    // Looked at after the report, so the full results are printed even when the exit code says a
    // test failed. Warnings alone still give kExitOk unless strict is set.
    for (const Outcome& o : outcomes)
        if (Fails(o.check, args.strict)) return kExitRoutineFailed;
    return kExitOk;
}

}  // namespace pihost::validate
