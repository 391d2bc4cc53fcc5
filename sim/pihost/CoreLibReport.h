// The core lib a module loaded for its first process, and the message boxes it showed meanwhile:
// watched by the commands that make processes, printed as text lines and as JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/CoreLib.h"

namespace pihost {

namespace json {
class Writer;
struct Value;
}  // namespace json

struct CoreLibReport {
    bool watched = false;  // a process was made while watching
    simdriver::CoreLib lib;
    std::vector<std::string> messageBoxes;  // their texts, lines separated by line feeds
    // With --core-lib: why the core lib loaded is not the one asked for (the command fails, exit 3);
    // empty when it is (then lib.path names the file as given) or none was asked for.
    std::string refusal;
};

// Start before the module makes its first process (after the module is loaded), Finish once the
// process exists (before it is deleted: the module releases its core lib with its last process).
class CoreLibWatch {
public:
    void Start();
    // What the module loaded and showed since Start; each message box and the search path's
    // warning are also printed on `err` when it is not null.
    CoreLibReport Finish(std::FILE* err);

private:
    std::vector<std::string> before_;
    int32_t firstBox_ = 0;
};

// The message boxes shown since the box numbered `first` (sim_message_box_*).
std::vector<std::string> MessageBoxesSince(int32_t first);
// Prints each box on err: "pihost: the module showed a message box:" and its lines, indented.
void PrintMessageBoxes(const std::vector<std::string>& boxes, std::FILE* err);

// "core lib:      PATH (entry NAME)" and the effect's facts, one line each; "core lib: none".
void PrintCoreLib(const CoreLibReport& report, std::FILE* out);
// The members "core_lib" (an object, or null when none was loaded) and "message_boxes".
void JsonCoreLib(json::Writer& w, const CoreLibReport& report);
// Reads what JsonCoreLib wrote from the object that holds it.
CoreLibReport ParseCoreLib(const json::Value& object);

}  // namespace pihost
