// Memory handles and the in-place text conversions of the extension library.
#include <cstdlib>
#include <cstring>

#include "State.h"

namespace simhost {

Handle NewHandleLocked(State& s, const void* bytes, size_t size, ResFileRef owner) {
    // A handle is a master pointer to a block of its own; a zero-size block still gets one byte
    // so that the master pointer is never null.
    char* block = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (block == nullptr) return nullptr;
    Handle h = static_cast<Handle>(std::malloc(sizeof(char*)));
    if (h == nullptr) {
        std::free(block);
        return nullptr;
    }
    if (bytes != nullptr && size > 0)
        std::memcpy(block, bytes, size);
    else
        std::memset(block, 0, size == 0 ? 1 : size);
    *h = block;
    HandleRecord record;
    record.size = int32_t(size);
    record.owner = owner;
    s.handles[h] = record;
    return h;
}

void FreeHandleLocked(State& s, Handle h) {
    s.handles.erase(h);
    std::free(*h);
    std::free(h);
}

void ResetMemory(State& s) {
    while (!s.handles.empty()) FreeHandleLocked(s, s.handles.begin()->first);
    s.handlesFailAfter = -1;
}

namespace {

// The record of a handle the module made with NewHandle or got as a resource; null (logged)
// for anything else.
HandleRecord* Find(State& s, Handle h, const char* what) {
    const auto it = s.handles.find(h);
    if (it == s.handles.end()) {
        Misuse(s, std::string(what) + ": not a live handle");
        return nullptr;
    }
    return &it->second;
}

}  // namespace
}  // namespace simhost

using namespace simhost;

extern "C" {

void sim_handles_fail_after(int32_t count) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.handlesFailAfter = count < 0 ? -1 : count;
}

int32_t sim_handles_live(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    for (const auto& [h, record] : s.handles) n += record.owner == kNoResFile ? 1 : 0;
    return n;
}

int32_t sim_resource_handles_live(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    for (const auto& [h, record] : s.handles) n += record.owner == kNoResFile ? 0 : 1;
    return n;
}

int32_t sim_handle_info(Handle handle, SimHandleInfo* info) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.handles.find(handle);
    if (info == nullptr || it == s.handles.end()) return 0;
    info->size = it->second.size;
    info->locked = it->second.locked ? 1 : 0;
    info->prepared = it->second.prepared ? 1 : 0;
    info->resource = it->second.owner == kNoResFile ? 0 : 1;
    return 1;
}

Handle sim_CorvNewHandle(int32_t size) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (size < 0) {
        Misuse(s, "NewHandle: negative size");
        return nullptr;
    }
    if (s.handlesFailAfter == 0) return nullptr;
    Handle h = NewHandleLocked(s, nullptr, size_t(size), kNoResFile);
    if (h != nullptr && s.handlesFailAfter > 0) --s.handlesFailAfter;
    return h;
}

void sim_CorvHLock(Handle h) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (HandleRecord* r = Find(s, h, "HLock")) r->locked = true;
}

void sim_CorvHUnlock(Handle h) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (HandleRecord* r = Find(s, h, "HUnlock")) r->locked = false;
}

void sim_CorvPrepareHandle(Handle h) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (HandleRecord* r = Find(s, h, "PrepareHandle")) r->prepared = true;
}

int32_t sim_CorvGetHandleSize(Handle h) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    HandleRecord* r = Find(s, h, "GetHandleSize");
    return r == nullptr ? 0 : r->size;
}

void sim_CorvDisposeHandle(Handle h) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    HandleRecord* r = Find(s, h, "DisposeHandle");
    if (r == nullptr) return;
    if (r->owner != kNoResFile) {
        Misuse(s, "DisposeHandle: a resource handle belongs to its resource file (release it)");
        return;
    }
    FreeHandleLocked(s, h);
}

void sim_CorvCToPStr(char* text) {
    if (text == nullptr) return;
    // Longer text is cut to 255 characters; the conversion writes no further than the text's own
    // terminating NUL, or than its 256th byte when it is longer.
    const size_t length = strnlen(text, 255);
    std::memmove(text + 1, text, length);
    text[0] = char(length);
}

void sim_CorvPToCStr(unsigned char* text) {
    if (text == nullptr) return;
    const size_t length = text[0];
    std::memmove(text, text + 1, length);
    text[length] = '\0';
}

}  // extern "C"
