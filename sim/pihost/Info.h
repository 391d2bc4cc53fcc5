// The "info" command of the command-line host.
#pragma once

#include <cstdio>
#include <string>

#include "Arguments.h"
#include "driver/Driver.h"

namespace pihost {

// Loads the module, describes it on `out` as text or as one JSON document (errors on `err`) and
// answers the exit code.
int Info(const std::string& modulePath, const simdriver::Options& options, bool json, std::FILE* out, std::FILE* err);

}  // namespace pihost
