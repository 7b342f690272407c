#pragma once
// Kill tests run part of themselves in a child: the same test executable started again with one
// more environment variable, which a global test environment of that file turns into the child's
// work, and a test filter.
#include <sys/types.h>

#include <string>

namespace testing_support {

// Starts this executable with `assignment` ("NAME=value") added to the environment and
// --gtest_filter=`filter`; the child's pid, or -1 when it could not be started.
pid_t SpawnSelf(const std::string& assignment, const std::string& filter);

}  // namespace testing_support
