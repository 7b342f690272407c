/*
 * Keeps model gestures as JSON files, turning each gesture's name into a file name. Save and Load
 * both go through FileOf, so the encoding must stay stable or gestures saved earlier are no longer
 * found. Load answers null for a missing or broken model, while Save lets its errors reach the
 * caller.
 */
#include "player/objects/GestureModelFolder.h"

#include <cstdint>
#include <cstdio>

#include "content/storage/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"

namespace player {

namespace {

constexpr size_t MaxEncodedName = 120;

std::string Encode(const std::string& name) {
  if (name.empty()) return "%";  // no other name encodes to a lone '%'
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminator: a space becomes %20. The loop's unsigned
      // char keeps bytes from 0x80 up at two digits.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.size() > MaxEncodedName) {
    // Cutting alone would give long names with the same start one file. The hash covers the raw
    // name, and '~' never comes out of the loop above, so a cut name can't equal an uncut one; it
    // ends up 120 + 17 = 137 characters long.
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a of the whole name
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, MaxEncodedName) + buf;
  }
  return out;
}

}  // namespace

GestureModelFolder::GestureModelFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path GestureModelFolder::DefaultFolder() { return engine::DataFolder::Path() / "Gestures"; }

void GestureModelFolder::InstallDefault() {
  if (!model::GestureModelFiles::Current())
    model::GestureModelFiles::Use(std::make_shared<GestureModelFolder>(DefaultFolder()));
}

std::filesystem::path GestureModelFolder::FileOf(const std::string& name) const {
  return folder_ / (Encode(name) + ".json");
}

std::shared_ptr<const model::Gesture> GestureModelFolder::Load(const std::string& name) {
  const auto path = FileOf(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  try {
    return std::make_shared<const model::Gesture>(model::Gesture::FromJson(content::AtomicFile::ReadAllText(path)));
  } catch (const std::exception& e) {
    // A broken model counts as missing; the file is left for inspection.
    engine::Log::Warning("The model gesture file {} is not a gesture: {}", path.string(), e.what());
    return nullptr;
  }
}

void GestureModelFolder::Save(const model::Gesture& gesture) {
  std::filesystem::create_directories(folder_);
  content::AtomicFile::WriteAllText(FileOf(gesture.Name), gesture.ToJson());
}

}  // namespace player
