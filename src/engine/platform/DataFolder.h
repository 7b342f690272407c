#pragma once
// The application's persistent data folder: $XDG_DATA_HOME/morvel-player, or
// ~/.local/share/morvel-player when XDG_DATA_HOME is unset, empty or not absolute (as the XDG base
// directory rules say). Tests point XDG_DATA_HOME at a temporary folder.
//
// The folder holds the catalogue, downloaded media and the secret store: it and everything in it
// are for the owner only (folders 0700, files 0600). PrepareAtStart, the first thing the player
// does, makes that so before anything else writes there.
#include <filesystem>

namespace engine::DataFolder {

inline constexpr const char* kApplicationFolder = "morvel-player";

// Read from the environment at every call; creates nothing.
std::filesystem::path Path();
// Path(), created (owner-only permissions) when missing; throws std::filesystem::filesystem_error.
std::filesystem::path EnsureExists();
// Takes the group and other permissions off the folder and everything inside it (links are not
// followed); returns the number of entries changed. Entries that vanish meanwhile are skipped.
int Tighten(const std::filesystem::path& folder);
// The start of the run: files and folders this process creates from now on are owner-only
// (umask 077), the data folder exists, and an existing one left looser is tightened.
std::filesystem::path PrepareAtStart();

}  // namespace engine::DataFolder
