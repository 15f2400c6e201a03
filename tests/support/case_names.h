// Parameterized tests named by their cases. A case is a struct with a `name`
// (or a plain text that is its own name); CaseName, as the fourth argument of
// INSTANTIATE_TEST_SUITE_P, ends each test's name in it, and PrintTo makes
// GoogleTest print it wherever it shows the case ("where GetParam() = ..."),
// not the struct's bytes. GoogleTest finds PrintTo in the case's namespace,
// so a test file brings it there: `using kestrel::PrintTo;` beside its cases
// (ctest's case_names.* tests fail on a case shown as bytes).
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace kestrel {

template <typename Case>
concept NamedCase = requires(const Case& c)
{
    {
        c.name
        } -> std::convertible_to<std::string>;
};

template <NamedCase Case> void PrintTo(const Case& c, std::ostream* out)
{
    *out << std::string(c.name);
}

struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        if constexpr (NamedCase<Case>)
            return info.param.name;
        else
            return info.param;
    }
};

} // namespace kestrel
