// A small plug-in module for testing the stand-in host and its driver: it enters and leaves the
// host the way the real module does (hand-over or self-open at load, the module resource file,
// the routine descriptor) and answers a handful of routines for two made-up types.
#pragma once

#include <string>

#include "Engine.h"

namespace probe {

// Called by the OS part when the module is loaded and unloaded; Attach answers false when the
// load must fail.
bool Attach();
void Detach();

// OS part: the module's full path, and the engine's hand-over export (null without one).
std::string ModulePath();
SetPlugInOpenAndCloseProcsPtr FindHandOver();

}  // namespace probe
