// The learner registration form: the fields each mode shows, the blank-field checks, the
// registration data in its fixed order, the user list, the keys, and flat against VR inputs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/pages/Loading.h"
#include "app/pages/PageTemplates.h"
#include "common/Strings.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/PlayerFixture.h"
#include "player/tags/RegistrationForm.h"
#include "support/TestEngine.h"

namespace {

using player::Register;
using Mode = Register::Mode;

// The mode is written as the enum's number. The user list is raw JSON, pasted in as it stands;
// when it is empty the key is left out altogether, which is the case the anonymous test needs.
model::ExperienceEssentials Document(Mode mode, const std::string& userList = "") {
  std::string text = R"({"experience":{"id":"exp-reg","RegistrationMode":)" + std::to_string(static_cast<int>(mode)) +
                     R"(,"RegistrationText":"Tell us who you are","Worlds":[]},"resourceManifest":{"resources":{}})" +
                     (userList.empty() ? "" : R"(,"userList":)" + userList) + "}";
  return engine::json::Read<model::ExperienceEssentials>(text);
}

// Opens the form alone, without a launch. The data it would send is collected in sent, and its
// effect on the player is read from IsRegistered.
class RegisterTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    engine::Input::Reset();
    // Each text becomes its own key in brackets, such as "[FillEmail]", so the tests recognise a
    // message by its key whatever the real wording is.
    for (const char* key : {"FillEmail", "FillNames", "FillAllFields", "SelectUsername", "Anonymous"})
      app::Strings::Get(key).UpdateString(std::string("[") + key + "]");
    // No experience is launched on this script: it is there for the form to mark as registered.
    player = engine::SceneObject::Create("Experience")->AddComponent<player::ExperienceScript>();
  }
  void TearDown() override {
    app::Strings::Reset();
    engine::Input::Reset();
    TestEngine::TearDown();
  }
  // Creates a form under a new page object and wires it to the test. The handle lets a test ask
  // whether the form is still alive after it has closed, which a plain pointer could not tell.
  Register* Open(Mode mode, bool vr = false, const std::string& userList = "") {
    auto* root = engine::SceneObject::Create("Page");
    auto* o = Register::CreateForm(&root->transform());
    form = o->GetComponent<Register>();
    form->Experience = player;
    // The device check and the sending are replaced before Initialize, so the form is set up for
    // the wanted kind of input and its data lands in sent.
    form->IsVR = [vr] { return vr; };
    form->SendRegistration = [this](const std::string& data) { sent.push_back(data); };
    form->Initialize(Document(mode, userList), "en");
    Step();  // the form's start
    return form.get();
  }
  static engine::InputField* Field(engine::Handle<engine::SceneObject>& holder) {
    return holder->GetComponent<engine::InputField>();
  }
  // A hidden error text counts as no error, whatever text it still holds.
  std::string Error() const { return form->errorText->activeSelf() ? form->errorText->GetComponent<engine::Text>()->text() : ""; }
  // Lists the visible flat fields in this fixed order, with the user list last, so the expected
  // lists in the tables must follow it too: the email and name mode gives email, lastName,
  // firstNameBis.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    const std::pair<const char*, const engine::Handle<engine::SceneObject>*> fields[] = {
        {"email", &form->emailInputField},         {"company", &form->companyInputField},
        {"firstName", &form->firstNameInputField}, {"lastName", &form->lastNameInputField},
        {"firstNameBis", &form->thirdRowFirstNameInputField}};
    for (const auto& [name, h] : fields)
      if ((*h)->activeSelf()) out.push_back(name);
    if (form->userListDropdown->sceneObject()->activeSelf()) out.push_back("userList");
    return out;
  }
  player::ExperienceScript* player = nullptr;
  engine::Handle<Register> form;
  std::vector<std::string> sent;
};

