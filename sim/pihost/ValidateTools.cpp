#include "ValidateTools.h"

#include <cmath>
#include <cstring>
#include <random>

#include "Controls.h"
#include "Report.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "Validate.h"
#include "simhost/SimHost.h"
#include "driver/Render.h"
#include "simhost/SimWindows.h"

namespace pihost::validate {
namespace {

namespace Selector = simdriver::Selector;

// The answer of the first chunk report that failed; -1 when the routines answered 0 but what
// they gave was unusable (a size or record the host cannot keep).
int32_t FirstFailure(const std::vector<ChunkReport>& reports) {
    for (const ChunkReport& r : reports)
        if (r.result != 0) return r.result;
    return -1;
}

}  // namespace

std::vector<ControlInfo> ReadControls(const simdriver::Module& m, uint32_t type, int32_t process) {
    std::vector<ControlInfo> controls;
    int16_t count = 0;
    if (m.Call(Selector::kGetControlCount, type, process, &count) != 0) return controls;
    for (int32_t index = 1; index <= count; ++index) {
        ControlInfo c;
        c.index = index;
        const std::vector<std::string> lines = NameLines(m, type, process, index);
        if (!lines.empty()) c.name = lines.front();
        m.Call(simdriver::Selector::kGetControlStepCount, type, process, index, &c.steps);
        m.Call(Selector::kGetControlValue, type, process, index, &c.value);
        controls.push_back(std::move(c));
    }
    return controls;
}

int32_t StepValue(int32_t step, int32_t steps) { return pihost::StepValue(step, steps); }

int32_t NearestStep(int32_t value, int32_t steps) {
    if (steps < 2) return 0;
    const double position = (double(value) + 2147483648.0) / 4294967295.0 * double(steps - 1);
    const long long step = std::llround(position);
    return int32_t(step < 0 ? 0 : step > steps - 1 ? steps - 1 : step);
}

std::string ValueText(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    return pihost::ValueText(m, type, process, index, value);
}

int32_t ControlValue(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index) {
    int32_t value = 0;
    m.Call(Selector::kGetControlValue, type, process, index, &value);
    return value;
}

int32_t SetControl(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    return m.Call(Selector::kSetControlValue, type, process, index, value);
}

int32_t SaveChunks(const simdriver::Module& m, uint32_t type, int32_t process, std::vector<Chunk>& chunks,
                   std::string& error) {
    chunks.clear();
    Settings settings;
    std::vector<ChunkReport> reports;
    if (FetchChunks(m, type, process, settings, reports, error) != kExitOk) return FirstFailure(reports);
    for (SettingsChunk& c : settings.chunks) chunks.push_back(Chunk{c.chunkID, std::move(c.record)});
    return 0;
}

int32_t LoadChunks(const simdriver::Module& m, uint32_t type, int32_t process, const std::vector<Chunk>& chunks,
                   std::string& error) {
    Settings settings;
    settings.typeID = type;
    for (const Chunk& c : chunks) settings.chunks.push_back(SettingsChunk{c.id, c.record});
    std::vector<ChunkReport> reports;
    std::vector<std::vector<uint32_t>> records;
    if (StoreSettings(m, type, process, settings, reports, records, nullptr) == kExitOk) return 0;
    for (const ChunkReport& r : reports) {
        if (r.result == 0) continue;
        error = "storing chunk " + Quoted(r.chunkID) + " (" + std::to_string(r.size) + " bytes) failed: error " +
                std::to_string(r.result);
        return r.result;
    }
    error = "storing the chunks failed";
    return -1;
}

int32_t MasterBypass(const simdriver::Module& m, uint32_t type, int32_t process) {
    int32_t control = 0;
    return m.Call(Selector::kGetMasterBypassControl, type, process, &control) == 0 ? control : 0;
}

const Chunk* FindChunk(const std::vector<Chunk>& chunks, uint32_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

Signal TestSignal(size_t channels, int64_t frames, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    Signal out(channels, std::vector<float>(size_t(std::max<int64_t>(frames, 0))));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            out[c][i] = noise(random) + 0.5f * float(std::sin(0.0371 * double(i) * double(c + 1)));
    return out;
}

bool RenderProcess(const simdriver::Module& m, const TypeInfo& type, int32_t process, const Signal& in, Signal& out,
                   int32_t block, std::string& error) {
    const int64_t frames = in.empty() ? 0 : int64_t(in[0].size());
    out.assign(size_t(std::max<int16_t>(type.outputs, 0)), std::vector<float>(size_t(frames), 0.0f));
    simdriver::RenderJob job;
    job.typeID = type.id;
    job.reference = process;
    job.frames = frames;
    for (const auto& channel : in) job.input.push_back(channel.data());
    for (auto& channel : out) job.output.push_back(channel.data());
    job.blockSize = block;
    simdriver::RenderStats stats;
    const int32_t r = type.realtime ? simdriver::RenderRealTime(m, job, stats, error)
                                    : simdriver::RenderOffline(m, job, stats, error);
    return r == 0;
}

std::string FirstDifference(const Signal& a, const Signal& b) {
    if (a.size() != b.size())
        return std::to_string(a.size()) + " channels, then " + std::to_string(b.size());
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return "channel " + std::to_string(c + 1) + ": " + std::to_string(a[c].size()) + " frames, then " +
                   std::to_string(b[c].size());
        for (size_t i = 0; i < a[c].size(); ++i) {
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) == 0) continue;
            char text[160];
            std::snprintf(text, sizeof text, "channel %zu frame %zu: %.9g, then %.9g (by %.3g)", c + 1, i,
                          double(a[c][i]), double(b[c][i]), std::fabs(double(a[c][i]) - double(b[c][i])));
            return text;
        }
    }
    return {};
}

std::vector<std::pair<const char*, int32_t>> Holdings::Items() const {
    return {{"memory handles", handles},       {"resource handles", resourceHandles},
            {"host objects", objects},         {"engine objects", engineObjects},
            {"engine servers", engineServers}, {"locks", locks},
            {"message names", names},          {"message listeners", listeners},
            {"windows", windows}};
}

Holdings ReadHoldings() {
    return Holdings{sim_handles_live(),        sim_resource_handles_live(), sim_objects_live(),
                    sim_engine_live_objects(), sim_engine_live_servers(),   sim_lock_live_count(),
                    sim_sds_name_count(),      sim_sds_listener_count(),    simwin_window_count()};
}

}  // namespace pihost::validate
