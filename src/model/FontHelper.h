#pragma once
// Engine fonts by family, from the resources at "Font/<family name>", with
// "Font/OpenSansSemiBold" in place of a family whose resource is missing.
// Results are cached for the run (a missing family keeps the default).
//
//   std::shared_ptr<engine::Font> font = model::FontHelper::GetFont(model::FontsEnum::Raleway);
//
// The engine font loader must be registered (engine::Font::RegisterResourceLoader).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>

#include "engine/core/Resources.h"
#include "model/TagStyle.h"

namespace engine {
class Font;
}

namespace model {

struct FontHelper {
  static constexpr const char* DEFAULT_FONT = "OpenSansSemiBold";

  // The member name of the family ("Raleway"); the default for a value
  // outside the enumeration.
  static std::string FamilyName(FontsEnum family);
  // "Font/Raleway".
  static std::string FontPath(FontsEnum family);

  // The cached font of the family, or the loaded one, or the default font;
  // null only when the default is missing too.
  static std::shared_ptr<engine::Font> GetFont(FontsEnum family);
  // The same for another font type loaded through the resources.
  template <class Font>
  static std::shared_ptr<Font> GetFont(FontsEnum family) {
    return std::static_pointer_cast<Font>(GetFontAny(typeid(Font), family, [](const std::string& path) {
      return std::static_pointer_cast<void>(engine::Resources::Load<Font>(path));
    }));
  }

  // Empties the cache (tests).
  static void Reset();

 private:
  using Loader = std::function<std::shared_ptr<void>(const std::string& path)>;
  static std::shared_ptr<void> GetFontAny(std::type_index type, FontsEnum family, const Loader& load);
};

}  // namespace model
