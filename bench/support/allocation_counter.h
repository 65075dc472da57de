#pragma once
// Counts every heap allocation made through operator new in the benchmark program that links this file, so a
// benchmark can say how many one call makes.
#include <cstddef>

#include <benchmark/benchmark.h>

namespace bench {

std::size_t allocation_count();

// Sets the counter `name` to the allocations since `before`, per iteration.
void report_allocations(benchmark::State& state, const char* name, std::size_t before);

}  // namespace bench
