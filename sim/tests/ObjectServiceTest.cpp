// The stand-in's object service (every misuse it catches) and its real-time engine (context,
// block information and block sizes), driven by hand-made component objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

namespace {

constexpr uint32_t kType = FourCC("OBJt");
// The length a custom data message must announce; the misuse table shows that 24 is refused.
constexpr HostWord kDataLength = sizeof(SHostNIMBCustomData);

// The host writes the service pointer through the third callback argument, hence the cast of its
// address to a Handle pointer. Each call counts as one service request. If the request fails, the
// expectation is reported and null is returned.
SHostObjectService* Service() {
    SHostObjectService* service = nullptr;
    EXPECT_EQ(sim_host_callback()(kHostCallbackObjectService, nullptr, reinterpret_cast<Handle*>(&service)), 0);
    return service;
}

// Messages are arrays of words, so addresses of objects, names and callbacks travel as integers.
HostWord W(const void* p) { return reinterpret_cast<HostWord>(p); }

// Reads the text of the first misuse since the last reset.
std::string MisuseText() {
    char text[256] = {};
    sim_misuse_text(0, text, sizeof text);
    return text;
}

int32_t HOSTCALL NoRender(void*, void*) { return 0; }

// A plug-in with one input port, one output port, a worker and its custom data, as a module
// would make and publish them.
struct SComponent {
    // The addresses of these fields are the object identities the service sees; their values are
    // not used. A component must therefore stay where it is once registered.
    int plugin = 0, input = 0, output = 0, worker = 0, data = 0;
    void* shared = nullptr;  // the field the host writes the shared copy into
    char name[8] = "obj";
    HostRenderCallback callback = &NoRender;
    // Fetched on construction, so making a component counts as one service request and has to come
    // after any reset.
    SHostObjectService* service = Service();

