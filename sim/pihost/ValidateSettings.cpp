// pihost validate: the settings chunks of every type as the host saves and stores them: values
// back after a load, the same bytes when saved twice, and records that are not the process's own
// refused without a trace.
#include <cstddef>
#include <cstring>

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
    m.HostIdle();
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
                m.HostIdle();
                for (const ControlInfo& c : before) {
                    if (c.index == bypass) continue;
                    ++values;
                    const int32_t now = ControlValue(m, type.id, process, c.index);
                    const int32_t savedStep = NearestStep(c.value, c.steps), nowStep = NearestStep(now, c.steps);
                    check.Expect(savedStep == nowStep,
                                 Quoted(type.id) + " control " + std::to_string(c.index) + " '" + c.name +
                                     "': saved at step " + std::to_string(savedStep) + " (" +
                                     ValueText(m, type.id, process, c.index, c.value) + "), after loading " + what +
                                     " step " + std::to_string(nowStep) + " (" +
                                     ValueText(m, type.id, process, c.index, now) + ")");
                }
            }
        }
    });
    check.Note(std::to_string(types) + " types, " + std::to_string(rounds) + " rounds each: saved, the controls " +
               "set to random steps, " + std::to_string(loads) + " loads (all chunks, and each alone): " +
               std::to_string(values) + " values back");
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
                if (!check.Expect(differs.empty(), which + " (answer " + std::to_string(answer) +
                                                       ") changed the settings: " + differs))
                    before = after;  // one report per change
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
        {"settings.save-stable", "a second save is byte-identical to the first", TestSaveStable},
        {"settings.refuse-bad", "records cut off or of another manufacturer or product are refused; those and "
                                "records under another chunk ID change nothing",
         TestRefuseBad},
    };
}

}  // namespace pihost::validate
