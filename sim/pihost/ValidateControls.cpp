// pihost validate: the controls of every type as the host's editor reads and sets them: names at
// every width, steps, value texts, and values kept through the settings.
#include <algorithm>
#include <map>
#include <set>

#include "Controls.h"
#include "Validate.h"
#include "ValidateTools.h"

namespace pihost::validate {
namespace {

constexpr int32_t kWidestShown = 31;      // the widths the host's displays ask for: 1..31
constexpr int32_t kListedSteps = 4096;    // at most this many texts are read per control
constexpr int32_t kAllStepsUpTo = 64;     // controls with this many steps or fewer: every step

std::string ControlText(const TypeInfo& type, const ControlInfo& c) {
    return Quoted(type.id) + " control " + std::to_string(c.index) + " '" + c.name + "'";
}

std::string StepText(const simdriver::Module& m, uint32_t type, int32_t process, const ControlInfo& c, int32_t step) {
    return "step " + std::to_string(step) + " (" + ValueText(m, type, process, c.index, StepValue(step, c.steps)) + ")";
}

// The steps a test looks at: every one of a small control, else both ends and random ones.
std::vector<int32_t> StepsToVisit(const ControlInfo& c, int rounds, std::mt19937_64& random) {
    std::vector<int32_t> steps;
    if (c.steps <= kAllStepsUpTo) {
        for (int32_t k = 0; k < c.steps; ++k) steps.push_back(k);
        return steps;
    }
    steps = {0, c.steps - 1, c.steps / 2};
    std::uniform_int_distribution<int32_t> pick(0, c.steps - 1);
    for (int i = 0; i < rounds; ++i) steps.push_back(pick(random));
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// Runs `body` for a process of every type with its controls; answers the controls counted.
template <class F>
int32_t ForEachType(Context& context, Check& check, F body) {
    int32_t controls = 0;
    ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        const std::vector<ControlInfo> list = ReadControls(context.module, type.id, process);
        check.Expect(!list.empty(), Quoted(type.id) + ": the process has no controls");
        controls += int32_t(list.size());
        body(type, process, list);
    });
    return controls;
}

std::string PerType(const Context& context, int32_t controls) {
    return std::to_string(context.types.size()) + " types, " + std::to_string(controls) + " controls";
}

void TestNames(Context& context, Check& check) {
    const simdriver::Module& m = context.module;
    int32_t names = 0, blank = 0;
    const int32_t controls = ForEachType(context, check, [&](const TypeInfo& type, int32_t process,
                                                              const std::vector<ControlInfo>& list) {
        for (const ControlInfo& c : list) {
            const std::string full = ControlName(m, type.id, process, c.index);
            check.Expect(!full.empty(), ControlText(type, c) + ": routine 44 answers an empty name");
            check.Expect(full == ControlName(m, type.id, process, c.index),
                         ControlText(type, c) + ": routine 44 answers another name when asked again");
            // A name may end in an empty line: narrower than its narrowest line it shows nothing.
            const std::vector<std::string> lines = NameLines(m, type.id, process, c.index);
            const int32_t narrowest = lines.empty() ? 1 : int32_t(lines.back().size());
            for (int32_t width = 1; width <= kWidestShown; ++width) {
                const std::string name = ControlNameSized(m, type.id, process, c.index, width);
                ++names;
                const std::string at = ControlText(type, c) + " at width " + std::to_string(width);
                if (name.empty() && width < narrowest) {
                    ++blank;
                    continue;
                }
                if (!check.Expect(!name.empty(), at + ": an empty name")) continue;
                check.Expect(int32_t(name.size()) <= width,
                             at + ": '" + name + "' is " + std::to_string(name.size()) + " characters");
                const std::string again = ControlNameSized(m, type.id, process, c.index, width);
                check.Expect(again == name, at + ": '" + name + "', asked again '" + again + "'");
            }
        }
    });
    check.Note(PerType(context, controls) + ", " + std::to_string(names) + " names at widths 1.." +
               std::to_string(kWidestShown) + ": within the width, stable, not empty (" + std::to_string(blank) +
               " narrower than the name's narrowest line are)");
}

void TestSteps(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("controls.steps");
    int32_t visited = 0, oneValued = 0;
    const int32_t controls = ForEachType(context, check, [&](const TypeInfo& type, int32_t process,
                                                              const std::vector<ControlInfo>& list) {
        for (const ControlInfo& c : list) {
            // One step is a control that holds a single value (a parameter without a range).
            if (!check.Expect(c.steps >= 1, ControlText(type, c) + ": " + std::to_string(c.steps) + " steps"))
                continue;
            if (c.steps == 1) ++oneValued;
            for (const int32_t step : StepsToVisit(c, context.Rounds(16), random)) {
                ++visited;
                const int32_t set = SetControl(m, type.id, process, c.index, StepValue(step, c.steps));
                m.HostIdle();
                const int32_t value = ControlValue(m, type.id, process, c.index);
                const int32_t shown = NearestStep(value, c.steps);
                if (!check.Expect(set == 0, ControlText(type, c) + ": setting step " + std::to_string(step) +
                                                " answered " + std::to_string(set)))
                    continue;
                check.Expect(shown == step, ControlText(type, c) + ": set " + StepText(m, type.id, process, c, step) +
                                                ", reads back " + std::to_string(value) + ", step " +
                                                std::to_string(shown));
            }
        }
    });
    check.Note(PerType(context, controls) + " (" + std::to_string(oneValued) + " of one value), " +
               std::to_string(visited) + " steps set and read back");
}

void TestTextRoundTrip(Context& context, Check& check) {
    const simdriver::Module& m = context.module;
    auto random = context.Random("controls.text-round-trip");
    int32_t matched = 0, unlisted = 0;
    const int32_t controls = ForEachType(context, check, [&](const TypeInfo& type, int32_t process,
                                                              const std::vector<ControlInfo>& list) {
        for (const ControlInfo& c : list) {
            if (c.steps < 1) continue;  // controls.steps says so
            if (c.steps > kListedSteps) {
                ++unlisted;  // as many texts as that are not matched by the host's editor either
                continue;
            }
            std::vector<std::string> texts;
            for (int32_t k = 0; k < c.steps; ++k)
                texts.push_back(ValueText(m, type.id, process, c.index, StepValue(k, c.steps)));
            for (const int32_t step : StepsToVisit(c, context.Rounds(16), random)) {
                ++matched;
                const std::string& text = texts[size_t(step)];
                // An empty text is a text too (a spacer the effect shows as nothing): it must name
                // its steps like any other.
                int32_t named = -1;
                for (int32_t k = 0; k < c.steps && named < 0; ++k)
                    if (TextNamesValue(texts[size_t(k)], text)) named = k;
                if (named < 0)
                    check.Fail(ControlText(type, c) + ": step " + std::to_string(step) + " shows '" + text +
                               "', which names no step");
                else {
                    // A text may name a run of steps (a control finer than its display), as long as
                    // it is one run: every step from the first it names up to this one shows it.
                    int32_t other = -1;
                    for (int32_t k = named + 1; k < step && other < 0; ++k)
                        if (!TextNamesValue(texts[size_t(k)], text)) other = k;
                    check.Expect(other < 0, ControlText(type, c) + ": step " + std::to_string(step) + " shows '" + text +
                                                "', which names step " + std::to_string(named) + " first, and step " +
                                                std::to_string(other) + " between them shows '" +
                                                texts[size_t(std::max(other, 0))] + "'");
                }
            }
        }
    });
    check.Note(PerType(context, controls) + ", " + std::to_string(matched) + " step texts" +
               (check.Failed() ? " matched" : " matched back to their step (or the one run of steps showing it)") +
               (unlisted > 0 ? " (" + std::to_string(unlisted) + " controls of more than " +
                                   std::to_string(kListedSteps) + " steps not matched)"
                             : std::string()));
}

void TestValueKept(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    std::map<int32_t, std::string> verdicts;
    auto random = context.Random("controls.value-kept");
    const int rounds = context.Rounds(2);
    int32_t kept = 0;
    const int32_t controls = ForEachType(context, check, [&](const TypeInfo& type, int32_t process,
                                                              const std::vector<ControlInfo>& list) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<int32_t> chosen;
            for (const ControlInfo& c : list) {
                const int32_t step =
                    c.steps < 2 ? 0 : std::uniform_int_distribution<int32_t>(0, c.steps - 1)(random);
                chosen.push_back(step);
                const int32_t set = SetControl(m, type.id, process, c.index, StepValue(step, c.steps));
                check.Expect(set == 0, ControlText(type, c) + ": setting step " + std::to_string(step) + " answered " +
                                           std::to_string(set));
                m.HostIdle();
            }
            // An effect that links its parameters moves others as one is set: what is kept is what
            // the controls show once the host's value requests all came back.
            IdleUntilSettled(m);
            for (size_t i = 0; i < list.size(); ++i)
                chosen[i] = NearestStep(ControlValue(m, type.id, process, list[i].index), list[i].steps);
            std::vector<Chunk> chunks;
            std::string error;
            if (!check.Expect(SaveChunks(m, type.id, process, chunks, error) == 0,
                              Quoted(type.id) + ": saving the settings failed: " + error))
                return;
            // All the chunks into a new process, as the host loads them; then each chunk alone into
            // one more: the effect's own state shows what its parameters kept, whatever the
            // controls chunk says.
            std::vector<std::pair<std::string, std::vector<Chunk>>> loads{{"", chunks}};
            if (chunks.size() > 1)
                for (const Chunk& c : chunks) loads.push_back({" from chunk " + Quoted(c.id) + " alone", {c}});
            const int32_t bypass = MasterBypass(m, type.id, process);
            const Chunk* state = FindChunk(chunks, kStateChunk);
            for (const auto& [what, some] : loads) {
                ScopedProcess second(m, type.id);
                if (!check.Expect(second.ok(), Quoted(type.id) + ": creating a second process failed: error " +
                                                   std::to_string(second.result())))
                    return;
                if (!check.Expect(LoadChunks(m, type.id, second.reference(), some, error) == 0,
                                  Quoted(type.id) + ": loading the settings" + what + " into a new process failed: " +
                                      error))
                    continue;
                IdleUntilSettled(m);
                std::vector<Lost> lost;
                for (size_t i = 0; i < list.size(); ++i) {
                    const ControlInfo& c = list[i];
                    if (c.index == bypass) continue;
                    const int32_t value = ControlValue(m, type.id, second.reference(), c.index);
                    const int32_t shown = NearestStep(value, c.steps);
                    ++kept;
                    if (shown != chosen[i])
                        lost.push_back(Lost{c, StepValue(chosen[i], c.steps),
                                            ControlText(type, c) + ": set " +
                                                StepText(m, type.id, process, c, chosen[i]) + ", new process" + what +
                                                " shows " + StepText(m, type.id, second.reference(), c, shown)});
                }
                const bool withState = std::any_of(some.begin(), some.end(), [](const Chunk& c) { return c.id == kStateChunk; });
                AttributeLosses(context, check, list, bypass, lost, withState && state != nullptr ? state : nullptr, verdicts);
            }
        }
    });
    check.Note(PerType(context, controls) + ", " + std::to_string(rounds) + " rounds per type: " +
               std::to_string(kept) + " random steps set, saved and shown again by new processes (all chunks, and "
               "each alone; the master bypass stays with the host)");
}

}  // namespace

std::vector<TestCase> ControlTests() {
    return {
        {"controls.names", "every control's name at widths 1..31 is not empty, fits and is stable", TestNames},
        {"controls.steps", "every step of a control reads back as that step", TestSteps},
        {"controls.text-round-trip", "each step's text names that step again, or the one run of steps showing it",
         TestTextRoundTrip},
        {"controls.value-kept", "random steps saved in the settings come back in a new process", TestValueKept},
    };
}

}  // namespace pihost::validate
