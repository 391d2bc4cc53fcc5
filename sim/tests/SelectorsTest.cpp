// The table of routine selectors, and the driver's routine names, which it reads from it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/Driver.h"
#include "host/Selectors.h"

namespace {

TEST(Selectors, TableIsAscendingUniqueAndNamedByKind) {
    std::set<std::string> names;
    int32_t previous = -1;
    for (const sel::SInfo& row : sel::kTable) {
        EXPECT_GT(row.number, previous) << row.name << ": numbers ascend, each once";
        previous = row.number;
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two rows";
        EXPECT_EQ(sel::Find(row.number), &row) << row.number;
        if (row.kind == sel::EKind::kGroup)
            EXPECT_STREQ(sel::Name(row.number), row.name) << row.number;
        else
            EXPECT_EQ(sel::Name(row.number), nullptr) << row.number << " answers a fixed 0 and has no name";
    }
    EXPECT_EQ(previous, sel::kLast);
    EXPECT_EQ(sel::kSlotCount, sel::kLast + 1);
}

// The host's table has holes: these numbers have no routine, and every other one up to the last
// has one.
TEST(Selectors, NumbersWithoutARoutineAreTheHostsHoles) {
    std::vector<int32_t> missing;
    for (int32_t number = -1; number <= sel::kSlotCount; ++number)
        if (sel::Find(number) == nullptr) missing.push_back(number);
    EXPECT_EQ(missing, (std::vector<int32_t>{-1, 11, 13, 21, 26, 34, 60, 61, 106, 107, sel::kSlotCount}));
}

TEST(Selectors, DriverNamesEveryGroupRoutineAndNothingElse) {
    for (int32_t number = -1; number <= sel::kLast + 1; ++number) {
        const char* name = simdriver::RoutineName(number);
        const char* expected = sel::Name(number);
        if (expected == nullptr)
            EXPECT_EQ(name, nullptr) << number << " is named " << name;
        else
            EXPECT_STREQ(name, expected) << number;
    }
    EXPECT_STREQ(simdriver::RoutineName(sel::kSetControlValue), "SetControlValue");
}

}  // namespace