    int32_t Register(void* object, int32_t kind) { return service->ops->registerObject(service, object, kind); }
    // The length is passed in bytes, not words: a port message of 3 words is sent as 3 *
    // sizeof(HostWord).
    int32_t Send(void* object, std::vector<HostWord> words) {
        return service->ops->notify(service, object, words.data(), int32_t(words.size() * sizeof(HostWord)));
    }
    void RegisterAll() {
        Register(&plugin, kHostObjectPlugIn);
        Register(&worker, kHostObjectWorker);
        Register(&data, kHostObjectCustomData);
        Register(&input, kHostObjectInputPort);
        Register(&output, kHostObjectOutputPort);
    }
    // Word 1 is the callback and word 2 the number of lists, 4. Then come the lists, each a count
    // followed by its entries: custom data (words 3 and 4), input ports (5 and 6), output ports (7
    // and 8) and an empty fourth list (9). The name (10) and the flags (11) end the message. The
    // misuse cases change single words by these indices.
    std::vector<HostWord> WorkerWords() const {
        return {1, W(reinterpret_cast<const void*>(callback)), 4, 1, W(&data), 1, W(&input), 1, W(&output), 0, W(name), 0};
    }
    // The type in word 3 and the reference in word 5 are what the plug-in is later found by. Three
    // lists of count and entry follow, for input ports, output ports and workers.
    std::vector<HostWord> Description(int32_t reference = 1) const {
        return {1, FourCC("OBJw"), FourCC("OBJ1"), kType, 0, HostWord(reference), 1, W(&input), 1, W(&output), 1, W(&worker)};
    }
    // The ports go first, because a worker message that names an unpublished port is refused. The
    // custom data may follow the worker, which needs it registered but not yet published. Its
    // message carries the address of the shared field for the host to fill in.
    void PublishParts() {
        Send(&input, {1, W(&plugin), 1});
        Send(&output, {1, W(&plugin), 1});
        Send(&worker, WorkerWords());
        Send(&data, {1, 0, kDataLength, W(&shared)});
    }
    // Word 2 opens the update and word 3 closes it. The description comes after the parts because
    // it may name only published ones.
    void Publish() {
        Send(&plugin, {2});
        PublishParts();
        Send(&plugin, Description());
        Send(&plugin, {3});
    }
};

class ObjectService : public ::testing::Test {
protected:
    // A component does not unregister itself, so the reset is what drops the addresses of objects
    // that no longer exist.
    void SetUp() override { sim_reset(); }
    void TearDown() override { sim_reset(); }
};

TEST_F(ObjectService, APublicationIsTakenIntoThePictureAndTheSharedCopyHandedOver) {
    SComponent c;
    c.RegisterAll();
    c.Publish();
    EXPECT_EQ(sim_misuse_count(), 0) << MisuseText();
    EXPECT_EQ(sim_objects_service_requests(), 1);
    EXPECT_EQ(sim_objects_live(), 5);
    // Five registrations plus seven messages: begin, four parts, description and end.
    EXPECT_EQ(sim_objects_event_count(), 5 + 7);
    ASSERT_EQ(sim_objects_find_plugin(kType, 1), 0);
    EXPECT_EQ(sim_objects_find_plugin(kType, 2), -1);
    SimPublishedPlugIn picture{};
    ASSERT_EQ(sim_objects_plugin(0, &picture), 1);
    EXPECT_EQ(picture.object, &c.plugin);
    EXPECT_EQ(picture.inputPorts, 1);
    EXPECT_EQ(picture.outputPortNumbers[0], 1);
    EXPECT_EQ(picture.renderCallback, &NoRender);
    EXPECT_NE(c.shared, nullptr);
    EXPECT_EQ(picture.sharedData, c.shared);
    EXPECT_EQ(picture.sharedLength, int32_t(kDataLength));
    // A second publication inside a bracket is fine.
    c.Publish();
    EXPECT_EQ(sim_misuse_count(), 0) << MisuseText();
    sim_objects_plugin(0, &picture);
    EXPECT_EQ(picture.publications, 2);
    EXPECT_EQ(picture.sharedData, c.shared) << "the host keeps one shared copy per block";
}

TEST_F(ObjectService, WithoutTheServiceTheRequestFails) {
    sim_objects_set_available(0);
    // A non-null marker, so that a failed request which still wrote null would be noticed.
    SHostObjectService* service = reinterpret_cast<SHostObjectService*>(1);
    EXPECT_NE(sim_host_callback()(kHostCallbackObjectService, nullptr, reinterpret_cast<Handle*>(&service)), 0);
    EXPECT_EQ(service, reinterpret_cast<SHostObjectService*>(1)) << "nothing handed out";
    EXPECT_EQ(sim_objects_service_requests(), 1);
}

TEST_F(ObjectService, EveryMisuseIsCaught) {
    // One row holds the trace label, the offending step and a fragment of the expected misuse
    // text. A step must cause exactly one misuse, so its setup has to be valid up to the point
    // being tested.
    const struct {
        const char* what;
        std::function<void(SComponent&)> run;
        const char* text;
    } cases[] = {
        {"unknown kind", [](SComponent& c) { c.Register(&c.plugin, 6); }, "unknown kind 6"},
        {"registered twice", [](SComponent& c) { c.Register(&c.plugin, kHostObjectPlugIn); }, "registered twice"},
        {"unregistered sender", [](SComponent& c) { int other = 0; c.Send(&other, {2}); }, "not registered"},
        {"unknown unregistration",
         [](SComponent& c) { int other = 0; c.service->ops->unregisterObject(c.service, &other); }, "not registered"},
        {"length not in words",
         [](SComponent& c) { HostWord w = 2; c.service->ops->notify(c.service, &c.plugin, &w, 3); }, "message of 3 bytes"},
        {"wrong first word", [](SComponent& c) { c.Send(&c.plugin, {9}); }, "first word is 9"},
        {"end without begin", [](SComponent& c) { c.Send(&c.plugin, {3}); }, "end update without a begin"},
        {"bracket word with more", [](SComponent& c) { c.Send(&c.plugin, {2, 0}); }, "1 words after the end"},
        {"port owner not registered", [](SComponent& c) { int other = 0; c.Send(&c.input, {1, W(&other), 1}); },
         "is no registered plug-in"},
        {"port number", [](SComponent& c) { c.Send(&c.input, {1, W(&c.plugin), 49}); }, "port number 49"},
        {"worker list count",
         [](SComponent& c) { auto w = c.WorkerWords(); w[2] = 3; c.Send(&c.worker, w); }, "list count is 3"},
        {"worker list longer than the message",
         [](SComponent& c) { c.Send(&c.worker, {1, W(reinterpret_cast<const void*>(c.callback)), 4, 9, W(&c.data)}); },
         "more than the message holds"},
        {"worker fourth list",
         [](SComponent& c) {
             // With the ports published first, the altered word is the one thing wrong in the
             // message.
             c.PublishParts();
             auto w = c.WorkerWords();
             w[9] = 1;
             c.Send(&c.worker, w);
         }, "fourth list count is 1"},
        {"worker flags",
         [](SComponent& c) {
             c.PublishParts();
             auto w = c.WorkerWords();
             w[11] = 2;
             c.Send(&c.worker, w);
         }, "flags is 2"},
        {"worker names an unpublished port",
         [](SComponent& c) { c.Send(&c.worker, c.WorkerWords()); }, "was not published"},
        {"worker data of another kind",
         [](SComponent& c) { auto w = c.WorkerWords(); w[4] = W(&c.plugin); c.Send(&c.worker, w); }, "no registered custom data"},
        {"custom data length",
         [](SComponent& c) { c.Send(&c.data, {1, 0, 24, W(&c.shared)}); }, "length is 24"},
        {"custom data without field", [](SComponent& c) { c.Send(&c.data, {1, 0, kDataLength, 0}); }, "no shared-copy field"},
        {"custom data second word", [](SComponent& c) { c.Send(&c.data, {1, 5, kDataLength, W(&c.shared)}); },
         "second word is 5"},
        {"description names an unpublished worker",
         [](SComponent& c) {
             // The ports are published and the worker is only registered, so the description fails
             // at its worker list and not earlier.
             c.Send(&c.input, {1, W(&c.plugin), 1});
             c.Send(&c.output, {1, W(&c.plugin), 1});
             c.Send(&c.plugin, c.Description());
         },
         "worker list names"},
        {"description with a port of another plug-in",
         [](SComponent& c) {
             int other = 0;
             c.Register(&other, kHostObjectPlugIn);
             // The input port is published under the other plug-in. The worker message accepts
             // that; the description of this plug-in does not.
             c.Send(&c.input, {1, W(&other), 1});
             c.Send(&c.output, {1, W(&c.plugin), 1});
             c.Send(&c.worker, c.WorkerWords());
             c.Send(&c.plugin, c.Description());
         },
         "a port of another plug-in"},
        {"plug-in unregistered before its port",
         [](SComponent& c) {
             c.Publish();
             // The output port is removed properly first, so the input port is the single one left
             // behind when the plug-in goes.
             c.service->ops->unregisterObject(c.service, &c.output);
             c.service->ops->unregisterObject(c.service, &c.plugin);
         },
         "unregistered before its input port"},
        {"worker unregistered before its custom data",
         [](SComponent& c) {
             c.Publish();
             c.service->ops->unregisterObject(c.service, &c.worker);
         },
         "unregistered before its custom data"},
        {"plug-in unregistered inside an update",
         [](SComponent& c) {
             c.Send(&c.plugin, {2});
             c.service->ops->unregisterObject(c.service, &c.plugin);
         },
         "unregistered inside an update"},
        {"second publication outside a bracket",
         [](SComponent& c) {
             // Publishing closes its own bracket, so the description that follows is a repeat
             // outside one.
             c.Publish();
             c.Send(&c.plugin, c.Description());
         },
         "second publication outside an update bracket"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Must come before the component is built: the previous round's objects may have had the
        // same stack addresses and would count as registered twice.
        sim_reset();
        SComponent c;
        c.RegisterAll();
        ASSERT_EQ(sim_misuse_count(), 0);
        k.run(c);
        ASSERT_EQ(sim_misuse_count(), 1);
        EXPECT_NE(MisuseText().find(k.text), std::string::npos) << MisuseText();
    }
}

// ---------------------------------------------------------------------------------------------
// The engine, on a render callback that doubles its input.

struct SSeen {
    // What the render callback observed. It is global because the callback receives nothing but
    // the engine's context and block information.
    int32_t calls = 0;
    int32_t lastCount = 0;
    int32_t lastCounter = 0;
    int32_t largest = 0;
};
SSeen gSeen;

// The context is an array of words: one points to the shared custom data, and the slots from
// kHostContextFirstSlotWord on lead to the buffers, inputs before outputs. A slot holds the
// address of a buffer pointer, hence the double indirection.
int32_t HOSTCALL Doubler(void* context, void* blockInfo) {
    const HostWord* words = static_cast<const HostWord*>(context);
    const auto* info = static_cast<const SHostBlockInfo*>(blockInfo);
    const auto* data = reinterpret_cast<const SHostNIMBCustomData*>(words[kHostContextCustomDataWord]);
    // With fixed blocks the callback handles 32 samples whatever the count says, so even the last
    // buffers of a stream must have room for 32.
    const int32_t n = data->variableBlockSize ? info->sampleCount : 32;
    const float* in = *reinterpret_cast<float**>(words[kHostContextFirstSlotWord]);
    // With one input, the output is the slot right after the first.
    float* out = *reinterpret_cast<float**>(words[kHostContextFirstSlotWord + data->inputCount]);
    for (int32_t i = 0; i < n; ++i) out[i] = 2.0f * in[i];
    ++gSeen.calls;
    gSeen.lastCount = n;
    gSeen.lastCounter = info->counterStart;
    gSeen.largest = std::max(gSeen.largest, n);
    return 0;
}

TEST_F(ObjectService, EngineCallsThePublishedWorkerBlockByBlock) {
    const struct {
        HostWord variable;
        int32_t block;
        int64_t calls;
        int32_t largest;
    } cases[] = {{0, 100, 10, 32}, {1, 100, 3, 100}, {1, 0, 1, 300}};  // 300 frames; block 0: the quantum
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << " " << c.block);
        sim_reset();
        sim_engine_set_max_quantum(512);
        gSeen = {};
        SComponent component;
        component.callback = &Doubler;
        component.RegisterAll();
        component.Publish();
        ASSERT_NE(component.shared, nullptr);
        SHostNIMBCustomData data{};
        data.inputCount = 1;
        data.outputCount = 1;
        data.variableBlockSize = c.variable;
        // The shared copy exists only after publication, so the counts and the block mode are
        // written into it here, before the stream starts. The callback reads them from there.
        std::memcpy(component.shared, &data, sizeof data);

        // The output starts at -1, which is no doubled input value, so a frame that was never
        // written shows up in the final comparison.
        std::vector<float> input(300), output(300, -1.0f);
        for (size_t i = 0; i < input.size(); ++i) input[i] = float(i);
        SimRtStream stream{};
        stream.typeID = kType;
        stream.reference = 1;
        stream.frames = 300;
        stream.input[0] = input.data();
        stream.output[0] = output.data();
        stream.blockSize = c.block;
        ASSERT_EQ(sim_rt_start(&stream), 0);
        // Waiting for the end comes before the status, the callback's notes and the output are
        // read.
        EXPECT_EQ(sim_rt_wait(), 0);
        SimRtStatus status{};
        sim_rt_status(&status);
        EXPECT_EQ(status.running, 0);
        EXPECT_EQ(status.framesDone, 300);
        EXPECT_EQ(status.callbacks, c.calls);
        EXPECT_EQ(status.silentCalls, 0);
        EXPECT_EQ(status.maxCallFrames, c.largest);
        EXPECT_EQ(gSeen.largest, c.largest);
        // The start of the last block. For 32 it is 300 - 299 % 32 - 1 = 300 - 11 - 1 = 288, for
        // 100 it is 200, and for the single call of 300 it is 0.
        EXPECT_EQ(gSeen.lastCounter, int32_t(300 - (300 - 1) % c.largest - 1)) << "counter start: frames done";
        for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], 2.0f * input[i]) << i;
    }
    SimRtStream unknown{};
    unknown.typeID = FourCC("none");
    unknown.frames = 1;
    // The type is looked up when the stream starts, so an unpublished one is refused there and not
    // on waiting.
    EXPECT_EQ(sim_rt_start(&unknown), SIM_ERR_NOT_PUBLISHED);
}

}  // namespace
