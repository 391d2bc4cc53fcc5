// What a program driving a module is doing at this moment, kept where a watching parent can read
// it after the program died: the routine of the module being called and the call of the effect
// that the reference host is making. Writing is a few stores, cheap enough for every call.
//
// Only the thread that set the storage up (at first the program's main thread) leaves
// breadcrumbs: the routine a crashed test was in is the one its own thread called, and other
// threads (the engine's render thread, an effect's own) never write beside it.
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

// From now on the breadcrumbs are kept in `storage` (at least sizeof(Snapshot) bytes, zeroed:
// memory shared with a watching parent, a file mapped into both) by the calling thread.
void KeepIn(void* storage);
// What a snapshot says, for a report: "routine 46 SetControlValue (in flight)" or
// "routine 45 GetControlValue (returned)" or "no routine called"; "processReplacing, 512 frames
// (in flight)" or "none".
const char* DescribeRoutine(const Snapshot& snapshot, char (&text)[128]);
const char* DescribeEffectCall(const Snapshot& snapshot, char (&text)[128]);

}  // namespace simdriver::breadcrumbs
