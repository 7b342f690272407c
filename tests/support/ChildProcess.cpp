/*
 * Starts the running test executable again through /proc/self/exe and posix_spawn, with a copy of
 * the current environment plus one assignment.
 */
#include "support/ChildProcess.h"

#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testing_support {

pid_t SpawnSelf(const std::string& assignment, const std::string& filter) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  exe[n] = '\0';
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(assignment);
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since adding to it could move the strings.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filterArg = "--gtest_filter=" + filter;
  char* argv[] = {exe, filterArg.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

}  // namespace testing_support
