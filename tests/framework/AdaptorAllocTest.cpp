// A real-time process whose adaptor runs out of memory while it makes its ports. This program
// replaces the global operator new: an allocation of a port's size fails when the test asks, and
// the creation must then leave nothing behind, no port registered with the host's object service
// and no object alive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/adaptor/PlugIn.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"

namespace {

// The allocation of a port's size that fails, counted from 1; 0 fails none.
std::atomic<int> gFailingPort{0};
std::atomic<int> gPortAllocations{0};

}  // namespace

void* TestAllocate(std::size_t size) {
    if (size == sizeof(CPlugInInput) && gFailingPort.load() != 0 && ++gPortAllocations == gFailingPort.load())
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

#include "ReplacedNew.h"

namespace fwtest {
namespace {

static_assert(sizeof(CPlugInInput) == sizeof(CPlugInOutput));

class AdaptorAllocTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        sim_gestalt_remove(FourCC("hsds"));
        CTestGroup::sRealTimeFactory = &NewTestProcess;
        gHostCallback = sim_host_callback();
    }
    void TearDown() override {
        gFailingPort = 0;
        DeleteGroup();
        FrameworkTest::TearDown();
    }
};

TEST_F(AdaptorAllocTest, APortThatCannotBeMadeUndoesTheCreationWithThePortsMadeBefore) {
    CTestGroup::sRealTimeCapabilities = {5};  // a key input: two input ports and one output port
    CTestGroup::sRealTimeStem = StemFormat::kMono;
    CTestGroup& group = MakeGroup<CTestGroup>();
    group.EnableTypes(3);
    const int32_t before = sim_objects_live();
    // Allocations of a port's size, counted from the creation's start: the first to fail is the
    // first port's, and from 4 on the three ports are made and nothing fails.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(testing::Message() << "port-sized allocation " << failing << " fails");
        gPortAllocations = 0;
        gFailingPort = failing;
        ProcRef ref = 0;
        const int32_t result = Routine(sel::kCreateProcess, kRealTime, &ref);
        gFailingPort = 0;
        if (failing == 4) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(sim_objects_live(), before + 6) << "plug-in, worker, custom data and three ports";
            EXPECT_EQ(Routine(sel::kDeleteProcess, kRealTime, ref), 0);
        } else {
            EXPECT_EQ(result, err::kOutOfMemory);
            EXPECT_EQ(CTestProcess::sLive, 0);
        }
        EXPECT_EQ(sim_objects_live(), before) << "the ports made before the failing one are gone";
    }
}

}  // namespace
}  // namespace fwtest
