// The command line of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/Driver.h"

namespace pihost {

// Exit codes of the command-line host.
enum : int {
    kExitOk = 0,
    kExitRoutineFailed = 1,  // the module loaded, but a routine or its resource file failed
    kExitUsage = 2,
    kExitLoadFailed = 3,  // the module could not be loaded or opened
    kExitBadFile = 4,     // the settings file could not be read or written, or is not valid
};

enum class Command { Help, Info, Controls, SettingsSave, SettingsLoad };

// One control change as the host's editor makes it, in command-line order.
struct Edit {
    enum class Kind { Text, Value };
    Kind kind = Kind::Value;
    std::string control;  // the control index, or the first line of its name
    std::string text;     // Kind::Text: the typed text
    int32_t value = 0;    // Kind::Value: the 32-bit control value
};

struct Arguments {
    Command command = Command::Help;
    simdriver::Options options;
    std::string module;
    uint32_t typeID = 0;
    std::string file;  // settings save and load
    std::vector<Edit> edits;
    bool json = false;
};

// Parses argv: true and `args`, or false and a message for a usage error.
bool ParseArguments(int argc, const char* const* argv, Arguments& args, std::string& error);

// The help text (every command and option), and the short synopsis for usage errors.
void PrintHelp(std::FILE* to);
void PrintSynopsis(std::FILE* to);

}  // namespace pihost
