// pihost: a command-line host on the stand-in. `pihost --help` describes every command, option,
// the settings file and the exit codes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "Arguments.h"
#include "Controls.h"
#include "Editor.h"
#include "Info.h"
#include "Render.h"
#include "Settings.h"
#include "Validate.h"
#include "View.h"
#include "simhost/SimWindows.h"

namespace {

int Run(int argc, char** argv) {
    pihost::Arguments args;
    std::string error;
    if (!pihost::ParseArguments(argc, argv, args, error)) return pihost::UsageError(error, stderr);
    switch (args.command) {
        case pihost::Command::Help:
            pihost::PrintHelp(stdout);
            return pihost::kExitOk;
        case pihost::Command::Info:
            return pihost::Info(args.module, args.options, stdout, stderr);
        case pihost::Command::Controls:
            return pihost::RunControls(args, stdout, stderr);
        case pihost::Command::SettingsSave:
            return pihost::RunSettingsSave(args, stdout, stderr);
        case pihost::Command::SettingsLoad:
            return pihost::RunSettingsLoad(args, stdout, stderr);
        case pihost::Command::Render:
            return pihost::RunRender(args, stdout, stderr);
        case pihost::Command::RenderRaw:
            return pihost::RunRenderRaw(args, stdout, stderr);
        case pihost::Command::MakeTestRecording:
            return pihost::RunMakeTestRecording(args, stdout, stderr);
        case pihost::Command::Compare:
            return pihost::RunCompare(args, stdout, stderr);
        case pihost::Command::Editor:
            return pihost::RunEditor(args, stdout, stderr);
        case pihost::Command::View:
            return pihost::RunView(args, stdout, stderr);
        case pihost::Command::Validate:
            // --list needs no module: the suite is the same under Wine.
            return args.wine && !args.list ? pihost::validate::RunValidateUnderWine(args, stdout, stderr)
                             : pihost::validate::RunValidate(args, stdout, stderr);
    }
    return pihost::kExitUsage;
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