// Each case types values in a mode and confirms. Blank means empty or only spaces and tabs, and
// one blank field among those shown is enough to refuse. An accepted case compares the whole JSON
// text, so the order of the keys and the escaping count as well.
TEST_F(RegisterTest, EachModeShowsItsFieldsChecksThemAndSendsThemInOrder) {
  struct Case {
    Mode mode;
    std::vector<std::string> shown;
    // Typed values: email, company, first name, last name, third-row first name.
    std::vector<std::string> typed;
    std::string error;  // empty: accepted
    std::string data;
  } cases[] = {
      {Mode::Email, {"email"}, {"", "", "", "", ""}, "[FillEmail]", ""},
      {Mode::Email, {"email"}, {"  \t", "", "", "", ""}, "[FillEmail]", ""},
      {Mode::Email, {"email"}, {"ann@example.org", "", "", "", ""}, "", R"({"email":"ann@example.org"})"},
      {Mode::Name, {"firstName", "lastName"}, {"", "", "   ", "Lee", ""}, "[FillNames]", ""},
      {Mode::Name, {"firstName", "lastName"}, {"", "", "Ann", "", ""}, "[FillNames]", ""},
      // Sent as typed, spaces included.
      {Mode::Name, {"firstName", "lastName"}, {"", "", " Ann", "Lee ", ""}, "", R"({"firstName":" Ann","lastName":"Lee "})"},
      {Mode::EmailName, {"email", "lastName", "firstNameBis"}, {"a@b.c", "", "", "Lee", ""}, "[FillAllFields]", ""},
      // The second row's first name is neither shown nor sent.
      {Mode::EmailName, {"email", "lastName", "firstNameBis"}, {"a@b.c", "", "Row2", "Lee", "Ann"}, "",
       R"({"email":"a@b.c","lastName":"Lee","firstName":"Ann"})"},
      {Mode::CompanyName, {"company", "lastName", "firstNameBis"}, {"", " ", "", "Lee", "Ann"}, "[FillAllFields]", ""},
      {Mode::CompanyName, {"company", "lastName", "firstNameBis"}, {"", "Acme \"Q\"", "", "Lee", "Ann"}, "",
       R"({"company":"Acme \"Q\"","lastName":"Lee","firstName":"Ann"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << c.data << c.error);
    sent.clear();
    Open(c.mode);
    EXPECT_EQ(form->messageText->text(), "Tell us who you are");
    EXPECT_EQ(Shown(), c.shown);
    // All five fields are filled, hidden ones included, so a value read from a field the mode does
    // not show would turn up in the data: "Row2" must not appear in the email and name case.
    Field(form->emailInputField)->set_text(c.typed[0]);
    Field(form->companyInputField)->set_text(c.typed[1]);
    Field(form->firstNameInputField)->set_text(c.typed[2]);
    Field(form->lastNameInputField)->set_text(c.typed[3]);
    Field(form->thirdRowFirstNameInputField)->set_text(c.typed[4]);
    // One player serves the whole table and an accepted case leaves the flag set, so it is cleared
    // before each confirmation.
    player->IsRegistered = false;
    form->Launch();
    // A refused form must send nothing, leave the player unregistered and stay open with its
    // message, its button and the typed text.
    if (!c.error.empty()) {
      EXPECT_TRUE(sent.empty());
      EXPECT_FALSE(player->IsRegistered);
      ASSERT_TRUE(form.alive());
      EXPECT_EQ(Error(), c.error);
      EXPECT_TRUE(form->launchButton->activeSelf());  // offered again, with what was typed
      EXPECT_EQ(Field(form->lastNameInputField)->text(), c.typed[3]);
      // A refused form does not close by itself, so the case removes it. An accepted one goes away
      // through its own Launch.
      engine::Destroy(form->sceneObject());
    } else {
      EXPECT_EQ(sent, std::vector<std::string>{c.data});
      EXPECT_TRUE(player->IsRegistered);
    }
    // Either way the form must be gone after one more frame, so the next case starts without it.
    Step();
    EXPECT_FALSE(form.alive());
  }
}

// The second learner has no DisplayName and the third has an empty one; both are offered under
// their id alone. With a name the option reads "D (u1)".
TEST_F(RegisterTest, TheUserListOffersEachLearnerAndSendsTheChosenId) {
  Open(Mode::UserList, false, R"([{"id":"u1","DisplayName":"D"},{"id":"u2"},{"id":"u3","DisplayName":""}])");
  EXPECT_EQ(Shown(), std::vector<std::string>{"userList"});
  std::vector<std::string> options;
  for (const auto& o : form->userListDropdown->options()) options.push_back(o.text);
  EXPECT_EQ(options, (std::vector<std::string>{"D (u1)", "u2", "u3"}));
  // Index 1 is the second learner, "u2". What is sent is the id from the list, not the option's
  // text.
  form->userListDropdown->set_value(1);
  form->Launch();
  EXPECT_EQ(sent, std::vector<std::string>{R"({"userId":"u2"})"});
}

