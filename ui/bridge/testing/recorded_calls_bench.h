#pragma once

// Benchmarks through the stand-in core forget its recorded calls now and then, since the record
// would otherwise grow without end over millions of iterations.

#include "control.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace bridge::testing {

inline void forgetCalls(benchmark::State& state, std::size_t& iterations)
{
    if (++iterations % 4096 == 0) {
        state.PauseTiming();
        standin_core::clearCalls();
        state.ResumeTiming();
    }
}

} // namespace bridge::testing
