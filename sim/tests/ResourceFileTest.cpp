/*
 * Exercises the simulated host's resource file calls against real temporary files. A module's file
 * is opened by path with a callback that swaps its component records, and further opens of it are
 * counted; other files are opened read-only through a file spec and closed by reference. Both
 * kinds share one notion of the current file, which the one-level getters search. The tests follow
 * that state through opens, closes and handle releases, and watch the misuse count to see which
 * calls the host objects to.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "TestFiles.h"
#include "simhost/SimHost.hpp"

namespace {

using simtest::MakeResource;
using simtest::TempFile;
using simtest::WriteFork;

// Takes the characters without the terminating zero, so the result can be compared with a
// resource's data.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// The first four bytes are the ones Flip reverses, so a flipped record starts with BMIN and an
// untouched one with NIMB.
std::vector<uint8_t> Thng() {
    std::vector<uint8_t> data(48, 0);
    const uint8_t head[] = {'N', 'I', 'M', 'B'};
    std::memcpy(data.data(), head, 4);
    data[47] = 1;
    return data;
}

// At 36 bytes this is long enough to be handed to the callback; the test of short records uses 35.
std::vector<uint8_t> Cfrg() {
    std::vector<uint8_t> data(36, 0);
    data[35] = 1;
    return data;
}

// The module's byte-order callback as a test double: records what it is given and reverses the
// first four bytes of the types it handles.
std::vector<uint32_t> g_flipped;
int32_t HOSTCALL Flip(int32_t, uint32_t type, int32_t, void* data) {
    g_flipped.push_back(type);
    auto* p = static_cast<uint8_t*>(data);
    // Needs at least four bytes and does not look at the length it is given, so it relies on the
    // host to pass over short records.
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
    return 1;
}

class ResourceFiles : public ::testing::Test {
protected:
    // The list is a global outside the fixture, so records from an earlier test would otherwise
    // still be in it.
    void SetUp() override { g_flipped.clear(); }
    sim::ScopedReset reset;
    // Two SfF6 resources let the tests tell indexes, names and ids apart; the STR one shows that
    // other types stay as they are.
    TempFile file{WriteFork({
        MakeResource(FourCC("thng"), 128, nullptr, Thng()),
        MakeResource(FourCC("SfF6"), 128, "LSGm", {8, 0, 2, 0}),
        MakeResource(FourCC("SfF6"), 129, "LSGs", {5, 0}),
        MakeResource(FourCC("cfrg"), 128, nullptr, Cfrg()),
        MakeResource(FourCC("STR "), 1, "text", Bytes("abcd")),
    })};
};

TEST_F(ResourceFiles, ModuleFileFlipsOnlyComponentRecords) {
    const char* path = file.path().c_str();
    ASSERT_EQ(sim_CorvOpenModuleResFile(path, &Flip), 0);
    EXPECT_EQ(g_flipped, (std::vector<uint32_t>{FourCC("thng"), FourCC("cfrg")}));
    EXPECT_EQ(sim_modres_flip_calls(), 2);
    // Handled counts the calls for which the callback returned nonzero; Flip returns 1 both times.
    EXPECT_EQ(sim_modres_flip_handled(), 2);
    EXPECT_EQ(sim_modres_open_count(), 1);
    EXPECT_EQ(sim::ModuleResFilePath(0), file.path());

    const std::vector<uint8_t> thng = sim::ModuleResource(FourCC("thng"));
    ASSERT_EQ(thng.size(), 48u);
    EXPECT_EQ(std::string(thng.begin(), thng.begin() + 4), "BMIN");
    EXPECT_EQ(sim::ModuleResource(FourCC("STR ")), Bytes("abcd"));
    // Indexes count from 1 within the type, so 2 is the resource with id 129.
    EXPECT_EQ(sim::ModuleResource(FourCC("SfF6"), 2), (std::vector<uint8_t>{5, 0}));

    // The open file is current, and its resources show the flipped bytes.
    Handle h = sim_CorvGet1IndResource(FourCC("thng"), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::memcmp(*h, "BMIN", 4), 0);
    sim_CorvReleaseResource(h);

    // A second open only counts: nothing is flipped twice.
    ASSERT_EQ(sim_CorvOpenModuleResFile(path, &Flip), 0);
    EXPECT_EQ(g_flipped.size(), 2u);
    // Two opens need two closes: the first takes the count from 2 to 1, and only the second leaves
    // no current file.
    EXPECT_EQ(sim_CorvCloseModuleResFile(path), 0);
    EXPECT_EQ(sim_modres_open_count(), 1);
    EXPECT_EQ(sim_CorvCloseModuleResFile(path), 0);
    EXPECT_EQ(sim_modres_open_count(), 0);
    EXPECT_EQ(sim_CorvCurResFile(), kNoResFile);
    EXPECT_EQ(sim_misuse_count(), 0);

    // One close too many returns an error and counts as misuse, and it still adds to the close
    // calls, which makes three.
    EXPECT_EQ(sim_CorvCloseModuleResFile(path), SIM_ERR_NOT_OPEN);
    EXPECT_EQ(sim_misuse_count(), 1);
    EXPECT_EQ(sim_modres_open_calls(), 2);
    EXPECT_EQ(sim_modres_close_calls(), 3);
}

// A 43-byte thng and a 35-byte cfrg are passed over, yet the open succeeds and the full record
// after them is still flipped.
TEST_F(ResourceFiles, ModuleFileNeverHandsTheCallbackARecordTooShortForItsFields) {
    TempFile shortRecords(WriteFork({
        MakeResource(FourCC("thng"), 128, nullptr, std::vector<uint8_t>(43, 0)),
        MakeResource(FourCC("cfrg"), 128, nullptr, std::vector<uint8_t>(35, 0)),
        MakeResource(FourCC("thng"), 129, nullptr, Thng()),
    }));
    ASSERT_EQ(sim_CorvOpenModuleResFile(shortRecords.path().c_str(), &Flip), 0);
    EXPECT_EQ(g_flipped, (std::vector<uint32_t>{FourCC("thng")}));
    EXPECT_EQ(sim_CorvCloseModuleResFile(shortRecords.path().c_str()), 0);
}

TEST_F(ResourceFiles, ModuleFileFailures) {
    // A preset result makes the open fail with that value, though the path asked for is still
    // recorded. It must go back to 0 before the next call, which has to fail for its own reason.
    sim_modres_set_result(-4);
    EXPECT_EQ(sim_CorvOpenModuleResFile(file.path().c_str(), &Flip), -4);
    EXPECT_EQ(sim::ModuleResFileLastPath(), file.path());
    sim_modres_set_result(0);
    EXPECT_EQ(sim_CorvOpenModuleResFile((file.path() + ".missing").c_str(), &Flip), SIM_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(sim_modres_open_count(), 0);
    EXPECT_TRUE(g_flipped.empty());

    std::vector<uint8_t> truncated = WriteFork({MakeResource(FourCC("thng"), 1, nullptr, Thng())});
    // Losing the last byte cuts into the map at the end of the file. The record itself is still
    // whole, so an empty list shows that nothing is flipped before the file is accepted.
    truncated.resize(truncated.size() - 1);
    TempFile bad(truncated);
    EXPECT_EQ(sim_CorvOpenModuleResFile(bad.path().c_str(), &Flip), SIM_ERR_BAD_RESOURCE_FILE);
    EXPECT_TRUE(g_flipped.empty());
}

TEST_F(ResourceFiles, ReadOnlyFilesAndOneLevelGetters) {
    SHostFileSpec spec{};
    const auto path = sim::Pascal(file.path());
    ASSERT_EQ(sim_CorvMakeFileSpec(path.data(), &spec), 0);
    // The spec's name holds the full path as a Pascal string; the comparison includes the length
    // byte in front.
    EXPECT_EQ(std::memcmp(spec.name, path.data(), path.size()), 0);
    SHostFileSpec missing{};
    EXPECT_EQ(sim_CorvMakeFileSpec(sim::Pascal(file.path() + ".x").data(), &missing), SIM_ERR_FILE_NOT_FOUND);

    const ResFileRef ref = sim_CorvOpenResFileReadOnly(&spec);
    ASSERT_NE(ref, kNoResFile);
    EXPECT_EQ(sim_CorvCurResFile(), ref);
    EXPECT_EQ(sim_CorvCount1Resources(FourCC("SfF6")), 2);
    EXPECT_EQ(sim_CorvCount1Resources(FourCC("none")), 0);

    // Names compare without regard to case; the same resource answers the same handle.
    Handle byName = sim_CorvGet1NamedResource(FourCC("SfF6"), sim::Pascal("lsgs").data());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(sim_CorvGet1IndResource(FourCC("SfF6"), 2), byName);
    // With two resources of this type, 1 and 2 are the valid indexes; 3 and 0 both give null.
    EXPECT_EQ(sim_CorvGet1IndResource(FourCC("SfF6"), 3), nullptr);
    EXPECT_EQ(sim_CorvGet1IndResource(FourCC("SfF6"), 0), nullptr);
    EXPECT_EQ(sim_CorvGet1NamedResource(FourCC("SfF6"), sim::Pascal("LSGx").data()), nullptr);
    EXPECT_EQ(sim_CorvGetHandleSize(byName), 2);

    int16_t id = 0;
    ResType type = 0;
    unsigned char name[256] = {};
    sim_CorvLoadResource(byName);
    sim_CorvGetResInfo(byName, &id, &type, name);
    EXPECT_EQ(id, 129);
    EXPECT_EQ(type, FourCC("SfF6"));
    // The first byte is the length and the text follows it. The name comes back as stored, LSGs,
    // not as it was asked for.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "LSGs");
    // Asking by name and by index gave one handle, so one release is enough.
    EXPECT_EQ(sim_resource_handles_live(), 1);
    sim_CorvDisposeHandle(byName);  // a resource handle is released, not disposed
    EXPECT_EQ(sim_misuse_count(), 1);
    // The refused dispose left the handle alive, so it still has to be released here.
    sim_CorvReleaseResource(byName);
    EXPECT_EQ(sim_resource_handles_live(), 0);

    // Nothing current: nothing found; the file becomes current again by reference.
    sim_CorvUseResFile(kNoResFile);
    EXPECT_EQ(sim_CorvGet1IndResource(FourCC("SfF6"), 1), nullptr);
    sim_CorvUseResFile(ref);
    Handle again = sim_CorvGet1IndResource(FourCC("SfF6"), 1);
    ASSERT_NE(again, nullptr);
    // Read-only opens take no callback, so the bytes are those in the file. They contain zeros,
    // hence memcmp with a length.
    EXPECT_EQ(std::memcmp(*again, "\x08\x00\x02\x00", 4), 0);

    sim_CorvCloseResFile(ref);  // releases its resources
    EXPECT_EQ(sim_resource_handles_live(), 0);
    EXPECT_EQ(sim_resfile_count(), 0);
    EXPECT_EQ(sim_CorvCurResFile(), kNoResFile);
    EXPECT_EQ(sim_misuse_count(), 1);
    // The reference is stale after the close, so closing it again and making it current each count
    // as misuse, taking the count from 1 to 3.
    sim_CorvCloseResFile(ref);
    sim_CorvUseResFile(ref);
    EXPECT_EQ(sim_misuse_count(), 3);
}

TEST_F(ResourceFiles, ReadOnlyOpenFailures) {
    SHostFileSpec spec{};
    ASSERT_EQ(sim_CorvMakeFileSpec(sim::Pascal(file.path()).data(), &spec), 0);
    sim_resfile_set_open_fails(1);
    EXPECT_EQ(sim_CorvOpenResFileReadOnly(&spec), kNoResFile);
    // Has to be switched off again, or the junk file below would fail for this reason and not for
    // its contents.
    sim_resfile_set_open_fails(0);

    TempFile junk(std::vector<uint8_t>(300, 0xEE));
    SHostFileSpec junkSpec{};
    ASSERT_EQ(sim_CorvMakeFileSpec(sim::Pascal(junk.path()).data(), &junkSpec), 0);
    EXPECT_EQ(sim_CorvOpenResFileReadOnly(&junkSpec), kNoResFile);
    EXPECT_EQ(sim_resfile_count(), 0);
    // Only successful opens are counted, so both failures leave this at 0.
    EXPECT_EQ(sim_resfile_opens(), 0);
}

TEST_F(ResourceFiles, ReadOnlyOpenOfAFileTakesTheResourceFileBesideIt) {
    // The fixture's file is "<name>.rsr"; a file named "<name>" (not a resource file itself, like a
    // module image) opens with the resources beside it.
    const std::string image = file.path().substr(0, file.path().size() - 4);
    std::FILE* f = std::fopen(image.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("MZ not a resource file", f);
    std::fclose(f);
    SHostFileSpec spec{};
    ASSERT_EQ(sim_CorvMakeFileSpec(sim::Pascal(image).data(), &spec), 0);
    const ResFileRef ref = sim_CorvOpenResFileReadOnly(&spec);
    // Removed before the check below, which may leave the test early and would otherwise leave the
    // file behind.
    std::remove(image.c_str());
    ASSERT_NE(ref, kNoResFile);
    SimResFileInfo info{};
    ASSERT_EQ(sim_resfile_info(0, &info), 1);
    // The path reported is that of the resource file actually opened, not that of the image named
    // in the spec.
    EXPECT_EQ(std::string(info.path), file.path());
    sim_CorvCloseResFile(ref);
    EXPECT_EQ(sim_misuse_count(), 0);
}

TEST_F(ResourceFiles, ClosingRestoresTheNewestOpenFile) {
    SHostFileSpec spec{};
    ASSERT_EQ(sim_CorvMakeFileSpec(sim::Pascal(file.path()).data(), &spec), 0);
    ASSERT_EQ(sim_CorvOpenModuleResFile(file.path().c_str(), &Flip), 0);
    const ResFileRef module = sim_CorvCurResFile();
    // The same file opened a second time gets a reference of its own and becomes current.
    const ResFileRef second = sim_CorvOpenResFileReadOnly(&spec);
    ASSERT_NE(second, module);
    EXPECT_EQ(sim_resfile_count(), 2);
    // Refused and counted as the one misuse expected at the end; both files stay open.
    sim_CorvCloseResFile(module);  // the module's file is closed by path only
    EXPECT_EQ(sim_resfile_count(), 2);
    sim_CorvCloseResFile(second);
    EXPECT_EQ(sim_CorvCurResFile(), module);
    EXPECT_EQ(sim_CorvCloseModuleResFile(file.path().c_str()), 0);
    EXPECT_EQ(sim_misuse_count(), 1);
}

}  // namespace
