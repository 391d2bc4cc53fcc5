// The module's own group factory, kept apart so that the entry logic can be built and tested
// with another group.
#include <new>

#include "ModuleEntry.h"
#include "bridge/WrapperProcessGroup.h"

namespace entry {

CProcessGroupInterface* NewWrapperProcessGroup() { return new (std::nothrow) CWrapperProcessGroup(); }

}  // namespace entry
