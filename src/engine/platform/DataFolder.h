#pragma once
// The application's persistent data folder: $XDG_DATA_HOME/morvel-player, or
// ~/.local/share/morvel-player when XDG_DATA_HOME is unset, empty or not absolute (as the XDG base
// directory rules say). Tests point XDG_DATA_HOME at a temporary folder.
#include <filesystem>

namespace engine::DataFolder {

inline constexpr const char* kApplicationFolder = "morvel-player";

// Read from the environment at every call; creates nothing.
std::filesystem::path Path();
// Path(), created (owner-only permissions) when missing; throws std::filesystem::filesystem_error.
std::filesystem::path EnsureExists();

}  // namespace engine::DataFolder
