/*
 * Checks when component callbacks run as objects are created, activated, re-parented and
 * destroyed, and what lookups see at each point. Recorder components write "id.Callback" entries
 * to a shared log, and Take hands over the entries since the previous call, so each expectation
 * covers just one action. Waking, enabling, disabling and focus changes show up during the call
 * that causes them, while Start, Update and teardown need a Step. Step also checks the scene's
 * invariants after each frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

std::vector<std::string> g_log;

// The id prefix tells several recorders apart in the one log, so the order between objects can be
// checked as well as the order of callbacks.
struct Recorder : Component {
  std::string id;
  explicit Recorder(std::string i = "r") : id(std::move(i)) {}
  void Awake() override { g_log.push_back(id + ".Awake"); }
  void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
  void Start() override { g_log.push_back(id + ".Start"); }
  void Update() override { g_log.push_back(id + ".Update"); }
  void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
  void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
  void OnApplicationFocus(bool f) override { g_log.push_back(id + (f ? ".Focus" : ".Blur")); }
};

// Creates another object in its first Update and destroys a target in its second.
struct Spawner : Component {
  // A handle instead of a raw pointer, because the spawner outlives its victim; the handle tests
  // false once the object is gone.
  Handle<SceneObject> victim;
  int frame = 0;
  void Update() override {
    ++frame;
    // Logged before the spawn, so the child's Awake and OnEnable entries follow this one.
    g_log.push_back("spawner.Update");
    if (frame == 1) SceneObject::Create("child")->AddComponent<Recorder>("spawned");
    if (frame == 2 && victim) Destroy(victim.get());
  }
};

class Lifecycle : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    g_log.clear();
  }
  // Leaves the log empty. Tests also call it without using the result, to drop entries made during
  // setup.
  std::vector<std::string> Take() { return std::exchange(g_log, {}); }
  // Every frame of these tests ends with the scene's invariants checked.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      engine->Step(kDt);
      engine->scene().CheckInvariants();
    }
  }
};

TEST_F(Lifecycle, CallbacksRunInFrameOrder) {
  auto* o = SceneObject::Create("a");
  o->AddComponent<Recorder>("a");
  // Awake and OnEnable have already run inside AddComponent, before any frame; Start waits for the
  // first Step.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
  engine->SetFocus(false);
  // The focus callback arrives during SetFocus, without a frame in between.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Blur"}));
}

TEST_F(Lifecycle, ObjectsCreatedAndDestroyedDuringUpdate) {
  // Created before the spawner, so its Update comes first in the frame. The expected logs rely on
  // this order.
  auto* victim = SceneObject::Create("victim");
  victim->AddComponent<Recorder>("victim");
  auto* s = SceneObject::Create("spawner")->AddComponent<Spawner>();
  s->victim = victim;
  Take();

  Step();  // spawner creates "spawned": it wakes at once but starts next frame
  EXPECT_EQ(Take(), (std::vector<std::string>{"victim.Start", "victim.Update", "spawner.Update", "spawned.Awake",
                                              "spawned.OnEnable", "victim.LateUpdate"}));
  Step();  // spawner destroys victim after victim's Update: no LateUpdate for it, then teardown
  EXPECT_EQ(Take(), (std::vector<std::string>{"spawned.Start", "victim.Update", "spawner.Update",
                                              "spawned.Update", "spawned.LateUpdate", "victim.OnDisable",
                                              "victim.OnDestroy"}));
  EXPECT_EQ(engine->scene().Find("victim"), nullptr);
  // In its third Update the spawner neither creates nor destroys, so this frame shows the steady
  // state without the victim.
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"spawner.Update", "spawned.Update", "spawned.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyIsDeferredAndHandlesDie) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", &parent->transform());
  auto* pr = parent->AddComponent<Recorder>("p");
  auto* cr = child->AddComponent<Recorder>("c");
  Handle<SceneObject> hp(parent), hc(child);
  Handle<Recorder> hpr(pr), hcr(cr);
  Step();
  Take();

  // Only the parent is destroyed; the child must go with it. The handles were taken beforehand to
  // observe both objects and both components.
  Destroy(parent);
  EXPECT_TRUE(hp.alive());  // still there until the end of the frame
  EXPECT_TRUE(hc.alive());
  EXPECT_EQ(engine->scene().Find("parent"), nullptr);  // but no longer found
  Step();
  // Children first; no Update after the destroy request.
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable", "c.OnDestroy", "p.OnDisable", "p.OnDestroy"}));
  EXPECT_FALSE(hp.alive());
  EXPECT_FALSE(hc.alive());
  EXPECT_TRUE(hpr == nullptr);
  EXPECT_EQ(hcr.get(), nullptr);
  EXPECT_EQ(engine->scene().objectCount(), 0u);
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
  auto* o = SceneObject::Create("o");
  auto* a = o->AddComponent<Recorder>("a");
  o->AddComponent<Recorder>("b");
  Step();
  Take();
  Destroy(a);
  Step();
  // The doomed component gets no further Update, yet its OnDisable and OnDestroy wait until its
  // sibling has finished LateUpdate.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.Update", "b.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(o->GetComponents<Recorder>().size(), 1u);
}

TEST_F(Lifecycle, ActivationAndEnabling) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", &parent->transform());
  // Deactivated before the component is added: the child's own flag stays on, but its inactive
  // parent keeps the new component from waking.
  parent->SetActive(false);
  child->AddComponent<Recorder>("c");
  EXPECT_TRUE(Take().empty());  // no Awake while inactive
  EXPECT_FALSE(child->activeInHierarchy());
  Step();
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  // The postponed Awake runs now, inside SetActive, and is followed by OnEnable. Start still waits
  // for the next frame.
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));
  auto* r = child->GetComponent<Recorder>();
  r->set_enabled(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
  Step();
  EXPECT_TRUE(Take().empty());
  // Re-parenting under an inactive object deactivates.
  r->set_enabled(true);
  // Drops the OnEnable entry caused by enabling the component again.
  Take();
  auto* off = SceneObject::Create("off");
  off->SetActive(false);
  // The child's own active flag does not change here; the inactive new parent alone triggers
  // OnDisable, during SetParent.
  child->transform().SetParent(&off->transform());
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
}

TEST_F(Lifecycle, LookupsAndComponentQueries) {
  auto* root = SceneObject::Create("root");
  root->tag = "world";
  auto* child = SceneObject::Create("child", &root->transform());
  child->AddComponent<Recorder>("x");
  EXPECT_EQ(engine->scene().FindWithTag("world"), root);
  EXPECT_NE(root->GetComponentInChildren<Recorder>(), nullptr);
  // The search starts at the object itself, so it finds the child's own Transform and not the
  // root's.
  EXPECT_EQ(child->GetComponentInParent<Transform>(), &child->transform());
  child->SetActive(false);
  // Inactive children are skipped unless the argument true asks for them; Find by name skips them
  // as well.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_NE(root->GetComponentInChildren<Recorder>(true), nullptr);
  EXPECT_EQ(engine->scene().Find("child"), nullptr);
}

}  // namespace

namespace {
// An interface that does not derive from Component, so the test can look a component up by a type
// outside the component hierarchy.
struct Clickable {
  virtual ~Clickable() = default;
};
struct Knob : Component, Clickable {};
struct Caption : Component {};
}  // namespace

// Lookups are cached per type: every change of the object's components shows at once.
TEST_F(Lifecycle, ComponentLookupsFollowEveryChange) {
  auto* o = SceneObject::Create("o");
  EXPECT_EQ(o->GetComponent<Knob>(), nullptr);  // a cached miss...
  EXPECT_EQ(o->GetComponent<Clickable>(), nullptr);
  auto* b = o->AddComponent<Knob>();
  EXPECT_EQ(o->GetComponent<Knob>(), b);  // ...is forgotten when a component comes
  // Clickable is the second base of Knob, so its address may differ from the Knob's; the cast
  // yields the adjusted pointer to compare with.
  EXPECT_EQ(o->GetComponent<Clickable>(), static_cast<Clickable*>(b));
  // Knob is a Component too, but the Transform, present since creation, is the first match.
  EXPECT_EQ(o->GetComponent<Component>(), &o->transform());
  auto* l = o->AddComponent<Caption>();
  EXPECT_EQ(o->GetComponent<Caption>(), l);
  Destroy(b);
  EXPECT_EQ(o->GetComponent<Knob>(), nullptr);  // gone from lookups at the request
  EXPECT_EQ(o->GetComponent<Clickable>(), nullptr);
  Step();
  auto* b2 = o->AddComponent<Knob>();
  EXPECT_EQ(o->GetComponent<Clickable>(), static_cast<Clickable*>(b2));
  // Replacing the Knob must not disturb the answer for another type.
  EXPECT_EQ(o->GetComponent<Caption>(), l);
  Destroy(o);
  // Destroying the object hides its components from lookups at once, although the object itself
  // stays usable until the next Step.
  EXPECT_EQ(o->GetComponent<Caption>(), nullptr);
  Step();
}
