// The mappings between natural values and control values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/controls/PluginControl.h"

namespace {

// Pins down with exact numbers how parameter ranges map onto the full int32 range and back. The
// case tables feed one parameterized test per mapping, while the plain tests cover round trips,
// step counts and a digest folded together by Bits and Mix. In an ordinary range the minimum sits
// on kMin and the maximum on kMax, so the span is 2^32 - 1 steps and its middle falls at -0.5,
// between the control values -1 and 0.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// lo belongs to kMin and hi to kMax even when lo is the larger; q is the expected control value.
struct SLinearCase {
    double lo, hi, x;
    int32_t q;
};

class LinearToValueCase : public ::testing::TestWithParam<SLinearCase> {};

TEST_P(LinearToValueCase, ClampsThenMaps) {
    const SLinearCase& c = GetParam();
    EXPECT_EQ(controls::LinearToValue(c.lo, c.hi, c.x), c.q) << c.lo << " .. " << c.hi << " at " << c.x;
}

// At 440 the fraction is 420 / 19980; times 4294967295 that is about 90284597.8, which counted up
// from kMin lands at -2057199050.2. The unbounded range in the last row would divide infinity by
// infinity, and must come out as the minimum too.
INSTANTIATE_TEST_SUITE_P(
    Table, LinearToValueCase,
    ::testing::Values(SLinearCase{20, 20000, 20, kMin}, SLinearCase{20, 20000, 20000, kMax},
                      SLinearCase{20, 20000, 10010, 0},  // the middle
                      SLinearCase{20, 20000, 440, -2057199050}, SLinearCase{20, 20000, 1000, -1936819586},
                      SLinearCase{20, 20000, 19.999, kMin}, SLinearCase{20, 20000, -5e9, kMin},
                      SLinearCase{20, 20000, 20000.5, kMax}, SLinearCase{20, 20000, 1e300, kMax},
                      // A reversed range clamps into [20, 20000] as well, and maps backwards.
                      SLinearCase{20000, 20, 20, kMax}, SLinearCase{20000, 20, 20000, kMin},
                      SLinearCase{20000, 20, 10, kMax}, SLinearCase{20000, 20, 30000, kMin},
                      SLinearCase{20000, 20, 10010, 0},
                      // Values no mapping defines: NaN counts as the minimum, infinities clamp,
                      // an empty range has only its minimum.
                      SLinearCase{20, 20000, kNaN, kMin}, SLinearCase{20, 20000, kInf, kMax},
                      SLinearCase{20, 20000, -kInf, kMin}, SLinearCase{5, 5, 5, kMin}, SLinearCase{5, 5, 7, kMin},
                      SLinearCase{-kInf, kInf, 0, kMin}));

TEST(LinearMapping, ControlValuesComeBackBitExact) {
    EXPECT_EQ(controls::LinearToContinuous(20, 20000, kMin), 20.0);
    EXPECT_EQ(controls::LinearToContinuous(20, 20000, kMax), 20000.0);
    // Control value 0 lies half a step above the middle and -1 half a step below. One step is
    // 19980 / 4294967295, about 4.65e-6, hence 10010 plus or minus 2.3e-6.
    EXPECT_EQ(controls::LinearToContinuous(20, 20000, 0), 10010.000002325978);
    EXPECT_EQ(controls::LinearToContinuous(20, 20000, -1), 10009.999997674022);
    EXPECT_EQ(controls::LinearToContinuous(20, 20000, 1000), 10010.00465428224);
    EXPECT_EQ(controls::LinearToContinuous(20000, 20, kMin), 20000.0);
    EXPECT_EQ(controls::LinearToContinuous(5, 5, 12345), 5.0);

    // Every control value survives the way out and back (stored settings rely on it).
    for (int64_t q = kMin; q <= kMax; q += 65537 * 3) {
        for (const auto& [lo, hi] : {std::pair{20.0, 20000.0}, std::pair{0.0, 1.0}, std::pair{-96.0, 12.0}}) {
            // The stride of 196611 fits into 2^32 - 1 exactly 21845 times, so both kMin and kMax
            // are visited. q has 64 bits because the step past kMax would overflow an int32_t.
            const int32_t value = int32_t(q);
            ASSERT_EQ(controls::LinearToValue(lo, hi, controls::LinearToContinuous(lo, hi, value)), value)
                << lo << " .. " << hi;
        }
    }
}

// FNV-1a over 64-bit words.
uint64_t Mix(uint64_t hash, uint64_t word) {
    // Shifting takes the low byte first, so the digest does not depend on the machine's byte
    // order.
    for (int i = 0; i < 8; ++i, word >>= 8) hash = (hash ^ (word & 0xFF)) * 0x100000001B3ull;
    return hash;
}

// Hashes the representation, so that even 0.0 and -0.0, which compare equal, count as different.
uint64_t Bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// A digest of the mappings over 65536 control values spread over the whole range; the expected
// value was computed independently in IEEE-754 double arithmetic. A build that rounds any step
// differently (extended precision, fused operations) changes it.
TEST(Mappings, AreTheSameOnEveryBuild) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int64_t i = 0; i < 65536; ++i) {
        // 65535 * 65537 is 2^32 - 1, so the last i gives exactly kMax.
        const int32_t q = int32_t(int64_t(kMin) + i * 65537);
        for (const auto& [lo, hi] : {std::pair{20.0, 20000.0}, std::pair{0.0, 1.0}, std::pair{-96.0, 12.0},
                                     std::pair{20000.0, 20.0}}) {
            const double x = controls::LinearToContinuous(lo, hi, q);
            hash = Mix(hash, Bits(x));
            // The next double above x also tests inputs that no control value maps to exactly; at
            // a range's upper end it relies on the clamp. The cast to uint32_t keeps negative
            // results from being sign-extended into the 64-bit word.
            hash = Mix(hash, uint32_t(controls::LinearToValue(lo, hi, std::nextafter(x, kInf))));
        }
        for (const auto& [m, M] : {std::pair{0, 2}, std::pair{-5, 100}, std::pair{0, 127}}) {
            hash = Mix(hash, uint32_t(controls::DiscreteValueToIndex(m, M, q)));
            // The remainder walks through every index: for -5 .. 100 it runs from 0 to 105, giving
            // -5 to 100.
            hash = Mix(hash, uint32_t(controls::DiscreteIndexToValue(m, M, m + int32_t(i % (M - m + 1)))));
        }
    }
    // The hash depends on the order of the Mix calls and on the ranges listed, so changing either
    // needs a new expected value.
    EXPECT_EQ(hash, 0xE2E0E4673167F68Aull);
}

