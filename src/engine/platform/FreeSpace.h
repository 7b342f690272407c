#pragma once
// Free space of the file system holding a folder, in bytes, as an unprivileged process may use it.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine {

class FreeSpace {
 public:
  virtual ~FreeSpace() = default;
  // nullopt when the query fails (no such folder, ...).
  virtual std::optional<uint64_t> AvailableBytes(const std::filesystem::path& folder) const = 0;
};

class StatvfsFreeSpace final : public FreeSpace {
 public:
  std::optional<uint64_t> AvailableBytes(const std::filesystem::path& folder) const override;
};

class FakeFreeSpace final : public FreeSpace {
 public:
  std::optional<uint64_t> bytes = uint64_t{1} << 34;
  std::optional<uint64_t> AvailableBytes(const std::filesystem::path&) const override { return bytes; }
};

}  // namespace engine
