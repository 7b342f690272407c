/*
 * Runs an ExperienceScript over a JSON document with fakes in place of everything around it.
 * Launch builds the scene objects, connects the fakes, then steps frames until the script runs or
 * reports an error. Tag, Visible, Click and World afterwards read or drive that script, so they
 * need a Launch first, as exp is null until then. What the play did is read back from the strings
 * and counters that the recorder and the host collect.
 */
#pragma once
// A headless player around one fixture experience: fake downloader, shell, telemetry and URL
// opener; clicks go through the bubble's click handler and frames advance by a fixed dt.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/anim/Animator.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/EventData.h"
#include "model/DocumentJson.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/ExperienceScript.h"
#include "player/Stars.h"
#include "player/WorldScript.h"
#include "player/tags/TopicScript.h"
#include "support/TestEngine.h"

namespace player_test {

// Parses the file anew on each call, so a test may change stars, sounds or worlds in its document
// without affecting another test.
inline std::shared_ptr<model::ExperienceEssentials> LoadFixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(s.str()));
}

// The document alone decides the outcome: with one the download completes, with null it ends in
// the error "not stored". The script receives the same shared object that the test holds, not a
// copy, so tests can compare pointers or check that playing left the document unchanged.
class FakeDownloader : public content::IExperienceDownloader {
 public:
  explicit FakeDownloader(std::shared_ptr<model::ExperienceEssentials> doc,
                          std::map<std::string, std::string> paths = {})
      : doc_(std::move(doc)), paths_(std::move(paths)) {}
  engine::Task<void> DownloadExperienceAsync() override {
    if (doc_) {
      status_ = content::ExperienceDownloadStatus::Completed;
    } else {
      status_ = content::ExperienceDownloadStatus::Error;
      error_ = identity::Error("not stored", "");
    }
    co_return;
  }
  content::ExperienceDownloadStatus Status() override { return status_; }
  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const override { return doc_; }
  const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const override { return paths_; }
  const std::optional<identity::Error>& Error() const override { return error_; }
  bool IsFileDownloaded(const std::string&) override { return false; }
  content::DownloadingProgress& DownloadingProgress() override { return progress_; }

 private:
  std::shared_ptr<model::ExperienceEssentials> doc_;
  // Holds a map from construction on, even an empty one; it is optional only to match the type
  // that MediaLocalPaths returns.
  std::optional<std::map<std::string, std::string>> paths_;
  std::optional<identity::Error> error_;
  content::DownloadingProgress progress_;
  content::ExperienceDownloadStatus status_ = content::ExperienceDownloadStatus::Queued;
};

// Each playback event as "<kind>" or "<kind> <detail>".
struct Recorder : player::IPlaybackTelemetry, player::IUrlOpener {
  std::vector<std::string> events;
  std::vector<std::string> opened;
  // Joins kind and detail with one space, the form that Count and the tests' expected lists rely
  // on. An empty detail adds no space.
  void LaunchEvent(const std::string& type, const std::string& detail = "") {
    events.push_back(detail.empty() ? type : type + " " + detail);
  }
  void Referral() override { LaunchEvent("referral"); }
  void StartExperience() override { LaunchEvent("StartExperience"); }
  void ChangeWorld(const std::string& from, const std::string& to) override { LaunchEvent("ChangeWorld", from + ">" + to); }
  void WinStar(const model::Topic& tag) override { LaunchEvent("WinStar", tag.Id); }
  void TopicClick(const model::Topic& tag) override { LaunchEvent("TopicClick", tag.Id); }
  // Without a target the text ends at the arrow, as in "key>".
  void DropSuccess(const model::Topic& grabbed, const std::optional<std::string>& target) override {
    LaunchEvent("DropSuccess", grabbed.Id + ">" + target.value_or(""));
  }
  void DropFail(const model::Topic& grabbed, const std::optional<std::string>& target) override {
    LaunchEvent("DropFail", grabbed.Id + ">" + target.value_or(""));
  }
  void StartPushingAudio(const model::Topic&, const std::string& recordId) override {
    LaunchEvent("StartPushingAudio", recordId);
  }
  void Success() override { LaunchEvent("Success"); }
  void Failure() override { LaunchEvent("Failure"); }
  void TryRestartClick() override { LaunchEvent("TryRestartClick"); }
  void RestartClick() override { LaunchEvent("RestartClick"); }
  void CloseSession(const std::string& launchId) override { LaunchEvent("CloseSession", launchId); }
  void TrackException(const std::exception& e) override { LaunchEvent("Exception", e.what()); }
  void Open(const std::string& u) override { opened.push_back(u); }
  // Matches the kind alone or the kind followed by a space. "ChangeWorld" thus counts "ChangeWorld
  // start>b", while a longer kind that merely begins with the same letters is not counted.
  int Count(const std::string& type) const {
    int n = 0;
    for (const auto& e : events)
      if (e == type || e.rfind(type + " ", 0) == 0) ++n;
    return n;
  }
};

