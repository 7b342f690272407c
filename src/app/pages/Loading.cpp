/*
 * Drives the loading page from two sides that poll every frame. Loading::Update writes the general
 * loading line and the extraction progress from the content module's flags, while
 * PlayerLoadingDisplay::Update reads the player's loading status, switches the step view when it
 * changes and feeds the numbers to that view's LoadingStatus. AddSteps builds the views hidden and
 * stores their handles in Loading, so it has to run before a step can be shown. ShowStep is the
 * one place that switches between the views.
 */
#include "app/pages/Loading.h"

#include "app/LocalizedLabel.h"

#include <fmt/format.h>
#include <string>

#include "app/MainScript.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/V3Update.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"
#include "player/tags/RegistrationForm.h"

namespace app {

// --- LoadingStatus -----------------------------------------------------------------------------

std::string LoadingStatus::RawText(float value, float max) {
  // The shortest text that reads back the same number: whole numbers without decimals.
  return fmt::format("{} {} {}", value, std::string(Strings::Of), max);
}

// Both arguments are kilobytes: 512 of 2048 gives "25.0%" and "2.00MB", and 100 of 2048 gives
// "4.9%". The division needs a max other than 0, which UpdateProgressBar checks before it calls
// this.
std::string LoadingStatus::BytesText(float value, float max) {
  const float p = value / max * 100.0f;
  // One decimal; below 10 a single digit before the point, else at least two.
  const std::string percent = p < 10 ? fmt::format("{:.1f}", p) : fmt::format("{:04.1f}", p);
  return fmt::format("{}% {} {:.2f}MB", percent, std::string(Strings::Of), max / 1024.0f);
}

void LoadingStatus::UpdateStatus(const std::string& text) {
  if (statusObject) statusObject->set_text(text);
}

void LoadingStatus::UpdateProgressBar(float value, float max) {
  if (ProgressBar) {
    // The maximum goes first, so that a slider which clamps its value does not cut the new value
    // to the old range.
    ProgressBar->set_maxValue(max);
    ProgressBar->set_value(value);
  }
  if (Type == LoadingType::Raw) {
    UpdateStatus(RawText(value, max));
    return;
  }
  // By now the bar has taken the new range and value; only the text keeps what it showed before.
  if (max == 0) return;  // nothing known of the total yet
  UpdateStatus(BytesText(value, max));
}

// Clears the text and puts the lower bound at 0. The bar's value and maximum stay as they were
// until the next UpdateProgressBar.
void LoadingStatus::ResetProgressBar() {
  UpdateStatus("");
  if (ProgressBar) ProgressBar->set_minValue(0);
}

// --- Loading -----------------------------------------------------------------------------------

void Loading::Update() {
  using content::DecompressAssetsFiles;
  std::string line;
  bool extracting = false;
  // Migration comes first: if both flags are set, the line speaks of migrating and the extraction
  // view stays hidden.
  if (content::V3Update::IsMigrating) {
    line = Strings::Migrating;
  } else if (DecompressAssetsFiles::IsDecompressing) {
    line = Strings::ExtractingFiles;
    extracting = true;
  } else {
    line = Strings::Loading;
  }
  // The text is written only when it differs, as this runs every frame and the line seldom
  // changes.
  if (engine::Text* text = LoadingTextObject.get())
    if (text->text() != line) text->set_text(line);
  engine::SceneObject* extraction = ExtractionFilesObject.get();
  if (!extraction) return;
  if (extraction->activeSelf() != extracting) extraction->SetActive(extracting);
  if (!extracting) return;
  // The text and the slider are found by type, not by name, so the extraction view must hold no
  // other of either kind ahead of them. With the second of five archives open the text reads
  // "2/5".
  if (auto* progress = extraction->GetComponentInChildren<engine::Text>(true))
    progress->set_text(std::to_string(DecompressAssetsFiles::CurrentZip) + "/" +
                       std::to_string(DecompressAssetsFiles::NumberOfZips));
  if (auto* slider = extraction->GetComponentInChildren<engine::Slider>(true)) {
    slider->set_minValue(0);
    // The bar covers the entries of the current archive alone, so it starts again with each
    // archive.
    slider->set_maxValue(static_cast<float>(DecompressAssetsFiles::CurrentZipFileCount));
    slider->set_value(static_cast<float>(DecompressAssetsFiles::CurrentZipFileDone));
  }
}

// Sets every existing view in one pass, so no two remain visible together. Passing null matches
// none of them and hides all six, which Register relies on.
void Loading::ShowStep(engine::SceneObject* shown) {
  for (engine::SceneObject* step : {DownloadingObject.get(), LocalCheckObject.get(), LoadingContentObject.get(),
                                    CreatingWorldsObject.get(), LaunchingObject.get(), BackHomeObject.get()})
    if (step) step->SetActive(step == shown);
}

// Most of these methods are named after what has just finished, while the view shown is for what
// comes next: ContentDownloaded shows LoadingContentObject, and ContentLoaded shows
// CreatingWorldsObject.
void Loading::Launch() { ShowStep(DownloadingObject.get()); }
void Loading::LocalCheck() { ShowStep(LocalCheckObject.get()); }
void Loading::ContentDownloaded() { ShowStep(LoadingContentObject.get()); }
void Loading::ContentLoaded() { ShowStep(CreatingWorldsObject.get()); }
void Loading::WorldsCreated() { ShowStep(LaunchingObject.get()); }
void Loading::GetBackHome() { ShowStep(BackHomeObject.get()); }

// The steps are hidden even when the page has no form; in that case the loading line and the icon
// stay, so the page is not left blank. With a form, its object is made active before Initialize is
// called on it.
void Loading::Register(const model::ExperienceEssentials& experience, const std::string& language) {
  ShowStep(nullptr);
  if (!RegisterObject) return;
  RegisterObject->SetActive(true);
  if (LoadingTextObject) LoadingTextObject->sceneObject()->SetActive(false);
  if (IconObject) IconObject->SetActive(false);
  if (auto* form = RegisterObject->GetComponent<player::Register>()) form->Initialize(experience, language);
}

// Gives null for a null view and for a view built without a display, such as LocalCheck, so
// callers test the result before feeding it.
LoadingStatus* Loading::StatusOf(engine::SceneObject* stepView) {
  return stepView ? stepView->GetComponentInChildren<LoadingStatus>(true) : nullptr;
}

namespace {

using engine::TextAnchor;
using namespace Widgets;

// A step view under the loading line: its title and, when it has a display, the status text and
// an optional bar. Hidden until the player shows it.
engine::SceneObject* StepView(engine::Transform* page, const std::string& name, const std::string& titleKey,
                              bool status, bool bar, LoadingStatus::LoadingType type) {
  engine::RectTransform* view = Rect(page, name, {0.5f, 0.5f}, {0, -160}, {620, 130});
  Fitted(Label(&view->transform(), "Title", "", 26, TextAnchor::MiddleCenter, TextColor, {0.5f, 1}, {0, -18}, {620, 36}))
      ->sceneObject()
      ->AddComponent<LocalizedLabel>()
      ->SetKey(titleKey);
  // The bar is built inside this branch because a LoadingStatus has to drive it; asking for a bar
  // without a status adds nothing.
  if (status) {
    auto* display = view->sceneObject()->AddComponent<LoadingStatus>();
    display->Type = type;
    display->statusObject =
        Label(&view->transform(), "Status", "", 22, TextAnchor::MiddleCenter, MutedText, {0.5f, 0}, {0, 34}, {620, 30});
    if (bar) {
      engine::Image* track = Panel(&view->transform(), "Slider", Surface, {0.5f, 0}, {0, 8}, {560, 16});
      auto* slider = track->sceneObject()->AddComponent<engine::Slider>();
      engine::RectTransform* fillArea = Stretched(&track->transform(), "Fill Area");
      engine::RectTransform* fill = Stretched(&fillArea->transform(), "Fill");
      fill->sceneObject()->AddComponent<engine::Image>()->set_color(MorvelColors::Green);
      slider->fillRect = fill;
      // The bar only reports progress, so the user cannot drag it.
      slider->set_interactable(false);
      display->ProgressBar = slider;
    }
  }
  view->sceneObject()->SetActive(false);
  return view->sceneObject();
}

}  // namespace

// The types follow what PlayerLoadingDisplay feeds: kilobytes to the download view, plain counts
// to the content view. The worlds view gets a ready-made text through UpdateStatus, so its type
// has no effect there. The remaining three views have a title only.
void Loading::AddSteps(engine::SceneObject* page, Loading& loading) {
  using LT = LoadingStatus::LoadingType;
  engine::Transform* t = &page->transform();
  loading.DownloadingObject = StepView(t, "Downloading", "LoadingStepDownloading", true, true, LT::Bytes);
  loading.LocalCheckObject = StepView(t, "LocalCheck", "LoadingStepLocalCheck", false, false, LT::Raw);
  loading.LoadingContentObject = StepView(t, "LoadingContent", "LoadingStepContent", true, true, LT::Raw);
  loading.CreatingWorldsObject = StepView(t, "CreatingWorlds", "LoadingStepWorlds", true, false, LT::Raw);
  loading.LaunchingObject = StepView(t, "Launching", "LoadingStepLaunching", false, false, LT::Raw);
  loading.BackHomeObject = StepView(t, "BackHome", "LoadingStepBackHome", false, false, LT::Raw);
  engine::SceneObject* form = player::Register::CreateForm(t);
  form->SetActive(false);
  loading.RegisterObject = form;
}

// --- PlayerLoadingDisplay ------------------------------------------------------------------------

void PlayerLoadingDisplay::Showing(bool* flag) {
  // Clearing all four flags before setting one means that a status which comes back later shows
  // its view again.
  showingDownload_ = showingCheck_ = showingContentLoad_ = showingWorldCreate_ = false;
  *flag = true;
}

// Polls the player and calls Loading's step methods only on a change of view, while progress is
// fed on every frame. Nothing happens before an experience is being played or once it has started.
void PlayerLoadingDisplay::Update() {
  player::ExperienceScript* p = Player ? Player.get() : Config::experienceScript.get();
  if (!p || !p->IsPlayingState || !p->IsPlayingState() || !p->CurrentExperienceId || p->ExperienceStarted) return;
  using Status = player::ExperienceScript::ExperienceLoadingStatus;
  const Status status = p->loadingStatus;
  // These statuses do not switch the view from here, and no loading page is fetched for them.
  if (status == Status::None || status == Status::LaunchExperience || status == Status::ReturningHome) return;
  // The page is fetched only while the handle is empty. The flags are cleared with it because a
  // new page starts with its step views hidden, and a flag left set would keep the current one
  // from being shown.
  if (!loadingElement_) {
    if (GetLoadingPage) {
      loadingElement_ = GetLoadingPage();
    } else if (MainScript* main = Config::mainScript.get()) {
      main->RemoveGUI();
      loadingElement_ = main->GetLoadingComponent();
    }
    showingDownload_ = showingCheck_ = showingContentLoad_ = showingWorldCreate_ = false;
  }
  Loading* loading = loadingElement_.get();
  // Without a page the whole step is tried again on the next frame.
  if (!loading) return;
  switch (status) {
    case Status::Download:
      if (!showingDownload_) {
        loading->Launch();
        Showing(&showingDownload_);
      }
      if (auto* display = Loading::StatusOf(loading->DownloadingObject.get())) {
        // The pair mixes units: bytes loaded and total kilobytes. Dividing the first by 1024
        // brings both to kilobytes, so 1048576 bytes of a 4096 total reads as 25.0% of 4.00MB.
        const auto [bytes, totalKb] = DownloadProgress ? DownloadProgress() : p->DownloadProgress();
        display->UpdateProgressBar(static_cast<float>(bytes) / 1024.0f, static_cast<float>(totalKb));
      }
      break;
    case Status::LocalCheck:
      if (!showingCheck_) {
        loading->LocalCheck();
        Showing(&showingCheck_);
      }
      break;
    // While the total to prepare is still 0 the display is not fed, so its text does not read as
    // zero of zero.
    case Status::ContentLoad:
      if (!showingContentLoad_) {
        loading->ContentDownloaded();
        Showing(&showingContentLoad_);
      }
      // What the preparation has done so far.
      if (p->ResourcesToPrepareTotal > 0)
        if (auto* display = Loading::StatusOf(loading->LoadingContentObject.get()))
          display->UpdateProgressBar(static_cast<float>(p->ResourcesPrepared),
                                     static_cast<float>(p->ResourcesToPrepareTotal));
      break;
    case Status::WorldCreate:
      if (!showingWorldCreate_) {
        loading->ContentLoaded();
        Showing(&showingWorldCreate_);
      }
      if (auto* display = Loading::StatusOf(loading->CreatingWorldsObject.get()))
        display->UpdateStatus(std::to_string(p->worldsLoaded) + " / " + std::to_string(p->totalWorlds));
      break;
    case Status::Register:
      // Once per launch: a new launch draws a new generation number.
      if (p->RegistrationAsked && (!registrationShown_ || registrationShownFor_ != p->generation()) &&
          p->CurrentExperienceData()) {
        // The flag is kept beside the number because registrationShownFor_ starts at 0, which
        // alone could not tell "never shown" from a generation 0. Both are set before the form is
        // looked for, so a page without one is not asked again on every frame.
        registrationShown_ = true;
        registrationShownFor_ = p->generation();
        // The form gets its player before Register runs, so that Experience is already set when
        // Initialize is called.
        if (loading->RegisterObject)
          if (auto* form = loading->RegisterObject->GetComponent<player::Register>()) form->Experience = p;
        loading->Register(*p->CurrentExperienceData(), p->language);
      }
      break;
    default: break;
  }
}

}  // namespace app
