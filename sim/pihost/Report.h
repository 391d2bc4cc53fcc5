// What one run of the command-line host saw, printed as text or as one JSON document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CoreLibReport.h"

namespace pihost {

// Controls are numbered by their index (from 1); a control that stands for one of the effect's
// parameters also carries that parameter's index (from 0), and -1 where it stands for none.
struct ControlState {
    int32_t index = 0;
    int32_t parameter = -1;
    std::vector<std::string> names;  // the name's lines, widest first
    int32_t steps = 0;
    int32_t value = 0;
    std::string text;
};

struct EditResult {
    int32_t index = 0;
    std::string option;  // "--set", "--value" or "--param"
    std::string input;   // what was given after CONTROL=
    int32_t value = 0;   // the value set
    int32_t result = 0;  // the set routine's answer
    int32_t parameter = -1;
};

struct AutomationEvent {
    int32_t index = 0;
    std::string name;
    int32_t value = 0;
    std::string text;
    int32_t parameter = -1;
};

struct ChunkReport {
    uint32_t chunkID = 0;
    int32_t size = 0;           // record length
    int32_t result = 0;         // fetch (save) or store (load)
    int32_t compareResult = 0;  // load only
    bool compared = false;
    bool equal = false;
    bool refetched = false;          // load: fetched again once every chunk was stored
    bool reproduced = false;         // load: its data then was what the file holds
    int64_t refetchDifference = -1;  // load: else where it first differed
};

struct Report {
    std::string command;  // "controls", "settings save", "settings load"
    std::string module;
    uint32_t typeID = 0;
    int32_t process = 0;
    std::vector<ControlState> before, after;
    std::vector<EditResult> edits;
    int32_t delivered = 0;  // value requests the host's idle delivered
    std::vector<AutomationEvent> automation;
    std::string file;  // settings
    std::vector<ChunkReport> chunks;
    bool saved = false;
    CoreLibReport coreLib;
};

// "control 4 (parameter 2)", or "control 1" for a control that stands for no parameter: how every
// output names a control.
std::string ControlLabel(int32_t index, int32_t parameter);

void PrintText(const Report& report, std::FILE* out);
void PrintJson(const Report& report, std::FILE* out);

// The automation the host saw, one line each ("automation  control ..."), and as a JSON array.
void PrintAutomation(const std::vector<AutomationEvent>& automation, std::FILE* out);
namespace json {
class Writer;
struct Value;
}  // namespace json
void JsonAutomation(json::Writer& w, const std::vector<AutomationEvent>& automation);
// Reads back what JsonAutomation wrote (an array; anything else gives none).
std::vector<AutomationEvent> ParseAutomation(const json::Value& array);

// What make-test-recording wrote, as one JSON document: the file, its rate, channel count, sample
// format, frames, and the peak and RMS level of each channel (linear, 0 to 1).
void PrintRecordingJson(const std::string& path, int32_t rate, const std::vector<std::vector<float>>& channels,
                        const std::string& format, std::FILE* out);

}  // namespace pihost
