// The renders allocate nothing: this program replaces the global operator new and delete and
// counts every allocation made while RenderAndCount runs, for both processes, in and out of
// bypass, with a key input, with an effect that moves its parameters from inside
// processReplacing, and with one of many channels that tells its latency late. (malloc itself is not counted: the C
// library offers no hook for it any more, and the sanitizers own it natively.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "TestGroup.h"
#include "bridge/WrapperBWPProcess.h"
#include "bridge/WrapperNIMBProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

}  // namespace

void* TestAllocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

#include "ReplacedNew.h"

namespace {

using fwtest::Routine;

constexpr uint32_t kOffline = identity::kOfflineType;

class CKeyedNIMBProcess : public CWrapperNIMBProcess {
public:
    CKeyedNIMBProcess() { fKeyInputStem = 3; }
};

// Connected ports with fixed buffers; each block refills the counts only.
struct Ports {
    explicit Ports(CEffectProcessBW& p, int32_t frames) : process(p), length(frames) {
        for (auto& b : buffers) b.assign(size_t(frames), 0.25f);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(p.ConnectInput(c + 1, &records[c]), 0);
            EXPECT_EQ(p.ConnectOutput(c + 1, &records[c + 2]), 0);
        }
        EXPECT_EQ(p.ConnectInput(3, &records[4]), 0);
    }
    // Allocations counted while RenderAndCount runs.
    long Render() {
        for (int i = 0; i < 5; ++i) records[i] = SPortRecord{buffers[i].data(), length, 0, 0};
        int32_t count = 0;
        gAllocations.store(0);
        gCounting.store(true);
        const int32_t result = process.RenderAndCount(&count);
        gCounting.store(false);
        EXPECT_EQ(result, 0);
        return gAllocations.load();
    }
    CEffectProcessBW& process;
    int32_t length;
    std::vector<float> buffers[5];
    SPortRecord records[5]{};
};

class RenderAllocTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        probe::Reset();
        CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        CWrapperProcess::SetEffectEntryForTests(nullptr);
        probe::Reset();
    }
    // An effect that records nothing and, when asked, moves all its parameters in every block.
    static probe::Config Effect(bool automates) {
        probe::Config config;
        config.record = false;
        config.initialDelay = 100;
        config.delaySamples = 100;
        if (automates)
            config.onCall = [](probe::Effect& effect, const probe::Call& call) {
                if (call.kind != probe::CallKind::ProcessReplacing) return;
                for (int32_t i = 0; i < 4; ++i) effect.Host(audioMasterAutomate, i, 0, nullptr, 0.1f * float(i + 1));
            };
        return config;
    }
};

TEST_F(RenderAllocTest, RealTimeRenderAllocatesNothing) {
    for (bool automates : {false, true}) {
        sim_engine_set_max_quantum(64);
        probe::SetNextConfig(Effect(automates));
        CKeyedNIMBProcess p;
        Ports ports(p, 1000);
        ports.Render();  // warm-up
        for (bool bypass : {false, true, false}) {
            p.SetControlValueInternal(1, bypass ? INT32_MAX : INT32_MIN);
            for (int block = 0; block < 3; ++block)
                EXPECT_EQ(ports.Render(), 0) << "automates " << automates << " bypass " << bypass;
        }
        p.Idle();
    }
}

// An effect of 64 channels that tells a longer latency from inside a call: the delay lines grow
// at the idle, off the render, which takes them over at a block boundary without allocating.
TEST_F(RenderAllocTest, ManyChannelsAndALatencyToldLateAllocateNothing) {
    for (bool offline : {false, true}) {
        sim_engine_set_max_quantum(64);
        probe::Config config = Effect(false);
        config.numInputs = config.numOutputs = 64;
        config.delaySamples = 0;
        config.delayAudio = true;
        config.announceDelay = 3000;
        config.announceAfter = 2000;
        probe::SetNextConfig(config);
        auto& group = MakeGroup<CWrapperProcessGroup>();
        group.EnableTypes(1);
        ProcRef ref = 0;
        std::unique_ptr<CKeyedNIMBProcess> realTime;
        CEffectProcessBW* p = nullptr;
        if (offline) {
            ASSERT_EQ(Routine(sel::kCreateProcess, kOffline, &ref), 0);
            p = dynamic_cast<CWrapperBWPProcess*>(group.FindTypeByID(kOffline)->FindProcess(ref));
        } else {
            realTime = std::make_unique<CKeyedNIMBProcess>();
            p = realTime.get();
        }
        ASSERT_NE(p, nullptr);
        {
            Ports ports(*p, 1000);
            // The latency is told in the third render; the fourth comes before any idle.
            for (int32_t render = 0; render < 6; ++render) {
                const bool bypass = render >= 4;
                p->SetControlValueInternal(1, bypass ? INT32_MAX : INT32_MIN);
                EXPECT_EQ(ports.Render(), 0) << "offline " << offline << " render " << render;
                if (render >= 3) p->Idle();
            }
            EXPECT_EQ(static_cast<CWrapperProcess*>(p)->Latency(), 3000) << offline;
        }
        realTime.reset();
        if (offline) {
            EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        }
    }
}

TEST_F(RenderAllocTest, OfflineRenderAllocatesNothing) {
    for (bool automates : {false, true}) {
        // With the message service: the control path sends tokens, which allocate.
        probe::SetNextConfig(Effect(automates));
        auto& group = MakeGroup<CWrapperProcessGroup>();
        group.EnableTypes(1);
        ProcRef ref = 0;
        ASSERT_EQ(Routine(sel::kCreateProcess, kOffline, &ref), 0);
        auto* p = dynamic_cast<CWrapperBWPProcess*>(group.FindTypeByID(kOffline)->FindProcess(ref));
        ASSERT_NE(p, nullptr);
        {
            Ports ports(*p, 70000);  // beyond the work buffers
            EXPECT_EQ(ports.Render(), 0) << "priming, automates " << automates;
            for (int block = 0; block < 3; ++block) EXPECT_EQ(ports.Render(), 0) << "automates " << automates;
            p->Idle();
        }
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
    }
}

}  // namespace
