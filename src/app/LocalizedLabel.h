#pragma once
// Keeps a text element on one entry of the "Main UI" table: the text follows the selected locale.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/localization/LocalizedString.h"

namespace app {

class LocalizedLabel : public engine::Component {
 public:
  // Shows the entry's text on the text element of this object, now and after each locale change.
  void SetKey(const std::string& key);
  const std::string& Key() const { return reference_.TableEntryReference(); }

 private:
  void Show(const std::string& text);
  engine::LocalizedString reference_;
  engine::ScopedSubscription subscription_;
};

}  // namespace app
