// Process types: creating, numbering, addressing and deleting processes, capabilities, stem
// formats, chunk stamping and the values passed on to processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "simhost/SimHost.h"

namespace {

using namespace fwtest;

// Drives the types mainly through the group, as a host would. No process exists at the start, so a
// test knows that the first reference it creates is 1.
class TypeTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        group->EnableTypes(3);
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. The reference
    // starts at -1, so a creation that wrote nothing can't be taken for a valid number.
    ProcRef Create(uint32_t type = kOfflineMono) {
        ProcRef ref = -1;
        EXPECT_EQ(group->CreateProcess(type, &ref), 0);
        return ref;
    }
    // A cast to a reference throws std::bad_cast if the type is of another class, so there is no
    // null to check for.
    CEffectType& Type(uint32_t id) { return dynamic_cast<CEffectType&>(*group->FindTypeByID(id)); }

    CTestGroup* group = nullptr;
};

TEST_F(TypeTest, ReferencesAreTheSmallestFreePositiveNumbers) {
    EXPECT_EQ(Create(), 1);
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(Create(), 3);
    EXPECT_EQ(Create(kOfflineStereo), 1) << "each type numbers its own processes";
    // Leaves 1 and 3 in use, so the next creation fills the gap with 2 and the one after it gets
    // 4. The final count of 4 covers the mono type alone, without the stereo process.
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, 2), 0);
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(Create(), 4);
    EXPECT_EQ(Type(kOfflineMono).GetProcessCount(), 4);
}

TEST_F(TypeTest, AbsentReferencesAnswerNoSuchProcessOrZero) {
    const ProcRef live = Create();
    // The live reference is 1, so the values are 0, -1, 2 and 65537. The last one has 1 in its low
    // 16 bits and would find the live process if the reference were cut to a short before the
    // lookup.
    for (ProcRef ref : {0, -1, live + 1, 65536 + live}) {
        int16_t count = 5;
        EXPECT_EQ(group->OnProcess<&CProcess::GetControlCount>(kOfflineMono, ref, &count), err::kNoSuchProcess) << ref;
        EXPECT_EQ(count, 5) << "nothing written";
        EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), err::kNoSuchProcess);
        // The null output does no harm, because the lookup fails before the process method is
        // called.
        EXPECT_EQ(group->OnProcess<&CProcess::GetChangeCount>(kOfflineMono, ref, nullptr), err::kNoSuchProcess);

        SFicQDLAutoElem* elements = nullptr;
        // For these methods the result is itself the answer, such as a count, so an absent process
        // must give 0; an error code would be read as a value.
        EXPECT_EQ(group->OnProcessOrZero<&CProcess::GetBusAutomationElements>(kOfflineMono, ref, 1, &elements), 0);
        EXPECT_EQ(group->OnProcessOrZero<&CProcess::GetBusAutomationData>(kOfflineMono, ref, 1, &elements), 0);
        EXPECT_EQ(group->OnProcessOrZero<&CProcess::GetPageCount>(kOfflineMono, ref, FourCC("SfH8"), 8), 0);
        EXPECT_EQ(group->OnProcessOrZero<&CProcess::GetPageControl>(kOfflineMono, ref, FourCC("SfH8"), 8, 0, 0), 0);
        EXPECT_EQ(group->OnProcessOrZero<&CProcess::HasPageTable>(kOfflineMono, ref, FourCC("SfH8"), -1), 0);
    }
    // None of the four failed deletions above may have removed the live process.
    EXPECT_EQ(Type(kOfflineMono).GetProcessCount(), 1);
}

