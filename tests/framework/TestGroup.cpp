/*
 * Supplies the plug-in, the processes and the fixtures that the framework tests run on. CTestGroup
 * defines a mono, a stereo and a real-time type, and the CTestProcess objects made by their
 * factories log calls before passing most of them to the real base class. Static switches steer
 * failures and variants; FrameworkTest::SetUp puts them back, so a test must set them after that
 * and before the code that reads them runs. FrameworkTest::TearDown deletes the group first and
 * then checks that nothing is left over in the simulated host. The other helpers write temporary
 * resource files and play the host's part in returning control values.
 */
#include "TestGroup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "base/CORBError.h"
#include "framework/adaptor/HostObjects.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace fwtest {

// The hook adds its controls during construction, before SetProcessType is called, so it must not
// rely on the process's type.
CTestProcess::CTestProcess() {
    ++sLive;
    if (sAddControls != nullptr) sAddControls(*this);
}
CTestProcess::~CTestProcess() {
    --sLive;
    sLog.push_back("destroyed");
}

// The process keeps no channel counts of its own but asks its type, so these answers need a
// recorded type.
int32_t CTestProcess::GetInputChannelCount(int16_t* count) { return fType->GetInputChannelCount(0, count); }
int32_t CTestProcess::GetOutputChannelCount(int16_t* count) { return fType->GetOutputChannelCount(0, count); }

// This and the following overrides log before calling the base, so the entry is there even if the
// base call throws.
void CTestProcess::SetProcessType(CProcessType* type) {
    sLog.push_back("SetProcessType");
    CEffectProcessBW::SetProcessType(type);
}
void CTestProcess::SetTypeIndex(int16_t index) {
    sLog.push_back("SetTypeIndex " + std::to_string(index));
    CEffectProcessBW::SetTypeIndex(index);
}
void CTestProcess::SetProcessReference(int16_t reference) {
    sLog.push_back("SetProcessReference " + std::to_string(reference));
    CEffectProcessBW::SetProcessReference(reference);
}
// The log entry tells whether the type was already recorded. Both forced failures leave before the
// base initialisation, one by exception and one by result, so callers can be tested against
// either.
int32_t CTestProcess::Initialize() {
    sLog.push_back(GetRecordedType() != nullptr ? "Initialize (type recorded)" : "Initialize");
    if (sInit == EInit::kThrow) throw CORBError(err::kMissing);
    if (sInit == EInit::kAnswerError) return err::kUnexpected;
    return CEffectProcessBW::Initialize();
}
void CTestProcess::Teardown() {
    sLog.push_back("Teardown");
    CEffectProcessBW::Teardown();
    // Thrown after the base has finished, so the forced failure doesn't itself leave resources
    // behind.
    if (sTeardownThrows) throw CORBError(err::kMissing);
}
int32_t CTestProcess::SetSampleRate(int32_t rate) {
    sLog.push_back("SetSampleRate " + std::to_string(rate));
    return CEffectProcessBW::SetSampleRate(rate);
}
// Keeps the value for tests to read and does not call the base.
int32_t CTestProcess::SetSharedValue(int32_t value) {
    sLog.push_back("SetSharedValue " + std::to_string(value));
    sharedValue = value;
    return 0;
}
// Unless a test asks for real chunk handling, the record is accepted without a look at its data.
// CompareChunk likewise calls any record equal, which lets tests concentrate on what reaches the
// process.
int32_t CTestProcess::SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) {
    sLog.push_back("SetChunk");
    return sOwnChunks ? CEffectProcessBW::SetChunk(chunkID, chunk) : 0;
}
int32_t CTestProcess::CompareChunk(SFicPlugInChunk* chunk, uint8_t* equal) {
    sLog.push_back("CompareChunk");
    if (sOwnChunks) return CEffectProcessBW::CompareChunk(chunk, equal);
    *equal = 1;
    return 0;
}
// Copies input to output port by port, counting ports from 1, or writes silence when bypassed. The
// shorter side sets the length: 64 samples in and room for 32 out copies 32. The result is the
// input length of port 1, or 0 if that port has no input.
int32_t CTestProcess::Render(uint8_t bypass) {
    ++renders;
    for (int32_t port = 1; port <= kPortCount; ++port) {
        const SPortRecord* in = InputPort(port);
        SPortRecord* out = OutputPort(port);
        // A port needs both sides connected; one without is skipped and the others are still
        // rendered.
        if (in == nullptr || out == nullptr) continue;
        for (int32_t i = 0; i < std::min(in->sampleCount, out->sampleCount); ++i)
            out->buffer[i] = bypass ? 0.0f : in->buffer[i];
    }
    const SPortRecord* first = InputPort(1);
    return first != nullptr ? first->sampleCount : 0;
}
int32_t CTestProcess::RenderAndCount(int32_t* count) {
    // Recorded before the forced result is looked at, so a test sees what was passed in even when
    // rendering fails. A null pointer is recorded as -1.
    counterIn = count != nullptr ? *count : -1;
    if (sRenderResult != 0) return sRenderResult;
    return CEffectProcessBW::RenderAndCount(count);
}
void CTestProcess::ControlValueChanged(int32_t index) { changed.push_back(index); }
int32_t CTestProcess::HandleMessage(void*) {
    ++messages;
    return 0;
}
int32_t CTestProcess::SetControlHighlight(int32_t index, int16_t on, int16_t colour, int32_t state,
                                          const uint8_t* text) {
    // Throws before the base is reached, so the highlight is not changed.
    if (sHighlightThrows) throw CORBError(err::kMissing);
    return CEffectProcessBW::SetControlHighlight(index, on, colour, state, text);
}

