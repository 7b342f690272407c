#pragma once
// Whole-file writes that a crash can never leave half done: the bytes go to a temporary file
// in the same folder, are flushed to the disk, and the temporary file then takes the target's
// name in one step. A reader sees the old file or the new one, never a mix. A write that fails
// part-way (a full disk, a size limit) leaves the old file whole. New files are owner-only (0600).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content::AtomicFile {

// Replaces (or creates) path with the bytes. Throws std::filesystem::filesystem_error on
// failure; the earlier content is then left as it was and no temporary file stays behind.
void WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteAllText(const std::filesystem::path& path, std::string_view text);

// Creates path with the bytes only when it does not exist (an existing file, even one that
// appears meanwhile, is never overwritten). Returns true when it created the file.
bool CreateNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Whole-file reads; std::filesystem::filesystem_error when the file cannot be read.
std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
std::string ReadAllText(const std::filesystem::path& path);

}  // namespace content::AtomicFile