TEST_F(TypeTest, NewProcessIsSetUpInOrderAndTornDownOnDeletion) {
    // Set before the process exists, so the log shows the type handing the group's values to a new
    // process.
    group->SetSampleRate(48000);
    group->SetSharedValue(17);
    CTestProcess::sLog.clear();
    const ProcRef ref = Create(kOfflineStereo);
    // The order matters: the type and both numbers are known before Initialize runs, and the
    // host's values arrive after it. The index is 2 because stereo is the second type the group
    // defines.
    EXPECT_EQ(CTestProcess::sLog,
              (std::vector<std::string>{"SetProcessType", "SetTypeIndex 2", "SetProcessReference 1",
                                        "Initialize (type recorded)", "SetSampleRate 48000", "SetSharedValue 17"}));
    CTestProcess::sLog.clear();
    EXPECT_EQ(group->DeleteProcess(kOfflineStereo, ref), 0);
    // Teardown is a separate step before the destructor, so overrides in derived classes still run
    // while the object is whole.
    EXPECT_EQ(CTestProcess::sLog, (std::vector<std::string>{"Teardown", "destroyed"}));
}

TEST_F(TypeTest, FailingInitialisationReleasesTheProcess) {
    // Makes CTestProcess::Initialize throw after the type has already recorded itself and numbered
    // the process, so a partly set-up object has to be cleaned up.
    CTestProcess::sInit = EInit::kThrow;
    ProcRef ref = -1;
    try {
        group->CreateProcess(kOfflineMono, &ref);
        ADD_FAILURE() << "the failure is thrown on";
    } catch (const CORBError& e) {
        EXPECT_EQ(e.Code(), err::kMissing);
    }
    EXPECT_EQ(CTestProcess::sLive, 0);
    EXPECT_EQ(CTestProcess::sLog.back(), "destroyed");
    EXPECT_EQ(Type(kOfflineMono).GetProcessCount(), 0);
    // Creation overwrote the initial -1 with 0, which is not a valid reference.
    EXPECT_EQ(ref, 0);

    CTestProcess::sInit = EInit::kSucceed;
    // The failed attempt must not use up its number, so the next process is again 1.
    EXPECT_EQ(Create(), 1);
}

TEST_F(TypeTest, RealTimeCreationNeedsAnAdaptableProcess) {
    // A plain effect process cannot be wrapped; a port-driven one can (the adaptor's own tests).
    const struct {
        CEffectType::Factory factory;
        int32_t result;
    } cases[] = {{&NewPlainProcess, err::kNotEffectType}, {&NewNothing, err::kMissing}};
    for (const auto& c : cases) {
        // The same type gets a new factory for each case. NewPlainProcess makes a process that
        // can't be wrapped, NewNothing answers null; both failures come back as results, not as
        // exceptions.
        Type(kRealTime).SetFactory(c.factory);
        ProcRef ref = -1;
        EXPECT_EQ(group->CreateProcess(kRealTime, &ref), c.result);
        EXPECT_EQ(ref, 0);
        EXPECT_EQ(Type(kRealTime).GetProcessCount(), 0) << "the process is not left behind";
        EXPECT_EQ(group->LiveProcessCount(), 0);
    }
    EXPECT_EQ(CTestProcess::sLive, 0);
}

TEST_F(TypeTest, EffectEventsNeedAnEffectProcess) {
    const ProcRef ref = Create();
    EventRecord event{};
    EXPECT_EQ(group->HandleEffectEvent(kOfflineMono, ref, &event), 0);
    // No second process was created, so the next number finds nothing.
    EXPECT_EQ(group->HandleEffectEvent(kOfflineMono, ref + 1, &event), err::kNoSuchProcess);
}

TEST_F(TypeTest, Capabilities) {
    CEffectType& realTime = Type(kRealTime);
    CEffectType& offline = Type(kOfflineMono);
    // Code 41 is added to both types by hand and must then answer 1. Code 38 is added to neither,
    // so the different answers for it come from the types' own classes.
    realTime.AddCapability(41);
    offline.AddCapability(41);
    struct {
        CEffectType* type;
        int32_t code;
        int32_t expected;
    } cases[] = {
        {&realTime, 41, 1},
        {&realTime, 30, 1},
        {&realTime, 38, 1},
        {&offline, 41, 1},
        {&offline, 30, 1},
        {&offline, 38, 0},
        {&offline, 7, 1},
        {&offline, 29, 1},
        {&offline, 21, 2},
        {&offline, 5, 0},
        {&Type(kOfflineStereo), 5, 3},  // key input: input channels + 1
    };
    // A code the type lacks is not an error: the call succeeds and the value is 0.
    for (const auto& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(c.type->GetCapability(c.code, &value), 0);
        EXPECT_EQ(value, c.expected) << "capability " << c.code;
    }
    // The mono type answered 0 for this code in the table. Once added, it answers input channels
    // plus one, here 1 + 1.
    offline.AddCapability(5);
    int32_t value = 0;
    offline.GetCapability(5, &value);
    EXPECT_EQ(value, 2);
}

