/*
 * Turns what a run gathered into output: text lines for a reader, or one JSON document for a
 * program. PrintText and PrintJson walk the same filled Report and branch on its command string,
 * so a new command has to be considered in both. The JSON helpers append to a writer the caller
 * has already placed at the right spot, and the finished text goes to the stream in one call at
 * the end. JsonAutomation and ParseAutomation are two halves of one format and must change
 * together. Nothing here keeps state between calls.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>

#include "Json.h"
#include "driver/Driver.h"

namespace pihost {
namespace {

// The separator depends on the text so far, not on the position: "Gain" and "Gn" give "Gain | Gn",
// while empty leading names leave no separator behind.
std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += " | ";
        joined += name;
    }
    return joined;
}

// The parameter column is there when any control stands for a parameter.
void PrintControls(const std::vector<ControlState>& controls, std::FILE* out) {
    // The whole list is looked at before the first line is printed, so that all its lines agree on
    // having the column.
    bool parameters = false;
    for (const ControlState& c : controls) parameters |= c.parameter >= 0;
    for (const ControlState& c : controls) {
        std::string parameter;
        if (parameters) {
            // Pads to 16 characters but keeps at least one space: "(parameter 2)" has 13 and grows
            // to 16, "(parameter 1000)" has 16 and grows to 17. A control without a parameter gets
            // 16 blanks, which keeps the names aligned.
            parameter = c.parameter >= 0 ? "(parameter " + std::to_string(c.parameter) + ")" : "";
            parameter.resize(std::max<size_t>(parameter.size() + 1, 16), ' ');
        }
        std::fprintf(out, "control %-3d %s%-24s steps %-6d value %-12d %s\n", int(c.index), parameter.c_str(),
                     JoinedNames(c.names).c_str(), int(c.steps), int(c.value), c.text.c_str());
    }
}

// "parameter": N beside "index" for a control that stands for a parameter.
void JsonIndex(json::Writer& w, int32_t index, int32_t parameter) {
    // Adds to an object the caller has already begun. Leaving the key out stands for -1, and
    // ParseAutomation depends on that.
    w.Key("index").Number(index);
    if (parameter >= 0) w.Key("parameter").Number(parameter);
}

// "reproduced", or "differs from byte N" of the chunk's data.
std::string DifferenceText(int64_t at) { return at < 0 ? "reproduced" : "differs from byte " + std::to_string(at); }

const char* CompareText(const ChunkReport& chunk) {
    // The routine's error comes first, because the equal flag is a verdict only when the
    // comparison itself answered 0.
    if (chunk.compareResult != 0) return "error";
    return chunk.equal ? "equal" : "differs";
}

// Writes a bare array, so the caller must have written its key just before.
void JsonControls(json::Writer& w, const std::vector<ControlState>& controls) {
    w.BeginArray();
    for (const ControlState& c : controls) {
        w.BeginObject();
        JsonIndex(w, c.index, c.parameter);
        w.Key("names").Strings(c.names);
        w.Key("steps").Number(c.steps);
        w.Key("value").Number(c.value);
        w.Key("text").String(c.text);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace

void PrintText(const Report& r, std::FILE* out) {
    const std::string type = FourCCText(r.typeID);
    // The lines follow the order of a run: controls before, edits or stores, idle, automation,
    // controls after, and last what was fetched or compared.
    if (r.command == "settings load")
        std::fprintf(out, "file %s: %d chunk(s) of type '%s'\n", r.file.c_str(), int(r.chunks.size()), type.c_str());
    std::fprintf(out, "process '%s' %d\n", type.c_str(), int(r.process));
    PrintControls(r.before, out);
    for (const EditResult& e : r.edits) {
        const std::string control = ControlLabel(e.index, e.parameter);
        if (e.option == "--set")
            std::fprintf(out, "set %s to %d (text \"%s\"): %d\n", control.c_str(), int(e.value), e.input.c_str(),
                         int(e.result));
        else if (e.option == "--param")
            std::fprintf(out, "set %s to %d (parameter value %s): %d\n", control.c_str(), int(e.value), e.input.c_str(),
                         int(e.result));
        else
            std::fprintf(out, "set %s to %d: %d\n", control.c_str(), int(e.value), int(e.result));
    }
    if (r.command == "settings load")
        for (const ChunkReport& c : r.chunks) {
            std::fprintf(out, "store chunk '%s' (%d bytes): %d\n", FourCCText(c.chunkID).c_str(), int(c.size),
                         int(c.result));
        }
    std::fprintf(out, "host idle: %d value requests delivered\n", int(r.delivered));
    PrintAutomation(r.automation, out);
    PrintControls(r.after, out);
    if (r.command == "settings save") {
        // After a failed fetch this list ends with the chunk that failed and its error, and the
        // "saved" line stays away.
        for (const ChunkReport& c : r.chunks)
            std::fprintf(out, "chunk '%s' (%d bytes): %d\n", FourCCText(c.chunkID).c_str(), int(c.size), int(c.result));
        if (r.saved) std::fprintf(out, "saved %d chunk(s) to %s\n", int(r.chunks.size()), r.file.c_str());
    } else if (r.command == "settings load") {
        for (const ChunkReport& c : r.chunks) {
            // A chunk the module refused to store was never compared, so it gets no verdict here
            // instead of a misleading "differs".
            if (c.compared)
                std::fprintf(out, "compare chunk '%s': %s\n", FourCCText(c.chunkID).c_str(), CompareText(c));
            if (c.refetched)
                std::fprintf(out, "fetch chunk '%s' again: %s\n", FourCCText(c.chunkID).c_str(),
                             DifferenceText(c.refetchDifference).c_str());
        }
    }
    PrintCoreLib(r.coreLib, out);
}

void PrintJson(const Report& r, std::FILE* out) {
    json::Writer w;
    w.BeginObject();
    w.Key("command").String(r.command);
    w.Key("module").String(r.module);
    w.Key("type").String(FourCCText(r.typeID));
    w.Key("process").Number(r.process);
    if (!r.file.empty()) w.Key("file").String(r.file);
    // The plain "controls" key holds the state after the run; the state before it goes under
    // "initial_controls".
    w.Key("controls");
    JsonControls(w, r.after);
    w.Key("initial_controls");
    JsonControls(w, r.before);
    w.Key("edits").BeginArray();
    for (const EditResult& e : r.edits) {
        w.BeginObject();
        JsonIndex(w, e.index, e.parameter);
        w.Key("option").String(e.option);
        w.Key("input").String(e.input);
        w.Key("value").Number(e.value);
        w.Key("result").Number(e.result);
        w.EndObject();
    }
    w.EndArray();
    w.Key("delivered").Number(r.delivered);
    w.Key("automation");
    JsonAutomation(w, r.automation);
    // For save and load the array is written even when it is empty, so a reader can count on the
    // key.
    if (r.command != "controls") {
        w.Key("chunks").BeginArray();
        for (const ChunkReport& c : r.chunks) {
            w.BeginObject();
            w.Key("id").String(FourCCText(c.chunkID));
            w.Key("size").Number(c.size);
            w.Key("result").Number(c.result);
            if (c.compared) {
                w.Key("compare_result").Number(c.compareResult);
                w.Key("equal").Bool(c.equal);
            }
            if (c.refetched) {
                w.Key("reproduced").Bool(c.reproduced);
                // The offset counts from the start of the chunk's data, behind the record's
                // header, and is left out when there is no difference to locate.
                if (!c.reproduced) w.Key("first_difference").Number(c.refetchDifference);
            }
            w.EndObject();
        }
        w.EndArray();
        if (r.command == "settings save") w.Key("saved").Bool(r.saved);
    }
    JsonCoreLib(w, r.coreLib);
    w.EndObject();
    std::fprintf(out, "%s\n", w.Text().c_str());
}

std::string ControlLabel(int32_t index, int32_t parameter) {
    std::string label = "control " + std::to_string(index);
    // Parameter indexes start at 0, so 0 is a real parameter and gets its label.
    if (parameter >= 0) label += " (parameter " + std::to_string(parameter) + ")";
    return label;
}

void PrintAutomation(const std::vector<AutomationEvent>& automation, std::FILE* out) {
    for (const AutomationEvent& a : automation)
        std::fprintf(out, "automation  %s %s  %d  %s\n", ControlLabel(a.index, a.parameter).c_str(), a.name.c_str(),
                     int(a.value), a.text.c_str());
}

std::vector<AutomationEvent> ParseAutomation(const json::Value& array) {
    std::vector<AutomationEvent> events;
    for (const json::Value& a : array.items) {
        // Find tells a missing key from parameter 0, which a plain number lookup could blur.
        const json::Value* parameter = a.Find("parameter");
        // The values are given by position and must follow the field order of AutomationEvent.
        events.push_back(AutomationEvent{int32_t(a.Number("index")), a.String("name"), int32_t(a.Number("value")),
                                         a.String("text"), parameter != nullptr ? int32_t(parameter->number) : -1});
    }
    return events;
}

void PrintRecordingJson(const std::string& path, int32_t rate, const std::vector<std::vector<float>>& channels,
                        const std::string& format, std::FILE* out) {
    json::Writer w;
    w.BeginObject();
    w.Key("command").String("make-test-recording");
    w.Key("file").String(path);
    w.Key("rate").Number(rate);
    w.Key("channels").Number(int64_t(channels.size()));
    w.Key("format").String(format);
    // The frame count is taken from the first channel, which presumes that the channels are
    // equally long.
    w.Key("frames").Number(channels.empty() ? 0 : int64_t(channels[0].size()));
    w.Key("levels").BeginArray();
    for (const std::vector<float>& channel : channels) {
        // Summed in double, since a float total over a long recording would lose the small squares
        // of quiet samples.
        double peak = 0.0, sum = 0.0;
        for (const float x : channel) {
            peak = std::max(peak, double(std::fabs(x)));
            sum += double(x) * double(x);
        }
        w.BeginObject();
        w.Key("peak").Real(peak);
        // Samples 1, 0, 0, 0 sum to 1, and the root of 1/4 gives 0.5. An empty channel reports 0,
        // as 0/0 would be a NaN, which JSON has no number for.
        w.Key("rms").Real(channel.empty() ? 0.0 : std::sqrt(sum / double(channel.size())));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::fprintf(out, "%s\n", w.Text().c_str());
}

// The key names and the optional parameter are what ParseAutomation looks up; renaming one here
// breaks reading back.
void JsonAutomation(json::Writer& w, const std::vector<AutomationEvent>& automation) {
    w.BeginArray();
    for (const AutomationEvent& a : automation) {
        w.BeginObject();
        JsonIndex(w, a.index, a.parameter);
        w.Key("name").String(a.name);
        w.Key("value").Number(a.value);
        w.Key("text").String(a.text);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace pihost
