// The "controls" command of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/Driver.h"

namespace pihost {

// Creates one process of the type, lists its controls, sets each (index, value) pair the way the
// host's editor does, lets the host idle so that its automation answers, prints the automation
// the host saw and the controls again, and deletes the process. Answers the exit code.
int Controls(const std::string& modulePath, const simdriver::Options& options, uint32_t typeID,
             const std::vector<std::pair<int32_t, int32_t>>& sets, std::FILE* out, std::FILE* err);

}  // namespace pihost
