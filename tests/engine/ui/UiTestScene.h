#pragma once
// Building blocks for UI tests: a world-space canvas, rectangles, images, buttons and a
// recorder of pointer events.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace ui_test {

using namespace engine;

using Journal = std::vector<std::string>;

// Logs "<object> <event>" for every pointer event its object receives.
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
 public:
  explicit Recorder(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
  void OnPointerEnter(PointerEventData&) override { Log("enter"); }
  void OnPointerExit(PointerEventData&) override { Log("exit"); }
  void OnPointerDown(PointerEventData&) override { Log("down"); }
  void OnPointerUp(PointerEventData&) override { Log("up"); }
  void OnPointerClick(PointerEventData&) override { Log("click"); }
  std::shared_ptr<Journal> journal;

 private:
  void Log(const std::string& what) { journal->push_back(sceneObject()->name + " " + what); }
};

inline RectTransform* MakeRect(const std::string& name, Transform* parent, Vector2 size, Vector2 pos = {0, 0}) {
  auto* rt = SceneObject::Create(name, parent)->AddComponent<RectTransform>();
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(pos);
  return rt;
}

// A world-space canvas of size units at the given place; scale maps units to metres.
inline Canvas* MakeCanvas(const std::string& name, Vector2 size, Vector3 position, float scale = 0.01f) {
  auto* obj = SceneObject::Create(name);
  auto* rt = obj->AddComponent<RectTransform>();
  rt->set_sizeDelta(size);
  rt->set_position(position);
  rt->set_localScale(Vector3(scale, scale, scale));
  auto* c = obj->AddComponent<Canvas>();
  obj->AddComponent<GraphicRaycaster>();
  return c;
}

inline Image* MakeImage(const std::string& name, Transform* parent, Vector2 size, Vector2 pos = {0, 0},
                        Color color = Color::white()) {
  auto* rt = MakeRect(name, parent, size, pos);
  auto* img = rt->sceneObject()->AddComponent<Image>();
  img->set_color(color);
  return img;
}

inline EventSystem* MakeEventSystem() {
  auto* es = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  es->processMouse = false;
  es->processTouches = false;
  return es;
}

// A pointer looking along +Z from z = -5 at (x, y) in metres.
inline PointerState RayAt(float x, float y, bool pressed = false) {
  PointerState s;
  s.ray = Ray(Vector3(x, y, -5), Vector3(0, 0, 1));
  s.pressed = pressed;
  return s;
}

}  // namespace ui_test
