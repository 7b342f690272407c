/*
 * Reads and writes whole files so that a reader of the target never meets a half-written one. Both
 * writers first put the bytes into a flushed temporary file beside the target and then give it the
 * final name in one step: rename() replaces an existing file, link() refuses to. Failures are
 * thrown as filesystem_error with the system's code, and the temporary file is unlinked.
 */
#include "content/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace content::AtomicFile {

namespace fs = std::filesystem;

namespace {

// Takes the code as a parameter because clean-up calls made before the throw can change errno.
[[noreturn]] void Throw(const std::string& what, const fs::path& p, int err) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// A name no other writer (thread or process) picks at the same time.
fs::path TempPathFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".";
  name.append(target.filename().string());
  name.append(".tmp-");
  name.append(std::to_string(::getpid()));
  name.push_back('-');
  name.append(std::to_string(counter.fetch_add(1)));
  // Kept in the target's own folder, since rename() and link() do not work across file systems.
  // For "data.json" in process 42 the third name is ".data.json.tmp-42-2".
  return target.parent_path() / name;
}

// Writes the bytes to a new temporary file beside target and flushes it; returns its path.
fs::path WriteTemp(const fs::path& target, std::span<const std::uint8_t> bytes) {
  fs::path tmp = TempPathFor(target);
  // O_EXCL fails on an existing name instead of writing into it, and 0600 limits the file to its
  // owner.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Throw("Cannot create temporary file", tmp, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      Throw("Cannot write file", tmp, err);
    }
    // A write may take fewer bytes than asked: if 60 of 100 go through, the next turn starts at 60
    // with 40 left.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Throw("Cannot flush file", tmp, err);
  }
  return tmp;
}

}  // namespace

void WriteAllBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  fs::path tmp = WriteTemp(path, bytes);
  // Until this call succeeds the old file stays whole under its name.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Throw("Cannot replace file", path, err);
  }
}

void WriteAllText(const fs::path& path, std::string_view text) {
  WriteAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool CreateNew(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Only saves the work of writing; a file that appears after this check is caught by link().
  if (fs::exists(path)) return false;
  fs::path tmp = WriteTemp(path, bytes);
  // link() fails when the target exists, unlike rename(): the existing file wins.
  int rc = ::link(tmp.c_str(), path.c_str());
  int err = errno;
  ::unlink(tmp.c_str());
  if (rc == 0) return true;
  // Another writer was first, which is an ordinary false and not an error.
  if (err == EEXIST) return false;
  Throw("Cannot create file", path, err);
}

std::vector<std::uint8_t> ReadAllBytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Throw("Cannot open file", path, errno);
  std::vector<std::uint8_t> out;
  struct stat st {};
  // The size is only a hint for the reservation. The loop reads until read() returns 0, so a file
  // that grows or reports size 0 is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Throw("Cannot read file", path, err);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

// The bytes are taken as they are, with no change to encoding or line ends.
std::string ReadAllText(const fs::path& path) {
  auto bytes = ReadAllBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace content::AtomicFile
