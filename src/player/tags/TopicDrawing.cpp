#include "player/tags/TopicDrawing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "model/Topic.h"
#include "player/ColorHelper.h"
#include "player/MaterialHelper.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/TopicScript.h"

namespace player {

using Type = model::Topic::TopicTypeEnum;

std::shared_ptr<engine::Mesh> ObjectHelper::CreatePlaneMesh(float width, float height, bool opposed) {
  const float a = width / 2, b = height / 2;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{a, b, 0}, {-a, b, 0}, {-a, -b, 0}, {a, -b, 0}});
  mesh->set_uv({{1, 1}, {0, 1}, {0, 0}, {1, 0}});
  mesh->set_triangles(opposed ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 2, 1, 0, 3, 2});
  mesh->RecalculateBounds();
  mesh->RecalculateNormals();
  return mesh;
}

engine::SceneObject* ObjectHelper::CreatePlane(const std::string& name, float width, float height,
                                               std::shared_ptr<engine::Material> material, bool opposed) {
  auto* obj = engine::SceneObject::Create(name);
  obj->AddComponent<engine::MeshFilter>()->set_sharedMesh(CreatePlaneMesh(width, height, opposed));
  obj->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::move(material));
  return obj;
}

namespace TopicDrawing {

float AutoYaw(float x, float z) {
  constexpr double kPi = 3.14159265358979323846;
  if (x != 0) return static_cast<float>((x < 0 ? 90.0 : -90.0) - std::atan(z / x) * 180.0 / kPi);
  return z > 0 ? -180.0f : 0.0f;
}

engine::Vector3 TagPosition(const model::Topic& t) {
  if (!t.Position) return {0, 0, 0};
  return {static_cast<float>(t.Position->X), static_cast<float>(t.Position->Y), -static_cast<float>(t.Position->Z)};
}

engine::Vector3 TagEulerAngles(const model::Topic& t) {
  const float rx = t.Rotation ? static_cast<float>(t.Rotation->X) : 0;
  const float rz = t.Rotation ? static_cast<float>(t.Rotation->Z) : 0;
  float yaw = t.Rotation ? static_cast<float>(t.Rotation->Y) : 0;
  if (t.IsRotationAuto)
    yaw = AutoYaw(t.Position ? static_cast<float>(t.Position->X) : 0, t.Position ? static_cast<float>(t.Position->Z) : 0);
  return {-rx, -yaw, rz};
}

engine::Vector2 GetPic2DPlaneSize(const model::Topic& t, const engine::Texture2D* texture) {
  const float w = texture ? static_cast<float>(texture->width()) : 1;
  const float h = texture ? static_cast<float>(texture->height()) : 1;
  const float dw = t.KeepsProportion ? std::max(w, h) : w;
  const float dh = t.KeepsProportion ? std::max(w, h) : h;
  const bool noMedia = !t.Media || t.Media->empty();
  const float sx = t.Size ? static_cast<float>(t.Size->X) : 1, sy = t.Size ? static_cast<float>(t.Size->Y) : 1;
  return {(noMedia ? 1 : w) * sx / dw, (noMedia ? 1 : h) * sy / dh};
}

engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) {
  auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
  mat->set_color({1, 1, 1, 0.6f});
  auto* border = ObjectHelper::CreatePlane("Border", width * 1.05f, height * 1.05f, mat, opposed);
  border->tag = "Border";
  border->transform().SetParent(&content->transform(), false);
  border->transform().set_localPosition({0, 0, 0.0001f});
  return border;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

engine::SceneObject* DrawBubble(TopicScript& tag, engine::SceneObject* container) {
  auto* holder = engine::SceneObject::Create("Bubble", &container->transform());
  auto* b = engine::SceneObject::Create("bubble", &holder->transform());
  b->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(BubbleRadius, 24, 12));
  b->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(BubbleMaterial());
  b->AddComponent<engine::SphereCollider>();
  b->AddComponent<BubbleClick>()->topicScript = &tag;
  auto* script = b->AddComponent<BubbleScript>();
  script->topicScript = &tag;
  // The type icon: a small disc in the tag colour over the bubble.
  auto* icon = engine::SceneObject::Create("icon", &holder->transform());
  icon->tag = "icon";
  auto* inner = engine::SceneObject::Create("icon_inner", &icon->transform());
  inner->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(BubbleRadius * 0.8f, 16, 8));
  auto iconMat = std::make_shared<engine::Material>("Unlit/Color");
  iconMat->set_color(ColorHelper::HexToColor(tag.Topic->Color, engine::Color(1.0f, 0.55f, 0.1f, 1.0f)));
  inner->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(iconMat);
  script->icon = icon;
  tag.bubble = b;
  const auto& t = *tag.Topic;
  if (t.Caption && !t.Caption->empty() && t.Type != Type::Text) {
    auto* caption = CaptionScript::Create(holder, "Caption");
    caption->transform().set_localPosition({0, -(BubbleRadius + 0.08f), 0});
    caption->text = ReplaceAll(*t.Caption, "/n", " \n ");
    if (t.Color && !t.Color->empty()) caption->textColor = ColorHelper::HexToColor(t.Color);
    if (t.SecondColor && !t.SecondColor->empty()) {
      caption->hasBackground = true;
      caption->backgroundColor = ColorHelper::HexToColor(t.SecondColor);
    }
  }
  return holder;
}

