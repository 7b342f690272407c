#pragma once
// Named secret texts kept in one file that only its owner can read or write (mode 0600), the
// desktop stand-in for a platform secret store.
//
// Invariants:
//  1. The file on disk always holds a whole, parseable snapshot: every change writes a new file
//     next to it (created 0600, flushed), then renames it over the old one and flushes the
//     folder. A crash at any point leaves the old snapshot or the new one.
//  2. The file is never readable by group or others: a file found with wider modes is narrowed
//     at open.
//  3. Memory and disk agree after every call that returns normally; a failed write leaves both
//     as they were and throws.
// Thread-safe: one mutex guards the map and the writes.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SecretStore {
 public:
  // Opens (or starts) the store at path. A file that does not parse is moved aside to
  // "<name>.corrupt" (kept for inspection, never read again) and the store starts empty.
  explicit SecretStore(std::filesystem::path path);

  std::optional<std::string> Get(const std::string& name) const;
  bool Contains(const std::string& name) const;
  std::vector<std::string> Names() const;
  // Throws std::filesystem::filesystem_error when the file cannot be written.
  void Set(const std::string& name, const std::string& value);
  // Returns whether the name was stored.
  bool Delete(const std::string& name);

  const std::filesystem::path& path() const { return path_; }

 private:
  void Load();
  void Persist(const std::map<std::string, std::string>& values) const;

  std::filesystem::path path_;
  mutable std::mutex m_;
  std::map<std::string, std::string> values_;
};

}  // namespace engine
