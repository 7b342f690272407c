/*
 * Builds each message at its first request and switches it on once its localized text arrives.
 * ShowMessage instantiates the template that RegisterTemplate registers, so registration has to
 * come first. The new object stays inactive in the Messages map until the text subscription fills
 * its label and activates it. Later ShowMessage and HideMessage calls find the entry by type and
 * toggle its object. Reset empties the map, so the next request builds anew.
 */
#include "app/AccessibilityUIMessage.h"

#include <string>

#include "common/Config.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace app::AccessibilityUIMessageHandler {

namespace {
const char* Name(AccessibilityMessageType t) {
  return t == AccessibilityMessageType::WifiDisconnected ? "WifiDisconnected" : "NoControllerConnected";
}
}  // namespace

std::map<AccessibilityMessageType, std::shared_ptr<AccessibilityUIMessage>>& Messages() {
  static std::map<AccessibilityMessageType, std::shared_ptr<AccessibilityUIMessage>> messages;
  return messages;
}

void Reset() { Messages().clear(); }

void RegisterTemplate() {
  engine::Resources::RegisterTemplate(MessageTemplate, [](engine::Transform* parent) {
    engine::Text* text = Widgets::Label(parent, "Message", "", 26, engine::TextAnchor::MiddleCenter, Widgets::TextColor,
                                        {0.5f, 0.5f}, {0, 0}, {700, 60}, true);
    return text->sceneObject();
  });
}

void ShowMessage(AccessibilityMessageType type) {
  if (devices::DeviceSettings::Current().VRSupportKit() != devices::DeviceSettings::VRSupportKitEnum::Pico) return;
  auto& messages = Messages();
  if (auto it = messages.find(type); it != messages.end()) {
    AccessibilityUIMessage& m = *it->second;
    // An entry still waiting for its text is left alone, since the subscription below activates
    // it; showing it now would display an empty label.
    if (engine::SceneObject* o = m.Object.get(); o && !o->activeSelf() && m.IsStringLoaded) o->SetActive(true);
    return;
  }
  engine::Scene& scene = engine::Engine::Get().scene();
  engine::SceneObject* canvas = scene.Find("GUICanvas");
  engine::Vector3 position;
  if (type == AccessibilityMessageType::NoControllerConnected) {
    if (!canvas) {
      engine::Log::Error("Morvel Error : Trying to add a controller message but could not find canvas");
      return;
    }
    const engine::Vector3 p = canvas->transform().position();
    // Takes the canvas's place in the horizontal plane, but a fixed height of -2.
    position = {p.x, -2, p.z};
  } else {
    engine::SceneObject* logo = scene.Find("OfflineLogo");
    if (!logo) {
      engine::Log::Error("Morvel Error : Trying to add a wifi disconnected error message, but could not find the offline logo");
      return;
    }
    position = logo->transform().position() + engine::Vector3{0, 0.6f, 0};
  }
  // The controller branch has already checked the canvas; this covers the Wi-Fi branch, which
  // needs it as the parent.
  if (!canvas) return;
  engine::SceneObject* object = engine::Instantiate(MessageTemplate, &canvas->transform());
  if (!object) return;
  auto message = std::make_shared<AccessibilityUIMessage>();
  message->Type = type;
  message->Position = position;
  message->Object = object;
  object->name = Name(type);
  object->transform().set_localScale({1, 1, 1});
  // Hidden until the text callback runs, so the empty label never shows.
  object->SetActive(false);
  object->transform().set_position(position);
  messages[type] = message;
  message->Text.SetReference(Strings::TableName, type == AccessibilityMessageType::WifiDisconnected
                                                     ? "WifiAccessibilityMessage"
                                                     : "ControllerAccessibilityMessage");
  // The message owns the subscription, so a shared pointer captured in its callback could form a
  // cycle that keeps the message alive after Reset.
  std::weak_ptr<AccessibilityUIMessage> weak = message;
  message->TextSubscription = message->Text.Subscribe([weak](const std::string& text) {
    auto m = weak.lock();
    if (!m) return;
    m->IsStringLoaded = true;
    if (engine::SceneObject* o = m->Object.get()) {
      if (auto* label = o->GetComponentInChildren<engine::Text>(true)) label->set_text(text);
      o->SetActive(true);
    }
  });
}

// Keeps the entry and its object for the next ShowMessage; a type never shown is ignored.
void HideMessage(AccessibilityMessageType type) {
  auto& messages = Messages();
  auto it = messages.find(type);
  if (it == messages.end()) return;
  if (engine::SceneObject* o = it->second->Object.get(); o && o->activeSelf()) o->SetActive(false);
}

}  // namespace app::AccessibilityUIMessageHandler