TEST(StemFormats, ChannelCountsAndUnknownCodes) {
    // Indexed by format code, so the order of the numbers is the test: codes 3 and 4 both have
    // four channels, and code 10 has eight.
    const int16_t expected[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8};
    for (int32_t code = 0; code <= 10; ++code) EXPECT_EQ(StemFormat::ChannelCount(code), expected[code]) << code;
    // These lie on both sides of the valid range. The code -1 is left out because SetStemFormats
    // accepts it, as the next test shows.
    for (int32_t code : {-2, 11, 1000}) {
        try {
            StemFormat::ChannelCount(code);
            ADD_FAILURE() << code;
        } catch (const CORBError& e) {
            EXPECT_EQ(e.Code(), err::kUnexpected);
        }
    }
}

TEST_F(TypeTest, SetStemFormats) {
    CEffectType& type = Type(kOfflineMono);
    // The input format here is a known one and only the output code 11 is not. The unchanged input
    // afterwards shows that nothing is stored before the whole set has been accepted.
    EXPECT_THROW(type.SetStemFormats(1, 11, 0), CORBError);
    EXPECT_EQ(type.InputChannels(), 1) << "a refused format changes nothing";
    EXPECT_EQ(type.InputStemFormat(), 0);

    // An input format of -1 counts as one channel but is reported back as -1, while output format
    // 10 gives eight channels.
    type.SetStemFormats(-1, 10, 4);
    EXPECT_EQ(type.InputChannels(), 1);
    EXPECT_EQ(type.OutputChannels(), 8);
    SFicPlugInStemFormats formats{};
    EXPECT_EQ(group->GetStemFormats(kOfflineMono, 0, &formats), 0);
    EXPECT_EQ(formats.input, -1);
    EXPECT_EQ(formats.output, 10);
    EXPECT_EQ(formats.third, 4);

    // A type without stem formats of its own answers the neutral record.
    CProcessType plain;
    // The record still holds the values of the mono type, so -100 shows that the plain type really
    // fills it in.
    EXPECT_EQ(plain.GetStemFormats(&formats), 0);
    EXPECT_EQ(formats.input, -100);
}

TEST_F(TypeTest, ChunksAreStampedAndForeignOnesRefused) {
    const ProcRef ref = Create();
    SFicPlugInChunk chunk{};
    // A preset name length, to show that GetChunk empties the name when it stamps the record.
    chunk.name[0] = 5;
    EXPECT_EQ(group->GetChunk(kOfflineMono, ref, FourCC("elck"), &chunk), 0);
    // The 56 bytes of the header plus 4 bytes of marker make 60.
    EXPECT_EQ(chunk.size, 60) << "the controls chunk of a process without controls: the marker alone";
    EXPECT_EQ(chunk.version, 7);
    EXPECT_EQ(chunk.manufacturerID, kManufacturer);
    EXPECT_EQ(chunk.productID, kProduct);
    EXPECT_EQ(chunk.typeID, kOfflineMono);
    EXPECT_EQ(chunk.chunkID, FourCC("elck"));
    EXPECT_EQ(chunk.name[0], 0);

    uint8_t equal = 0;
    CTestProcess::sLog.clear();
    EXPECT_EQ(group->SetChunk(kOfflineMono, ref, FourCC("elck"), &chunk), 0);
    EXPECT_EQ(group->CompareChunk(kOfflineMono, ref, &chunk, &equal), 0);
    // With sOwnChunks off, the test process just logs these calls and accepts them, so the log
    // shows what the type let through without the content being parsed.
    EXPECT_EQ(CTestProcess::sLog, (std::vector<std::string>{"SetChunk", "CompareChunk"}));

    SFicPlugInChunk foreign = chunk;
    foreign.manufacturerID = FourCC("XXXw");
    EXPECT_EQ(group->SetChunk(kOfflineMono, ref, FourCC("elck"), &foreign), err::kChunk);
    EXPECT_EQ(group->CompareChunk(kOfflineMono, ref, &foreign, &equal), err::kChunk);
    // Starts again from the good record, so that the product ID is the one wrong field and the
    // refusal can't be due to the manufacturer.
    foreign = chunk;
    foreign.productID = FourCC("XXX1");
    EXPECT_EQ(group->SetChunk(kOfflineMono, ref, FourCC("elck"), &foreign), err::kChunk);
    EXPECT_EQ(group->CompareChunk(kOfflineMono, ref, &foreign, &equal), err::kChunk);
    EXPECT_EQ(CTestProcess::sLog.size(), 2u) << "refused records do not reach the process";
}

