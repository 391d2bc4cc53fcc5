#include "driver/Breadcrumbs.h"

#include <cstring>

namespace simdriver::breadcrumbs {
namespace {

Snapshot sNow;

void Copy(char (&to)[64], const char* text) {
    std::strncpy(to, text != nullptr ? text : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

}  // namespace

void EnterRoutine(int32_t selector, const char* name) {
    sNow.selector = selector;
    Copy(sNow.routine, name);
    sNow.inRoutine = true;
}

void LeaveRoutine() { sNow.inRoutine = false; }

void EnterEffectCall(const char* call, int32_t frames) {
    Copy(sNow.effectCall, call);
    sNow.frames = frames;
    sNow.inEffectCall = true;
}

void LeaveEffectCall() { sNow.inEffectCall = false; }

Snapshot Now() { return sNow; }

}  // namespace simdriver::breadcrumbs
