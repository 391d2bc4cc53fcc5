// The composition root of the module: the entry and the framework know nothing of the bridge;
// the module installs the bridge's group while it loads, before the host opens it.
#include <new>

#include "bridge/WrapperProcessGroup.h"
#include "entry/ModuleEntry.h"

namespace {

CProcessGroupInterface* NewWrapperProcessGroup() { return new (std::nothrow) CWrapperProcessGroup(); }

// A static initialiser of an object of the module itself: it runs before the OS entry point,
// which the module links after its own objects and libraries.
[[maybe_unused]] const bool gInstalled = (entry::SetGroupFactory(&NewWrapperProcessGroup), true);

}  // namespace
