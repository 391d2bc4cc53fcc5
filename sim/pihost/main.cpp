// pihost: a command-line host on the stand-in. `pihost --help` describes every command, option,
// the settings file and the exit codes.
#include <cstdio>
#include <string>

#include "Arguments.h"
#include "Controls.h"
#include "Info.h"
#include "Render.h"
#include "Settings.h"

int main(int argc, char** argv) {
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
    }
    return pihost::kExitUsage;
}
