// The test's view of the OS natively: messages go to standard error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>

#include "TestOs.h"

namespace testos {

std::vector<SShownMessage> MessagesShownDuring(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    std::stringstream lines(testing::internal::GetCapturedStderr());
    std::vector<SShownMessage> shown;
    for (std::string line; std::getline(lines, line);) shown.push_back({"", line, true});
    return shown;
}

bool LibraryLoaded(const std::string& fileName) {
    void* library = dlmopen(LM_ID_BASE, fileName.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

// Natively a module is known by any address inside it.
void* ProgramInstance() { return reinterpret_cast<void*>(&ProgramInstance); }

}  // namespace testos
