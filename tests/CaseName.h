#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a table by its `name` column, so that ctest lists the
// behaviours by name and -R can pick them.
struct ByName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
