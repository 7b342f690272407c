/*
 * Typed lookups over a map of variants, plus the JSON load and save of the file-backed store. The
 * constructor fills the map, the setters change memory alone, and nothing reaches the disk until
 * Save writes the whole table.
 */
#include "engine/platform/PlayerPrefs.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"

namespace engine {

namespace fs = std::filesystem;

std::string PrefsTable::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // A value stored under another type counts as absent and is not converted: after SetInt("x", 3),
  // GetFloat("x", 0.5f) gives 0.5.
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return fallback;
}

int PrefsTable::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

float PrefsTable::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

FilePlayerPrefs::FilePlayerPrefs() : FilePlayerPrefs(DataFolder::Path() / kFileName) {}

FilePlayerPrefs::FilePlayerPrefs(fs::path file) : file_(std::move(file)) { Load(); }

// File form: {"key": {"s": "text"} | {"i": 3} | {"f": 0.5}}, so a type survives the round trip.
void FilePlayerPrefs::Load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  try {
    auto j = nlohmann::json::parse(text.str());
    if (!j.is_object()) throw std::runtime_error("not an object");
    for (auto& [key, v] : j.items()) {
      // An entry that fits none of the three forms is skipped without losing the others. "f" takes
      // any number, so {"f": 1} loads as 1.0, while {"i": 3.5} is skipped.
      if (v.contains("s") && v["s"].is_string()) values_[key] = v["s"].get<std::string>();
      else if (v.contains("i") && v["i"].is_number_integer()) values_[key] = v["i"].get<int>();
      else if (v.contains("f") && v["f"].is_number()) values_[key] = v["f"].get<float>();
    }
  } catch (const std::exception& e) {
    // An exception can come after some entries were stored, so drop them: the table is loaded
    // whole or not at all.
    values_.clear();
    fs::path aside = file_;
    aside += ".broken";
    fs::rename(file_, aside, ec);
    Log::Warning("Player preferences {} could not be read ({}); kept as {} and starting empty", file_.string(),
                 e.what(), aside.string());
  }
}

bool FilePlayerPrefs::Save() {
  // Start from an object, not a null value, so that an empty table is written as {} and passes the
  // object check in Load.
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [key, v] : values_) {
    if (auto* s = std::get_if<std::string>(&v)) j[key] = {{"s", *s}};
    else if (auto* i = std::get_if<int>(&v)) j[key] = {{"i", *i}};
    else j[key] = {{"f", std::get<float>(v)}};
  }
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  fs::path tmp = file_;
  // The process id keeps two running processes off each other's temporary file; staying in the
  // same folder lets the rename replace the target in one step.
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << j.dump(1);
    // Flush first, so that a failed write shows in the stream state before the old file is
    // replaced.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      Log::Error("Player preferences could not be written to {}", tmp.string());
      return false;
    }
  }
  fs::rename(tmp, file_, ec);
  if (ec) {
    fs::remove(tmp, ec);
    Log::Error("Player preferences could not replace {}", file_.string());
    return false;
  }
  return true;
}

}  // namespace engine
