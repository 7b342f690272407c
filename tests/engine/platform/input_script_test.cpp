// The input script: its lines as read, the errors that name a bad line, and where its targets
// are found on screen (visible texts, objects by name, the nearest of several).
#include <gtest/gtest.h>

#include <stdexcept>

#include "../ui/UiTestScene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/platform/InputScript.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"

namespace {

using engine::InputScript;
using Kind = InputScript::Step::Kind;

// The script has 17 lines, and the comment and the blank one make no step, which leaves 15.
// Commands share the fields of a step: seconds takes the number after a target as well as the
// length of a plain wait.
TEST(InputScriptParse, EachCommandWithItsArguments) {
  const auto steps = InputScript::Parse(
      "# a comment\n"
      "\n"
      "click \"Samples\"\n"
      "click \"marker\" near \"360\" 12\n"
      "hover \"Play\"\n"
      "drag \"part\" to \"socket\"\n"
      "key Escape\n"
      "type \"ann@example.org\"   # trailing comment\n"
      "wait-page Home 60\n"
      "wait-log \"Press \\\"back\\\" again\"\n"
      "wait-see \"Progress\\n*\"\n"
      "wait-gone \"Downloaded\" 5\n"
      "wait 1.5\n"
      "shot home\n"
      "xr aim right at \"door\" near \"360\" 8\n"
      "xr trigger left\n"
      "xr shot eyes\n",
      "j.script");
  ASSERT_EQ(steps.size(), 15u);
  EXPECT_EQ(steps[0].kind, Kind::Click);
  EXPECT_EQ(steps[0].target, "Samples");
  EXPECT_EQ(steps[0].line, 3);
  // This click gives no number, so seconds takes the default of 30; the next one ends in 12 and
  // gets that.
  EXPECT_EQ(steps[0].seconds, 30);
  EXPECT_EQ(steps[1].near, "360");
  EXPECT_EQ(steps[1].seconds, 12);
  EXPECT_EQ(steps[2].kind, Kind::Hover);
  EXPECT_EQ(steps[3].kind, Kind::Drag);
  EXPECT_EQ(steps[3].to, "socket");
  EXPECT_EQ(steps[4].name, "Escape");
  // The # after the closing quote starts a comment, so neither it nor the spaces before it reach
  // the target.
  EXPECT_EQ(steps[5].target, "ann@example.org");
  EXPECT_EQ(steps[6].kind, Kind::WaitPage);
  EXPECT_EQ(steps[6].name, "Home");
  EXPECT_EQ(steps[6].seconds, 60);
  // Two layers of escaping: the C++ literal leaves a backslash before each inner quote in the
  // script, and the parser turns each such pair into a bare quote.
  EXPECT_EQ(steps[7].target, "Press \"back\" again");
  // The script holds a backslash and an n here, which the parser makes a real line break. The star
  // stays a plain character in the step, since patterns are matched when a target is located.
  EXPECT_EQ(steps[8].target, "Progress\n*");
  EXPECT_EQ(steps[9].kind, Kind::WaitGone);
  EXPECT_EQ(steps[10].kind, Kind::Wait);
  EXPECT_EQ(steps[10].seconds, 1.5);
  EXPECT_EQ(steps[11].name, "home");
  EXPECT_EQ(steps[11].source, "shot home");
  EXPECT_EQ(steps[12].kind, Kind::XrAim);
  // For xr aim and xr trigger, name holds the hand, while target and near are filled as they are
  // for click. For xr shot it holds the given file name, as for shot.
  EXPECT_EQ(steps[12].name, "right");
  EXPECT_EQ(steps[12].target, "door");
  EXPECT_EQ(steps[12].near, "360");
  EXPECT_EQ(steps[12].seconds, 8);
  EXPECT_EQ(steps[13].kind, Kind::XrTrigger);
  EXPECT_EQ(steps[13].name, "left");
  EXPECT_EQ(steps[14].kind, Kind::XrShot);
  EXPECT_EQ(steps[14].name, "eyes");
}

// One command word can give several kinds: key followed by hold, down or up after the key's name
// becomes KeyHold, KeyDown or KeyUp, with the key in name each time.
TEST(InputScriptParse, HeldKeysMouseButtonsAndRelativeMoves) {
  const auto steps = InputScript::Parse(
      "key Up hold 0.8\n"
      "press right\n"
      "move by 120 -40.5\n"
      "release right\n"
      "press left\n"
      "key Left down\n"
      "key Left up\n",
      "j.script");
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[5].kind, Kind::KeyDown);
  EXPECT_EQ(steps[5].name, "Left");
  EXPECT_EQ(steps[6].kind, Kind::KeyUp);
  EXPECT_EQ(steps[0].kind, Kind::KeyHold);
  EXPECT_EQ(steps[0].name, "Up");
  // 0.8 has no exact binary form, so this equality holds only while seconds is parsed and kept as
  // a double.
  EXPECT_EQ(steps[0].seconds, 0.8);
  EXPECT_EQ(steps[1].kind, Kind::Press);
  EXPECT_EQ(steps[1].name, "right");
  EXPECT_EQ(steps[2].kind, Kind::MoveBy);
  EXPECT_EQ(steps[2].by.x, 120);
  EXPECT_EQ(steps[2].by.y, -40.5f);
  EXPECT_EQ(steps[3].kind, Kind::Release);
  EXPECT_EQ(steps[4].name, "left");
}

