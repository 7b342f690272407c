/*
 * Keeps a map of named texts in memory and mirrors it to a JSON file. Reads are answered from the
 * map under the mutex. Set and Delete take the mutex, then the file lock, reload the file, change
 * a copy of the map, persist it and only then adopt it. Load and Persist do not lock the mutex
 * themselves: it is not recursive, and their callers in Set and Delete already hold it.
 */
#include "engine/platform/SecretStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/json/Json.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The error number is a parameter so that a caller can save errno before cleanup calls change it.
[[noreturn]] void Fail(const char* what, const fs::path& p, int err) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

void WriteAll(int fd, const std::string& bytes, const fs::path& p) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked: if 60 of 100 go out, the next round starts at offset
    // 60 with 40 left. A signal interruption is retried.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write the secret store", p, errno);
    }
    done += static_cast<size_t>(n);
  }
}

std::string TempName() {
  std::random_device rd;
  std::ostringstream s;
  s << std::hex << rd() << rd();
  return s.str();
}

// Another process of this user may write the same store (a player starting while one runs):
// each change holds an exclusive lock on "<name>.lock" beside it from reading the file to
// replacing it, so no change of one process is lost under the other's.
class FileLock {
 public:
  explicit FileLock(const fs::path& store) {
    // The lock needs a file of its own: Persist replaces the store by rename, so a lock on the
    // store would stay with the old file while others open the new one.
    fs::path p = store;
    p += ".lock";
    fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd_ < 0) Fail("Cannot open the secret store's lock", p, errno);
    // Waits until the current holder lets go.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd_);
      Fail("Cannot lock the secret store", p, err);
    }
  }
  // Closing the descriptor releases the lock; the lock file itself stays in place.
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

SecretStore::SecretStore(fs::path path) : path_(std::move(path)) { Load(); }

void SecretStore::Load() {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  struct stat st {};
  // 077 covers the group and other bits: mode 0644 leaves 044 and is narrowed, 0600 leaves 0.
  if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    Log::Warning("The secret store was readable by others; narrowing it to its owner");
    ::chmod(path_.c_str(), S_IRUSR | S_IWUSR);
  }
  std::ifstream in(path_, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    const auto doc = json::Parse(buffer.str());
    if (!doc.is_object()) throw json::JsonException("not an object");
    // Filled apart from values_, so an exception halfway leaves no partial map. Entries that are
    // not strings are skipped, and the next Persist writes the file without them.
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : doc.items())
      if (value.is_string()) values[name] = value.get<std::string>();
    values_ = std::move(values);
  } catch (const std::exception&) {
    fs::path aside = path_;
    aside += ".corrupt";
    fs::rename(path_, aside, ec);
    Log::Error("The secret store did not parse; it was moved aside and the store starts empty");
  }
}

void SecretStore::Persist(const std::map<std::string, std::string>& values) const {
  json::Json doc = json::Json::object();
  for (const auto& [name, value] : values) doc[name] = value;
  const std::string text = json::Dump(doc);

  // A bare file name has an empty parent path, which stands for the current directory.
  const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
  fs::create_directories(folder);
  fs::path temp = folder / ("." + path_.filename().string() + "." + TempName() + ".tmp");
  // O_EXCL refuses a name that already exists, so a clash of random names fails instead of writing
  // into another file.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) Fail("Cannot create the secret store's temporary file", temp, errno);
  try {
    // The creation mode is masked by the umask; make sure it is exactly 0600.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) Fail("Cannot set the secret store's mode", temp, errno);
    WriteAll(fd, text, temp);
    // The data must be on disk before the rename, or a crash could leave the store's name on an
    // incomplete file.
    if (::fsync(fd) != 0) Fail("Cannot flush the secret store", temp, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot replace the secret store", path_, err);
  }
  // Flushing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here is not reported.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::optional<std::string> SecretStore::Get(const std::string& name) const {
  std::lock_guard lock(m_);
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool SecretStore::Contains(const std::string& name) const {
  std::lock_guard lock(m_);
  return values_.count(name) != 0;
}

std::vector<std::string> SecretStore::Names() const {
  std::lock_guard lock(m_);
  std::vector<std::string> names;
  for (const auto& [name, value] : values_) names.push_back(name);
  return names;
}

void SecretStore::Set(const std::string& name, const std::string& value) {
  std::lock_guard lock(m_);
  // Must come before the lock, whose open creates a file but no folders.
  fs::create_directories(path_.parent_path().empty() ? fs::path(".") : path_.parent_path());
  FileLock file(path_);
  Load();  // what another process wrote since
  // Work on a copy: if Persist throws, values_ lacks the new value, just as the file does.
  auto next = values_;
  next[name] = value;
  Persist(next);
  values_ = std::move(next);
}

bool SecretStore::Delete(const std::string& name) {
  std::lock_guard lock(m_);
  // With no file there is nothing to lock or rewrite, so the map alone changes.
  if (!fs::exists(path_)) return values_.erase(name) != 0;
  FileLock file(path_);
  Load();
  // Checked after the reload, so a name added by another process is found, and an unknown one
  // causes no write.
  if (!values_.count(name)) return false;
  auto next = values_;
  next.erase(name);
  Persist(next);
  values_ = std::move(next);
  return true;
}

}  // namespace engine
