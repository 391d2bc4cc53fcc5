// A small effect group and process for the framework tests. The group offers an offline mono
// type 'TSTa', an offline stereo type 'TSTs' with key input, and a real-time type 'TSTm'; what
// the factories build is chosen per test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entry/RoutineTable.h"
#include "framework/process/EffectGroup.h"
#include "framework/process/EffectProcess.h"
#include "framework/process/EffectType.h"
#include "framework/process/ProcessType.h"
#include "host/Selectors.h"
#include "resfork/ResFork.h"
#include "simhost/SimHost.h"

namespace fwtest {

constexpr uint32_t kManufacturer = FourCC("TSTw");
constexpr uint32_t kProduct = FourCC("TST1");
constexpr uint32_t kOfflineMono = FourCC("TSTa");
constexpr uint32_t kOfflineStereo = FourCC("TSTs");
constexpr uint32_t kRealTime = FourCC("TSTm");

// What the test process does when the type initialises it.
enum class EInit { kSucceed, kThrow, kAnswerError };

// A port-driven effect process that logs the calls the framework makes on it.
class CTestProcess : public CEffectProcessBW {
public:
    CTestProcess();
    ~CTestProcess() override;

    int32_t GetInputChannelCount(int16_t* count) override;
    int32_t GetOutputChannelCount(int16_t* count) override;
    void SetProcessType(CProcessType* type) override;
    void SetTypeIndex(int16_t index) override;
    void SetProcessReference(int16_t reference) override;
    int32_t Initialize() override;
    void Teardown() override;
    int32_t SetSampleRate(int32_t rate) override;
    int32_t SetSharedValue(int32_t value) override;
    int32_t SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t CompareChunk(SFicPlugInChunk* chunk, uint8_t* equal) override;
    // Copies every connected input port to the output port of the same number (zeros when
    // bypassed) and answers the sample count of input port 1.
    int32_t Render(uint8_t bypass) override;
    // Records the counter it is given; answers sRenderResult when set, else renders.
    int32_t RenderAndCount(int32_t* count) override;
    void ControlValueChanged(int32_t index) override;
    int32_t HandleMessage(void* token) override;
    int32_t SetControlHighlight(int32_t index, int16_t on, int16_t colour, int32_t state,
                                const unsigned char* text) override;

    int32_t sharedValue = 0;
    int32_t renders = 0;
    std::vector<int32_t> changed;  // control indices in the order ControlValueChanged saw them
    int32_t messages = 0;
    int32_t counterIn = -1;  // the counter the last RenderAndCount was given

    // Builds the controls of each new test process (none when empty), and whether SetChunk and
    // CompareChunk only log (the default) or run the effect process's own.
    static inline void (*sAddControls)(CTestProcess&) = nullptr;
    static inline bool sOwnChunks = false;

    static inline EInit sInit = EInit::kSucceed;
    // Teardown throws CORBError -7053 after the process's own teardown when set.
    static inline bool sTeardownThrows = false;
    // SetControlHighlight throws CORBError -7053 when set.
    static inline bool sHighlightThrows = false;
    static inline int32_t sRenderResult = 0;
    static inline int32_t sLive = 0;
    static inline std::vector<std::string> sLog;
};

// An effect process that is not port-driven.
class CPlainEffectProcess : public CEffectProcess {
public:
    int32_t GetInputChannelCount(int16_t* count) override;
    int32_t GetOutputChannelCount(int16_t* count) override;
};

CEffectProcess* NewTestProcess();
CEffectProcess* NewPlainProcess();
CEffectProcess* NewNothing();

class CTestGroup : public CEffectGroup {
public:
    explicit CTestGroup(std::string moduleFile = {});
    ~CTestGroup() override;

    void DefineProcessTypes() override;

    // The real-time type's factory (chosen before Initialize).
    static inline CEffectType::Factory sRealTimeFactory = &NewPlainProcess;
    // Capabilities the real-time type gets besides its own, and its stem format.
    static inline std::vector<int32_t> sRealTimeCapabilities;
    static inline int32_t sRealTimeStem = StemFormat::kMono;
    // A type that is not an effect type joins the registry when set.
    static inline bool sAddPlainType = false;
    // An offline type with the ID 'LSGm' joins the registry when set.
    static inline bool sLsgType = false;
    static inline int32_t sLive = 0;
};

// A resource file in the temporary directory, removed when the object goes.
class CTempResourceFile {
public:
    explicit CTempResourceFile(const std::vector<resfork::Resource>& resources);
    ~CTempResourceFile();
    CTempResourceFile(const CTempResourceFile&) = delete;
    CTempResourceFile& operator=(const CTempResourceFile&) = delete;

    const std::string& Path() const { return fPath; }
    // Opens it read-only through the host; it becomes the current resource file.
    ResFileRef Open() const;

private:
    std::string fPath;
};

resfork::Resource MakeResource(uint32_t type, int16_t id, const std::string& name, std::vector<uint8_t> data);
// A page table: entries of {width, rows, count, indices...}, 16-bit values in machine order.
std::vector<uint8_t> PageTableBytes(const std::vector<std::vector<int16_t>>& entries);

std::string PString(const unsigned char* text);

// Calls the routine behind a selector as the host does; the argument types must be the routine's.
template <class... A>
int32_t Routine(int32_t selector, A... args) {
    void* slot = nullptr;
    if (PI_GetRoutineDescriptor(selector, &slot) != 0 || slot == nullptr) return -9007;
    return reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
}

// The host's automation for one request, as the stand-in's driver plays it: takes the oldest value
// request the module sent (into *request when given) and gives it back to the control that owns
// its name, through the routine SetControlValueInternal, whose result must be 0. Answers how many
// controls it went to, or -1 when no request waits.
int32_t GiveBackValueRequest(uint32_t typeID, ProcRef reference, SimValueRequest* request = nullptr);

// The same for every value request, those the deliveries make the module send included. Answers
// how many went to a control.
int32_t DeliverValueRequests(uint32_t typeID, ProcRef reference);

}  // namespace fwtest

#include <gtest/gtest.h>

#include "base/ModuleGlobals.h"

namespace fwtest {

// Resets the stand-in host and checks after each test that nothing was left behind: no
// component object, test process or host handle alive, and no misuse of the host.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds, publishes and initialises a group; the fixture deletes it.
    template <class G, class... Args>
    G& MakeGroup(Args&&... args) {
        auto* group = new G(std::forward<Args>(args)...);
        fGroup.reset(group);
        gProcessGroup = group;
        group->Initialize();
        return *group;
    }
    void DeleteGroup();

    std::unique_ptr<CProcessGroupInterface> fGroup;
    int32_t fLiveObjects = 0;
};

// One test process created through the routine table, deleted the same way after the test.
class ProcessFixture : public FrameworkTest {
protected:
    // The controls come from `controls` (none when null); without the message service unless
    // `messaging`; the effect process's own chunk operations run when `ownChunks`.
    void Start(void (*controls)(CTestProcess&), bool messaging, uint32_t type = kOfflineMono, bool ownChunks = true);
    void TearDown() override;
    // Routine GetControlValue, and routine SetControlValueInternal.
    int32_t Value(int32_t index);
    void Set(int32_t index, int32_t value);

    CTestGroup* group = nullptr;
    uint32_t fType = kOfflineMono;
    ProcRef ref = 0;
    CTestProcess* process = nullptr;
};

}  // namespace fwtest
