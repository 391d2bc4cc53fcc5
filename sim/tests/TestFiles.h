// Temporary files for the stand-in's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resfork/ResFork.h"

namespace simtest {

// A file in the temporary directory, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<uint8_t> WriteFork(const std::vector<resfork::Resource>& resources);

resfork::Resource MakeResource(uint32_t type, int16_t id, const char* name, std::vector<uint8_t> data);

}  // namespace simtest