// A controller's buttons, stick and pose changes, as the editor's manipulations need them.
TEST(InputScriptParse, HeadsetControllerCommands) {
  const auto steps = InputScript::Parse(
      "xr trigger right down\n"
      "xr grip left\n"
      "xr grip right up\n"
      "xr button left menu\n"
      "xr button right a down\n"
      "xr stick right 0 1 hold 0.6\n"
      "xr stick right -0.5 0.25\n"
      "xr stick right 0 0.1 to 0 -1\n"
      "xr turn right by 20\n"
      "xr turn left by -15.5 7\n"
      "xr drop right\n"
      "xr return right\n"
      "xr lose left\n"
      "xr aim right at \"bubble\" from 0 -0.1 0.3 5\n",
      "j.script");
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].kind, Kind::XrTrigger);
  EXPECT_EQ(steps[0].edge, "down");
  EXPECT_EQ(steps[1].kind, Kind::XrGrip);
  EXPECT_EQ(steps[1].name, "left");
  // Without down or up at the end the edge is empty, which keeps a plain trigger, grip or button
  // command apart from its two halves.
  EXPECT_EQ(steps[1].edge, "");
  EXPECT_EQ(steps[2].edge, "up");
  EXPECT_EQ(steps[3].kind, Kind::XrButton);
  EXPECT_EQ(steps[3].button, "menu");
  EXPECT_EQ(steps[4].button, "a");
  EXPECT_EQ(steps[4].edge, "down");
  EXPECT_EQ(steps[5].kind, Kind::XrStick);
  EXPECT_EQ(steps[5].stick.y, 1);
  EXPECT_EQ(steps[5].seconds, 0.6);
  // An empty slideTo tells a stick that is set to one position from one that slides; only the form
  // with a second position, as in step 7, fills it.
  EXPECT_FALSE(steps[5].slideTo.has_value());
  EXPECT_EQ(steps[6].stick.x, -0.5f);
  EXPECT_EQ(steps[6].seconds, 0) << "no hold: the thumb stays";
  ASSERT_TRUE(steps[7].slideTo.has_value());
  // The first pair goes to stick and the pair after "to" goes to slideTo. The f suffix matters:
  // 0.1 as a float differs from 0.1 as a double, so the comparison would fail without it.
  EXPECT_EQ(steps[7].stick.y, 0.1f);
  EXPECT_EQ(steps[7].slideTo->y, -1);
  EXPECT_EQ(steps[8].kind, Kind::XrTurn);
  // A turn's angles arrive in stick: the one after "by" in x and an optional second one in y. Step
  // 8 gives only 20, so y stays 0, while step 9 gives -15.5 and 7.
  EXPECT_EQ(steps[8].stick.x, 20);
  EXPECT_EQ(steps[8].stick.y, 0);
  EXPECT_EQ(steps[9].stick.x, -15.5f);
  EXPECT_EQ(steps[9].stick.y, 7);
  EXPECT_EQ(steps[10].kind, Kind::XrDrop);
  EXPECT_EQ(steps[11].kind, Kind::XrReturn);
  EXPECT_EQ(steps[11].name, "right");
  EXPECT_EQ(steps[12].kind, Kind::XrLose);
  EXPECT_EQ(steps[12].name, "left");
  EXPECT_EQ(steps[13].kind, Kind::XrAim);
  ASSERT_TRUE(steps[13].from.has_value());
  EXPECT_EQ(steps[13].from->y, -0.1f);
  EXPECT_EQ(steps[13].from->z, 0.3f);
  // "from" takes exactly three numbers, so the fourth one on the line, 5, is read as the seconds.
  EXPECT_EQ(steps[13].seconds, 5);
}

