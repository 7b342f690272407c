// Saving against the fake edition service: what one save sends, what its answers do to the
// pending changes, the originals and the device's copy, and the pop-ups of each outcome.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

#include "content/storage/StorageHelper.h"
#include "editor/EditHelper.h"
#include "editor/PatchHelper.h"
#include "editor/EditorFixture.h"

namespace {

using editor::EditorState;
using editor_test::EditorFixture;
using Mode = EditorState::EditorMode;
const char* kPatch = "/api/experienceEdition/patch";

template <class T>
auto Setter(T model::Topic::*field) {
  return [field](model::Topic& t, const T& v) { t.*field = v; };
}
template <class T>
auto Getter(T model::Topic::*field) {
  return [field](const model::Topic& t) { return t.*field; };
}

class EditorSaveTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    SignInEditor();
    LaunchEditor();
  }
  void ToggleBubble(const std::string& tagId, bool value) {
    editor::EditHelper::SetProperty(View(tagId), "HasBubble", Setter(&model::Topic::HasBubble),
                                    Getter(&model::Topic::HasBubble), value, false);
  }
  // The done pop-up's 2 s, in frames.
  void WaitForIdle() { ASSERT_TRUE(StepUntil([] { return EditorState::CurrentEditorMode == Mode::Idle; }, 2000)); }
  void PressYes() {
    app::Popup* popup = CurrentPopup();
    ASSERT_NE(popup, nullptr);
    auto press = popup->Yes();
    ASSERT_TRUE(StepUntil([&] { return press.IsCompleted(); }, 200));
  }
};

// Generated ids ("8-4-4-4-12") as their order of appearance, so the text compares across runs.
std::string StableIds(const std::string& text) {
  static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::map<std::string, std::string> seen;
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), guid);
  size_t at = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::string id = it->str();
    if (!seen.contains(id)) seen[id] = "new-id-" + std::to_string(seen.size() + 1);
    out += text.substr(at, it->position() - at) + seen[id];
    at = it->position() + it->length();
  }
  return out + text.substr(at);
}

