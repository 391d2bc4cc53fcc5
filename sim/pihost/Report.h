// What one run of the command-line host saw, printed as text or as one JSON document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CoreLibReport.h"

namespace pihost {

struct ControlState {
    int32_t index = 0;
    std::vector<std::string> names;  // the name's lines, widest first
    int32_t steps = 0;
    int32_t value = 0;
    std::string text;
};

struct EditResult {
    int32_t index = 0;
    std::string option;  // "--set" or "--value"
    std::string input;   // what was given after CONTROL=
    int32_t value = 0;   // the value set
    int32_t result = 0;  // the set routine's answer
};

struct AutomationEvent {
    int32_t index = 0;
    std::string name;
    int32_t value = 0;
    std::string text;
};

struct ChunkReport {
    uint32_t chunkID = 0;
    int32_t size = 0;           // record length
    int32_t result = 0;         // fetch (save) or store (load)
    int32_t compareResult = 0;  // load only
    bool compared = false;
    bool equal = false;
    bool refetched = false;            // load: fetched again once every chunk was stored
    bool reproduced = false;           // load: its data then was what the file holds
    int64_t refetchDifference = -1;    // load: else where it first differed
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

void PrintText(const Report& report, std::FILE* out);
void PrintJson(const Report& report, std::FILE* out);

// The automation the host saw, one line each ("automation  control ..."), and as a JSON array.
void PrintAutomation(const std::vector<AutomationEvent>& automation, std::FILE* out);
namespace json {
class Writer;
}
void JsonAutomation(json::Writer& w, const std::vector<AutomationEvent>& automation);

}  // namespace pihost