TEST(InputScriptParse, ABadLineIsRefusedWithItsPlace) {
  // Each bad line is paired with a fragment of its message, not the whole of it, so the wording
  // around the fragment may change without breaking the test.
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"fly \"away\"", "unknown command fly"},
      {"click Samples", "needs a target in double quotes"},
      {"click \"Samples", "not closed"},
      {"drag \"a\" \"b\"", "drag \"FROM\" to \"TO\""},
      {"key Nowhere", "unknown key Nowhere"},
      {"wait soon", "not a number of seconds"},
      {"wait -1", "not a number of seconds"},
      {"wait-page", "needs a page name"},
      {"shot ../../etc/x", "plain file name"},
      {"click \"a\" 5 extra", "unexpected"},
      {"xr aim middle at \"a\"", "the hand is left or right"},
      {"xr aim right \"a\"", "xr aim HAND at"},
      {"xr wave right", "not a headset command"},
      {"xr shot ../x", "plain file name"},
      {"xr button right z", "a, b, x, y, menu or stick"},
      {"xr grip right sideways", "unexpected"},
      {"xr stick right 0", "needs a stick position"},
      {"xr stick right 0 1.5", "is not a stick position"},
      {"xr stick right 0 1 hold", "needs a number of seconds"},
      {"xr stick right 0 0.1 to 0", "needs a stick position"},
      {"xr turn right 20", "xr turn HAND by"},
      {"xr turn right by far", "is not a number of degrees"},
      {"xr drop middle", "the hand is left or right"},
      {"xr aim right at \"a\" from 0 0", "needs a number of metres"},
      {"xr aim right at \"a\" from 0 0 9", "is not a number of metres"},
      {"key Up hold", "needs a number of seconds"},
      {"key Up hold soon", "not a number of seconds"},
      {"press thumb", "left, right or middle"},
      {"move 10 10", "move by DX DY"},
      {"move by 10", "two numbers of pixels"},
      {"move by 10 far", "not a number of pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only std::runtime_error is caught below. An exception of another type would leave the loop
    // and fail the test without trying the remaining cases.
    try {
      InputScript::Parse(std::string("wait 1\n") + c.text + "\n", "j.script");
      // Reached only when Parse returns without throwing. ADD_FAILURE records that and lets the
      // loop go on to the next case.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("j.script:2"), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// Locate takes only strings, so what it finds depends on the scene built here: a main camera, a
// canvas in front of it and the labels a test adds. Tests compare its answer with the camera's own
// projection of the object's position.
class InputScriptLocate : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    // The size fixes the middle of the screen at 640 by 360, the numbers the tests use to tell
    // left from right and above from below.
    engine::Screen::SetSize(1280, 720);
    auto* camObj = engine::SceneObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    camera = camObj->AddComponent<engine::Camera>();
    canvas = ui_test::MakeCanvas("Canvas", {800, 600}, {0, 0, 5}, 0.01f);
  }
  void TearDown() override {
    // The scene is taken down before the screen size is reset, the reverse of the order in SetUp.
    // The size is global and would otherwise carry over into later tests.
    TestEngine::TearDown();
    engine::Screen::Reset();
  }
  // The returned text belongs to its scene object, so callers hold a plain pointer and never
  // delete it.
  engine::Text* Label(const std::string& text, engine::Vector2 at) {
    auto* t = ui_test::MakeRect("Label", &canvas->transform(), {200, 60}, at)->sceneObject()->AddComponent<engine::Text>();
    t->set_text(text);
    return t;
  }
  engine::Vector3 OnScreen(engine::Vector3 world) const { return camera->WorldToScreenPoint(world); }
  engine::Camera* camera = nullptr;
  engine::Canvas* canvas = nullptr;
};

