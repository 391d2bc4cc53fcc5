// pihost validate: a suite that drives a module, and whatever effect it wraps, through the host's
// routines. Each test is one named behaviour ("render.latency"); it passes or fails with the
// evidence it saw, and the run ends with a summary table and a non-zero exit code when anything
// failed.
//
// The tests live in groups, one file each: ValidateModule.cpp (identity, types, routines),
// ValidateControls.cpp, ValidateSettings.cpp, ValidateRender.cpp, ValidateLoad.cpp,
// ValidateEffect.cpp. The runner (Validate.cpp) runs each chosen test in a child process of its
// own (this program again, in a hidden mode), which loads the module, enables its types, sets
// the host callback, runs the one test and hands its outcome back in a file; a crash, a
// sanitizer's report or a hang past the time limit is that test's failure, and the run goes on.
// Each test creates and deletes the processes it needs and leaves the module as it found it (no
// process alive, the lock free, the engine stopped): the runner checks that after each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CoreLibReport.h"
#include "driver/Driver.h"

namespace pihost::validate {

// A type as the host sees it.
struct TypeInfo {
    uint32_t id = 0;
    std::string name;        // GetTypeName
    int16_t inputs = 0;      // GetInputChannelCount
    int16_t outputs = 0;     // GetOutputChannelCount
    bool realtime = false;   // its processes publish themselves to the engine (rendered by the
                             // engine's thread); else offline (RenderAndCount by the host)
};

// What one test found. A finding is either the module's fault (it differs from the reference
// host, loses state, blocks the render thread, leaks: always a failure) or the effect's own
// property (its output is non-finite, not silent in silence, not deterministic, its latency
// undeclared, it ignores a parameter: a warning, a failure only under --strict). A test is
// skipped when it said so and found nothing.
class Check {
public:
    // Records a fault of the module with its evidence ("block 37 at 48000 Hz: frame 1003
    // differs from the reference by 0.25").
    void Fail(const std::string& evidence);
    // True when the condition holds; otherwise records a fault of the module and answers false.
    bool Expect(bool condition, const std::string& evidence);
    // Records a property of the effect itself, which the module only passes on.
    void EffectFinding(const std::string& evidence);
    // Evidence of what passed ("3 types, 171 routines, lock balanced"); the last note is kept.
    void Note(const std::string& evidence);
    // The test does not apply (no real-time type, no editor, ...).
    void Skip(const std::string& why);

    bool Failed() const { return !failures_.empty(); }  // the module's faults
    bool HasEffectFindings() const { return !findings_.empty(); }
    bool Skipped() const { return skipped_ && failures_.empty() && findings_.empty(); }
    const std::vector<std::string>& Failures() const { return failures_; }
    int32_t FailureCount() const { return failureCount_; }
    const std::vector<std::string>& EffectFindings() const { return findings_; }
    int32_t EffectFindingCount() const { return findingCount_; }
    const std::string& Evidence() const { return note_; }

    // "fail" (a module fault, or an effect finding under strict), "warn" (effect findings only),
    // "skip" or "pass".
    const char* Result(bool strict) const;

private:
    std::vector<std::string> failures_;  // the first kKeptFailures
    int32_t failureCount_ = 0;
    std::vector<std::string> findings_;  // the first kKeptFailures
    int32_t findingCount_ = 0;
    std::string note_;
    bool skipped_ = false;
    static constexpr size_t kKeptFailures = 8;
    friend struct OutcomeFile;  // hands a check from the test's process to the runner
};

// What every test gets.
struct Context {
    simdriver::Module& module;  // loaded and open, host callback set, types enabled
    std::string modulePath;
    int level = 1;              // 1 (seconds) to 5 (every test longer, more random rounds)
    uint64_t seed = 1;
    bool strict = false;        // effect findings fail too
    std::vector<TypeInfo> types;
    std::FILE* progress = nullptr;  // a line per test as it starts (null: quiet)
    // The core lib the module loaded for a process of its first type (lib.path empty: none),
    // which the reference host loads too.
    CoreLibReport coreLib;
    bool noEffect = false;  // --no-effect: the module is validated on its own

    // A generator of its own for each test, from the seed and the test's name: a test's random
    // rounds do not depend on which tests ran before it.
    std::mt19937_64 Random(const std::string& testName) const;
    // Rounds of a random or repeated part at this level: `base` at level 1, doubling per level.
    int Rounds(int base) const { return base << (level - 1); }
};

using TestFunction = void (*)(Context& context, Check& check);

struct TestCase {
    const char* name;       // "group.behaviour", unique
    const char* behaviour;  // one line: what passing means
    TestFunction run;
};

// The groups, in the order they run.
std::vector<TestCase> ModuleTests();
std::vector<TestCase> ControlTests();
std::vector<TestCase> SettingsTests();
std::vector<TestCase> RenderTests();
std::vector<TestCase> LoadTests();
std::vector<TestCase> EffectTests();  // how the module copes with what the effect does

// One process for the life of a scope: created in the constructor, deleted in the destructor.
class ScopedProcess {
public:
    ScopedProcess(simdriver::Module& module, uint32_t typeID);
    ~ScopedProcess();
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

    int32_t result() const { return result_; }  // CreateProcess's answer
    bool ok() const { return result_ == 0; }
    int32_t reference() const { return reference_; }
    uint32_t type() const { return type_; }
    // Deletes it now; answers DeleteProcess's answer (0 when it was not created).
    int32_t Delete();

private:
    simdriver::Module& module_;
    uint32_t type_;
    int32_t reference_ = 0;
    int32_t result_ = 0;
    bool alive_ = false;
};

// "'LSGs'" and the like, for evidence.
std::string Quoted(uint32_t code);

// Runs the "validate" command.
int RunValidate(const Arguments& args, std::FILE* out, std::FILE* err);
// --wine: runs pihost.exe validate beside the DLL under Wine and passes its output and exit code on.
int RunValidateUnderWine(const Arguments& args, std::FILE* out, std::FILE* err);

}  // namespace pihost::validate