namespace {

// Content of a tag with a bubble shows only while open; the bubble sits at its top-right corner.
void OpenAtCorner(TopicScript& tag, engine::SceneObject* content, float width, float height) {
  if (!tag.Topic->HasBubble) return;
  const float s = tag.Topic->IsOpened ? 1.0f : 0.0f;
  content->transform().set_localScale({s, s, s});
  if (tag.bubble)
    if (auto* b = tag.bubble->GetComponent<BubbleScript>()) b->SetCornerPos(width * 0.5f, height * 0.5f);
}

void DrawContent(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  if (t.Type == Type::Text) {
    if (!t.Caption || t.Caption->empty()) return;
    auto& tr = tag.transform();
    tr.set_localPosition(tr.localPosition() + engine::Vector3(0, -0.02f, 0));
    auto* label = CaptionScript::Create(content, "TextTag");
    label->text = ReplaceAll(*t.Caption, "/n", " \n ");
    if (t.Color && !t.Color->empty()) label->textColor = ColorHelper::HexToColor(t.Color);
    if (t.SecondColor && !t.SecondColor->empty()) {
      label->hasBackground = true;
      label->backgroundColor = ColorHelper::HexToColor(t.SecondColor);
    }
    label->textAlignment = t.TextAlign;
    return;
  }
  if (!t.HasBubble && !t.IsOpened) return;
  const float sx = t.Size ? static_cast<float>(t.Size->X) : 1, sy = t.Size ? static_cast<float>(t.Size->Y) : 1;
  if (t.Type == Type::Info) {
    const int format = t.Content ? static_cast<int>(t.Content->Format) : 0;
    auto* panel = CanvasTag::Create(content, format);
    panel->GenerateContent(t.Content ? t.Content->Title : std::nullopt, t.Content ? t.Content->Text : std::nullopt,
                           nullptr);
    panel->SetSizePos(sx, sy);
    if (t.IsTransparent) panel->AddTransparency();
    if (t.IsBordered) DrawBorder(sx, sy, content, false);
    OpenAtCorner(tag, content, sx, sy);
  } else if (t.Type == Type::Image2D) {
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    if (t.IsTransparent) MaterialHelper::SetOpacity(*mat, 0.8f);
    const auto size = GetPic2DPlaneSize(t, mat->mainTexture().get());
    auto* plane = ObjectHelper::CreatePlane("Pic2D", size.x, size.y, mat, false);
    plane->transform().SetParent(&content->transform(), false);
    if (t.IsBordered) DrawBorder(size.x, size.y, content, false);
    OpenAtCorner(tag, content, size.x, size.y);
  }
}

}  // namespace

void Prepare(TopicScript& tag) {
  const auto& t = *tag.Topic;
  auto& topicTransform = tag.transform();
  auto* container = engine::SceneObject::Create("Container", &topicTransform);
  if (tag.ShouldDrawBubble() && t.Type != Type::Text) DrawBubble(tag, container);
  topicTransform.set_position(TagPosition(t));
  topicTransform.set_eulerAngles(TagEulerAngles(t));

  auto* content = engine::SceneObject::Create("Content", &container->transform());
  if (!tag.DrawOwnContent(content)) DrawContent(tag, content);
  content->transform().set_localPosition({0, 0, 0});
  container->transform().set_localPosition({0, 0, 0});
  tag.content = content;
  if (tag.bubble)
    if (auto* b = tag.bubble->GetComponent<BubbleScript>()) b->contentObject = content;

  const engine::Vector3 scale = t.Scale ? engine::Vector3(static_cast<float>(t.Scale->X), static_cast<float>(t.Scale->Y),
                                                          static_cast<float>(t.Scale->Z))
                                        : engine::Vector3(1, 1, 1);
  if (t.Type != Type::Object3D) {
    container->transform().set_localScale(scale);
  } else {
    auto* parentContent = engine::SceneObject::Create("ParentContent", &container->transform());
    content->transform().SetParent(&parentContent->transform(), false);
    parentContent->transform().set_localScale(scale);
  }
}

}  // namespace TopicDrawing

}  // namespace player
