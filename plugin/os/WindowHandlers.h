// The handlers of the module's window classes, for the one window procedure of each OS file to
// find by a window's class: a small table keyed by (module, class name).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "os/Window.h"

namespace os::detail {

class CWindowHandlers {
public:
    // Sets the class's handler; false when the class had one already (now replaced), so that a
    // table that outlived the system's class (the system forgot it) never blocks registering again.
    bool Set(ModuleHandle module, const std::string& name, WindowMessageHandler handler) {
        std::lock_guard<std::mutex> lock(fMutex);
        for (SEntry& entry : fEntries)
            if (entry.module == module && entry.name == name) {
                entry.handler = handler;
                return false;
            }
        fEntries.push_back({module, name, handler});
        return true;
    }
    void Remove(ModuleHandle module, const std::string& name) {
        std::lock_guard<std::mutex> lock(fMutex);
        std::erase_if(fEntries, [&](const SEntry& entry) { return entry.module == module && entry.name == name; });
    }
    // Null for a class without one.
    WindowMessageHandler Find(ModuleHandle module, const char* name) {
        std::lock_guard<std::mutex> lock(fMutex);
        for (const SEntry& entry : fEntries)
            if (entry.module == module && entry.name == name) return entry.handler;
        return nullptr;
    }

private:
    struct SEntry {
        ModuleHandle module;
        std::string name;
        WindowMessageHandler handler;
    };
    std::mutex fMutex;
    std::vector<SEntry> fEntries;
};

inline CWindowHandlers& WindowHandlers() {
    static CWindowHandlers handlers;
    return handlers;
}

}  // namespace os::detail
