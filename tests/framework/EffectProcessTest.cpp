// The effect process and its port-driven variant as the host reaches them through the routine
// table: the controls chunk, the chunk listing, the master bypass, the ports, formats, regions,
// rendering and the page tables of the module's own resource file.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "TestGroup.h"
#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace fwtest {
// Adds the controls most tests here work on: control 1 is the master bypass, and controls 2 to 4
// are continuous with the ranges and defaults 20 to 20000 at 440, -24 to 24 at 0, and 0 to 100 at
// 50.
void BypassAndThreeLinear(CTestProcess& p);
}

namespace {

using namespace fwtest;

constexpr uint32_t kType = kOfflineMono;
constexpr uint32_t kElck = FourCC("elck");

// A chunk record in a buffer of its own size, aligned for the header.
struct SRecord {
    // Rounds the byte size up to whole words, so 59 bytes give 15 words. The exact size goes into
    // the header, because the process reads from there how much room or data the record has.
    explicit SRecord(int32_t size) : words(size_t(size + 3) / 4, 0) { Chunk()->size = size; }
    SFicPlugInChunk* Chunk() { return reinterpret_cast<SFicPlugInChunk*>(words.data()); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    // Words rather than bytes give the header its alignment. The vector owns the data, so a copied
    // record is independent, which the tests that spoil or cut a copy rely on.
    std::vector<uint32_t> words;
};

// Appends the eight bytes of the double with the most significant first, whatever the byte order
// of the machine: 1.0 gives 3F F0 and six zero bytes.
void AppendBigEndian(std::vector<uint8_t>& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
}

class EffectProcessTest : public ProcessFixture {
protected:
    void Start(void (*controls)(CTestProcess&), bool messaging = false, uint32_t type = kType) {
        ProcessFixture::Start(controls, messaging, type);
    }
    // Fetches the controls chunk as the host does: its size, then the record.
    SRecord Fetch() {
        int32_t size = 0;
        EXPECT_EQ(Routine(sel::kGetChunkSize, fType, ref, kElck, &size), 0);
        // The constructor has already written the answered size into the header. kGetChunk checks
        // that field and refuses a record whose size no longer fits the controls.
        SRecord record(size);
        EXPECT_EQ(Routine(sel::kGetChunk, fType, ref, kElck, record.Chunk()), 0);
        return record;
    }
};

// The chunk holds what a control's 32-bit value converts back to, which can differ from x in the
// last digits. Expected bytes therefore take the same round trip; a plain 440 might not match bit
// for bit.
double Continuous(double lo, double hi, double x) {
    return controls::LinearToContinuous(lo, hi, controls::LinearToValue(lo, hi, x));
}

// Pins the stored layout byte by byte. The size is 56 for the header, 4 for the marker and 3 times
// 12 for the continuous entries, together 96. A change that breaks this test also changes the form
// of chunks the host may have kept.
TEST_F(EffectProcessTest, ControlsChunkOfABypassAndThreeContinuousControls) {
    Start(&BypassAndThreeLinear);
    int32_t count = 0;
    EXPECT_EQ(Routine(sel::kGetChunkCount, kType, ref, &count), 0);
    EXPECT_EQ(count, 1);
    uint32_t id = 0;
    // Chunk indexes count from 1.
    EXPECT_EQ(Routine(sel::kGetChunkID, kType, ref, int32_t(1), &id), 0);
    EXPECT_EQ(id, kElck);
    unsigned char name[256] = {};
    EXPECT_EQ(Routine(sel::kGetChunkName, kType, ref, kElck, name), 0);
    EXPECT_EQ(PString(name), "Complete Controls State");

    SRecord record = Fetch();
    ASSERT_EQ(record.words.size() * 4, 96u);
    const SFicPlugInChunk& chunk = *record.Chunk();
    EXPECT_EQ(chunk.size, 96);
    EXPECT_EQ(chunk.version, 7);
    EXPECT_EQ(chunk.manufacturerID, kManufacturer);
    EXPECT_EQ(chunk.productID, kProduct);
    EXPECT_EQ(chunk.typeID, kType);
    EXPECT_EQ(chunk.chunkID, kElck);
    // The first byte of the name is its length. The record leaves the name empty although
    // kGetChunkName answers one for the same ID.
    EXPECT_EQ(chunk.name[0], 0);

    // The data opens with four marker bytes. No entry for the bypass follows, so the three doubles
    // belong to controls 2, 3 and 4.
    std::vector<uint8_t> expected = {1, 1, 1, 1};
    for (double x : {Continuous(20, 20000, 440), Continuous(-24, 24, 0), Continuous(0, 100, 50)}) {
        // An entry is four key bytes and then the eight bytes of the value. The keys are the same
        // for all three controls, so entries are told apart by their order.
        expected.insert(expected.end(), {'d', '_', 0, 0});
        AppendBigEndian(expected, x);
    }
    // Compares the 40 bytes behind the 56-byte header: the 4 marker bytes and three entries of 12.
    EXPECT_EQ(std::vector<uint8_t>(record.Bytes() + 56, record.Bytes() + 96), expected);

    // The size is computed once.
    int32_t size = 0;
    EXPECT_EQ(Routine(sel::kGetChunkSize, kType, ref, kElck, &size), 0);
    EXPECT_EQ(size, 96);
}

TEST_F(EffectProcessTest, StoredChunkRestoresTheControlsInOrderAndLeavesTheBypass) {
    Start(&BypassAndThreeLinear);
    Set(2, 1000);
    Set(3, -5000000);
    Set(4, 123456789);
    SRecord saved = Fetch();
    // The values are kept before the controls are moved, as the reference for what the restore
    // must bring back.
    const int32_t q2 = Value(2), q3 = Value(3), q4 = Value(4);

    // The bypass is moved away from its state at the time of saving, so a restore that touched it
    // would show in the value or in the list of changes.
    Set(1, INT32_MAX);  // bypass on
    Set(2, 0);
    Set(3, 0);
    Set(4, 0);
    // Drops the changes made by the Set calls above, so the list afterwards holds just what the
    // restore did, in its order.
    process->changed.clear();
    EXPECT_EQ(Routine(sel::kSetChunk, kType, ref, kElck, saved.Chunk()), 0);
    EXPECT_EQ(process->changed, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(Value(1), INT32_MAX);
    // A value goes through its continuous value and back, so it may move by one step of the
    // 32-bit scale; the texts the host shows are the same.
    EXPECT_NEAR(Value(2), q2, 1);
    EXPECT_NEAR(Value(3), q3, 1);
    EXPECT_NEAR(Value(4), q4, 1);

    // The comparison has to accept the step a value may lose on its way through the chunk.
    // Otherwise a chunk would count as different straight after it was restored.
    uint8_t equal = 0;
    EXPECT_EQ(Routine(sel::kCompareChunk, kType, ref, saved.Chunk(), &equal), 0);
    EXPECT_EQ(equal, 1);
    // Three steps of the 32-bit scale on a range of 48 are about 0.00000003.
    Set(3, Value(3) + 3);  // far below the displayed precision
    EXPECT_EQ(Routine(sel::kCompareChunk, kType, ref, saved.Chunk(), &equal), 0);
    EXPECT_EQ(equal, 1);
    Set(1, INT32_MIN);  // the bypass is not compared
    EXPECT_EQ(Routine(sel::kCompareChunk, kType, ref, saved.Chunk(), &equal), 0);
    EXPECT_EQ(equal, 1);
    // The saved 123456789 lies about 2.87 above the middle of the 0 to 100 range, and 0 is the
    // middle. This difference is large enough to count, while the small one left on control 3 was
    // not.
    Set(4, 0);
    EXPECT_EQ(Routine(sel::kCompareChunk, kType, ref, saved.Chunk(), &equal), 0);
    EXPECT_EQ(equal, 0);
}

// The size of the controls chunk follows the controls: a control added, or a control taken out
// as the master bypass, after the first size query counts in the next answer, and a record sized
// by an answer given before such a change is refused rather than written beyond that size.
TEST_F(EffectProcessTest, ControlsChunkSizeFollowsTheControls) {
    Start(&BypassAndThreeLinear);
    // Asks the process anew on each call, so every expectation below sees the controls as they are
    // at that moment.
    const auto size = [&] {
        int32_t answer = 0;
        EXPECT_EQ(Routine(sel::kGetChunkSize, kType, ref, kElck, &answer), 0);
        return answer;
    };
    ASSERT_EQ(size(), 96);
    Set(2, 0);
    EXPECT_EQ(size(), 96) << "values do not change the size";

    // Sized by the answer 96 and then overtaken by the added control, which raises the need to
    // 108.
    SRecord stale(96);
    process->AddControl(new CPluginControl_Linear(5, "Extra", 0, 1, 0.1, 0, 0, nullptr, nullptr));
    EXPECT_EQ(Routine(sel::kGetChunk, kType, ref, kElck, stale.Chunk()), err::kChunk);
    EXPECT_EQ(stale.Chunk()->size, 96);
    // Word 14 is byte 56, the first one behind the header, and 96 bytes are 24 words. The ten
    // words from there to the end must still be zero.
    EXPECT_EQ(std::vector<uint32_t>(stale.words.begin() + 14, stale.words.end()), std::vector<uint32_t>(10, 0))
        << "no data written into the record sized before the change";
    EXPECT_EQ(size(), 96 + 12) << "one more continuous entry";
    SRecord record = Fetch();
    EXPECT_EQ(record.Chunk()->size, 108);

    // A discrete control with an ID of its own, then made the master bypass: out of the chunk.
    process->AddControl(new CPluginControl_OnOff(6, "Hold", 0, 0));
    // An entry of a discrete control takes 8 bytes, against 12 for a continuous one.
    EXPECT_EQ(size(), 108 + 8);
    EXPECT_TRUE(process->SetMasterBypassControl(6));
    // The 8 bytes of control 6 go away and none come in for control 1, although it held the role
    // before. What remains is 56 + 4 + 4 * 12 = 108.
    EXPECT_EQ(size(), 108);
    EXPECT_EQ(Fetch().Chunk()->size, 108);
}

// Separates two kinds of bad record. A foreign manufacturer or product, or a size smaller than the
// header, is refused with kChunk. A record with a valid header but unusable data is accepted with
// 0 and has no effect.
TEST_F(EffectProcessTest, ForeignShortOrUnmarkedRecordsChangeNothing) {
    Start(&BypassAndThreeLinear);
    SRecord good = Fetch();
    // Moves control 2 from its stored 440 to the middle of its range, near 10010. If an entry of a
    // spoiled record were read after all, both the restore and the comparison would show it.
    Set(2, 0);
    Set(3, 0);
    Set(4, 0);
    process->changed.clear();

    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas below captures anything.
        void (*spoil)(SRecord&);
        int32_t result;
    } cases[] = {
        {"another manufacturer", [](SRecord& r) { r.Chunk()->manufacturerID = FourCC("XXXw"); }, err::kChunk},
        {"another product", [](SRecord& r) { r.Chunk()->productID = FourCC("XXX1"); }, err::kChunk},
        {"data length 3", [](SRecord& r) { r.Chunk()->size = 59; }, 0},
        {"data length 0", [](SRecord& r) { r.Chunk()->size = 56; }, 0},
        // Refused before anything behind the size field is read.
        {"size below the header", [](SRecord& r) { r.Chunk()->size = 20; }, err::kChunk},
        {"negative size", [](SRecord& r) { r.Chunk()->size = -1; }, err::kChunk},
        {"wrong marker", [](SRecord& r) { r.Bytes()[57] = 2; }, 0},
        {"key of another letter", [](SRecord& r) { r.Bytes()[60] = 'x'; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good record each time, so the damage of one case does not carry over to
        // the next.
        SRecord record = good;
        c.spoil(record);
        EXPECT_EQ(Routine(sel::kSetChunk, kType, ref, kElck, record.Chunk()), c.result);
        // 9 is neither of the two answers, so it shows whether the call wrote the flag.
        uint8_t equal = 9;
        EXPECT_EQ(Routine(sel::kCompareChunk, kType, ref, record.Chunk(), &equal), c.result);
        if (c.result == 0) {
            EXPECT_EQ(equal, 1) << "nothing read, nothing differs";
        }
        EXPECT_TRUE(process->changed.empty());
        EXPECT_EQ(Value(2), 0);
    }

    // Another chunk ID is not read at all.
    EXPECT_EQ(Routine(sel::kSetChunk, kType, ref, FourCC("All "), good.Chunk()), 0);
    EXPECT_TRUE(process->changed.empty());

    // A record that ends inside its second entry: only the first entry is read. All keys are
    // empty, so the lookups of the three controls all find that one entry.
    SRecord cut = good;
    // 78 bytes: the header, the marker, one whole entry and 6 of the 12 bytes of the second. The
    // size field alone makes the cut; the buffer keeps its full length.
    cut.Chunk()->size = 56 + 4 + 12 + 6;
    EXPECT_EQ(Routine(sel::kSetChunk, kType, ref, kElck, cut.Chunk()), 0);
    // All three controls are set, each from the one entry that is left.
    EXPECT_EQ(process->changed, (std::vector<int32_t>{2, 3, 4}));
}

// With messaging on, kSetChunk asks the host for the changes instead of making them. The controls
// keep their values until the host delivers the requests.
TEST_F(EffectProcessTest, WithTheMessageServiceStoredValuesArriveThroughTheHost) {
    Start(&BypassAndThreeLinear, true);
    Set(2, 2000);
    SRecord saved = Fetch();
    Set(2, 0);
    EXPECT_EQ(Routine(sel::kSetChunk, kType, ref, kElck, saved.Chunk()), 0);
    // The call has already answered 0, yet the value is still the old one.
    EXPECT_EQ(Value(2), 0);
    // One request for each stored control, including controls 3 and 4, which the test did not
    // move. The bypass gets none.
    EXPECT_EQ(DeliverValueRequests(kType, ref), 3);
    EXPECT_NEAR(Value(2), 2000, 1);
    EventRecord idle{};
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), 0);
}

// Follows the switch in both directions. On puts the master control at the top of its scale and
// off at the bottom, and both the bypass byte and the host's query must agree.
TEST_F(EffectProcessTest, BypassSwitchSetsTheMasterControlAndTheBypassByte) {
    Start(&BypassAndThreeLinear);
    uint8_t on = 9;
    EXPECT_EQ(Routine(sel::kSetBypassState, kType, ref, int32_t(0), uint8_t(1)), 0);
    EXPECT_EQ(Value(1), INT32_MAX);
    EXPECT_EQ(process->Bypass(), 1);
    EXPECT_EQ(Routine(sel::kGetBypassState, kType, ref, int32_t(0), &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(Routine(sel::kSetBypassState, kType, ref, int32_t(0), uint8_t(0)), 0);
    EXPECT_EQ(Value(1), INT32_MIN);
    EXPECT_EQ(process->Bypass(), 0);
    EXPECT_EQ(Routine(sel::kGetBypassState, kType, ref, int32_t(0), &on), 0);
    EXPECT_EQ(on, 0);

    // The byte follows every internal set: value > 0; the host's state reads value >= 0.
    struct {
        int32_t value;
        uint8_t byte, state;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {-1, 0, 0}, {INT32_MAX, 1, 1}};
    // Of these values 0 alone tells the two rules apart: the byte is 0 while the state is 1. 1 and
    // -1 hold the limit from either side.
    for (const auto& c : cases) {
        Set(1, c.value);
        EXPECT_EQ(process->Bypass(), c.byte) << c.value;
        EXPECT_EQ(Routine(sel::kGetBypassState, kType, ref, int32_t(0), &on), 0);
        EXPECT_EQ(on, c.state) << c.value;
    }
    int32_t master = 0;
    EXPECT_EQ(Routine(sel::kGetMasterBypassControl, kType, ref, &master), 0);
    EXPECT_EQ(master, 1);
    // The special control: the master bypass when the mask shares a bit with the type value (2).
    uint32_t special = 9;
    // 6 is 4 + 2 and shares the 2 with the type value, so the answer is control 1. 1 shares no
    // bit, and the answer is written as 0, meaning no control.
    EXPECT_EQ(Routine(sel::kGetSpecialControl, kType, ref, uint32_t(6), &special), 0);
    EXPECT_EQ(special, 1u);
    EXPECT_EQ(Routine(sel::kGetSpecialControl, kType, ref, uint32_t(1), &special), 0);
    EXPECT_EQ(special, 0u);
}

TEST_F(EffectProcessTest, WithoutMasterBypassTheSwitchDoesNothing) {
    Start(
        [](CTestProcess& p) { p.AddControl(new CPluginControl_Linear(2, "Gain", 0, 1, 0.1, 0, 0, nullptr, nullptr)); });
    uint8_t on = 9;
    // The call still succeeds. The missing master control shows in the state query, which writes 0
    // over the 9, and in the empty list of changes.
    EXPECT_EQ(Routine(sel::kSetBypassState, kType, ref, int32_t(0), uint8_t(1)), 0);
    EXPECT_EQ(Routine(sel::kGetBypassState, kType, ref, int32_t(0), &on), 0);
    EXPECT_EQ(on, 0);
    EXPECT_TRUE(process->changed.empty());
    EXPECT_EQ(process->Bypass(), 0);
}

// The bypass has no entry in the controls chunk, so nothing is left to store and the chunk is not
// listed. The process's own chunk then takes index 1.
TEST_F(EffectProcessTest, AProcessWithOnlyTheBypassHidesTheControlsChunk) {
    Start([](CTestProcess& p) {
        p.AddControl(new CPluginControl_OnOff(1, "Bypass", 0, 0));
        p.SetMasterBypassControl(1);
        p.AddChunk(FourCC("All "), "Complete State", 100);
    });
    int32_t count = 0;
    EXPECT_EQ(Routine(sel::kGetChunkCount, kType, ref, &count), 0);
    EXPECT_EQ(count, 1);
    uint32_t id = 0;
    EXPECT_EQ(Routine(sel::kGetChunkID, kType, ref, int32_t(1), &id), 0);
    EXPECT_EQ(id, FourCC("All "));
    // With one chunk listed, 0, 2 and -1 are all out of range. The ID is still written, as four
    // spaces, and does not keep its earlier value.
    for (int32_t index : {0, 2, -1}) {
        EXPECT_EQ(Routine(sel::kGetChunkID, kType, ref, index, &id), err::kChunk) << index;
        EXPECT_EQ(id, FourCC("    "));
    }
    int32_t size = 0;
    EXPECT_EQ(Routine(sel::kGetChunkSize, kType, ref, FourCC("All "), &size), 0);
    // The 100 bytes given to AddChunk are data alone; the answered size adds the 56 of the header.
    EXPECT_EQ(size, 156);
    unsigned char name[256] = {};
    EXPECT_EQ(Routine(sel::kGetChunkName, kType, ref, FourCC("All "), name), 0);
    EXPECT_EQ(PString(name), "Complete State");
    // A length of 3 is put in as a mark that any write to the name would change.
    name[0] = 3;
    EXPECT_EQ(Routine(sel::kGetChunkName, kType, ref, FourCC("none"), name), 0);
    EXPECT_EQ(name[0], 3) << "an unknown ID leaves the text";
}

// A port slot holds one record at a time. A second connect is refused and keeps the first record,
// and a slot has to be emptied before it can be used again.
TEST_F(EffectProcessTest, PortConnections) {
    Start(nullptr);
    SPortRecord a{}, b{};
    const auto A = reinterpret_cast<intptr_t>(&a), B = reinterpret_cast<intptr_t>(&b);
    EXPECT_EQ(Routine(sel::kConnectInput, kType, ref, int32_t(1), A), 0);
    EXPECT_EQ(Routine(sel::kConnectInput, kType, ref, int32_t(1), B), err::kInputInUse);
    EXPECT_EQ(process->InputPort(1), &a);
    EXPECT_EQ(Routine(sel::kConnectInput, kType, ref, int32_t(1), intptr_t(0)), 0) << "null empties the slot";
    EXPECT_EQ(process->InputPort(1), nullptr);
    // The null connect has already emptied the slot, so the disconnect finds nothing to release.
    EXPECT_EQ(Routine(sel::kDisconnectInput, kType, ref, int32_t(1)), err::kNotConnected);

    // 48 is the highest port number; 49 is refused in the loop below.
    EXPECT_EQ(Routine(sel::kConnectOutput, kType, ref, int32_t(48), A), 0);
    EXPECT_EQ(Routine(sel::kConnectOutput, kType, ref, int32_t(48), B), err::kOutputInUse);
    uint8_t flag = 9;
    EXPECT_EQ(Routine(sel::kIsOutputConnected, kType, ref, int32_t(48), &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Routine(sel::kIsOutputAvailable, kType, ref, int32_t(48), &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Routine(sel::kDisconnectOutput, kType, ref, int32_t(48)), 0);
    EXPECT_EQ(Routine(sel::kDisconnectOutput, kType, ref, int32_t(48)), err::kNotConnected);
    EXPECT_EQ(Routine(sel::kIsOutputAvailable, kType, ref, int32_t(48), &flag), 0);
    EXPECT_EQ(flag, 1);

    // 0 and 49 lie directly outside the valid range of 1 to 48.
    for (int32_t port : {0, 49, -1}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Routine(sel::kIsInputConnected, kType, ref, port, &flag), err::kPortRange);
        EXPECT_EQ(Routine(sel::kIsOutputConnected, kType, ref, port, &flag), err::kPortRange);
        EXPECT_EQ(Routine(sel::kConnectInput, kType, ref, port, A), err::kPortRange);
        EXPECT_EQ(Routine(sel::kConnectOutput, kType, ref, port, A), err::kPortRange);
        EXPECT_EQ(Routine(sel::kDisconnectInput, kType, ref, port), err::kPortRange);
        EXPECT_EQ(Routine(sel::kDisconnectOutput, kType, ref, port), err::kPortRange);
        // For a port out of range kIsOutputAvailable differs from the other calls: it answers 0 as
        // its result and reports the port as not available. The 9 makes sure that the flag is
        // really written.
        flag = 9;
        EXPECT_EQ(Routine(sel::kIsOutputAvailable, kType, ref, port, &flag), 0);
        EXPECT_EQ(flag, 0);
    }
}

TEST_F(EffectProcessTest, KeyInputPortSetsAndClearsTheKeyInputFlag) {
    Start(nullptr, false, kOfflineStereo);
    // The port numbers below depend on this: 3 is the key input, and 2 stands for a port that is
    // not.
    ASSERT_EQ(process->KeyInputStem(), 3);
    SPortRecord key{};
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(2), reinterpret_cast<intptr_t>(&key)), 0);
    EXPECT_EQ(process->KeyInputActive(), 0);
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(3), reinterpret_cast<intptr_t>(&key)), 0);
    EXPECT_EQ(process->KeyInputActive(), 1);
    EXPECT_EQ(Routine(sel::kDisconnectInput, kOfflineStereo, ref, int32_t(3)), 0);
    EXPECT_EQ(process->KeyInputActive(), 0);

