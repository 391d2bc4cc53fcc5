// The real module's real-time process as the host's engine meets it: published to the object
// service (every word checked by the stand-in) and rendered by the engine's own thread through
// the worker's render callback.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "driver/Driver.h"
#include "identity/ModuleIdentity.h"

namespace {

using simdriver::Module;

constexpr uint32_t kStereo = identity::kStereoType;

std::string Misuses() {
    std::string all;
    for (int32_t i = 0; i < sim_misuse_count(); ++i) {
        char text[256] = {};
        sim_misuse_text(i, text, sizeof text);
        all += std::string(text) + "\n";
    }
    return all;
}

// Loads the real module (or another build of it) as the host does and creates a real-time stereo
// process.
void OpenStereoProcess(Module& module, int32_t& ref, const char* path = WRAPPER_MODULE_PATH) {
    ASSERT_EQ(module.Load(path), 0) << module.LastError();
    ASSERT_EQ(module.SetHostCallback(), 0);
    ASSERT_EQ(module.EnableTypes(3), 0);
    ASSERT_EQ(module.CreateProcess(kStereo, &ref), 0);
}

// Connects the host's port records to both inputs and both outputs.
void ConnectPorts(Module& module, int32_t ref, SHostPortRecord (&inputs)[2], SHostPortRecord (&outputs)[2]) {
    for (int32_t port = 1; port <= 2; ++port) {
        ASSERT_EQ(module.ConnectInput(kStereo, ref, port, &inputs[port - 1]), 0);
        ASSERT_EQ(module.ConnectOutput(kStereo, ref, port, &outputs[port - 1]), 0);
    }
}

// With the engine's 'vqta' every callback serves the engine's block; without it, 32 samples
// whatever the block.
struct EngineCase {
    bool variableBlockSize;
    int32_t engineBlock;
    int32_t samplesPerCall;
};

class RealtimeModule : public ::testing::TestWithParam<EngineCase> {};

INSTANTIATE_TEST_SUITE_P(Engine, RealtimeModule,
                         ::testing::Values(EngineCase{true, 256, 256}, EngineCase{false, 100, 32}));

TEST_P(RealtimeModule, StereoProcessIsPublishedAndRenderedByTheEngineThread) {
    const EngineCase c = GetParam();
    sim_reset();
    if (!c.variableBlockSize) sim_gestalt_remove(FourCC("vqta"));
    Module module;
    int32_t ref = 0;
    ASSERT_NO_FATAL_FAILURE(OpenStereoProcess(module, ref));
    EXPECT_EQ(sim_misuse_count(), 0) << Misuses();

    const int32_t index = sim_objects_find_plugin(kStereo, ref);
    ASSERT_GE(index, 0);
    SimPublishedPlugIn picture{};
    ASSERT_EQ(sim_objects_plugin(index, &picture), 1);
    EXPECT_EQ(picture.identity[0], identity::kManufacturerID);
    EXPECT_EQ(picture.identity[1], identity::kProductID);
    EXPECT_EQ(picture.publications, 1);
    ASSERT_EQ(picture.inputPorts, 2);
    ASSERT_EQ(picture.outputPorts, 2);
    EXPECT_EQ(picture.inputPortNumbers[1], 2);
    EXPECT_EQ(picture.workers, 1);
    ASSERT_NE(picture.sharedData, nullptr);
    SHostNIMBCustomData shared{};
    std::memcpy(&shared, picture.sharedData, sizeof shared);
    EXPECT_EQ(shared.inputCount, 2u);
    EXPECT_EQ(shared.outputCount, 2u);
    EXPECT_EQ(shared.keyInputPort, 0u);
    EXPECT_EQ(shared.variableBlockSize, c.variableBlockSize ? 1u : 0u) << "capability 48 with the engine's 'vqta'";

    int32_t latency = -1;
    ASSERT_EQ(module.Call(sel::kGetLongStatus, kStereo, ref, &latency), 0);
    ASSERT_GE(latency, 0);
    ASSERT_LT(latency, 1024);

    // The master bypass on: the output is the input, delayed by whatever latency the render has.
    ASSERT_EQ(module.Call(sel::kSetControlValueInternal, kStereo, ref, int32_t(1), int32_t(2147483647)), 0);
    SHostPortRecord inputs[2] = {}, outputs[2] = {};
    ASSERT_NO_FATAL_FAILURE(ConnectPorts(module, ref, inputs, outputs));
    constexpr int64_t kFrames = 4096;
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames, -1.0f), outRight(kFrames, -1.0f);
    for (int64_t i = 0; i < kFrames; ++i) {
        left[size_t(i)] = 0.25f + 0.5f * float(std::sin(double(i) * 0.01));
        right[size_t(i)] = -0.25f - 0.25f * float(std::cos(double(i) * 0.02));
    }
    SimRtStream stream{};
    stream.typeID = kStereo;
    stream.reference = ref;
    stream.frames = kFrames;
    stream.input[0] = left.data();
    stream.input[1] = right.data();
    stream.output[0] = outLeft.data();
    stream.output[1] = outRight.data();
    stream.blockSize = c.engineBlock;
    stream.sampleRate = 44100;
    ASSERT_EQ(sim_rt_start(&stream), 0);
    EXPECT_EQ(sim_rt_wait(), 0);
    SimRtStatus status{};
    sim_rt_status(&status);
    EXPECT_EQ(status.framesDone, kFrames);
    EXPECT_EQ(status.callbacks, kFrames / c.samplesPerCall);
    EXPECT_EQ(status.silentCalls, 0);
    EXPECT_EQ(status.maxCallFrames, c.samplesPerCall);
    EXPECT_EQ(inputs[0].buffer != nullptr && inputs[1].buffer != nullptr, true) << "the callback served the inputs";

