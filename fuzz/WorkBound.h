#pragma once

#include "core/base/WorkCount.h"

#include <cstdint>
#include <cstdlib>

// Holds the reading of one input to a fixed number of steps for each of its
// bytes: a target reads its input a few times over, each reading a few steps
// a byte, so work beyond the bound grows faster than the input (a quadratic
// shape) and is a finding, as a crash is.
class WorkBound {
public:
    static constexpr std::uint64_t kStepsPerByte = 256;
    static constexpr std::uint64_t kStepsAnyway = 1 << 16;

    explicit WorkBound(std::size_t inputSize)
        : FLimit(kStepsPerByte * inputSize + kStepsAnyway)
        , FStart(vorlix::t_workSteps)
    {
    }
    ~WorkBound()
    {
        if (vorlix::t_workSteps - FStart > FLimit) std::abort();
    }
    WorkBound(const WorkBound&) = delete;
    WorkBound& operator=(const WorkBound&) = delete;

private:
    std::uint64_t FLimit;
    std::uint64_t FStart;
};
