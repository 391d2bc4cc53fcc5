/*
 * Writes bytes to a uniquely named temporary file that goes with its object, and builds the
 * resources and resource forks that tests put into such files.
 */
#include "TestFiles.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace simtest {

TempFile::TempFile(const std::vector<uint8_t>& bytes) {
    // Test programs may run side by side: a random part keeps their files apart.
    static std::atomic<int> counter{0};
    // Drawn once per process, while the counter goes up with each file, so names differ both
    // between programs and within one.
    static const unsigned long long run = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    const auto dir = std::filesystem::temp_directory_path();
    const auto stamp = std::to_string(run) + "-" + std::to_string(counter++);
    path_ = (dir / ("simhost-test-" + stamp + ".rsr")).string();
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() {
    // With an error code, a failed removal does not throw; an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::vector<uint8_t> WriteFork(const std::vector<resfork::Resource>& resources) {
    std::vector<uint8_t> bytes;
    if (resfork::Write(resources, bytes) != resfork::Error::None) throw std::runtime_error("cannot write fork");
    return bytes;
}

resfork::Resource MakeResource(uint32_t type, int16_t id, const char* name, std::vector<uint8_t> data) {
    resfork::Resource res;
    res.type = type;
    res.id = id;
    // Keeps a resource without a name (null) apart from one whose name is empty.
    res.hasName = name != nullptr;
    if (name != nullptr) res.name = name;
    res.data = std::move(data);
    return res;
}

}  // namespace simtest