TEST_F(InputScriptLocate, AVisibleTextIsFoundWhereTheCameraShowsIt) {
  engine::Text* samples = Label("Samples", {0, 100});
  Step();
  auto at = InputScript::Locate("Samples");
  ASSERT_TRUE(at);
  const engine::Vector3 expected = OnScreen(samples->transform().position());
  EXPECT_NEAR(at->x, expected.x, 1.0f);
  EXPECT_NEAR(at->y, expected.y, 1.0f);
  // Screen y grows upwards: the label is 100 above the canvas centre and so lands above 360, half
  // of 720.
  EXPECT_GT(at->y, 360.0f) << "above the middle of the screen";
  // Whitespace around the text does not matter; another text does.
  samples->set_text("  Samples\n");
  EXPECT_TRUE(InputScript::Locate("Samples"));
  // A target must match the whole trimmed text, so a mere beginning of it is not enough. The star
  // in the next check stands for the rest.
  EXPECT_FALSE(InputScript::Locate("Sample"));
  EXPECT_TRUE(InputScript::Locate("Sam*"));
}

// The text is first found while visible, then hidden in three ways. Activity and alpha are put
// back before the next way is tried, so that each failed lookup has one cause.
TEST_F(InputScriptLocate, HiddenTextsAreNotTargets) {
  engine::Text* t = Label("Play", {0, 0});
  Step();
  ASSERT_TRUE(InputScript::Locate("Play"));
  t->sceneObject()->SetActive(false);
  EXPECT_FALSE(InputScript::Locate("Play")) << "inactive";
  t->sceneObject()->SetActive(true);
  canvas->sceneObject()->AddComponent<engine::CanvasGroup>()->set_alpha(0);
  Step();
  EXPECT_FALSE(InputScript::Locate("Play")) << "faded out";
  canvas->sceneObject()->GetComponent<engine::CanvasGroup>()->set_alpha(1);
  // The canvas is at z 5, so moving the camera to z 20 leaves the text behind it although it is
  // active and opaque.
  camera->transform().set_position({0, 0, 20});
  EXPECT_FALSE(InputScript::Locate("Play")) << "behind the camera";
}

// The reference label is at (250, 80): 80 units from the right "Play" and about 506 from the left
// one, which is created first. Taking the first match and taking the nearest therefore give
// different answers.
TEST_F(InputScriptLocate, NearPicksTheMatchClosestToTheOtherTarget) {
  Label("Play", {-250, 0});
  Label("Play", {250, 0});
  Label("Fit the part", {250, 80});
  Step();
  auto right = InputScript::Locate("Play", "Fit the part");
  auto first = InputScript::Locate("Play");
  ASSERT_TRUE(right && first);
  EXPECT_GT(right->x, 640.0f);
  EXPECT_LT(first->x, 640.0f) << "without near, the first in scene order";
  // A reference that is not on screen makes the lookup fail; it does not fall back to the first
  // match.
  EXPECT_FALSE(InputScript::Locate("Play", "Nothing like it"));
}

// The named object has no collider itself, but its child does. The expected point is the child's
// world position, (1, 0, 6) plus (0, 1, 0), which is (1, 1, 6), and not the origin of the door.
TEST_F(InputScriptLocate, AnObjectByNameTakesTheClickOnItsCollider) {
  auto* door = engine::SceneObject::Create("door-quiz");
  door->transform().set_position({1, 0, 6});
  auto* bubble = engine::SceneObject::Create("bubble", &door->transform());
  bubble->transform().set_localPosition({0, 1, 0});
  bubble->AddComponent<engine::BoxCollider>();
  Step();
  auto at = InputScript::Locate("door-quiz");
  ASSERT_TRUE(at);
  const engine::Vector3 expected = OnScreen(bubble->transform().position());
  EXPECT_NEAR(at->x, expected.x, 1.0f);
  EXPECT_NEAR(at->y, expected.y, 1.0f);
}

}  // namespace
