// What a program driving a module is doing at this moment, kept where a watching parent can read
// it after the program died: the routine of the module being called and the call of the effect
// that the reference host is making. Writing is a few stores, cheap enough for every call.
#pragma once

#include <cstdint>

namespace simdriver::breadcrumbs {

// The routine being called (its selector and name, "GetControlValue"); 0 and null: none.
void EnterRoutine(int32_t selector, const char* name);
void LeaveRoutine();
// The effect call the reference host makes now ("processReplacing", 512 frames); null: none.
void EnterEffectCall(const char* call, int32_t frames);
void LeaveEffectCall();

// What was recorded last, as plain text ("routine 46 SetControlValue; effect call none").
struct Snapshot {
    int32_t selector = 0;
    char routine[64] = {};
    char effectCall[64] = {};
    int32_t frames = 0;
    bool inRoutine = false;
    bool inEffectCall = false;
};
Snapshot Now();

}  // namespace simdriver::breadcrumbs
