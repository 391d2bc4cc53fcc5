// One thread renders while another saves and restores the effect's state and queues MIDI. No
// block may run while a transfer owns the effect: the probe counts every time it sees a block
// and a state call (program switch, program name, parameter) at once, and it reads the state
// those calls write without any synchronisation of its own, so that under ThreadSanitizer a
// block slipping into a transfer is also reported as a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vsthost/PluginWrapper.h"
#include "probe/ProbeEffect.h"

namespace {

TEST(StateTransferRace, NoBlockRunsWhileATransferOwnsTheEffect) {
    probe::Reset();
    probe::Config config;
    config.numParams = 8;
    config.numPrograms = 4;
    config.record = false;
    probe::SetNextConfig(config);
    CPluginWrapper wrapper(nullptr);
    ASSERT_EQ(wrapper.LoadEntry(&probe::Entry), 0);
    probe::Effect& effect = *probe::Last();
    wrapper.SetSampleRate(48000.0f);
    wrapper.SetBlockSize(64);
    wrapper.Resume();

    int stateSize = 0;
    wrapper.GetChunkSize(&stateSize);
    std::vector<uint8_t> state(static_cast<size_t>(stateSize));

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* channels[2] = {left.data(), right.data()};
        while (!stop.load()) {
            std::fill(left.begin(), left.end(), 0.5f);
            std::fill(right.begin(), right.end(), -0.5f);
            wrapper.Process(channels, 64, nullptr);
            blocks.fetch_add(1);
        }
    });

    // Run until blocks were both skipped and processed during the transfers, within bounds.
    int64_t queued = 0;
    int rounds = 0;
    for (; rounds < 20000; ++rounds) {
        int32_t size = 0;
        ASSERT_EQ(wrapper.GetChunk(state.data(), stateSize, &size), 0);
        wrapper.SetChunk(state.data(), size);
        wrapper.QueueMidiEvent(0x90, uint8_t(rounds & 0x7F), 100, 0, 0);
        ++queued;
        // Keep the list below its limit, so that no event is dropped.
        while (queued - effect.EventsReceived() > 512) std::this_thread::yield();
        const int64_t skipped = blocks.load() - effect.ProcessedBlocks();
        if (rounds >= 200 && skipped >= 20 && effect.ProcessedBlocks() >= 20) break;
    }
    stop.store(true);
    audio.join();

    const int64_t skipped = blocks.load() - effect.ProcessedBlocks();
    EXPECT_EQ(effect.Overlaps(), 0);
    EXPECT_GT(skipped, 0) << rounds << " rounds";
    EXPECT_GT(effect.ProcessedBlocks(), 0);

    // The events still waiting go with the next block; none was lost or delivered twice.
    std::vector<float> left(64), right(64);
    float* channels[2] = {left.data(), right.data()};
    wrapper.Process(channels, 64, nullptr);
    EXPECT_EQ(effect.EventsReceived(), queued);
}

}  // namespace
