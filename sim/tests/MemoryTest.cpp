/*
 * Checks the host's text conversions and its handle memory. Text is converted in place in tightly
 * sized blocks, and handles are followed from creation through locking to disposal. Live handles
 * and misuse are counted separately, so a forced failure to allocate is not mistaken for a fault
 * of the caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "simhost/SimHost.hpp"

namespace {

class Memory : public ::testing::Test {
protected:
    sim::ScopedReset reset;
};

// Each conversion runs on a heap block of exactly the text's size, so that a write past it is
// caught by the address checker of the native build.
TEST_F(Memory, TextConversionsStayInsideTheText) {
    // The lengths sit around 255, the largest count a one-byte length prefix can hold, with the
    // empty text and a much longer one added.
    for (size_t length : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(400)}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        // Both forms need the same room: the text plus a terminator, or a length byte plus the
        // text. Length 0 leaves one byte, which turns from terminator into a count of 0.
        std::unique_ptr<char[]> block(new char[length + 1]);
        std::memcpy(block.get(), text.c_str(), length + 1);
        sim_CorvCToPStr(block.get());
        // Longer text is cut, not wrapped: 400 characters keep the first 255, where a wrapped
        // count would be 144.
        const size_t kept = std::min<size_t>(length, 255);
        EXPECT_EQ(static_cast<unsigned char>(block[0]), kept);
        EXPECT_EQ(std::string(block.get() + 1, kept), text.substr(0, kept));

        // And back, in a block of exactly the length-prefixed size.
        std::unique_ptr<unsigned char[]> pascal(new unsigned char[kept + 1]);
        std::memcpy(pascal.get(), block.get(), kept + 1);
        sim_CorvPToCStr(pascal.get());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal.get())), text.substr(0, kept));
    }
    sim_CorvCToPStr(nullptr);
    sim_CorvPToCStr(nullptr);
}

TEST_F(Memory, HandlesAreRealBlocks) {
    Handle h = sim_CorvNewHandle(16);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    std::memset(*h, 0x5A, 16);
    EXPECT_EQ(sim_CorvGetHandleSize(h), 16);
    EXPECT_EQ(sim_handles_live(), 1);

    SimHandleInfo info{};
    sim_CorvPrepareHandle(h);
    sim_CorvHLock(h);
    ASSERT_EQ(sim_handle_info(h, &info), 1);
    EXPECT_EQ(info.locked, 1);
    EXPECT_EQ(info.prepared, 1);
    EXPECT_EQ(info.resource, 0);
    sim_CorvHUnlock(h);
    sim_handle_info(h, &info);
    EXPECT_EQ(info.locked, 0);

    // A size of 0 is a valid request that gives a real handle, unlike the negative size refused
    // below.
    Handle empty = sim_CorvNewHandle(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(sim_CorvGetHandleSize(empty), 0);
    sim_CorvDisposeHandle(empty);
    sim_CorvDisposeHandle(h);
    EXPECT_EQ(sim_handles_live(), 0);
    EXPECT_EQ(sim_misuse_count(), 0);

    // Disposed handles, and pointers that never were handles, are refused.
    sim_CorvDisposeHandle(h);
    char* stray = nullptr;
    sim_CorvHLock(&stray);
    EXPECT_EQ(sim_CorvGetHandleSize(&stray), 0);
    EXPECT_EQ(sim_CorvNewHandle(-1), nullptr);
    // The second disposal, the lock and the size query on the stray pointer, and the negative size
    // make 4.
    EXPECT_EQ(sim_misuse_count(), 4);
}

TEST_F(Memory, HandleCreationCanBeMadeToFail) {
    // One more creation succeeds and later ones return null until -1 lifts the limit.
    sim_handles_fail_after(1);
    Handle first = sim_CorvNewHandle(4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(sim_CorvNewHandle(4), nullptr);
    EXPECT_EQ(sim_CorvNewHandle(4), nullptr);
    sim_handles_fail_after(-1);
    Handle later = sim_CorvNewHandle(4);
    EXPECT_NE(later, nullptr);
    sim_CorvDisposeHandle(first);
    sim_CorvDisposeHandle(later);
    EXPECT_EQ(sim_misuse_count(), 0);
}

}  // namespace
