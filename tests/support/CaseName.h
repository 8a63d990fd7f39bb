// A parameterised case's own name as the test's name: each table of cases
// names its rows in a `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tavik_test {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

}  // namespace tavik_test
