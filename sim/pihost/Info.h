// The "info" command of the command-line host.
#pragma once

#include <cstdio>
#include <string>

#include "driver/Driver.h"

namespace pihost {

// Exit codes of the command-line host.
enum : int {
    kExitOk = 0,
    kExitRoutineFailed = 1,  // the module loaded, but a routine or its resource file failed
    kExitUsage = 2,
    kExitLoadFailed = 3,     // the module could not be loaded or opened
};

// Loads the module, describes it on `out` (errors on `err`) and answers the exit code.
int Info(const std::string& modulePath, const simdriver::Options& options, std::FILE* out, std::FILE* err);

}  // namespace pihost