// Every kind of edit the editor records, made through the editor, in one save: the request the
// service receives is the golden one, and the service applies it.
TEST_F(EditorSaveTest, EveryKindOfEditArrivesAsTheGoldenRequestInOneSave) {
  using TT = model::Target::TargetTypeEnum;
  // Tag options, one of them an optional flag without value, and a tag's media.
  ToggleBubble("info-3", false);
  editor::EditHelper::SetProperty(View("info-3"), "AnimateOnStart", Setter(&model::Topic::AnimateOnStart),
                                  Getter(&model::Topic::AnimateOnStart), std::optional<bool>(true), false);
  editor::EditHelper::SetProperty(View("info-3"), "Media", Setter(&model::Topic::Media), Getter(&model::Topic::Media),
                                  std::optional<std::string>("poster"), false);
  editor::EditHelper::SetProperty(View("door"), "Scale", Setter(&model::Topic::Scale), Getter(&model::Topic::Scale),
                                  model::Point3D(2, 2, 2), false);
  // Scenes: one added (entered), one removed while not current.
  ASSERT_NE(exp->CreateNewWorld(model::TopicWorld::WorldTypeEnum::Void), nullptr);
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !exp->IsChangingWorld; }));
  exp->Remove(Scene("cinema"));
  // A scene's media.
  editor::EditHelper::SetProperty(
      Scene("garden"), "Media", [](model::TopicWorld& w, const std::string& v) { w.Media = v; },
      [](const model::TopicWorld& w) { return w.Media; }, std::string("garden-sky"), false);
  // What the manipulation records on release, as it records it.
  const model::Target info1(TT::Topic, std::string("hall"), std::string("info-1"));
  exp->PendingChanges.push_back(editor::PatchHelper::CreateReplacePatchOperation(
      info1, "position", model::Point3D(0.5, 1.5, -3), model::Point3D(0, 1.6, -4)));
  exp->PendingChanges.push_back(
      editor::PatchHelper::CreateReplacePatchOperation(info1, "isRotationAuto", false, true));
  exp->PendingChanges.push_back(editor::PatchHelper::CreateReplacePatchOperation(
      info1, "rotation", model::Point3D(0, 30, 0), model::Point3D(0, 0, 0)));
  exp->PendingChanges.push_back(editor::PatchHelper::CreateReplacePatchOperation(
      info1, "size", model::Point3D(2, 1, 0), model::Point3D(1, 1, 0)));
  // A tag added to the hall, then one removed.
  exp->ChangeWorld("hall");
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !exp->IsChangingWorld && exp->CurrentWorld == "hall"; }));
  Scene("hall")->CreateNewTopic(model::Topic::TopicTypeEnum::Info, 1500);
  View("door")->Remove();
  std::string recorded;
  for (const auto& op : exp->PendingChanges) recorded += op->Property.value_or("?") + " ";
  ASSERT_EQ(exp->PendingChanges.size(), 13u) << recorded;

  Save();
  const auto bodies = PatchBodies();
  ASSERT_EQ(bodies.size(), 1u) << "one request per save";
  const std::string got = StableIds(nlohmann::ordered_json::parse(bodies[0]).dump(1));
  const std::string goldenPath = std::string(MORVEL_SOURCE_DIR) + "/tests/editor/golden/patch-operations.json";
  if (std::getenv("MORVEL_WRITE_GOLDEN")) std::ofstream(goldenPath) << got << "\n";
  EXPECT_EQ(got + "\n", identity_test::ReadText(goldenPath));

  // The answer is the service's experience: stored on the device and in the original copy.
  EXPECT_TRUE(exp->PendingChanges.empty());
  EXPECT_EQ(PopupText(), "en:SaveSuccessful");
  WaitForIdle();
  EXPECT_EQ(PopupText(), "");
  auto stored = Await(content::StorageHelper::ReadExperienceDataAsync("exp-edit", "", true));
  ASSERT_TRUE(stored && stored->Experience && stored->Experience->Worlds);
  std::vector<std::string> ids;
  for (const auto& w : *stored->Experience->Worlds) ids.push_back(w->Id);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "hall");
  EXPECT_EQ(ids[1], "garden");
  EXPECT_EQ(*OriginalWorld("garden")->Media, "garden-sky");
}

TEST_F(EditorSaveTest, AfterASaveAnEditChangesTheNewOriginal) {
  ToggleBubble("info-3", false);
  Save();
  WaitForIdle();
  // The views and scenes now hold the objects of the service's answer.
  const auto hall = OriginalWorld("hall");
  EXPECT_EQ(Scene("hall")->OriginalWorld, hall);
  std::shared_ptr<model::Topic> answerTag;
  for (const auto& t : *hall->Topics)
    if (t->Id == "info-3") answerTag = t;
  ASSERT_NE(answerTag, nullptr);
  EXPECT_EQ(View("info-3")->OriginalTopic(), answerTag);
  EXPECT_FALSE(answerTag->HasBubble);
  ToggleBubble("info-3", true);
  EXPECT_TRUE(answerTag->HasBubble);
  ASSERT_EQ(exp->PendingChanges.size(), 1u);
  auto op = std::dynamic_pointer_cast<model::ReplacePatchOperation>(exp->PendingChanges[0]);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->CurrentValue, nlohmann::ordered_json(false));
}

TEST_F(EditorSaveTest, AnEmptySaveStillPostsAndShowsDone) {
  Save();
  const auto bodies = PatchBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["patchOperations"], nlohmann::json::array());
  EXPECT_EQ(PopupText(), "en:SaveSuccessful");
  WaitForIdle();
}