    // Connecting null to the key-input port empties it and clears the flag as a disconnect does.
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(3), reinterpret_cast<intptr_t>(&key)), 0);
    EXPECT_EQ(process->KeyInputActive(), 1);
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(3), intptr_t(0)), 0);
    EXPECT_EQ(process->KeyInputActive(), 0);
    EXPECT_EQ(process->InputPort(3), nullptr);
    // Null to another port leaves the flag alone.
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(3), reinterpret_cast<intptr_t>(&key)), 0);
    EXPECT_EQ(Routine(sel::kConnectInput, kOfflineStereo, ref, int32_t(2), intptr_t(0)), 0);
    EXPECT_EQ(process->KeyInputActive(), 1);
}

TEST_F(EffectProcessTest, FormatsRegionsAndRendering) {
    Start(&BypassAndThreeLinear);
    SFicAudioFormat format{};
    // A mark in a field the default format must leave untouched, while the call fills in the other
    // four.
    format.reserved = 77;
    EXPECT_EQ(Routine(sel::kGetDefaultFormat, kType, ref, int16_t(0), int16_t(0), &format), 0);
    EXPECT_EQ(format.reserved, 77);
    EXPECT_EQ(format.a, 1);
    EXPECT_EQ(format.b, 2);
    EXPECT_EQ(format.c, 1);
    EXPECT_EQ(format.rate, 44100.0f);
    EXPECT_EQ(Routine(sel::kCheckFormat, kType, ref, int16_t(0), int16_t(0), &format), 0);
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list.
    for (auto spoil : {+[](SFicAudioFormat& f) { f.b = 1; }, +[](SFicAudioFormat& f) { f.rate = 0; }}) {
        SFicAudioFormat bad = format;
        spoil(bad);
        EXPECT_EQ(Routine(sel::kCheckFormat, kType, ref, int16_t(0), int16_t(0), &bad), err::kBadFormat);
    }

    float in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    // The input carries 8 samples and a region that starts at 100 with length 500. The output
    // begins with an empty region, so the numbers checked below can come from kPropagateRegion
    // alone.
    SPortRecord input{in, 8, 100, 500}, output{out, 8, 0, 0};
    EXPECT_EQ(Routine(sel::kConnectInput, kType, ref, int32_t(1), reinterpret_cast<intptr_t>(&input)), 0);
    EXPECT_EQ(Routine(sel::kConnectOutput, kType, ref, int32_t(1), reinterpret_cast<intptr_t>(&output)), 0);
    EXPECT_EQ(Routine(sel::kPropagateRegion, kType, ref), 0);
    EXPECT_EQ(output.regionStart, 100);
    EXPECT_EQ(output.regionLength, 500);

    int32_t counter = 1000;
    EXPECT_EQ(Routine(sel::kRenderAndCount, kType, ref, &counter), 0);
    // The counter grows by the 8 samples rendered: 1000 becomes 1008 here and 1016 after the
    // second call. It advances under bypass too.
    EXPECT_EQ(counter, 1008);
    EXPECT_EQ(out[7], 8.0f);
    EXPECT_EQ(Routine(sel::kSetBypassState, kType, ref, int32_t(0), uint8_t(1)), 0);
    EXPECT_EQ(Routine(sel::kRenderAndCount, kType, ref, &counter), 0);
    EXPECT_EQ(counter, 1016);
    EXPECT_EQ(out[7], 0.0f) << "the test process renders silence while bypassed";
    // Both records are locals of this test, so the process gives up its pointers to them before
    // they go out of scope.
    EXPECT_EQ(Routine(sel::kDisconnectInput, kType, ref, int32_t(1)), 0);
    EXPECT_EQ(Routine(sel::kDisconnectOutput, kType, ref, int32_t(1)), 0);
}

