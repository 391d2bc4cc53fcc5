// pihost validate: the settings chunks of every type as the host saves and stores them: values
// back after a load, the same bytes when saved twice, and records that are not the process's own
// refused without a trace.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "Validate.h"
#include "ValidateTools.h"

namespace pihost::validate {
namespace {

constexpr uint32_t kForeign = 0x58585858;  // 'XXXX'
constexpr size_t kCutSize = 40;            // shorter than the chunk header

// Sets every control but the master bypass to a random step, as the host's editor does.
void SetRandomSteps(simdriver::Module& m, uint32_t type, int32_t process, std::mt19937_64& random) {
    const int32_t bypass = MasterBypass(m, type, process);
    for (const ControlInfo& c : ReadControls(m, type, process)) {
        if (c.index == bypass || c.steps < 2) continue;
        SetControl(m, type, process, c.index, StepValue(std::uniform_int_distribution<int32_t>(0, c.steps - 1)(random),
                                                        c.steps));
    }
    IdleUntilSettled(m);
}

std::string ChunkText(uint32_t type, const Chunk& chunk) {
    return Quoted(type) + " chunk " + Quoted(chunk.id) + " (" + std::to_string(chunk.record.size()) + " bytes)";
}

// Where two saves first differ, or empty when they are the same.
std::string Difference(uint32_t type, const std::vector<Chunk>& a, const std::vector<Chunk>& b) {
    if (a.size() != b.size())
        return Quoted(type) + ": " + std::to_string(a.size()) + " chunks, then " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id) return Quoted(type) + " chunk " + std::to_string(i + 1) + ": " + Quoted(a[i].id) +
                                       ", then " + Quoted(b[i].id);
        if (a[i].record == b[i].record) continue;
        size_t at = 0;
        while (at < a[i].record.size() && at < b[i].record.size() && a[i].record[at] == b[i].record[at]) ++at;
        return ChunkText(type, a[i]) + ": differs from byte " + std::to_string(at) + " (" +
               std::to_string(b[i].record.size()) + " bytes the second time)";
    }
    return {};
}

bool Save(Context& context, Check& check, uint32_t type, int32_t process, std::vector<Chunk>& chunks) {
    std::string error;
    const int32_t result = SaveChunks(context.module, type, process, chunks, error);
    return check.Expect(result == 0, Quoted(type) + ": saving the settings failed: " + error);
}

void TestRoundTrip(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("settings.round-trip");
    const int rounds = context.Rounds(2);
    int32_t values = 0, loads = 0;
    std::map<int32_t, std::string> verdicts;
    const int32_t types = ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        for (int round = 0; round < rounds; ++round) {
            SetRandomSteps(m, type.id, process, random);
            std::vector<Chunk> saved;
            if (!Save(context, check, type.id, process, saved)) return;
            const std::vector<ControlInfo> before = ReadControls(m, type.id, process);
            const int32_t bypass = MasterBypass(m, type.id, process);
            // All the chunks, as the host stores them, then each one on its own: every chunk the
            // process saves holds what its values need.
            std::vector<std::pair<std::string, std::vector<Chunk>>> loadsOf{{"the saved chunks", saved}};
            if (saved.size() > 1)
                for (const Chunk& c : saved) loadsOf.push_back({"chunk " + Quoted(c.id) + " alone", {c}});
            for (const auto& [what, chunks] : loadsOf) {
                SetRandomSteps(m, type.id, process, random);
                std::string error;
                ++loads;
                if (!check.Expect(LoadChunks(m, type.id, process, chunks, error) == 0,
                                  Quoted(type.id) + ": loading " + what + " failed: " + error))
                    continue;
                IdleUntilSettled(m);
                std::vector<Lost> lost;
                for (const ControlInfo& c : before) {
                    if (c.index == bypass) continue;
                    ++values;
                    const int32_t now = ControlValue(m, type.id, process, c.index);
                    const int32_t savedStep = NearestStep(c.value, c.steps), nowStep = NearestStep(now, c.steps);
                    if (savedStep != nowStep)
                        lost.push_back(Lost{c, c.value,
                                            Quoted(type.id) + " control " + std::to_string(c.index) + " '" + c.name +
                                                "': saved at step " + std::to_string(savedStep) + " (" +
                                                ValueText(m, type.id, process, c.index, c.value) + "), after loading " +
                                                what + " step " + std::to_string(nowStep) + " (" +
                                                ValueText(m, type.id, process, c.index, now) + ")"});
                }
                const Chunk* state = FindChunk(chunks, kStateChunk);
                AttributeLosses(context, check, before, bypass, lost, state, verdicts);
            }
        }
    });
    check.Note(std::to_string(types) + " types, " + std::to_string(rounds) + " rounds each: saved, the controls " +
               "set to random steps, " + std::to_string(loads) + " loads (all chunks, and each alone): " +
               std::to_string(values) + " values back");
}

