// The "settings save" and "settings load" commands of the command-line host.
#pragma once

#include <cstdio>

#include "Arguments.h"

namespace pihost {

int RunSettingsSave(const Arguments& args, std::FILE* out, std::FILE* err);
int RunSettingsLoad(const Arguments& args, std::FILE* out, std::FILE* err);

}  // namespace pihost