// A record whose size field says it is shorter than its 56-byte header is refused before any
// field behind the size is read. Each record is allocated with exactly the size it claims, so a
// read of the identity fields behind it is an overflow that AddressSanitizer reports.
TEST_F(TypeTest, RecordsShorterThanTheirHeaderAreRefusedUnread) {
    const ProcRef ref = Create();
    CTestProcess::sLog.clear();
    // The sizes run from the size field alone up to 55, one byte short of the header.
    for (const int32_t size : {4, 8, 12, 16, 24, 55}) {
        SCOPED_TRACE(size);
        void* memory = std::malloc(size_t(size));
        ASSERT_NE(memory, nullptr);
        // The size, then as much of the right identity as the record holds.
        const int32_t fields[] = {
            size, 7, int32_t(kManufacturer), int32_t(kProduct), int32_t(kOfflineMono), int32_t(FourCC("elck"))};
        std::memset(memory, 0, size_t(size));
        // Copies whole fields up to the record's end and at most the six that exist: 16 bytes for
        // size 16, 24 bytes for size 55. The identity is right as far as it goes, so a refusal
        // must come from the size.
        std::memcpy(memory, fields, std::min(sizeof fields, size_t(size)) / 4 * 4);
        auto* chunk = static_cast<SFicPlugInChunk*>(memory);
        uint8_t equal = 7;
        // Each record goes in through the host's entry and directly to the type, since both paths
        // must refuse it before reading on.
        EXPECT_EQ(Routine(sel::kSetChunk, kOfflineMono, ref, FourCC("elck"), chunk), err::kChunk);
        EXPECT_EQ(Routine(sel::kCompareChunk, kOfflineMono, ref, chunk, &equal), err::kChunk);
        EXPECT_EQ(Type(kOfflineMono).SetChunk(ref, FourCC("elck"), chunk), err::kChunk);
        EXPECT_EQ(Type(kOfflineMono).CompareChunk(ref, chunk, &equal), err::kChunk);
        std::free(memory);
    }
    // A negative size is as short.
    int32_t negative = -1;
    // The record is this one integer, so reading anything behind the size would leave the
    // variable.
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(&negative);
    EXPECT_EQ(Routine(sel::kSetChunk, kOfflineMono, ref, FourCC("elck"), chunk), err::kChunk);
    EXPECT_TRUE(CTestProcess::sLog.empty()) << "refused records do not reach the process";

    // Exactly the header, with the right identity, is a record (without data).
    std::vector<int32_t> header(kChunkHeaderSize / 4, 0);
    auto* bare = reinterpret_cast<SFicPlugInChunk*>(header.data());
    // The type ID stays 0 and the record is still accepted: acceptance rests on the size, the
    // manufacturer and the product.
    bare->size = kChunkHeaderSize;
    bare->manufacturerID = kManufacturer;
    bare->productID = kProduct;
    EXPECT_EQ(Routine(sel::kSetChunk, kOfflineMono, ref, FourCC("elck"), bare), 0);
    EXPECT_EQ(CTestProcess::sLog, std::vector<std::string>{"SetChunk"});
}

