#pragma once
// Helpers of the tests that drive the player, its install and the scripts as a user would: a
// shell command with its output, single-quoting, the build tree and a temporary folder.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace install_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // the exit status, or -1 when the command did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs `command` with sh; stderr goes with stdout.
inline Result Shell(const std::string& command) {
  Result r;
  FILE* p = ::popen(("( " + command + " ) 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) r.output.append(buffer.data(), n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
inline std::string Quote(const fs::path& p) { return Quote(p.string()); }

// The build folder of this test executable: <build>/tests/<test>.
inline fs::path BuildTree() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("morvel-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& s) const { return path_ / s; }

 private:
  fs::path path_;
};

}  // namespace install_test
