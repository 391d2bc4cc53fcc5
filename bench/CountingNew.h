// Counts every allocation of the program that links CountingNew.cpp: the benchmarks report how
// many their measured calls made, which must stay 0 on the audio path.
#pragma once

#include <atomic>

namespace bench {

extern std::atomic<long> gAllocations;

inline long Allocations() { return gAllocations.load(std::memory_order_relaxed); }

}  // namespace bench