// Without a list the form offers a single option whose text follows the locale, while the id sent
// stays "Anonymous". With "Anonyme" on screen the data is still {"userId":"Anonymous"}.
TEST_F(RegisterTest, WithoutAUserListTheAnonymousChoiceSendsTheSameIdInEveryLocale) {
  for (const char* shown : {"Anonymous", "Anonyme"}) {
    SCOPED_TRACE(shown);
    sent.clear();
    // The text is changed before the form opens, because the option is filled in while the form is
    // being set up.
    app::Strings::Get("Anonymous").UpdateString(shown);
    Open(Mode::UserList);
    ASSERT_EQ(form->userListDropdown->options().size(), 1u);
    EXPECT_EQ(form->userListDropdown->options()[0].text, shown);
    // Nothing is picked first: the only option is already the selected one.
    form->Launch();
    EXPECT_EQ(sent, std::vector<std::string>{R"({"userId":"Anonymous"})"});
    Step();
  }
}

TEST_F(RegisterTest, ReturnConfirmsAsTheButtonDoes) {
  for (engine::KeyCode key : {engine::KeyCode::Return, engine::KeyCode::KeypadEnter}) {
    sent.clear();
    Open(Mode::Email);
    Field(form->emailInputField)->set_text("ann@example.org");
    // The key goes down for one frame and is released in the next, so that the second key's case
    // does not start with the first still held. Exactly one entry in sent shows that the press
    // confirmed once.
    engine::InputFeed::KeyDown(key);
    Step();
    engine::InputFeed::KeyUp(key);
    Step();
    EXPECT_EQ(sent, std::vector<std::string>{R"({"email":"ann@example.org"})"});
    EXPECT_FALSE(form.alive());
  }
}

// Both sets of inputs exist on the form at once; the device decides which set is shown, can be
// edited and is read.
TEST_F(RegisterTest, AHeadsetReadsTheVrInputsAndOtherDevicesTheFlatOnes) {
  for (bool vr : {true, false}) {
    SCOPED_TRACE(vr);
    sent.clear();
    Open(Mode::Name, vr);
    EXPECT_EQ(form->firstNameInputVR->activeSelf(), vr);
    EXPECT_EQ(form->emailInputVR->activeSelf(), false);  // not a field of this mode
    // In a headset the flat field is still there but takes no input.
    EXPECT_EQ(Field(form->firstNameInputField)->interactable(), !vr);
    // The two sets get different words, so the data sent shows which one was read.
    Field(form->firstNameInputField)->set_text("Flat");
    Field(form->lastNameInputField)->set_text("Flat");
    Field(form->firstNameInputVR)->set_text("Keyboard");
    Field(form->lastNameInputVR)->set_text("Keyboard");
    form->Launch();
    EXPECT_EQ(sent, std::vector<std::string>{vr ? R"({"firstName":"Keyboard","lastName":"Keyboard"})"
                                                : R"({"firstName":"Flat","lastName":"Flat"})"});
    Step();
  }
}

// A launch whose experience asks for a registration: the loading page follows the player's steps,
// shows the form once, and the experience starts when the learner has registered.
std::string Status(app::Loading* loading) {
  return app::Loading::StatusOf(loading->CreatingWorldsObject.get())->statusObject->text();
}

// Runs a real launch together with the loading page's display. The page comes from a template and
// hangs under a canvas made here, so the templates are registered before any page is asked for.
class RegisteredLaunch : public player_test::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // Only the message for a missing email is set, as the launch below registers by email.
    app::Strings::Get("FillEmail").UpdateString("[FillEmail]");
    app::PageTemplates::RegisterAll();
    auto* canvas = engine::SceneObject::Create("GUI");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    gui = canvas;
  }
  void TearDown() override {
    app::Strings::Reset();
    PlayerTest::TearDown();
  }
  // The player started on a document, as PlayerTest::Launch does, without waiting for its start.
  void Start(std::shared_ptr<model::ExperienceEssentials> doc) {
    // The document is kept in the fixture because the downloader factory hands it over later, when
    // the launch asks for it.
    document = doc;
    auto* o = engine::SceneObject::Create("Experience");
    exp = o->AddComponent<player::ExperienceScript>();
    exp->Host = &host;
    exp->Telemetry = &rec;
    exp->IsPlayingState = [this] { return host.playing; };
    // The fake downloader gives back the fixture's document and media paths. A test may replace
    // this factory after Start, as long as no frame has run yet.
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      return std::make_unique<player_test::FakeDownloader>(document, mediaPaths);
    };
    host.player = exp;
    exp->CurrentExperienceId = "exp-reg";
    exp->language = "en";
    display = o->AddComponent<app::PlayerLoadingDisplay>();
    display->Player = exp;
    // Counts how many times a page is asked for, so a display that made a new page for each view
    // would be seen in pagesShown.
    display->GetLoadingPage = [this] {
      ++pagesShown;
      engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/Loading", &gui->transform());
      return page ? page->GetComponent<app::Loading>() : nullptr;
    };
  }
  engine::Handle<engine::SceneObject> gui;
  app::PlayerLoadingDisplay* display = nullptr;
  int pagesShown = 0;
  std::vector<std::string> sent;
};

