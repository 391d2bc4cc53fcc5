// The "view" command of the command-line host: a process's views in a host window, drawn,
// clicked, dragged and typed into.
#pragma once

#include <cstdio>

#include "Arguments.h"

namespace pihost {

int RunView(const Arguments& args, std::FILE* out, std::FILE* err);

}  // namespace pihost
