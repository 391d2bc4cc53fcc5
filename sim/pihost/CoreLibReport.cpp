/*
 * Finds out which core lib a module loaded and which message boxes it showed, and turns that into
 * text, JSON and back. The watch takes a snapshot of the loaded libraries and the box count before
 * the first process is made, and compares against it once the process exists. The resulting report
 * is a plain value that the printing and JSON functions only read. In a run arranged for
 * --core-lib the report also says whether the right file was loaded.
 */
#include "CoreLibReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "CoreLibChoice.h"
#include "Json.h"
#include "driver/Driver.h"
#include "simhost/SimWindows.h"

namespace pihost {
namespace {

// Goes through uint32_t so that a negative value shows its bit pattern: -1 gives 0xFFFFFFFF, 1
// gives 0x00000001.
std::string Hex(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(uint32_t(value)));
    return text;
}

std::string MessageBoxText(int32_t index) {
    // The first call, without a buffer, asks for the length; a negative answer counts as 0. The
    // extra character is room for the terminating null, which the last step drops: a text of 5
    // characters is read into 6 and cut back to 5.
    std::string text(size_t(std::max(sim_message_box_text(index, nullptr, 0), 0)) + 1, '\0');
    sim_message_box_text(index, text.data(), int32_t(text.size()));
    text.resize(text.size() - 1);
    return text;
}

}  // namespace

void CoreLibWatch::Start() {
    before_ = simdriver::LoadedLibrariesNow();
    // Boxes are numbered from 0, so the count now is the number of the next box to be shown.
    firstBox_ = sim_message_box_count();
}

CoreLibReport CoreLibWatch::Finish(std::FILE* err) {
    CoreLibReport report;
    report.watched = true;
    report.lib = simdriver::FindCoreLib(before_);
    report.messageBoxes = MessageBoxesSince(firstBox_);
    if (!ArrangedCoreLib().empty()) {
        // Must come before the path is replaced below, as it compares the path really loaded.
        report.refusal = CheckArrangedCoreLib(report.lib.path);
        // The file as the user gave it, not the link or copy in the private folder.
        const char* given = std::getenv(kCoreLibGivenVariable);
        // With a refusal the path stays as found, so the report shows what was loaded instead.
        if (report.refusal.empty() && given != nullptr && *given != '\0') report.lib.path = given;
        // The search path is this program's own arrangement.
        report.lib.searchPathWarning.clear();
    }
    // A null `err` silences the printing only; the report still carries the refusal, the boxes and
    // the warning.
    if (err != nullptr) {
        if (!report.refusal.empty()) std::fprintf(err, "pihost: %s\n", report.refusal.c_str());
        PrintMessageBoxes(report.messageBoxes, err);
        if (!report.lib.searchPathWarning.empty())
            std::fprintf(err, "pihost: warning: %s\n", report.lib.searchPathWarning.c_str());
    }
    return report;
}

std::vector<std::string> MessageBoxesSince(int32_t first) {
    std::vector<std::string> boxes;
    // A negative `first` counts as 0; one at or past the count gives an empty list.
    for (int32_t i = std::max(first, 0); i < sim_message_box_count(); ++i) boxes.push_back(MessageBoxText(i));
    return boxes;
}

