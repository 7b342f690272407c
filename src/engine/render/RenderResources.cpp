/*
 * Registers the Texture2D loader, which resolves a resource path to a file, decodes it and turns a
 * decoding exception into a null result.
 */
#include "engine/render/RenderResources.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/Texture2D.h"

namespace engine {

void RegisterRenderResourceLoaders() {
  Resources::RegisterLoader<Texture2D>([](const std::string& path) -> std::shared_ptr<Texture2D> {
    std::filesystem::path file = Resources::Resolve(path);
    if (file.empty()) return nullptr;
    std::error_code ec;
    // The error_code overload makes a failed file check count as "not a file" instead of throwing
    // out of the loader.
    if (!file.has_extension() || !std::filesystem::is_regular_file(file, ec)) {
      file.clear();
      for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) {
        auto candidate = Resources::Resolve(path + ext);
        if (!candidate.empty() && std::filesystem::is_regular_file(candidate, ec)) {
          file = candidate;
          break;
        }
      }
      if (file.empty()) return nullptr;
    }
    try {
      auto tex = Texture2D::FromFile(file);
      // Named after the requested path, not the file found: "Icons/star" gives "star" even when
      // star.png was read.
      tex->name = std::filesystem::path(path).filename().string();
      return tex;
    } catch (const std::exception& e) {
      Log::Error("{}", e.what());
      return nullptr;
    }
  });
}

}  // namespace engine