int32_t CPlainEffectProcess::GetInputChannelCount(int16_t* count) { return fType->GetInputChannelCount(0, count); }
int32_t CPlainEffectProcess::GetOutputChannelCount(int16_t* count) { return fType->GetOutputChannelCount(0, count); }

CEffectProcess* NewTestProcess() { return new CTestProcess(); }
CEffectProcess* NewPlainProcess() { return new CPlainEffectProcess(); }
// Stands for a factory that fails; a real-time type that gets this null answers err::kMissing.
CEffectProcess* NewNothing() { return nullptr; }

// Each name has two parts split by a newline, and the first one appears in the message base name.
// A module file is set only if the caller gave a path.
CTestGroup::CTestGroup(std::string moduleFile) {
    ++sLive;
    SetManufacturerName("Test Works\nTest");
    SetManufacturerID(kManufacturer);
    SetProductName("Test Product\nTest");
    SetProductVersion(7);
    AddGroupCapability(14);
    if (!moduleFile.empty()) SetModuleFilePath(std::move(moduleFile));
}

CTestGroup::~CTestGroup() { --sLive; }

// The order fixes the type indexes that processes are told: mono is 1 and stereo is 2. New types
// therefore belong at the end, or tests that expect an index will fail.
void CTestGroup::DefineProcessTypes() {
    auto* mono = new CEffectTypeBW(kOfflineMono, kProduct, 2);
    mono->SetName("Test Mono\nMono");
    mono->SetStemFormats(StemFormat::kMono, StemFormat::kMono, 0);
    mono->SetFactory(&NewTestProcess);
    AddEffectType(mono);

    auto* stereo = new CEffectTypeBW(kOfflineStereo, kProduct, 2);
    stereo->SetName("Test Stereo");
    // Gives the stereo type a key input, which is why it has three listeners for two input
    // channels.
    stereo->AddCapability(5);
    stereo->SetStemFormats(StemFormat::kStereo, StemFormat::kStereo, 0);
    stereo->SetFactory(&NewTestProcess);
    AddEffectType(stereo);

    auto* realTime = new CEffectTypeNIMB(kRealTime, kProduct, 2);
    realTime->SetName("Test Real Time");
    // The capabilities, the stem format and the factory are read when the types are defined, so
    // changing the static values later has no effect on this group.
    for (int32_t code : sRealTimeCapabilities) realTime->AddCapability(code);
    realTime->SetStemFormats(sRealTimeStem, sRealTimeStem, 0);
    realTime->SetFactory(sRealTimeFactory);
    AddEffectType(realTime);

    if (sAddPlainType) AddProcessType(new CProcessType());

    if (sLsgType) {
        // A real-time-like type under the name the module's resource file has page tables for.
        auto* lsg = new CEffectTypeBW(identity::kMonoType, kProduct, 2);
        lsg->SetStemFormats(StemFormat::kMono, StemFormat::kMono, 0);
        lsg->SetFactory(&NewTestProcess);
        AddEffectType(lsg);
    }
}

