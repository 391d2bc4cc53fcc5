// What the OS layer shows and loads, observed from a test.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testos {

struct SShownMessage {
    std::string caption;
    std::string text;
    bool okButtonOnly = false;
};

// The message boxes shown while action runs (on Windows those of the main thread), as the
// stand-in recorded them.
std::vector<SShownMessage> MessagesShownDuring(const std::function<void()>& action);

// Whether the library of that bare file name is loaded in this process.
bool LibraryLoaded(const std::string& fileName);

// The test program's own module instance, as a module's entry point would be handed its own.
void* ProgramInstance();

}  // namespace testos
