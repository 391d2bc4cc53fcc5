// pihost: a command-line host on the stand-in. `pihost --help` describes every command, option,
// the settings file and the exit codes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "Arguments.h"
#include "CoreLibChoice.h"
#include "Controls.h"
#include "simhost/SimWindows.h"

namespace {

int Run(int argc, char** argv) {
    pihost::Arguments args;
    std::string error;
    if (!pihost::ParseArguments(argc, argv, args, error)) return pihost::UsageError(error, stderr);
    if (args.command == nullptr) {
        pihost::PrintHelp(stdout, args.help);
        return pihost::kExitOk;
    }
    if (const int arranged = pihost::RunWithArrangedCoreLib(args, argc, argv, stderr); arranged >= 0) return arranged;
    return args.command->run(args, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // The module's message boxes are answered and reported, never left waiting for a click (on
    // Windows a hook on this thread, set before the module loads).
    sim_message_boxes_answer();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // A sound file longer than this program's memory holds (the 32-bit one in particular).
        std::fprintf(stderr, "pihost: out of memory (the sound is too long for this program)\n");
        return pihost::kExitBadAudio;
    } catch (const std::exception& e) {
        // What a module answered was beyond what this program can hold (a length, a count).
        std::fprintf(stderr, "pihost: %s\n", e.what());
        return pihost::kExitRoutineFailed;
    }
}
