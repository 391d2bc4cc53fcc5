/*
 * Keeps the latest routine and effect call in one current snapshot, which the enter and leave
 * functions change through a pointer and the describe functions turn into text. KeepIn redirects
 * that pointer and makes its caller the one thread whose records count.
 */
#include "driver/Breadcrumbs.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace simdriver::breadcrumbs {
namespace {

Snapshot sLocal;
Snapshot* sNow = &sLocal;
// Set while the program's globals are made, on its main thread.
std::thread::id sWriter = std::this_thread::get_id();

bool Mine() { return std::this_thread::get_id() == sWriter; }

// Null becomes an empty text and a longer one is cut to 63 characters; strncpy zeroes the rest, so
// no tail of an earlier name remains.
void Copy(char (&to)[64], const char* text) {
    std::strncpy(to, text != nullptr ? text : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

}  // namespace

void EnterRoutine(int32_t selector, const char* name) {
    if (!Mine()) return;
    sNow->selector = selector;
    Copy(sNow->routine, name);
    sNow->inRoutine = true;
}

void LeaveRoutine() {
    // Selector and name stay, so a report can still name the last routine as "returned".
    if (Mine()) sNow->inRoutine = false;
}

void EnterEffectCall(const char* call, int32_t frames) {
    if (!Mine()) return;
    Copy(sNow->effectCall, call);
    sNow->frames = frames;
    sNow->inEffectCall = true;
}

void LeaveEffectCall() {
    if (Mine()) sNow->inEffectCall = false;
}

Snapshot Now() { return *sNow; }

void KeepIn(void* storage) {
    sWriter = std::this_thread::get_id();
    if (storage == nullptr) {
        // sLocal still holds what it had before the move to storage; nothing is copied back.
        sNow = &sLocal;
        return;
    }
    // The copy carries over a call already in flight.
    sNow = new (storage) Snapshot(*sNow);
}

const char* DescribeRoutine(const Snapshot& s, char (&text)[128]) {
    // Selector 0 with a name still counts as a routine.
    if (s.selector == 0 && s.routine[0] == '\0')
        std::snprintf(text, sizeof text, "no routine called");
    else
        std::snprintf(text, sizeof text, "routine %d%s%.63s (%s)", int(s.selector), s.routine[0] != '\0' ? " " : "",
                      s.routine, s.inRoutine ? "in flight" : "returned");
    return text;
}

const char* DescribeEffectCall(const Snapshot& s, char (&text)[128]) {
    if (s.effectCall[0] == '\0')
        std::snprintf(text, sizeof text, "none");
    else if (s.frames > 0)
        std::snprintf(text, sizeof text, "%.63s, %d frames (%s)", s.effectCall, int(s.frames),
                      s.inEffectCall ? "in flight" : "returned");
    else
        std::snprintf(text, sizeof text, "%.63s (%s)", s.effectCall, s.inEffectCall ? "in flight" : "returned");
    return text;
}

}  // namespace simdriver::breadcrumbs