TEST_F(EditorSaveTest, AConflictOffersRefreshWhichReloadsWithTheForcedDocument) {
  ToggleBubble("info-3", false);
  web.SetFault(kPatch, {.status = 409});
  Save();
  EXPECT_EQ(PopupText(), identity::Error::ConflictError().Message);
  EXPECT_EQ(CurrentPopup()->popupYesText->text(), "en:Refresh");
  EXPECT_EQ(EditorState::CurrentEditorMode, Mode::Saving);
  EXPECT_EQ(exp->PendingChanges.size(), 1u);
  // A second save while the conflict is shown does nothing.
  Save();
  EXPECT_EQ(PatchBodies().size(), 1u);
  PressYes();
  ASSERT_TRUE(StepUntil([&] { return !host.edits.empty(); }, 200));
  EXPECT_EQ(host.exits, 1);
  EXPECT_EQ(host.edits, (std::vector<std::string>{"exp-edit/"}));
  EXPECT_EQ(EditorState::CurrentEditorMode, Mode::Refreshing);
  EXPECT_EQ(exp->_metadataDownloadStrategy(), content::ExperienceMetadataDownloadStrategy::ForceUpdate);
  EXPECT_TRUE(exp->PendingChanges.empty()) << "the reset of the exit drops them";
}

TEST_F(EditorSaveTest, RefusedSavesKeepTheChangesUntilOkAndSendThemAgain) {
  for (int status : {400, 500}) {
    SCOPED_TRACE(status);
    web.ClearRequests();
    web.SetFault(kPatch, {.status = status});
    ToggleBubble("info-3", status == 400 ? false : true);
    const size_t pending = exp->PendingChanges.size();
    Save();
    EXPECT_EQ(PopupText(), identity::Error::PushError().Message);
    EXPECT_EQ(CurrentPopup()->popupYesText->text(), "OK");
    EXPECT_EQ(exp->PendingChanges.size(), pending);
    EXPECT_EQ(EditorState::CurrentEditorMode, Mode::Saving);
    PressYes();
    EXPECT_EQ(EditorState::CurrentEditorMode, Mode::Idle);
  }
  web.ClearFaults();
  web.ClearRequests();
  Save();
  const auto bodies = PatchBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["patchOperations"].size(), 2u);
  EXPECT_TRUE(exp->PendingChanges.empty());
}

TEST_F(EditorSaveTest, AnErrorPopUpClosedWithoutItsButtonEndsTheSaveWithTheChangesKept) {
  ToggleBubble("info-3", false);
  web.SetFault(kPatch, {.status = 500});
  Save();
  ASSERT_EQ(PopupText(), identity::Error::PushError().Message);
  // Another pop-up takes its place.
  app::PopUpManager::CreatePopup(std::string("something else"), std::nullopt, true);
  ASSERT_TRUE(StepUntil([] { return EditorState::CurrentEditorMode == Mode::Idle; }, 100));
  EXPECT_EQ(exp->PendingChanges.size(), 1u);
  EXPECT_EQ(PopupText(), "something else") << "the save's routine closes only its own pop-up";
}

TEST_F(EditorSaveTest, EditsMadeDuringASlowPushStayPending) {
  ToggleBubble("info-3", false);
  web.SetFault(kPatch, {.delayMs = 1500});
  auto task = exp->SaveExperienceAsync();
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return PatchBodies().size() == 1; }));
  ASSERT_FALSE(task.IsCompleted());
  ToggleBubble("info-1", true);
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
  task.Result();
  ASSERT_EQ(exp->PendingChanges.size(), 1u);
  const auto sent = nlohmann::json::parse(PatchBodies()[0])["patchOperations"];
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"]["topicId"], "info-3");
  EXPECT_EQ(exp->PendingChanges[0]->Target->TopicId(), std::optional<std::string>("info-1"));
}