class FakeHost : public player::IPlayerHost {
 public:
  // Not owned. Launch sets it, and a test that builds its script by hand has to set it before
  // anything can call ExitExperienceAsync.
  player::ExperienceScript* player = nullptr;
  bool online = true;
  bool playing = true;  // the shell's state is Experience
  int exits = 0;
  std::vector<std::string> launched, errors, details;
  bool IsOnline() const override { return online; }
  // The playing flag drops first because the script reads it through IsPlayingState; coroutines
  // are stopped before the reset clears what they work on. A later launch needs the flag set to
  // true again.
  engine::Task<void> ExitExperienceAsync() override {
    ++exits;
    playing = false;
    player->StopAllCoroutines();
    player->Reset(false);
    co_return;
  }
  void LaunchOtherExperience(const std::string& id, const std::string& lang, bool) override {
    launched.push_back(id + "/" + lang);
  }
  std::vector<std::string> edits;
  int enteredVR = 0;
  void EnterVR() override { ++enteredVR; }
  void EditExperience(const std::string& id, const std::string& lang) override { edits.push_back(id + "/" + lang); }
  // Message and detail are pushed together, so the same index in both vectors belongs to one
  // error.
  void DisplayError(const std::string& m, const std::string& detail) override {
    errors.push_back(m);
    details.push_back(detail);
  }
};

class PlayerTest : public testing_support::TestEngine {
 protected:
  // Ends on a running experience or on an error, so a test that needs a running one must check
  // IsRunning itself. A failed assertion in here returns from Launch only, not from the test.
  void Launch(std::shared_ptr<model::ExperienceEssentials> doc, bool startInVR = false) {
    document = doc;
    // The floor's star circle, as the application scene has it.
    auto* floor = engine::SceneObject::Create("Floor");
    auto* circleObject = engine::SceneObject::Create("StarCircle", &floor->transform());
    circleObject->tag = "Star Circle";
    circle = circleObject->AddComponent<player::StarCircleScript>();
    auto* o = engine::SceneObject::Create("Experience");
    bus = std::make_shared<player::ExperienceControlMessageBus>();
    exp = o->AddComponent<player::ExperienceScript>();
    exp->ExperienceControlMessageBus = bus;
    exp->Host = &host;
    exp->Telemetry = &rec;
    // The recorder is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing.
    exp->UrlOpener = std::shared_ptr<player::IUrlOpener>(&rec, [](player::IUrlOpener*) {});
    exp->IsPlayingState = [this] { return host.playing; };
    // Reads document and mediaPaths when the script asks for a downloader, not when this line
    // runs, so a relaunch sees their values at that time.
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      return std::make_unique<FakeDownloader>(document, mediaPaths);
    };
    host.player = exp;
    // The fallback gives a missing document an id too, so that the launch still begins and reaches
    // its download error.
    exp->CurrentExperienceId = doc && doc->Experience && doc->Experience->Id ? *doc->Experience->Id : "x";
    exp->language = "en";
    exp->ShouldStartInCarboardMode = startInVR;
    ASSERT_TRUE(StepUntil([&] { return exp->IsRunning() || exp->LastError.has_value(); }, 600));
    Step(3);  // the first world's tags appear
  }

  player::TopicScript* Tag(const std::string& id) { return exp->FindTopic(id); }
  // A tag counts as visible only if its animator says so and its whole parent chain is active. One
  // in a world that was switched off is therefore hidden, whatever its own flag says.
  bool Visible(const std::string& id) {
    auto* t = Tag(id);
    return t && t->anim()->GetBool("isVisible") && t->sceneObject()->activeInHierarchy();
  }
  // A pointer click on the tag's bubble, then a few frames for its animator.
  void Click(const std::string& id, int frames = 10) {
    // Checks that the tag and its bubble exist, not that the tag is visible, so a test that cares
    // must call Visible first.
    auto* t = Tag(id);
    ASSERT_NE(t, nullptr) << id;
    ASSERT_TRUE(t->bubble.alive()) << id;
    engine::PointerEventData data;
    t->bubble->GetComponent<player::BubbleClick>()->OnPointerClick(data);
    Step(frames);
  }
  std::string World() const { return exp->CurrentWorld.value_or("<none>"); }

  std::shared_ptr<model::ExperienceEssentials> document;
  std::map<std::string, std::string> mediaPaths;  // what the downloader reports as stored
  std::shared_ptr<player::ExperienceControlMessageBus> bus;
  player::ExperienceScript* exp = nullptr;
  player::StarCircleScript* circle = nullptr;
  FakeHost host;
  Recorder rec;
};

}  // namespace player_test