// The state's data, behind its chunk header.
std::vector<uint8_t> StateData(const Chunk& chunk) {
    return chunk.record.size() > size_t(kChunkHeaderSize)
               ? std::vector<uint8_t>(chunk.record.begin() + kChunkHeaderSize, chunk.record.end())
               : std::vector<uint8_t>();
}

// Where a record first differs from the saved one, or empty when it is the same.
std::string RecordDifference(const Chunk& saved, const Chunk& now) {
    if (saved.record == now.record) return {};
    size_t at = 0;
    while (at < saved.record.size() && at < now.record.size() && saved.record[at] == now.record[at]) ++at;
    return "differs from byte " + std::to_string(at) + (at >= size_t(kChunkHeaderSize) ? " (" + std::to_string(at - kChunkHeaderSize) + " of its data)" : std::string(" (in its header)")) +
           ", " + std::to_string(saved.record.size()) + " bytes saved, " + std::to_string(now.record.size()) +
           " fetched";
}

// Records a state that did not come back as the fault of whoever loses it: the module, unless a
// reference instance given the same state loses it too. Answers the owner.
StateOwner StateLost(Context& context, Check& check, const std::vector<uint8_t>& state, const std::string& what) {
    std::string whose;
    const StateOwner owner = WhoLosesState(context, state, whose);
    if (owner == StateOwner::kEffect)
        check.EffectFinding(what + "; " + whose + ": the effect does not restore its state");
    else
        check.Fail(what + "; " + whose);
    return owner;
}

constexpr int64_t kHeardFrames = 8192;  // the render that shows what a state holds
constexpr double kLevelTolerance = 0.1;  // of two renders of an effect that is not deterministic
constexpr int32_t kHeardBlock = 512;