// The page tables that the build writes into the module's resource file.
TEST_F(EffectProcessTest, PageTablesOfTheModuleResourceFile) {
    // The static switches are set before the group and its process are made, so that both are
    // built with them.
    CTestGroup::sLsgType = true;
    CTestProcess::sAddControls = nullptr;
    auto& g = MakeGroup<CTestGroup>(WRAPPER_MODULE_PATH);
    g.EnableTypes(1);
    const uint32_t lsg = identity::kMonoType;
    ProcRef r = 0;
    // The host has the module's resource file current when it creates a process.
    const std::string path = WRAPPER_MODULE_PATH;
    Str255 name = {};
    // The name is a length byte followed by the characters, without a closing zero. One length
    // byte allows a path of at most 255 characters.
    name[0] = uint8_t(path.size());
    std::memcpy(name + 1, path.data(), path.size());
    SHostFileSpec spec{};
    ASSERT_EQ(CorvMakeFileSpec(name, &spec), 0);
    const ResFileRef current = CorvOpenResFileReadOnly(&spec);
    ASSERT_NE(current, kNoResFile);
    ASSERT_EQ(Routine(sel::kCreateProcess, lsg, &r), 0);
    const uint32_t h8 = FourCC("SfH8"), f6 = FourCC("SfF6"), g7 = FourCC("SfG7");
    // Each row gives a surface, the number of slots it shows and the expected number of pages. For
    // SfH8 six pages of one slot become two pages of five and one page of eight; -1 is the answer
    // where no pages fit the request.
    struct {
        uint32_t surface;
        int16_t slots;
        int32_t pages;
    } counts[] = {
        {h8, 1, 6}, {h8, 5, 2}, {h8, 8, 1}, {h8, -1, 6}, {f6, 8, 2}, {f6, 16, -1}, {g7, 16, 1}, {g7, 32, -1},
    };
    for (const auto& c : counts)
        EXPECT_EQ(Routine(sel::kGetPageCount, lsg, r, c.surface, c.slots), c.pages) << c.surface << " " << c.slots;
    // Two table pages of width 8 on a surface of 16; one row of width 1 per slot.
    EXPECT_EQ(Routine(sel::kGetPageControl, lsg, r, FourCC("SfF6"), int16_t(8), int16_t(1), int16_t(4)), 2);
    // Pages and slots count from 0 here. The six controls of SfH8 fill slots 0 to 5 of the one
    // page of eight, so slot 5 holds control 8 and slot 6 answers 0 for empty.
    EXPECT_EQ(Routine(sel::kGetPageControl, lsg, r, FourCC("SfH8"), int16_t(8), int16_t(0), int16_t(5)), 8);
    EXPECT_EQ(Routine(sel::kGetPageControl, lsg, r, FourCC("SfH8"), int16_t(8), int16_t(0), int16_t(6)), 0);
    EXPECT_EQ(Routine(sel::kGetPageControl, lsg, r, FourCC("SfH8"), int16_t(5), int16_t(1), int16_t(0)), 2);
    EXPECT_EQ(Routine(sel::kGetPageControl, lsg, r, FourCC("SfA1"), int16_t(12), int16_t(0), int16_t(6)), 1);
    EXPECT_EQ(Routine(sel::kHasPageTable, lsg, r, FourCC("SfH8"), int16_t(5)), 1);
    // There is no table of width 8 for SfH8, although the page count above answers one page for
    // eight slots. Pages can thus be laid out from a table of another width, and this call tells
    // the two situations apart.
    EXPECT_EQ(Routine(sel::kHasPageTable, lsg, r, FourCC("SfH8"), int16_t(8)), 0);
    EXPECT_EQ(Routine(sel::kHasPageTable, lsg, r, FourCC("SfH8"), int16_t(-1)), 1);
    EXPECT_EQ(Routine(sel::kHasPageTable, lsg, r, FourCC("Sx99"), int16_t(-1)), 0);
    EXPECT_EQ(Routine(sel::kDeleteProcess, lsg, r), 0);
    // The test opened this file in the host's place and closes it itself, after the process is
    // gone.
    CorvCloseResFile(current);
}

}  // namespace
