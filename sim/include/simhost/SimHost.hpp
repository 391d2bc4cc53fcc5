// Header-only C++ conveniences over the stand-in host's C interface (SimHost.h). Everything here
// is inline in the including program, so standard-library types never cross into the stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

namespace sim {

// Resets the stand-in on construction and again on destruction: one per test keeps tests apart.
class ScopedReset {
public:
    ScopedReset() { sim_reset(); }
    ~ScopedReset() { sim_reset(); }
    ScopedReset(const ScopedReset&) = delete;
    ScopedReset& operator=(const ScopedReset&) = delete;
};

// Reads text through one of the (buffer, cap) functions, whatever its length.
template <class F>
std::string ReadText(F&& read) {
    const int32_t length = read(nullptr, 0);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    read(text.data(), int32_t(text.size()));
    text.resize(size_t(length));
    return text;
}

inline std::vector<std::string> Misuses() {
    std::vector<std::string> list;
    for (int32_t i = 0; i < sim_misuse_count(); ++i) {
        const int32_t length = sim_misuse_text(i, nullptr, 0);
        if (length < 0) break;  // past the kept part of the log
        list.push_back(ReadText([i](char* b, int32_t c) { return sim_misuse_text(i, b, c); }));
    }
    return list;
}

inline std::string ModuleResFilePath(int32_t index) {
    return ReadText([index](char* b, int32_t c) { return sim_modres_path(index, b, c); });
}

inline std::string ModuleResFileLastPath() { return ReadText(&sim_modres_last_path); }

// Bytes of a resource of the registered module resource file (empty when absent).
inline std::vector<uint8_t> ModuleResource(uint32_t type, int32_t index = 1, const char* path = nullptr) {
    const int32_t size = sim_modres_resource(path, type, index, nullptr, 0);
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    sim_modres_resource(path, type, index, bytes.data(), size);
    return bytes;
}

inline std::vector<SimCallbackRecord> CallbackRecords() {
    std::vector<SimCallbackRecord> list(static_cast<size_t>(sim_callback_count()));
    for (size_t i = 0; i < list.size(); ++i) sim_callback_record(int32_t(i), &list[i]);
    return list;
}

inline std::vector<uint8_t> CallbackBytes(int32_t index) {
    const int32_t size = sim_callback_bytes(index, nullptr, 0);
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    sim_callback_bytes(index, bytes.data(), size);
    return bytes;
}

inline std::vector<SimEngineCall> EngineCalls() {
    std::vector<SimEngineCall> list(static_cast<size_t>(sim_engine_call_count()));
    for (size_t i = 0; i < list.size(); ++i) sim_engine_call(int32_t(i), &list[i]);
    return list;
}

inline SimLockInfo LockInfo(int32_t index) {
    SimLockInfo info{};
    sim_lock_info(index, &info);
    return info;
}

// Length-prefixed copy of a text (cut to 255 characters).
inline std::vector<unsigned char> Pascal(const std::string& text) {
    const size_t n = text.size() < 255 ? text.size() : 255;
    std::vector<unsigned char> out(n + 1);
    out[0] = static_cast<unsigned char>(n);
    for (size_t i = 0; i < n; ++i) out[i + 1] = static_cast<unsigned char>(text[i]);
    return out;
}

}  // namespace sim