// Follows the launch up to the form, leaves it waiting, tries to confirm it empty, then registers
// and expects the experience to run.
TEST_F(RegisteredLaunch, TheExperienceWaitsForTheFormAndStartsOnceRegistered) {
  const char* text = R"({"experience":{"id":"exp-reg","RegistrationMode":"Email","Worlds":[
    {"Id":"w","Type":"Void","Topics":[{"Id":"t","Type":"Info","HasBubble":true}]}]},
    "resourceManifest":{"resources":{}}})";
  Start(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text)));
  std::vector<std::string> views;
  // Steps at most 600 frames and returns the page once its registration view is active, or null if
  // that never happens. On the way it notes each view as it changes: check, check, worlds is kept
  // as check, worlds.
  auto* loading = [&]() -> app::Loading* {
    for (int i = 0; i < 600; ++i) {
      Step();
      // The form is looked for first, so the frame on which it appears adds no other view to the
      // list.
      if (auto* l = display->page(); l && l->RegisterObject && l->RegisterObject->activeSelf()) return l;
      if (auto* l = display->page()) {
        const char* name = l->LocalCheckObject->activeSelf()       ? "check"
                           : l->DownloadingObject->activeSelf()    ? "download"
                           : l->LoadingContentObject->activeSelf() ? "content"
                           : l->CreatingWorldsObject->activeSelf() ? "worlds"
                                                                   : nullptr;
        if (name && (views.empty() || views.back() != name)) views.push_back(name);
      }
    }
    return nullptr;
  }();
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(pagesShown, 1);
  ASSERT_FALSE(views.empty());
  // Only the last view is checked, so the test does not depend on how many frames each earlier one
  // stayed up.
  EXPECT_EQ(views.back(), "worlds");
  // The document has one world, and it is already created when the form appears.
  EXPECT_EQ(Status(loading), "1 / 1");
  // Waiting for the learner: nothing starts however long it takes, and the form is shown once.
  Step(120);
  EXPECT_FALSE(exp->ExperienceStarted);
  auto* form = loading->RegisterObject->GetComponent<player::Register>();
  ASSERT_NE(form, nullptr);
  // The form was opened by the page, so its sending and device check are replaced here, before the
  // first Launch.
  form->SendRegistration = [this](const std::string& data) { sent.push_back(data); };
  form->IsVR = [] { return false; };
  // A refused attempt must leave the same form usable: the email is typed into it next and sent.
  form->Launch();  // nothing typed
  EXPECT_FALSE(exp->IsRegistered);
  form->emailInputField->GetComponent<engine::InputField>()->set_text("ann@example.org");
  form->Launch();
  EXPECT_EQ(sent, std::vector<std::string>{R"({"email":"ann@example.org"})"});
  // Registering does not start the experience within the call, so up to 60 is allowed for it to
  // run.
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 60));
  EXPECT_EQ(pagesShown, 1);
}