struct SDiscreteCase {
    int32_t m, M;
    int32_t index;  // for IndexToValue
    int32_t value;  // expected
};

class DiscreteIndexCase : public ::testing::TestWithParam<SDiscreteCase> {};

TEST_P(DiscreteIndexCase, IndexToValue) {
    const SDiscreteCase& c = GetParam();
    EXPECT_EQ(controls::DiscreteIndexToValue(c.m, c.M, c.index), c.value) << c.m << " .. " << c.M << " index " << c.index;
}

// Index 1 of 0 .. 3 is a third of the way: 4294967295 / 3 = 1431655765, and kMin plus that is
// -715827883. Over kMin .. kMax the span itself exceeds int32_t.
INSTANTIATE_TEST_SUITE_P(Table, DiscreteIndexCase,
                         ::testing::Values(SDiscreteCase{0, 2, 0, kMin}, SDiscreteCase{0, 2, 1, 0},
                                           SDiscreteCase{0, 2, 2, kMax}, SDiscreteCase{0, 2, 3, kMax},
                                           SDiscreteCase{0, 2, -1, kMin}, SDiscreteCase{0, 1, 1, kMax},
                                           SDiscreteCase{0, 3, 1, -715827883}, SDiscreteCase{-5, 100, 100, kMax},
                                           SDiscreteCase{kMin, kMax, 0, 0}, SDiscreteCase{kMin, kMax, kMax, kMax},
                                           SDiscreteCase{kMin, kMax, kMin, kMin},
                                           // No span: the one index is the minimum, nothing divides.
                                           SDiscreteCase{3, 3, 3, kMin}, SDiscreteCase{3, 3, 9, kMin},
                                           // Reversed: every index clamps to the minimum.
                                           SDiscreteCase{5, 1, 3, kMin}));

// Here index holds the control value and value the expected index. The fixture is separate because
// a TEST_P runs for every table of its fixture, so a shared one would send both tables through
// both tests.
class DiscreteValueCase : public ::testing::TestWithParam<SDiscreteCase> {};

TEST_P(DiscreteValueCase, ValueToIndex) {
    const SDiscreteCase& c = GetParam();
    EXPECT_EQ(controls::DiscreteValueToIndex(c.m, c.M, c.index), c.value) << c.m << " .. " << c.M << " value " << c.index;
}

// The nearest index wins. -1073741825 is 1073741823 above kMin, and 2 * 1073741823 / 4294967295 is
// just under 0.5, giving 0; two units higher it is just over, giving 1.
INSTANTIATE_TEST_SUITE_P(Table, DiscreteValueCase,
                         ::testing::Values(SDiscreteCase{0, 2, 0, 1}, SDiscreteCase{0, 2, -1, 1},
                                           SDiscreteCase{0, 2, kMin, 0}, SDiscreteCase{0, 2, kMax, 2},
                                           SDiscreteCase{0, 2, -1073741825, 0},  // just below a quarter
                                           SDiscreteCase{0, 2, -1073741823, 1}, SDiscreteCase{0, 1, -1, 0},
                                           SDiscreteCase{0, 1, 0, 1}, SDiscreteCase{kMin, kMax, 12345, 12345},
                                           SDiscreteCase{3, 3, kMax, 3}, SDiscreteCase{5, 1, kMax, 1}));

// Both ends count: 19980 / 1 + 1 = 19981. Results outside int32_t stop at its limits, as with the
// 2^32 values of kMin .. kMax.
TEST(StepCounts, AreRangeSafe) {
    EXPECT_EQ(controls::LinearStepCount(20, 20000, 1), 19981);
    EXPECT_EQ(controls::LinearStepCount(0, 1, 0.5), 3);
    EXPECT_EQ(controls::LinearStepCount(0, 1, 0.3), 4);    // 4.33 truncated
    EXPECT_EQ(controls::LinearStepCount(0, 1, 0), kMax);   // no step: as many as fit
    EXPECT_EQ(controls::LinearStepCount(0, 0, 0), 1);      // an empty range: its one value
    EXPECT_EQ(controls::LinearStepCount(5, 5, 0.5), 1);
    EXPECT_EQ(controls::LinearStepCount(0, 1e12, 1), kMax);
    EXPECT_EQ(controls::DiscreteStepCount(0, 2), 3);
    EXPECT_EQ(controls::DiscreteStepCount(3, 3), 1);
    EXPECT_EQ(controls::DiscreteStepCount(kMin, kMax), kMax);
    EXPECT_EQ(controls::DiscreteStepCount(kMax, kMin), kMin);
}

}  // namespace
