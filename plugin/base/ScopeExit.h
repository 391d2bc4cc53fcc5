// Scope guards: what must happen however a scope ends, by return or by an exception out of the
// effect's code (flags cleared, counts given back, state put back).
#pragma once

#include <exception>
#include <utility>

namespace base {

// Runs f when the scope ends, whichever way, unless it was dismissed first: also the owner of a
// step that a later failure must undo.
template <class F>
class CScopeExit {
public:
    explicit CScopeExit(F f) : fF(std::move(f)) {}
    ~CScopeExit() {
        if (fArmed) fF();
    }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;
    // The step stands: nothing is undone.
    void Dismiss() { fArmed = false; }

private:
    F fF;
    bool fArmed = true;
};

// Runs f only when the scope is left by an exception (one thrown after the guard was made).
template <class F>
class CScopeFail {
public:
    explicit CScopeFail(F f) : fF(std::move(f)), fExceptions(std::uncaught_exceptions()) {}
    ~CScopeFail() {
        if (std::uncaught_exceptions() > fExceptions) fF();
    }
    CScopeFail(const CScopeFail&) = delete;
    CScopeFail& operator=(const CScopeFail&) = delete;

private:
    F fF;
    int fExceptions;
};

// Runs f and drops whatever it throws: for the effect's calls where nothing may leave (a
// destructor, a call that the effect itself or the system makes into the module). Answers
// whether f returned.
template <class F>
bool Quietly(F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace base
