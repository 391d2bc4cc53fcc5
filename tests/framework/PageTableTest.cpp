// The type's page-table cache against resource files in the stand-in's format, and the page
// queries that processes answer from those tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestGroup.h"
#include "simhost/SimHost.h"

namespace {

using namespace fwtest;

uint32_t Code(int i) { return FourCC("Sx00") + uint32_t(i / 10) * 256 + uint32_t(i % 10); }

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PageTableCache : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        sim_tick_set(100);
        std::vector<resfork::Resource> resources;
        for (int i = 0; i < 11; ++i)
            resources.push_back(MakeResource(Code(i), 128, "TSTa", Text("table " + std::to_string(i))));
        resources.push_back(MakeResource(FourCC("SfH8"), 128, "TSTa", Text("H8")));
        resources.push_back(MakeResource(FourCC("SfF6"), 128, "TSTa", Text("F6")));
        // A name that only differs in case, found first by the host's lookup; the walk finds the exact one.
        resources.push_back(MakeResource(FourCC("SfG7"), 128, "tsta", Text("wrong")));
        resources.push_back(MakeResource(FourCC("SfG7"), 129, "TSTa", Text("right")));
        resources.push_back(MakeResource(FourCC("SfG7"), 130, "other", Text("other")));
        file = std::make_unique<CTempResourceFile>(resources);
        ASSERT_NE(file->Open(), kNoResFile);
        type = std::make_unique<CEffectTypeBW>(kOfflineMono, kProduct, 2);
    }
    void TearDown() override {
        type.reset();
        FrameworkTest::TearDown();
    }

    std::string Table(uint32_t code) {
        int32_t size = -1;
        const char* text = type->GetPageTable(code, &size);
        if (text == nullptr) return "(none)";
        EXPECT_EQ(text[size], 0);
        EXPECT_EQ(text[size + 1], 0);
        return std::string(text, size_t(size));
    }

    std::unique_ptr<CTempResourceFile> file;
    std::unique_ptr<CEffectTypeBW> type;
};

TEST_F(PageTableCache, FindsTheResourceNamedByTheTypeID) {
    EXPECT_EQ(Table(Code(3)), "table 3");
    EXPECT_EQ(Table(FourCC("SfG7")), "right");
    EXPECT_EQ(Table(FourCC("SfA1")), "(none)");
}

TEST_F(PageTableCache, EleventhCodeEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 10; ++i) {
        sim_tick_set(101 + uint32_t(i));
        ASSERT_EQ(Table(Code(i)), "table " + std::to_string(i));
    }
    sim_tick_set(120);
    Table(Code(0));  // now the most recent
    sim_tick_set(121);
    EXPECT_EQ(Table(Code(10)), "table 10");

    // Without a resource file only cached tables can be answered.
    CorvUseResFile(kNoResFile);
    EXPECT_EQ(Table(Code(0)), "table 0");
    EXPECT_EQ(Table(Code(10)), "table 10");
    EXPECT_EQ(Table(Code(2)), "table 2");
    EXPECT_EQ(Table(Code(1)), "(none)") << "the oldest entry was replaced";
}

TEST_F(PageTableCache, PreloadFillsTheCacheInItsOrder) {
    // All within one tick: every table still gets an entry of its own.
    sim_tick_set(500);
    type = std::make_unique<CEffectTypeBW>(kOfflineMono, kProduct, 2);
    type->PreloadPageTables();
    // Ties among used entries go to the first: the first preloaded table, 'SfH8'.
    EXPECT_EQ(Table(Code(0)), "table 0");

    CorvUseResFile(kNoResFile);
    EXPECT_EQ(Table(FourCC("SfF6")), "F6");
    EXPECT_EQ(Table(FourCC("SfH8")), "(none)");
}

TEST_F(PageTableCache, MissingResourceIsCachedAndNotSearchedAgain) {
    EXPECT_EQ(Table(FourCC("Miss")), "(none)");
    CTempResourceFile later({MakeResource(FourCC("Miss"), 128, "TSTa", Text("late")),
                             MakeResource(FourCC("Late"), 128, "TSTa", Text("found"))});
    ASSERT_NE(later.Open(), kNoResFile);
    EXPECT_EQ(Table(FourCC("Miss")), "(none)");
    EXPECT_EQ(Table(FourCC("Late")), "found");
}