void PrintMessageBoxes(const std::vector<std::string>& boxes, std::FILE* err) {
    for (const std::string& box : boxes) {
        std::fprintf(err, "pihost: the module showed a message box:\n");
        size_t start = 0;
        // "a\nb" prints a, then b. The test is <= so that an empty text still prints one line, and
        // a text ending in a line feed a last empty one.
        while (start <= box.size()) {
            const size_t end = box.find('\n', start);
            // On the last line `end` is npos, so the length is larger than what is left and substr
            // stops at the end of the text.
            std::fprintf(err, "  %s\n", box.substr(start, end - start).c_str());
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

void PrintCoreLib(const CoreLibReport& r, std::FILE* out) {
    // Prints nothing at all when no process was watched, unlike a watched one that loaded no core
    // lib.
    if (!r.watched) return;
    const simdriver::CoreLib& lib = r.lib;
    if (lib.path.empty()) {
        std::fprintf(out, "%-15s none loaded\n", "core lib:");
        return;
    }
    std::fprintf(out, "%-15s %s (entry %s)\n", "core lib:", lib.path.c_str(), lib.entryName.c_str());
    // Without an opened effect its facts would be mere defaults, so the reason takes their place.
    if (!lib.opened) {
        std::fprintf(out, "%-15s %s\n", "  effect:", lib.openError.c_str());
        return;
    }
    const simdriver::vst2::EffectFacts& f = lib.facts;
    std::fprintf(out, "%-15s '%s' (%s)\n", "  unique id:", FourCCText(uint32_t(f.uniqueID)).c_str(),
                 Hex(f.uniqueID).c_str());
    std::fprintf(out, "%-15s %d\n", "  version:", int(f.version));
    std::fprintf(out, "%-15s %d\n", "  inputs:", int(f.inputs));
    std::fprintf(out, "%-15s %d\n", "  outputs:", int(f.outputs));
    std::fprintf(out, "%-15s %d\n", "  parameters:", int(f.parameters));
    std::fprintf(out, "%-15s %d\n", "  programs:", int(f.programs));
    // The labels are padded to 15 characters, which lines the values up in one column.
    std::fprintf(out, "%-15s %s (%s)\n", "  flags:", Hex(f.flags).c_str(), simdriver::vst2::FlagsText(f.flags).c_str());
    std::fprintf(out, "%-15s %d\n", "  latency:", int(f.latency));
}

void JsonCoreLib(json::Writer& w, const CoreLibReport& r) {
    w.Key("core_lib");
    if (!r.watched || r.lib.path.empty()) {
        w.BeginObject().EndObject();
    } else {
        const simdriver::CoreLib& lib = r.lib;
        const simdriver::vst2::EffectFacts& f = lib.facts;
        w.BeginObject();
        w.Key("path").String(lib.path);
        w.Key("entry").String(lib.entryName);
        w.Key("opened").Bool(lib.opened);
        if (!lib.opened) w.Key("error").String(lib.openError);
        // The id goes out twice: as four characters for readers, and as the number that
        // ParseCoreLib takes back.
        w.Key("unique_id").String(FourCCText(uint32_t(f.uniqueID)));
        w.Key("unique_id_number").Number(f.uniqueID);
        w.Key("version").Number(f.version);
        w.Key("inputs").Number(f.inputs);
        w.Key("outputs").Number(f.outputs);
        w.Key("parameters").Number(f.parameters);
        w.Key("programs").Number(f.programs);
        w.Key("flags").Number(f.flags);
        w.Key("latency").Number(f.latency);
        if (!lib.searchPathWarning.empty()) w.Key("warning").String(lib.searchPathWarning);
        w.EndObject();
    }
    w.Key("message_boxes").Strings(r.messageBoxes);
}

CoreLibReport ParseCoreLib(const json::Value& object) {
    CoreLibReport r;
    const json::Value* lib = object.Find("core_lib");
    // No "core_lib" member means nothing was watched: the report stays at its defaults, and
    // message boxes are not looked for either.
    if (lib == nullptr) return r;
    r.watched = true;
    // The keys must match those JsonCoreLib writes. The refusal is not among them, so it is empty
    // in a report read back.
    r.lib.path = lib->String("path");
    r.lib.entryName = lib->String("entry");
    r.lib.opened = lib->Bool("opened");
    r.lib.openError = lib->String("error");
    r.lib.searchPathWarning = lib->String("warning");
    simdriver::vst2::EffectFacts& f = r.lib.facts;
    f.uniqueID = int32_t(lib->Number("unique_id_number"));
    f.version = int32_t(lib->Number("version"));
    f.inputs = int32_t(lib->Number("inputs"));
    f.outputs = int32_t(lib->Number("outputs"));
    f.parameters = int32_t(lib->Number("parameters"));
    f.programs = int32_t(lib->Number("programs"));
    f.flags = int32_t(lib->Number("flags"));
    f.latency = int32_t(lib->Number("latency"));
    // Each box is one string that may hold several lines, as PrintMessageBoxes expects.
    if (const json::Value* boxes = object.Find("message_boxes"))
        for (const json::Value& box : boxes->items) r.messageBoxes.push_back(box.text);
    return r;
}

}  // namespace pihost
