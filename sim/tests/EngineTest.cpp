/*
 * Drives the simulated engine host through its C calls and checks both what it answers and what it
 * records. A typical case sets some state, makes a call, then reads back a counter, a log entry or
 * the value written through an out pointer. The state lives in the host and not in the fixture, so
 * settings, logs and the misuse count build up inside a test, and an expected count depends on the
 * exact calls made before it. Live servers, objects, locks and window classes are kept apart from
 * the logs, which the last test relies on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "simhost/SimHost.hpp"
#include "simhost/SimWindows.h"

namespace {

// The tests compare the addresses of this and CloseProc; the return values are not looked at.
OSErr HOSTCALL OpenProc() { return 0; }
OSErr HOSTCALL CloseProc() { return 1; }

class Engine : public ::testing::Test {
protected:
    sim::ScopedReset reset;
};

TEST_F(Engine, GestaltDefaultsAndSettings) {
    const struct {
        uint32_t selector;
        intptr_t value;
    } defaults[] = {{FourCC("hsds"), 0}, {FourCC("cmvc"), 0}, {FourCC("fshw"), 0}, {FourCC("vqta"), 1},
                    {FourCC("prec"), 0}, {FourCC("pisi"), reinterpret_cast<intptr_t>(sim_lock_service())}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.selector);
        // Starts at -1, which the table does not expect, so an answer of 0 must have been written
        // by the call.
        intptr_t value = -1;
        EXPECT_EQ(sim_FicGestalt(d.selector, &value), 0);
        EXPECT_EQ(value, d.value);
    }
    intptr_t value = -1;
    EXPECT_EQ(sim_FicGestalt(FourCC("zzzz"), &value), SIM_ERR_GESTALT_UNKNOWN);
    // An unknown selector still writes through the pointer: the -1 has become 0.
    EXPECT_EQ(value, 0);

    sim_gestalt_remove(FourCC("vqta"));
    sim_gestalt_set(FourCC("cmvc"), 1);
    EXPECT_EQ(sim_FicGestalt(FourCC("vqta"), &value), SIM_ERR_GESTALT_UNKNOWN);
    EXPECT_EQ(sim_FicGestalt(FourCC("cmvc"), &value), 0);
    EXPECT_EQ(value, 1);
    // Failed lookups count too: one query came from the loop while the selector was present and
    // one after its removal, which makes 2.
    EXPECT_EQ(sim_gestalt_queries(FourCC("vqta")), 2);

    // A null output pointer is misuse even for a known selector. The unknown selectors above were
    // not, so the count is 1.
    EXPECT_EQ(sim_FicGestalt(FourCC("hsds"), nullptr), SIM_ERR_PARAM);
    EXPECT_EQ(sim_misuse_count(), 1);
    sim_reset();
    // The reset also undoes the removal, so the selector answers its default of 1 again.
    EXPECT_EQ(sim_FicGestalt(FourCC("vqta"), &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(sim_misuse_count(), 0);
}

TEST_F(Engine, ServersAndObjectsAreTracked) {
    EXPECT_EQ(sim_FicIsAlive(), 1);
    sim_engine_set_alive(0);
    EXPECT_EQ(sim_FicIsAlive(), 0);

    const FicHandle server = sim_FicNewServer();
    ASSERT_NE(server, 0);
    const int32_t engineType = sim_FicFindStandardType(server, StandardType::kEngineObject);
    EXPECT_GE(engineType, 0);
    EXPECT_GE(sim_FicFindStandardType(server, StandardType::kListener), 0);
    EXPECT_NE(sim_FicFindStandardType(server, StandardType::kListener), engineType);
    // A negative number means there is no such type, which is why 0 passes as a valid type above.
    EXPECT_LT(sim_FicFindStandardType(server, 58), 0);
    // An unknown type gives handle 0 but is not misuse: the count is still expected to be 0
    // further down.
    EXPECT_EQ(sim_FicNewObject(server, 12345), 0);

    const FicHandle object = sim_FicNewObject(server, engineType);
    ASSERT_NE(object, 0);
    EXPECT_EQ(sim_engine_live_servers(), 1);
    EXPECT_EQ(sim_engine_live_objects(), 1);
    EXPECT_EQ(sim_FicDelete(object), 0);
    EXPECT_EQ(sim_FicDelete(server), 0);
    EXPECT_EQ(sim_engine_live_servers() + sim_engine_live_objects(), 0);
    EXPECT_EQ(sim_misuse_count(), 0);

    // A handle deleted twice, or used after deletion, is the module's fault and is refused.
    EXPECT_EQ(sim_FicDelete(server), SIM_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(sim_FicNewObject(server, engineType), 0);
    // One misuse for the second delete and one for creating an object on the deleted server.
    EXPECT_EQ(sim_misuse_count(), 2);
}

TEST_F(Engine, ConnectionAndMidiCallsAreRecorded) {
    SFicPlugInSpec spec;
    // Filled with a non-zero pattern so that the instance of 0 checked below must come from the
    // call and not from fresh memory.
    std::memset(&spec, 0x55, sizeof spec);
    ASSERT_EQ(sim_FicCreatePlugInSpec(&spec, FourCC("QELw"), FourCC("QLSG"), FourCC("LSGm")), 0);
    EXPECT_EQ(spec.manufacturerID, FourCC("QELw"));
    EXPECT_EQ(spec.typeID, FourCC("LSGm"));
    EXPECT_EQ(spec.instance, 0);
    spec.instance = 3;

    EXPECT_EQ(sim_FicPrepareForConnectionsStatus(0), 0);
    EXPECT_EQ(sim_FicPrepareForConnections(0, 1), 0);
    EXPECT_NE(sim_FicPrepareForConnectionsStatus(0), 0);
    // The forced result applies to this function alone: the talker call below still returns 0. A
    // call with a forced result is recorded like the others.
    sim_engine_set_result(SIM_FN_REACTIVATE_LISTENER, -7103);
    EXPECT_EQ(sim_FicReactivateListener(&spec, 1), -7103);
    EXPECT_EQ(sim_FicReactivateTalker(&spec, 2), 0);
    EXPECT_EQ(sim_FicPrepareForConnections(0, 0), 0);
    EXPECT_EQ(sim_FicPrepareForConnectionsStatus(0), 0);

    int32_t client = 0;
    EXPECT_EQ(sim_FicRegisterDirectMIDIClient(&spec, nullptr, nullptr, &client), 0);
    EXPECT_NE(client, 0);
    EXPECT_EQ(sim_FicUnRegisterDirectMIDIClient(client), 0);

    const auto calls = sim::EngineCalls();
    // Setting a result is not recorded, but creating the spec and asking for the status are. The
    // order is: 0 create spec, 1 status, 2 prepare, 3 status, 4 listener, 5 talker, 6 prepare, 7
    // status, 8 register client, 9 unregister client. Adding a call above shifts the indices used
    // below.
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[4].function, SIM_FN_REACTIVATE_LISTENER);
    EXPECT_EQ(calls[4].a, 1);
    EXPECT_EQ(calls[4].result, -7103);
    EXPECT_EQ(calls[4].spec.instance, 3);
    EXPECT_EQ(calls[5].function, SIM_FN_REACTIVATE_TALKER);
    EXPECT_EQ(calls[5].a, 2);
    EXPECT_EQ(calls[9].function, SIM_FN_UNREGISTER_MIDI_CLIENT);
    EXPECT_EQ(calls[9].a, client);

    EXPECT_EQ(sim_FicDeactivateTalker(nullptr, 1), SIM_ERR_PARAM);
    EXPECT_EQ(sim_misuse_count(), 1);
}

TEST_F(Engine, LookedUpExportsAndHandOver) {
    EXPECT_EQ(sim_FicGetMaximumNIMBQuantum(), 1024);
    sim_engine_set_max_quantum(256);
    EXPECT_EQ(sim_FicGetMaximumNIMBQuantum(), 256);
    EXPECT_EQ(sim_FicGetORBIOQMUnknown(0), nullptr);

    const PlugInProc open = &OpenProc;
    const PlugInProc close = &CloseProc;
    EXPECT_EQ(sim_engine_open_proc(), nullptr);
    EXPECT_EQ(sim_SetPlugInOpenAndCloseProcs(open, close), 0);
    EXPECT_EQ(sim_engine_open_proc(), open);
    EXPECT_EQ(sim_engine_close_proc(), close);
    EXPECT_EQ(sim_engine_handover_count(), 1);

    sim_FicPersonalityDoIdle();
    sim_CorvYieldEvents();
    sim_CorvYieldEvents();
    EXPECT_EQ(sim_engine_idle_calls(), 1);
    EXPECT_EQ(sim_yield_count(), 2);
}

TEST_F(Engine, TickCountRunsOrHolds) {
    const uint32_t first = sim_CorvTickCount();
    EXPECT_GE(sim_CorvTickCount(), first);
    // Until a tick is set the count may run on between two reads; from here it holds still, so
    // both reads give exactly 1000 and an advance of 5 gives 1005.
    sim_tick_set(1000);
    EXPECT_EQ(sim_CorvTickCount(), 1000u);
    EXPECT_EQ(sim_CorvTickCount(), 1000u);
    sim_tick_advance(5);
    EXPECT_EQ(sim_CorvTickCount(), 1005u);
}

TEST_F(Engine, NativeWindowOfAMappedPort) {
    // A made-up address that serves purely as a lookup key; the test never dereferences it.
    auto* port = reinterpret_cast<GrafPtr>(0x100);
    int window = 0;
    EXPECT_EQ(sim_CorvNativeWindow(port), nullptr);
    sim_native_window_map(port, &window);
    EXPECT_EQ(sim_CorvNativeWindow(port), &window);
    // Mapping a port to null has the same effect on a lookup as never having mapped it.
    sim_native_window_map(port, nullptr);
    EXPECT_EQ(sim_CorvNativeWindow(port), nullptr);
}

TEST_F(Engine, HostCallbackRecordsEveryCall) {
    const HostCallbackProc callback = sim_host_callback();
    // Twelve bytes hold exactly the three 32-bit words copied in below.
    Handle block = sim_CorvNewHandle(12);
    ASSERT_NE(block, nullptr);
    const int32_t words[3] = {1, 2, 3};
    std::memcpy(*block, words, sizeof words);
    auto* component = reinterpret_cast<ComponentRecord*>(0x42);

    EXPECT_EQ(callback(11, component, &block), 0);
    sim_callback_set_result(-5);
    EXPECT_EQ(callback(14, nullptr, nullptr), -5);

    // A handler sees the live block and decides the answer.
    int32_t seenSize = 0;
    sim_callback_set_handler(
        [](void* context, int32_t selector, ComponentRecord*, void* data, int32_t size) -> int32_t {
            *static_cast<int32_t*>(context) = size;
            static_cast<int32_t*>(data)[0] = 99;  // the host writes an answer into the block
            return selector * 2;
        },
        &seenSize);
    // The handler's answer, 17 * 2 = 34, takes precedence over the -5 set earlier.
    EXPECT_EQ(callback(17, nullptr, &block), 34);
    EXPECT_EQ(seenSize, 12);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*block)[0], 99);

    const auto records = sim::CallbackRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].selector, 11);
    EXPECT_EQ(records[0].component, component);
    EXPECT_EQ(records[0].blockSize, 12);
    EXPECT_EQ(records[0].result, 0);
    EXPECT_EQ(sim::CallbackBytes(0), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(words),
                                                          reinterpret_cast<const uint8_t*>(words) + 12));
    // A call without a block is recorded with size -1, which keeps it apart from a block of 0
    // bytes.
    EXPECT_EQ(records[1].blockSize, -1);
    EXPECT_EQ(records[1].result, -5);
    EXPECT_EQ(records[2].result, 34);
    EXPECT_EQ(sim::CallbackBytes(2)[0], 1);  // the copy is taken before the handler runs

    // The handler writes through a pointer to the local seenSize, so it is detached before that
    // variable goes out of scope.
    sim_callback_set_handler(nullptr, nullptr);
    sim_CorvDisposeHandle(block);
}

// A host that stays up for long forgets its logs as it goes; what lives stays usable.
TEST_F(Engine, ForgettingTheLogsKeepsWhatLives) {
    const FicHandle server = sim_FicNewServer();
    const FicHandle object = sim_FicNewObject(server, sim_FicFindStandardType(server, StandardType::kEngineObject));
    ASSERT_NE(object, 0);
    SPILockService* locks = sim_lock_service();
    PILock lock = locks->newLock(locks);
    EXPECT_EQ(sim_FicReactivateTalker(nullptr, 1), SIM_ERR_PARAM);  // an engine call and a misuse
    sim_host_callback()(3, nullptr, nullptr);
    // The address of this variable identifies the module when the class is registered and
    // unregistered; its value is not used.
    int module = 0;
    ASSERT_EQ(simwin_register_class(&module, "Forget", [](void*, void*, int32_t) {}), 1);
    ASSERT_EQ(sim_misuse_count(), 1);
    ASSERT_GT(sim::EngineCalls().size(), 0u);
    ASSERT_EQ(sim_callback_count(), 1);
    ASSERT_EQ(simwin_log_count(), 1);

    sim_forget_logs();
    EXPECT_EQ(sim_misuse_count(), 0);
    EXPECT_EQ(sim::EngineCalls().size(), 0u);
    EXPECT_EQ(sim_callback_count(), 0);
    EXPECT_EQ(simwin_log_count(), 0);

    // Forgetting clears histories and counters, not live things: the handles and the lock made
    // before it must go on working without being reported as stale.
    EXPECT_EQ(sim_engine_live_servers(), 1);
    EXPECT_EQ(sim_engine_live_objects(), 1);
    EXPECT_EQ(sim_lock_live_count(), 1);
    locks->enter(locks, lock);
    locks->leave(locks, lock);
    locks->disposeLock(locks, lock);
    EXPECT_EQ(simwin_register_class(&module, "Forget", [](void*, void*, int32_t) {}), 0);  // still registered
    EXPECT_EQ(simwin_unregister_class(&module, "Forget"), 1);
    EXPECT_EQ(sim_FicDelete(object), 0);
    EXPECT_EQ(sim_FicDelete(server), 0);
    // Counted from zero since the logs were forgotten, so this covers the lock calls and both
    // deletes.
    EXPECT_EQ(sim_misuse_count(), 0);
}

}  // namespace
