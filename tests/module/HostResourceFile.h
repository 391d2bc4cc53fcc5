// The host's own resource file for the module tests: a real host keeps a file of its own current
// while it calls the module. This one holds page tables under a module type's name, for a surface
// that the module's file has other tables for ('SfH8') and one that it has none for ('SfA1'), so
// that a page query answered from the host's file instead of the module's shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "resfork/ResFork.h"
#include "simhost/SimHost.h"

class CHostResourceFile {
public:
    // Nine pages of one slot, each showing control 4.
    static constexpr int32_t kPages = 9;

    explicit CHostResourceFile(const std::string& typeName) {
        std::vector<int16_t> table = {1, kPages, kPages};
        table.insert(table.end(), size_t(kPages), int16_t(4));
        table.push_back(0);
        std::vector<resfork::Resource> resources(2);
        resources[0].type = FourCC("SfH8");
        resources[1].type = FourCC("SfA1");
        for (auto& res : resources) {
            res.id = 128;
            res.hasName = true;
            res.name = typeName;
            res.data.resize(table.size() * 2);
            std::memcpy(res.data.data(), table.data(), res.data.size());
        }
        std::vector<uint8_t> bytes;
        EXPECT_EQ(resfork::Write(resources, bytes), resfork::Error::None);
        const uint64_t tag = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
        path_ = (std::filesystem::temp_directory_path() / ("module-test-host-" + std::to_string(tag) + ".rsr")).string();
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(out.good()) << path_;
    }
    ~CHostResourceFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    CHostResourceFile(const CHostResourceFile&) = delete;
    CHostResourceFile& operator=(const CHostResourceFile&) = delete;

    // Opens it read-only as the host does; it becomes the current resource file.
    ResFileRef Open() const {
        unsigned char name[256] = {uint8_t(path_.size())};
        std::memcpy(name + 1, path_.data(), path_.size());
        SHostFileSpec spec{};
        if (sim_CorvMakeFileSpec(name, &spec) != 0) return kNoResFile;
        return sim_CorvOpenResFileReadOnly(&spec);
    }

private:
    std::string path_;
};