// Sets the player's status and figures directly and checks that one view at a time is shown with
// the right text.
TEST_F(RegisteredLaunch, EachLoadingStatusShowsItsViewAndItsProgress) {
  // No document is needed: the script is disabled before the first frame, so the launch does not
  // go on to use it.
  Start(nullptr);
  exp->set_enabled(false);  // its statuses are set here, not by a launch
  app::Strings::Get("Of").UpdateString("of");
  // The first figure is in bytes and the second in kilobytes. 512 * 1024 bytes are 512 KB, which
  // is 25.0 % of 2048 KB, and 2048 KB is shown as 2.00MB.
  display->DownloadProgress = [] { return std::pair<std::int64_t, std::int64_t>{512 * 1024, 2048}; };
  using S = player::ExperienceScript::ExperienceLoadingStatus;
  struct Case {
    S status;
    const char* view;
    // Null means that the text is not checked for this view.
    const char* text;
  } cases[] = {
      {S::LocalCheck, "LocalCheck", nullptr},
      {S::Download, "Downloading", "25.0% of 2.00MB"},
      {S::ContentLoad, "LoadingContent", "1 of 4"},
      {S::WorldCreate, "CreatingWorlds", "2 / 3"},
  };
  // These figures give "1 of 4" for the content and "2 / 3" for the worlds. They are set once, as
  // each view reads only its own pair.
  exp->ResourcesPrepared = 1;
  exp->ResourcesToPrepareTotal = 4;
  exp->worldsLoaded = 2;
  exp->totalWorlds = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    exp->loadingStatus = c.status;
    Step();
    app::Loading* loading = display->page();
    ASSERT_NE(loading, nullptr);
    engine::SceneObject* views[] = {loading->DownloadingObject.get(), loading->LocalCheckObject.get(),
                                    loading->LoadingContentObject.get(), loading->CreatingWorldsObject.get()};
    // The view whose name matches must be active and the other three hidden, so a view left on
    // from the previous status fails here.
    for (auto* v : views) EXPECT_EQ(v->activeSelf(), v->name == c.view) << v->name;
    for (auto* v : views) {
      if (c.text && v->name == c.view) {
        EXPECT_EQ(app::Loading::StatusOf(v)->statusObject->text(), c.text);
      }
    }
  }
  EXPECT_EQ(pagesShown, 1);
  // Once the experience has started the page is left alone.
  exp->ExperienceStarted = true;
  // The worlds view was the last one shown, so the downloading view would come on here if the page
  // still followed the status.
  exp->loadingStatus = S::Download;
  Step();
  EXPECT_FALSE(display->page()->DownloadingObject->activeSelf());
}

// A download whose media are still coming: its document is in, its progress holds figures.
class PendingDownloader : public content::IExperienceDownloader {
 public:
  // The task ends at once, but Status stays Pending, which holds a launch in its download phase
  // for as long as a test needs. The loaded amount is in bytes and the total in kilobytes: 512 KB
  // of 2048 KB.
  explicit PendingDownloader(std::shared_ptr<model::ExperienceEssentials> doc) : doc_(std::move(doc)) {
    progress_.BytesLoaded = 512 * 1024;
    progress_.TotalKiloBytes = 2048;
  }
  engine::Task<void> DownloadExperienceAsync() override { co_return; }
  content::ExperienceDownloadStatus Status() override { return content::ExperienceDownloadStatus::Pending; }
  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const override { return doc_; }
  const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const override { return paths_; }
  const std::optional<identity::Error>& Error() const override { return error_; }
  bool IsFileDownloaded(const std::string&) override { return false; }
  content::DownloadingProgress& DownloadingProgress() override { return progress_; }

 private:
  std::shared_ptr<model::ExperienceEssentials> doc_;
  // The paths and the error both stay empty: no media has arrived, and nothing has failed.
  std::optional<std::map<std::string, std::string>> paths_;
  std::optional<identity::Error> error_;
  content::DownloadingProgress progress_;
};

// DownloadProgress is not set on the display here, unlike in the test above, so the figures shown
// must come from the downloader that the launch itself created.
TEST_F(RegisteredLaunch, TheDownloadingViewShowsTheLaunchsOwnDownload) {
  Start(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
      R"({"experience":{"id":"exp-reg","Worlds":[{"Id":"w","Type":"Void"}]},"resourceManifest":{"resources":{}}})")));
  app::Strings::Get("Of").UpdateString("of");
  // Replaces the factory given by Start before any frame has run, so the launch gets the
  // downloader that stays pending.
  exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
    return std::make_unique<PendingDownloader>(document);
  };
  ASSERT_TRUE(StepUntil([&] { return exp->loadingStatus == player::ExperienceScript::ExperienceLoadingStatus::Download; }, 60));
  // Gives the display time to notice the new status and fill in its view.
  Step(2);
  ASSERT_NE(display->page(), nullptr);
  EXPECT_TRUE(display->page()->DownloadingObject->activeSelf());
  EXPECT_EQ(app::Loading::StatusOf(display->page()->DownloadingObject.get())->statusObject->text(), "25.0% of 2.00MB");
}

}  // namespace