    for (int32_t port = 1; port <= 2; ++port) {
        EXPECT_EQ(module.DisconnectInput(kStereo, ref, port), 0);
        EXPECT_EQ(module.DisconnectOutput(kStereo, ref, port), 0);
    }
    EXPECT_EQ(module.DeleteProcess(kStereo, ref), 0);
    EXPECT_EQ(sim_objects_live(), 0) << "every component object unregistered";
    EXPECT_EQ(sim_misuse_count(), 0) << Misuses();
    module.Unload();

    // Bypassed, the output is the input delayed by the latency the process reports, silence first.
    for (int64_t i = 0; i < kFrames; ++i) {
        const float wantLeft = i < latency ? 0.0f : left[size_t(i - latency)];
        const float wantRight = i < latency ? 0.0f : right[size_t(i - latency)];
        ASSERT_EQ(outLeft[size_t(i)], wantLeft) << i;
        ASSERT_EQ(outRight[size_t(i)], wantRight) << i;
    }
    sim_reset();
}

// The host deletes a process while its engine still renders it: the engine stops first, nothing
// renders into a half-destroyed process.
void DeleteWhileTheEngineRenders(const char* path) {
    sim_reset();
    Module module;
    int32_t ref = 0;
    ASSERT_NO_FATAL_FAILURE(OpenStereoProcess(module, ref, path));
    SHostPortRecord inputs[2] = {}, outputs[2] = {};
    ASSERT_NO_FATAL_FAILURE(ConnectPorts(module, ref, inputs, outputs));
    std::vector<float> left(256, 0.5f), right(256, 0.25f), outLeft(256), outRight(256);
    SimRtStream stream{};
    stream.typeID = kStereo;
    stream.reference = ref;
    stream.frames = 256;
    stream.input[0] = left.data();
    stream.input[1] = right.data();
    stream.output[0] = outLeft.data();
    stream.output[1] = outRight.data();
    stream.blockSize = 64;
    stream.sampleRate = 44100;
    stream.loop = 1;
    ASSERT_EQ(sim_rt_start(&stream), 0);
    SimRtStatus status{};
    for (int i = 0; i < 2000 && status.callbacks < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim_rt_status(&status);
    }
    ASSERT_GE(status.callbacks, 50);
    // The deletion (inside the plug-in lock) stops the engine; a render that waits for that lock
    // would never end. Waited for with a limit, so that a deadlock fails instead of hanging.
    auto deleted = std::async(std::launch::async, [&] { return module.DeleteProcess(kStereo, ref); });
    if (deleted.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "deleting the process while the engine renders never returned";
        std::_Exit(1);
    }
    EXPECT_EQ(deleted.get(), 0);
    sim_rt_status(&status);
    EXPECT_EQ(status.running, 0);
    EXPECT_EQ(sim_objects_live(), 0);
    EXPECT_EQ(sim_misuse_count(), 0) << Misuses();
    module.Unload();
    sim_reset();
}

TEST(RealtimeModuleDelete, WhileTheEngineRenders) { DeleteWhileTheEngineRenders(WRAPPER_MODULE_PATH); }

#ifdef PROBECORE_MODULE_PATH
// An effect that asks the host for idle time from inside its processReplacing: on the render
// thread that does nothing (it once took the plug-in lock there, and the deletion deadlocked).
TEST(RealtimeModuleDelete, WhileTheEffectAsksForIdleFromItsRender) {
    ASSERT_EQ(setenv("WRAPPER_PROBE_CONFIG", "idleinprocess=1", 1), 0);
    DeleteWhileTheEngineRenders(PROBECORE_MODULE_PATH);
    unsetenv("WRAPPER_PROBE_CONFIG");
}
#endif

}  // namespace
