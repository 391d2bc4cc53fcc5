// The "editor" command of the command-line host: a process's window inside a host window.
#pragma once

#include <cstdio>

#include "Arguments.h"

namespace pihost {

int RunEditor(const Arguments& args, std::FILE* out, std::FILE* err);

// --wine: runs pihost.exe editor beside the DLL under Wine with real windows on an X display.
int RunEditorUnderWine(const Arguments& args, std::FILE* out, std::FILE* err);

}  // namespace pihost