// Reports trouble by exception, since a constructor can't use the fatal test assertions.
CTempResourceFile::CTempResourceFile(const std::vector<resfork::Resource>& resources) {
    std::vector<uint8_t> bytes;
    if (resfork::Write(resources, bytes) != resfork::Error::None) throw std::runtime_error("cannot write fork");
    static std::atomic<int> counter{0};
    // The random part is drawn once per program run and the counter goes up with each file, so
    // neither parallel test programs nor several files in one test share a name.
    static const unsigned long long run = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    const auto dir = std::filesystem::temp_directory_path();
    fPath = (dir / ("framework-test-" + std::to_string(run) + "-" + std::to_string(counter++) + ".rsr")).string();
    std::ofstream out(fPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that could not be opened is also in the failed state, so this one check covers
    // opening and writing.
    if (!out) throw std::runtime_error("cannot write " + fPath);
}

CTempResourceFile::~CTempResourceFile() {
    std::error_code ec;
    // The form with an error code doesn't throw, which matters in a destructor; a file that is
    // already gone is no problem.
    std::filesystem::remove(fPath, ec);
}

ResFileRef CTempResourceFile::Open() const {
    Str255 path = {};
    // The path is passed as a Pascal string: the length in the first byte, then the characters
    // without a closing zero.
    path[0] = uint8_t(fPath.size());
    std::memcpy(path + 1, fPath.data(), fPath.size());
    SHostFileSpec spec{};
    if (CorvMakeFileSpec(path, &spec) != 0) return kNoResFile;
    return CorvOpenResFileReadOnly(&spec);
}

resfork::Resource MakeResource(uint32_t type, int16_t id, const std::string& name, std::vector<uint8_t> data) {
    resfork::Resource res;
    res.type = type;
    res.id = id;
    res.hasName = true;
    res.name = name;
    res.data = std::move(data);
    return res;
}

// Joins the entries without any separator, each value as two bytes in the machine's own order: 1
// and 2 become 01 00 02 00 on a little-endian machine.
std::vector<uint8_t> PageTableBytes(const std::vector<std::vector<int16_t>>& entries) {
    std::vector<uint8_t> bytes;
    for (const auto& entry : entries)
        for (int16_t v : entry) {
            uint8_t b[2];
            std::memcpy(b, &v, 2);
            bytes.insert(bytes.end(), b, b + 2);
        }
    return bytes;
}

std::string PString(const unsigned char* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

int32_t GiveBackValueRequest(uint32_t typeID, ProcRef reference, SimValueRequest* taken) {
    SimValueRequest request{};
    // With no request waiting the answer is -1, which differs from 0 for a request that was taken
    // but matched no control.
    if (sim_sds_take_value_request(&request) == 0) return -1;
    if (taken != nullptr) *taken = request;
    int32_t delivered = 0;
    int16_t count = 0;
    EXPECT_EQ(Routine(sel::kGetControlCount, typeID, reference, &count), 0);
    // Controls count from 1. The loop does not stop at the first match, so two controls under the
    // same name ID both receive the value and the answer is 2.
    for (int32_t i = 1; i <= count; ++i) {
        int32_t id = 0;
        if (Routine(sel::kGetControlNameID, typeID, reference, i, &id) == 0 && id == request.nameID) {
            EXPECT_EQ(Routine(sel::kSetControlValueInternal, typeID, reference, i, request.value), 0)
                << "control " << i;
            ++delivered;
        }
    }
    return delivered;
}

int32_t DeliverValueRequests(uint32_t typeID, ProcRef reference) {
    int32_t delivered = 0;
    // Runs until -1 says that the queue is empty. A 0 does not end it, and requests that arise
    // while values are being set are taken too.
    for (int32_t n = 0; (n = GiveBackValueRequest(typeID, reference)) >= 0;) delivered += n;
    return delivered;
}

}  // namespace fwtest

namespace fwtest {

void FrameworkTest::SetUp() {
    sim_reset();
    gHostCallback = nullptr;
    gProcessGroup = nullptr;
    // Remembered as a baseline, so TearDown checks for a difference instead of demanding zero.
    fLiveObjects = gLiveObjects.load();
    CTestProcess::sLog.clear();
    CTestProcess::sInit = EInit::kSucceed;
    CTestProcess::sTeardownThrows = false;
    CTestProcess::sHighlightThrows = false;
    CTestGroup::sRealTimeFactory = &NewPlainProcess;
    CTestGroup::sRealTimeCapabilities.clear();
    CTestGroup::sRealTimeStem = StemFormat::kMono;
    CTestProcess::sRenderResult = 0;
    hostobjects::Forget();
    CTestGroup::sAddPlainType = false;
    CTestGroup::sLsgType = false;
    CTestProcess::sAddControls = nullptr;
    CTestProcess::sOwnChunks = false;
    // The module runs with its views off; a test that wants them on says so.
    SetViewsOff(true);
}

void FrameworkTest::DeleteGroup() {
    fGroup.reset();
    // The group is gone, so the global pointer must not go on pointing to it.
    gProcessGroup = nullptr;
}

void FrameworkTest::TearDown() {
    // Comes before the checks, because the counts below mean leaks only once the group and its
    // processes are gone.
    DeleteGroup();
    gHostCallback = nullptr;
    SetViewsOff(false);
    EXPECT_EQ(gLiveObjects.load(), fLiveObjects) << "component objects left alive";
    EXPECT_EQ(CTestProcess::sLive, 0);
    EXPECT_EQ(CTestGroup::sLive, 0);
    EXPECT_EQ(sim_handles_live(), 0);
    EXPECT_EQ(sim_resource_handles_live(), 0);
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_EQ(sim_sds_name_count(), 1) << "messaging names left reserved";
    EXPECT_EQ(sim_sds_listener_count(), 0) << "listeners left";
    EXPECT_EQ(sim_sds_outstanding(), 0) << "tokens fetched and not finished";
    EXPECT_EQ(sim_objects_live(), 0) << "component objects left registered";
    // Wrong uses of the host are collected by the simulation while the test runs; reporting them
    // here makes a test fail even if its own checks passed.
    const int32_t misuses = sim_misuse_count();
    for (int32_t i = 0; i < misuses; ++i) {
        char text[256] = {};
        sim_misuse_text(i, text, sizeof text);
        ADD_FAILURE() << "host misuse: " << text;
    }
}

void ProcessFixture::Start(void (*controls)(CTestProcess&), bool messaging, uint32_t type, bool ownChunks) {
    if (!messaging) sim_gestalt_remove(FourCC("hsds"));  // the engine server never opens
    // The constructor of the process reads the control hook, so both switches have to be set
    // before the creation below.
    CTestProcess::sAddControls = controls;
    CTestProcess::sOwnChunks = ownChunks;
    group = &MakeGroup<CTestGroup>();
    group->EnableTypes(1);
    fType = type;
    // Goes through the selector entry, as a host does, and not through the group object.
    ASSERT_EQ(Routine(sel::kCreateProcess, type, &ref), 0);
    process = dynamic_cast<CTestProcess*>(group->FindTypeByID(type)->FindProcess(ref));
    ASSERT_NE(process, nullptr);
}

void ProcessFixture::TearDown() {
    // Null if Start was not called or did not get as far as a process. A test that deletes the
    // process itself must clear this pointer, or the deletion is tried a second time and fails.
    if (process != nullptr) {
        EXPECT_EQ(Routine(sel::kDeleteProcess, fType, ref), 0);
    }
    FrameworkTest::TearDown();
}

int32_t ProcessFixture::Value(int32_t index) {
    // Preset to a conspicuous pattern, so an output that was never written doesn't look like a
    // plausible 0.
    int32_t value = 0x5A5A5A5A;
    EXPECT_EQ(Routine(sel::kGetControlValue, fType, ref, index, &value), 0);
    return value;
}

void ProcessFixture::Set(int32_t index, int32_t value) {
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, fType, ref, index, value), 0);
}

}  // namespace fwtest