// After a save and a load into a new process (as created, or with its controls moved first), the
// host's value requests delivered: the effect's state fetched again is the saved one, and the new
// process renders what the saved one rendered.
void TestStateRestored(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("settings.state-restored");
    const int rounds = context.Rounds(1);
    int32_t loads = 0, restored = 0, renders = 0;
    bool effectLoses = false;
    std::optional<int> deterministic;  // known once a render differed
    std::string randomness;
    const int32_t types = ForEachProcess(context, check, [&](const TypeInfo& type, int32_t firstProcess) {
        for (int round = 0; round < rounds && !effectLoses; ++round) {
            // The saved process renders from where a new one starts: it has not rendered before (an
            // effect's output follows what it processed, which no state holds).
            std::unique_ptr<ScopedProcess> later;
            if (round > 0) {
                later = std::make_unique<ScopedProcess>(m, type.id);
                if (!check.Expect(later->ok(), Quoted(type.id) + ": creating a process failed: error " +
                                                   std::to_string(later->result())))
                    return;
            }
            const int32_t process = later ? later->reference() : firstProcess;
            SetRandomSteps(m, type.id, process, random);
            std::vector<Chunk> saved;
            if (!Save(context, check, type.id, process, saved)) return;
            const Chunk* state = FindChunk(saved, kStateChunk);
            if (!check.Expect(state != nullptr, Quoted(type.id) + ": the settings hold no chunk " + Quoted(kStateChunk)))
                return;
            const Signal in = TestSignal(size_t(std::max<int16_t>(type.inputs, 1)), kHeardFrames, random());
            Signal heard;
            std::string error;
            if (!check.Expect(RenderProcess(m, type, process, in, heard, kHeardBlock, error),
                              Quoted(type.id) + ": rendering the saved process failed: " + error))
                return;
            const std::vector<std::pair<std::string, std::vector<Chunk>>> loadsOf{
                {"the saved chunks", saved}, {"chunk " + Quoted(kStateChunk) + " alone", {*state}}};
            for (const bool moved : {false, true}) {
                for (const auto& [what, chunks] : loadsOf) {
                    const std::string where = Quoted(type.id) + ": " + what + " loaded into a new process" +
                                              (moved ? " whose controls were moved first" : "");
                    ScopedProcess second(m, type.id);
                    if (!check.Expect(second.ok(), Quoted(type.id) + ": creating a second process failed: error " +
                                                       std::to_string(second.result())))
                        return;
                    if (moved) SetRandomSteps(m, type.id, second.reference(), random);
                    ++loads;
                    if (!check.Expect(LoadChunks(m, type.id, second.reference(), chunks, error) == 0,
                                      where + ": the load failed: " + error))
                        continue;
                    if (!IdleUntilSettled(m)) {
                        // An effect that moves its parameters by itself keeps the host's requests coming.
                        const std::string unsettled = where + ": the host's value requests did not settle in 256 idles";
                        if (std::string why; EffectMovesItself(context, why))
                            check.EffectFinding(unsettled + "; " + why);
                        else
                            check.Fail(unsettled);
                    }
                    std::vector<Chunk> again;
                    if (!Save(context, check, type.id, second.reference(), again)) continue;
                    const Chunk* back = FindChunk(again, kStateChunk);
                    const std::string differs =
                        back == nullptr ? "missing" : RecordDifference(*state, *back);
                    if (!differs.empty()) {
                        // Once the effect is known to lose its state, the rest says nothing more.
                        if (StateLost(context, check, StateData(*state),
                                      where + ": chunk " + Quoted(kStateChunk) + " fetched again " + differs) ==
                            StateOwner::kEffect) {
                            effectLoses = true;
                            return;
                        }
                        continue;
                    }
                    ++restored;
                    Signal now;
                    if (!check.Expect(RenderProcess(m, type, second.reference(), in, now, kHeardBlock, error),
                                      where + ": rendering failed: " + error))
                        continue;
                    const std::string renderDiffers = FirstDifference(heard, now);
                    if (renderDiffers.empty()) {
                        ++renders;
                        continue;
                    }
                    // An effect that is not deterministic renders differently every time: its
                    // renders can only show the same level.
                    if (!deterministic) {
                        deterministic = EffectIsDeterministic(context, in, kHeardBlock, randomness) ? 1 : 0;
                        if (*deterministic == 0 && !randomness.empty()) check.EffectFinding(randomness);
                    }
                    const std::string evidence = where + ": the same state, but the render differs from the saved "
                                                     "process's at " + renderDiffers;
                    if (*deterministic != 0 || randomness.empty()) {
                        check.Fail(evidence);
                        continue;
                    }
                    const std::vector<double> a = Levels(heard), b = Levels(now);
                    for (size_t ch = 0; ch < a.size() && ch < b.size(); ++ch)
                        check.Expect(std::fabs(a[ch] - b[ch]) <= kLevelTolerance * std::max(a[ch], b[ch]),
                                     where + ": channel " + std::to_string(ch + 1) + " at level " +
                                         std::to_string(b[ch]) + ", the saved process's " + std::to_string(a[ch]) +
                                         " (compared by level: the effect is not deterministic)");
                }
            }
        }
    });
    check.Note(std::to_string(types) + " types, " + std::to_string(rounds) + (rounds == 1 ? " round" : " rounds") +
               " each: " + std::to_string(loads) +
               " loads (all chunks, and the state alone; into new processes as created and with their controls "
               "moved): " + std::to_string(restored) + " states fetched again as saved, " + std::to_string(renders) +
               " renders equal to the saved process's bit for bit");
}

void TestSaveStable(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("settings.save-stable");
    int32_t bytes = 0;
    const int32_t types = ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        for (const bool changed : {false, true}) {
            if (changed) SetRandomSteps(m, type.id, process, random);
            std::vector<Chunk> first, second;
            if (!Save(context, check, type.id, process, first) || !Save(context, check, type.id, process, second))
                return;
            const std::string differs = Difference(type.id, first, second);
            check.Expect(differs.empty(), std::string(changed ? "with random steps, " : "as created, ") +
                                              "the second save: " + differs);
            for (const Chunk& c : first) bytes += int32_t(c.record.size());
        }
    });
    check.Note(std::to_string(types) + " types, as created and with random steps: " + std::to_string(bytes) +
               " bytes saved twice, the same");
}