TEST_F(TypeTest, StereoModeFallbackForNamedString2) {
    unsigned char text[256] = {};
    const ProcRef stereo = Create(kOfflineStereo);
    // An effect process answers 0 and writes nothing for a string it has not registered.
    EXPECT_EQ(group->GetNamedString(kOfflineStereo, stereo, 2, text), 0);
    EXPECT_EQ(text[0], 0);
    // Only an error of the type turns into the stereo text.
    EXPECT_EQ(group->GetNamedString(kOfflineStereo, 99, 2, text), 0);
    EXPECT_EQ(PString(text), "stereo mode");

    text[0] = 0;
    EXPECT_EQ(group->GetNamedString(kOfflineStereo, 99, 3, text), err::kNoSuchProcess);
    Create(kOfflineMono);
    // String 2 again, but of the mono type: the error is passed on and the text stays untouched,
    // so the fallback depends on the type as well as on the string number.
    EXPECT_EQ(group->GetNamedString(kOfflineMono, 99, 2, text), err::kNoSuchProcess);
    EXPECT_EQ(text[0], 0);
}

TEST_F(TypeTest, HostWideValuesReachEveryProcess) {
    const ProcRef a = Create();
    const ProcRef b = Create(kOfflineStereo);
    EXPECT_EQ(group->SetSampleRate(96000), 0);
    // The format is 9 and the offset 120; both are read back from the processes below.
    SFicTimeCodeInfo info{9, 120, {0, 0}};
    EXPECT_EQ(group->SetTimeCodeInfo(&info), 0);
    EXPECT_EQ(group->NotifyTypes(1, 555), 0);
    EXPECT_EQ(group->SetSharedValue(33), 0);
    EXPECT_EQ(group->GetSampleRate(), 96000);
    EXPECT_EQ(group->HostValueA(), 555);

    // One process of each type is checked, because a value handed to the first type alone would
    // otherwise go unnoticed.
    for (auto [type, ref] : {std::pair{kOfflineMono, a}, std::pair{kOfflineStereo, b}}) {
        auto* process = dynamic_cast<CTestProcess*>(group->FindTypeByID(type)->FindProcess(ref));
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->SampleRate(), 96000);
        EXPECT_EQ(process->GetTimeCodeFormat(), 9);
        EXPECT_EQ(process->GetTimeCodeOffset(), 120);
        EXPECT_EQ(process->HostValueA(), 555);
        EXPECT_EQ(process->sharedValue, 33);
    }

    // A type built afterwards starts from the group's values.
    CEffectTypeBW later(FourCC("LATE"), kProduct, 2);
    // This type is never added to the group, yet it must pick up the group's values. Being local,
    // it also has to take its process with it at the end of the test, before TearDown counts the
    // live ones.
    later.SetFactory(&NewTestProcess);
    ProcRef ref = 0;
    ASSERT_EQ(later.CreateProcess(&ref), 0);
    EXPECT_EQ(later.FindProcess(ref)->SampleRate(), 96000);
    EXPECT_EQ(later.FindProcess(ref)->GetTimeCodeFormat(), 9);
}

TEST_F(TypeTest, TypeIDStringAndReservedAnswers) {
    unsigned char text[256] = {};
    EXPECT_EQ(Type(kOfflineMono).GetTypeIDString(text), 0);
    // With no resource name set, the type ID itself is the text; a resource name takes its place.
    EXPECT_EQ(PString(text), "TSTa");
    Type(kOfflineMono).SetResourceName("Pages");
    Type(kOfflineMono).GetTypeIDString(text);
    EXPECT_EQ(PString(text), "Pages");

    uint8_t flag = 1;
    int32_t value = 1;
    EXPECT_EQ(group->GetReservedPair(kOfflineMono, 0, &flag, &value), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(value, 0);
    // A missing output is answered with an error before anything is written through it.
    EXPECT_EQ(group->GetReservedPair(kOfflineMono, 0, nullptr, &value), err::kNullOut);
    EXPECT_EQ(group->GetReservedLong(kOfflineMono, 0, nullptr), err::kNullOut);
    EXPECT_EQ(group->GetReservedOne(kOfflineMono, 0, 0, 0, &value), 0);
    EXPECT_EQ(value, 1);
}

}  // namespace