TEST_F(EditorSaveTest, A2xxWithABadBodyIsNotSentAgainAndReloads) {
  struct Case {
    const char* name;
    std::string body;
  };
  for (const Case& c : {Case{"unreadable", "this is not json"}, Case{"another experience", R"({"id":"someone-else"})"}}) {
    SCOPED_TRACE(c.name);
    web.ClearRequests();
    host.edits.clear();
    if (!exp->CurrentExperienceId) {  // the previous case's reload left the launch
      host.playing = true;
      exp->CurrentExperienceId = "exp-edit";
      ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 600));
      EditorState::CurrentEditorMode = Mode::Idle;
    }
    web.SetResponse("POST", kPatch, {.status = 200, .body = c.body});
    ToggleBubble("info-3", false);
    Save();
    EXPECT_TRUE(exp->PendingChanges.empty()) << "the service applied them";
    ASSERT_TRUE(StepUntil([&] { return !host.edits.empty(); }, 200));
    EXPECT_EQ(PatchBodies().size(), 1u);
    // Nothing of the answer reached the device.
    auto stored = Await(content::StorageHelper::ReadExperienceDataAsync("exp-edit", "", false));
    EXPECT_EQ(stored, nullptr);
  }
}

TEST_F(EditorSaveTest, ThePushRefusesWithoutAUserWhoMayEdit) {
  AddAnn();  // reads only
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  ToggleBubble("info-3", false);
  Save();
  EXPECT_EQ(PopupText(), identity::Error::PushError().Message);
  PressYes();
  user.reset();
  Save();
  EXPECT_EQ(PopupText(), identity::Error::PushError().Message);
  EXPECT_TRUE(PatchBodies().empty()) << "nothing is sent for someone who may not edit";
  EXPECT_EQ(exp->PendingChanges.size(), 1u);
}

}  // namespace

namespace {

// The service's answer lacks a scene the editor shows: the originals cannot all be re-bound, so
// the editor offers to load the service's version instead of editing objects it no longer has.
TEST_F(EditorSaveTest, AnAnswerWithoutAShownSceneTakesTheConflictPath) {
  auto answer = nlohmann::ordered_json::parse(documentText)["experience"];
  answer["Worlds"].erase(1);  // the garden
  web.SetResponse("POST", kPatch, {.status = 200, .body = answer.dump()});
  ToggleBubble("info-3", false);
  Save();
  EXPECT_TRUE(exp->PendingChanges.empty());
  EXPECT_EQ(PopupText(), identity::Error::ConflictError().Message);
  EXPECT_EQ(CurrentPopup()->popupYesText->text(), "en:Refresh");
}

// The done pop-up of a save that is over changes nothing of the next save: the next one stays
// under way, and the pop-up it closes is only its own.
TEST_F(EditorSaveTest, AnOlderSavesDonePopUpLeavesTheNextSaveAlone) {
  Save();
  ASSERT_EQ(PopupText(), "en:SaveSuccessful");
  EditorState::CurrentEditorMode = Mode::Idle;  // as if its time had passed
  web.SetFault(kPatch, {.delayMs = 4000});
  ToggleBubble("info-3", false);
  auto second = exp->SaveExperienceAsync();
  ASSERT_EQ(EditorState::CurrentEditorMode, Mode::Saving);
  // The first save's 2 s end (frames of engine time) while the second push waits.
  Step(200);
  ASSERT_FALSE(second.IsCompleted());
  EXPECT_EQ(EditorState::CurrentEditorMode, Mode::Saving);
  EXPECT_EQ(PopupText(), "en:SaveInProgress") << "the saving pop-up of the second save stays";
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return second.IsCompleted(); }, std::chrono::seconds(30)));
  second.Result();
  EXPECT_TRUE(exp->PendingChanges.empty());
}

// Navigation asked while a save runs happens once the save is over.
TEST_F(EditorSaveTest, NavigationWaitsForTheSave) {
  web.SetFault(kPatch, {.delayMs = 1000});
  auto save = exp->SaveExperienceAsync();
  exp->GoToNextWorld();
  Step(5);
  EXPECT_EQ(exp->CurrentWorld, std::optional<std::string>("hall"));
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return save.IsCompleted(); }));
  ASSERT_TRUE(StepUntil([] { return EditorState::CurrentEditorMode == Mode::Idle; }, 2000));
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return exp->CurrentWorld == "garden"; }));
}

}  // namespace