struct Spoil {
    const char* what;
    bool refused;  // must answer an error; otherwise it may be ignored, but must change nothing
    void (*apply)(Chunk& chunk);
};

void Stamp(Chunk& chunk, size_t offset, uint32_t value) { std::memcpy(chunk.record.data() + offset, &value, 4); }

const Spoil kSpoils[] = {
    {"cut off inside its header", true,
     [](Chunk& c) {
         c.record.resize(kCutSize);
         const int32_t size = int32_t(kCutSize);
         std::memcpy(c.record.data(), &size, 4);
     }},
    {"of another manufacturer", true,
     [](Chunk& c) { Stamp(c, offsetof(SFicPlugInChunk, manufacturerID), kForeign); }},
    {"of another product", true,
     [](Chunk& c) { Stamp(c, offsetof(SFicPlugInChunk, productID), kForeign); }},
    // A chunk the process does not list it leaves alone. (A record cut inside its data is not
    // among these: the controls chunk's entries are read up to the first one cut, as a record of
    // fewer controls would be, and a type of the same product may take another's settings.)
    {"under another chunk ID", false,
     [](Chunk& c) {
         c.id = kForeign;
         Stamp(c, offsetof(SFicPlugInChunk, chunkID), kForeign);
     }},
};

void TestRefuseBad(Context& context, Check& check) {
    simdriver::Module& m = context.module;
    auto random = context.Random("settings.refuse-bad");
    int32_t attempts = 0;
    const int32_t types = ForEachProcess(context, check, [&](const TypeInfo& type, int32_t process) {
        SetRandomSteps(m, type.id, process, random);
        std::vector<Chunk> before;
        if (!Save(context, check, type.id, process, before)) return;
        // The records come from another process with other values: taking one would show.
        std::vector<Chunk> other;
        {
            ScopedProcess donor(m, type.id);
            if (!check.Expect(donor.ok(), Quoted(type.id) + ": creating a second process failed")) return;
            SetRandomSteps(m, type.id, donor.reference(), random);
            if (!Save(context, check, type.id, donor.reference(), other)) return;
        }
        for (const Spoil& spoil : kSpoils) {
            for (const Chunk& original : other) {
                if (original.record.size() <= size_t(kChunkHeaderSize)) continue;
                Chunk chunk = original;
                spoil.apply(chunk);
                std::string error;
                const int32_t answer = LoadChunks(m, type.id, process, {chunk}, error);
                m.HostIdle();
                ++attempts;
                const std::string which = ChunkText(type.id, original) + " " + spoil.what;
                if (spoil.refused) check.Expect(answer != 0, which + ": stored, answer 0 (success)");
                std::vector<Chunk> after;
                if (!Save(context, check, type.id, process, after)) return;
                const std::string differs = Difference(type.id, before, after);
                if (!differs.empty()) {
                    const std::string what = which + " (answer " + std::to_string(answer) +
                                             ") changed the settings: " + differs;
                    std::string whose;
                    if (EffectMovesItself(context, whose))
                        check.EffectFinding(what + "; " + whose);
                    else
                        check.Fail(what);
                    before = after;  // one report per change
                }
            }
        }
    });
    check.Note(std::to_string(types) + " types: " + std::to_string(attempts) +
               " records of another process cut off inside the header, of another manufacturer or product "
               "refused; under another chunk ID left alone; the next save unchanged after each");
}

}  // namespace

std::vector<TestCase> SettingsTests() {
    return {
        {"settings.round-trip", "saved settings loaded after the controls changed bring every value back",
         TestRoundTrip},
        {"settings.state-restored", "the effect's state saved and loaded into a new process (as created or with "
                                    "its controls moved) is fetched back the same and renders the same",
         TestStateRestored},
        {"settings.save-stable", "a second save is byte-identical to the first", TestSaveStable},
        {"settings.refuse-bad", "records cut off or of another manufacturer or product are refused; those and "
                                "records under another chunk ID change nothing",
         TestRefuseBad},
    };
}

}  // namespace pihost::validate
