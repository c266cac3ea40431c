#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

// The steps the readers, decoders and the scanner take, a step being a byte
// looked at, copied or written. Counted in fuzzing builds only
// (VORLIX_COUNT_WORK), where each target holds an input to a fixed number of
// steps per byte, so that work that grows faster than its input is a
// finding like a crash; elsewhere it costs nothing.
#ifdef VORLIX_COUNT_WORK
inline thread_local std::uint64_t t_workSteps = 0;
inline void CountWork(std::size_t steps)
{
    t_workSteps += steps;
}
#else
inline void CountWork(std::size_t) {}
#endif

} // namespace vorlix
