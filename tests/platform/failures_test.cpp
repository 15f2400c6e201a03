/*
 * Runs a table of throwing functions and checks that runtime_error_for turns each caught
 * std::exception into the expected error number and message; the catch by base reference also has
 * to take what raise_runtime_error throws.
 */
#include "kestrel/platform/failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// What the standard library throws reaches the door's error trap as the
// run-time error it stands for, with that error's message.
TEST(FailuresTest, StandardExceptionsBecomeTheirRunTimeErrors)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        int number;
        std::string message;
    };
    // length_error and out_of_range derive from logic_error yet must give 5, while a plain
    // logic_error gives 51, so the mapping has to tell the derived types apart before it falls
    // back to the base.
    const std::vector<Case> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, 7, "Out of memory"},
        {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, 7, "Out of memory"},
        {"length_error", [] { std::string().reserve(std::string().max_size() + 1); }, 5,
         "Illegal function call"},
        {"out_of_range", [] { static_cast<void>(std::string("ab").substr(3)); }, 5,
         "Illegal function call"},
        {"runtime_error", [] { throw std::runtime_error("x"); }, 51, "Internal error"},
        {"logic_error", [] { throw std::logic_error("x"); }, 51, "Internal error"},
        {"its own", [] { raise_runtime_error(ERR_DISK_FULL); }, 61, "Disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& failure) {
            const RuntimeError error = runtime_error_for(failure);
            EXPECT_EQ(error.number, c.number);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
