#pragma once
// Messages in the scene for Pico headset users (no controller connected, Wi-Fi lost), created
// once per type under the GUI canvas and then only shown and hidden. Other devices show none.
// Main thread only.
#include <map>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/localization/LocalizedString.h"
#include "engine/math/Vector3.h"

namespace engine {
class SceneObject;
}

namespace app {

enum class AccessibilityMessageType { WifiDisconnected = 0, NoControllerConnected = 1 };

struct AccessibilityUIMessage {
  engine::Vector3 Position;
  AccessibilityMessageType Type = AccessibilityMessageType::WifiDisconnected;
  engine::Handle<engine::SceneObject> Object;
  bool IsStringLoaded = false;
  engine::LocalizedString Text;
  engine::Subscription TextSubscription;
};

namespace AccessibilityUIMessageHandler {

static constexpr const char* MessageTemplate = "Gui/Prefabs/Message";

std::map<AccessibilityMessageType, std::shared_ptr<AccessibilityUIMessage>>& Messages();
void ShowMessage(AccessibilityMessageType type);
void HideMessage(AccessibilityMessageType type);
// Registers the message template.
void RegisterTemplate();
void Reset();

}  // namespace AccessibilityUIMessageHandler

}  // namespace app
