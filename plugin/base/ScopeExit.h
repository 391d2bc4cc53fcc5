// Runs a clean-up when a scope is left, by return or by exception, unless it was dismissed first:
// the owner of a step that a later failure must undo.
#pragma once

#include <utility>

template <class F>
class CScopeExit {
public:
    explicit CScopeExit(F cleanUp) : fCleanUp(std::move(cleanUp)) {}
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;
    ~CScopeExit() {
        if (fArmed) fCleanUp();
    }
    // The step stands: nothing is undone.
    void Dismiss() { fArmed = false; }

private:
    F fCleanUp;
    bool fArmed = true;
};
