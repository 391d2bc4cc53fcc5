#include "Controls.h"

#include <cstring>

#include "Info.h"

namespace pihost {
namespace {

using simdriver::Module;
namespace Selector = simdriver::Selector;

constexpr int32_t kTextLength = 31;

std::string Name(const Module& m, uint32_t type, int32_t ref, int32_t index) {
    unsigned char name[256] = {};
    m.Call(Selector::kGetControlName, type, ref, index, name);
    name[255] = 0;
    return reinterpret_cast<const char*>(name);
}

std::string ValueText(const Module& m, uint32_t type, int32_t ref, int32_t index, int32_t value) {
    unsigned char text[256] = {};
    m.Call(Selector::kGetControlValueTextSized, type, ref, index, value, text, kTextLength);
    text[255] = 0;
    return reinterpret_cast<const char*>(text);
}

void ListControls(const Module& m, uint32_t type, int32_t ref, std::FILE* out) {
    int16_t count = 0;
    m.Call(Selector::kGetControlCount, type, ref, &count);
    for (int32_t i = 1; i <= count; ++i) {
        int32_t value = 0;
        m.Call(Selector::kGetControlValue, type, ref, i, &value);
        std::fprintf(out, "control %-3d %-20s value %-12d %s\n", int(i), Name(m, type, ref, i).c_str(), int(value),
                     ValueText(m, type, ref, i, value).c_str());
    }
}

}  // namespace

int Controls(const std::string& modulePath, const simdriver::Options& options, uint32_t typeID,
             const std::vector<std::pair<int32_t, int32_t>>& sets, std::FILE* out, std::FILE* err) {
    sim_reset();
    Module m;
    const int32_t loaded = m.Load(modulePath, options);
    if (loaded != 0) {
        std::fprintf(err, "pihost: %s\n", m.LastError().empty() ? "the module refused to open" : m.LastError().c_str());
        return kExitLoadFailed;
    }
    m.SetHostCallback();
    m.EnableTypes(3);
    m.EnableTypes(1);
    int32_t ref = 0;
    const int32_t created = m.CreateProcess(typeID, &ref);
    if (created != 0) {
        std::fprintf(out, "create '%s': error %d\n", simdriver::CodeText(typeID).c_str(), int(created));
        return kExitRoutineFailed;
    }
    std::fprintf(out, "process '%s' %d\n", simdriver::CodeText(typeID).c_str(), int(ref));
    ListControls(m, typeID, ref, out);

    const int32_t firstSent = sim_sds_sent_count();
    int result = kExitOk;
    for (const auto& [index, value] : sets) {
        const int32_t answer = m.Call(Selector::kSetControlValue, typeID, ref, index, value);
        std::fprintf(out, "set control %d to %d: %d\n", int(index), int(value), int(answer));
        if (answer != 0) result = kExitRoutineFailed;
    }
    std::fprintf(out, "host idle: %d value requests delivered\n", int(m.HostIdle()));

    // The automation the host saw: every value report the module sent to one of its controls.
    for (int32_t i = firstSent; i < sim_sds_sent_count(); ++i) {
        SimSentToken sent{};
        sim_sds_sent(i, &sent);
        if (sent.token.type != Messaging::kValueReport || sent.token.subtype != Messaging::kControlValue) continue;
        uint32_t type = 0;
        int32_t owner = 0, index = 0;
        if (!m.FindControlByName(sent.token.destination, &type, &owner, &index)) continue;
        int32_t value = 0;
        std::memcpy(&value, sent.token.payload, sizeof value);
        std::fprintf(out, "automation  control %d %s  %d  %s\n", int(index), Name(m, type, owner, index).c_str(),
                     int(value), ValueText(m, type, owner, index, value).c_str());
    }
    ListControls(m, typeID, ref, out);
    m.DeleteProcess(typeID, ref);
    return result;
}

}  // namespace pihost
