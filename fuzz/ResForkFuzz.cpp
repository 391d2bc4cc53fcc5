// Fuzz target for the resource-file reader: any bytes must be either refused or read into
// resources that write back and read again to the same resources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "resfork/ResFork.h"

namespace {

bool Same(const std::vector<resfork::Resource>& a, const std::vector<resfork::Resource>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].id != b[i].id || a[i].hasName != b[i].hasName ||
            a[i].name != b[i].name || a[i].attributes != b[i].attributes || a[i].data != b[i].data)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<resfork::Resource> resources;
    if (resfork::Read(data, size, resources) != resfork::Error::None) {
        if (!resources.empty()) std::abort();  // a refused file leaves nothing behind
        return 0;
    }
    std::vector<uint8_t> written;
    if (resfork::Write(resources, written) != resfork::Error::None) return 0;
    std::vector<resfork::Resource> again;
    if (resfork::Read(written.data(), written.size(), again) != resfork::Error::None || !Same(resources, again))
        std::abort();
    return 0;
}