// The layout processes read: entries of width, rows, count and the control indices.
class PageQueries : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        std::vector<int16_t> wide = {4, 5, 20};     // five rows of four
        std::vector<int16_t> narrow = {1, 20, 20};  // twenty rows of one
        for (int16_t i = 1; i <= 20; ++i) {
            wide.push_back(i);
            narrow.push_back(int16_t(100 + i));
        }
        std::vector<resfork::Resource> resources = {
            MakeResource(FourCC("SfH8"), 128, "TSTa", PageTableBytes({wide, narrow, {0}})),
            MakeResource(FourCC("SfG7"), 128, "TSTa", PageTableBytes({wide})),
            // Claims more indices than it holds.
            MakeResource(FourCC("SfD4"), 128, "TSTa", PageTableBytes({{4, 2, 50, 1, 2}})),
        };
        file = std::make_unique<CTempResourceFile>(resources);
        ASSERT_NE(file->Open(), kNoResFile);
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);  // loads the tables
        CorvUseResFile(kNoResFile);                              // from here on only the cache answers
    }

    int32_t Count(uint32_t code, int16_t slots) {
        return group->OnProcessOrZero<&CProcess::GetPageCount>(kOfflineMono, ref, code, slots);
    }
    int32_t Control(uint32_t code, int16_t slots, int16_t page, int16_t slot) {
        return group->OnProcessOrZero<&CProcess::GetPageControl>(kOfflineMono, ref, code, slots, page, slot);
    }
    int32_t Has(uint32_t code, int16_t key) {
        return group->OnProcessOrZero<&CProcess::HasPageTable>(kOfflineMono, ref, code, key);
    }

    std::unique_ptr<CTempResourceFile> file;
    CTestGroup* group = nullptr;
    ProcRef ref = 0;
};

TEST_F(PageQueries, AnEntryOfTheSlotWidthGivesOneRowPerPage) {
    const uint32_t h8 = FourCC("SfH8");
    EXPECT_EQ(Count(h8, 4), 5);
    EXPECT_EQ(Control(h8, 4, 1, 2), 7);
    EXPECT_EQ(Control(h8, 4, 4, 3), 20);
    EXPECT_EQ(Control(h8, 4, 1, 4), 0);
    EXPECT_EQ(Control(h8, 4, 5, 0), 0);
    EXPECT_EQ(Has(h8, 4), 1);
}

TEST_F(PageQueries, OtherSlotCountsShowSeveralRowsOfTheWidthOneEntry) {
    const uint32_t h8 = FourCC("SfH8");
    EXPECT_EQ(Count(h8, 8), 3);  // eight rows of one per page, twenty rows
    for (int16_t slot = 0; slot < 4; ++slot) EXPECT_EQ(Control(h8, 8, 2, slot), 117 + slot);
    for (int16_t slot = 4; slot < 8; ++slot) EXPECT_EQ(Control(h8, 8, 2, slot), 0);
    EXPECT_EQ(Control(h8, 8, 0, 5), 106);
    EXPECT_EQ(Control(h8, 8, 3, 0), 0);
    EXPECT_EQ(Control(h8, 8, -1, 0), 0);
    EXPECT_EQ(Has(h8, 8), 0);
    EXPECT_EQ(Count(h8, 0), -1) << "no slot count can show a page";

    const uint32_t g7 = FourCC("SfG7");  // no entry of width 8 and none of width 1
    EXPECT_EQ(Count(g7, 8), -1);
    EXPECT_EQ(Control(g7, 8, 0, 0), -1);
}

TEST_F(PageQueries, KeyMinusOneTakesTheFirstEntryAsItStands) {
    const uint32_t h8 = FourCC("SfH8");
    EXPECT_EQ(Count(h8, -1), 5);
    EXPECT_EQ(Control(h8, -1, 1, 2), 7);
    EXPECT_EQ(Control(h8, -1, 4, 3), 20);
    EXPECT_EQ(Control(h8, -1, 5, 0), 0);
    EXPECT_EQ(Control(h8, -1, 0, 4), 0);
    EXPECT_EQ(Has(h8, -1), 1);

    const uint32_t missing = FourCC("SfA1");
    EXPECT_EQ(Count(missing, -1), -1);
    EXPECT_EQ(Control(missing, -1, 0, 0), -1);
    EXPECT_EQ(Has(missing, -1), 0);
}

TEST_F(PageQueries, TruncatedEntryEndsTheTable) {
    const uint32_t d4 = FourCC("SfD4");
    EXPECT_EQ(Has(d4, -1), 1);
    EXPECT_EQ(Count(d4, -1), -1);
    EXPECT_EQ(Control(d4, -1, 0, 1), -1);
    EXPECT_EQ(Has(d4, 4), 0);
}

}  // namespace
