/*
 * Fills the tab's card list from a coroutine and guards each late result against a list that has
 * changed since. UpdateMediaList clears the old cards, adds the remove card and starts BuildList
 * with the media gathered up front and the current generation number. Reset and OnDestroy both go
 * through StopBuild, which raises that number, so a routine of an earlier list ends at its next
 * check.
 */
#include "editor/panel/MediasTabScript.h"

#include "common/Config.h"
#include "common/Strings.h"
#include "content/storage/MediaHelper.h"
#include "editor/panel/MediaCard.h"
#include "editor/panel/PanelSprites.h"
#include "editor/panel/ThumbnailManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CardList.h"
#include "engine/ui/Image.h"
#include "player/ExperienceScript.h"

namespace editor {

// Pictures set before the tab wakes are kept; only empty ones get the built-in sprites.
void MediasTabScript::Awake() {
  if (!DefaultPictureThumbnail) DefaultPictureThumbnail = PanelSprites::DefaultPicture();
  if (!DefaultVideoThumbnail) DefaultVideoThumbnail = PanelSprites::DefaultVideo();
  if (!DefaultObject3DThumbnail) DefaultObject3DThumbnail = PanelSprites::DefaultObject3D();
  if (!RemoveMediaImage) RemoveMediaImage = PanelSprites::RemoveMedia();
}

void MediasTabScript::Initialize(std::weak_ptr<ThumbnailManager> manager) { thumbnailManager = std::move(manager); }

std::vector<std::shared_ptr<model::Resource>> MediasTabScript::MediaOfType(model::ResourceType type) {
  player::ExperienceScript* experience = app::Config::experienceScript.get();
  if (!experience || !experience->CurrentExperienceData()) return {};
  try {
    return content::MediaHelper::ListMediaOfType(*experience->CurrentExperienceData(), type);
  } catch (const std::exception& e) {
    // A document without that type's group simply has none of those media.
    engine::Log::Info("No media of type {} to list: {}", model::ResourceTypeName(type), e.what());
    return {};
  }
}

void MediasTabScript::UpdateMediaList(std::optional<model::ResourceType> resourceType, MediaClicked onMediaClicked) {
  // Returns before Reset, so a running build goes on and the cards keep the click handler they
  // were made with. Calling Reset first forces a rebuild, since it empties the displayed type.
  if (displayedResourceType_ == resourceType) return;
  Reset();
  // Set after Reset, which would otherwise empty it again.
  displayedResourceType_ = resourceType;
  if (!resourceType) return;
  if (auto* list = CardListManager.get()) {
    engine::SceneObject* remove = list->AddCardItem({std::string(app::Strings::RemoveMedia), RemoveMediaImage});
    remove->name = "RemoveMediaCard";
    remove->GetComponent<engine::Button>()->onClick.Subscribe([onMediaClicked] {
      // A default-constructed resource stands for removal, so the handler has to tell it from a
      // chosen media.
      if (onMediaClicked) onMediaClicked(model::Resource());
    });
  }
  // The routine runs on the experience component when there is one, so hiding the tab (its page
  // goes inactive) does not stop a build half-way.
  engine::Component* owner = app::Config::experienceScript.get();
  if (!owner) owner = this;
  // Remembered because StopBuild has to stop the routine on the same component that started it.
  buildOwner_ = owner;
  // Set before the start: if the routine ran to its end inside StartCoroutine, as an empty list
  // allows, setting it afterwards would leave IsBuilding true.
  building_ = true;
  build_ = owner->StartCoroutine(BuildList(engine::Handle<MediasTabScript>(this), generation_, MediaOfType(*resourceType),
                                           std::move(onMediaClicked)));
}

// Static and given a handle because it can run on another component and outlive the tab. The
// parameters are taken by value, since references could dangle after the first suspension.
engine::Routine MediasTabScript::BuildList(engine::Handle<MediasTabScript> tab, unsigned generation,
                                           std::vector<std::shared_ptr<model::Resource>> media,
                                           MediaClicked onMediaClicked) {
  for (const auto& m : media) {
    MediasTabScript* self = tab.get();
    // A build started with generation 4 finds 5 after a Reset and leaves without adding a card or
    // touching building_, which by then belongs to the newer build.
    if (!self || self->generation_ != generation) co_return;
    self->AddMediaCard(m, onMediaClicked);
    co_await engine::NextFrame{};
  }
  if (MediasTabScript* self = tab.get(); self && self->generation_ == generation) self->building_ = false;
}

void MediasTabScript::AddMediaCard(const std::shared_ptr<model::Resource>& media, const MediaClicked& onMediaClicked) {
  engine::CardListManager* list = CardListManager.get();
  if (!list || !media) return;
  const std::optional<std::string> id = media->Id();
  if (auto manager = thumbnailManager.lock()) {
    engine::Handle<MediasTabScript> tab(this);
    const std::string mediaId = id.value_or("");
    // The callback carries the id instead of the card, which is made only further down. Initialize
    // there also looks for a stored file, which covers a thumbnail that is already on disk.
    manager->StartDownloadMediaThumbnailIfNecessary(*media, [tab, mediaId] {
      if (MediasTabScript* self = tab.get())
        if (MediaCard* card = self->CardOf(mediaId)) card->ThumbnailDownloadState = MediaCard::ThumbnailState::Ready;
    });
  }
  engine::SceneObject* cardObject = list->AddCardItem({media->Name.value_or(""), nullptr});
  cardObject->name = "MediaCard " + media->Name.value_or("");
  auto* card = cardObject->AddComponent<MediaCard>();
  auto* item = cardObject->GetComponent<engine::CardItem>();
  card->Initialize(media, thumbnailManager, DefaultPictureThumbnail, DefaultVideoThumbnail, DefaultObject3DThumbnail,
                   item ? item->image.get() : nullptr);
  // Media without an id get a card but no entry here, and of two media with the same id the later
  // card stays in the map.
  if (id) mediaCardById_[*id] = card;
  // The closure shares ownership of the media, so a click still works after the routine's list is
  // gone.
  cardObject->GetComponent<engine::Button>()->onClick.Subscribe([onMediaClicked, media] {
    if (onMediaClicked) onMediaClicked(*media);
  });
}

// Null both for an unknown id and for a card destroyed while its handle is still in the map.
MediaCard* MediasTabScript::CardOf(const std::string& mediaId) const {
  auto it = mediaCardById_.find(mediaId);
  return it == mediaCardById_.end() ? nullptr : it->second.get();
}

void MediasTabScript::StopBuild() {
  // Raised even when no routine is held or its owner is gone, so a BuildList that resumes later
  // still leaves before it adds anything.
  ++generation_;
  building_ = false;
  if (build_) {
    if (engine::Component* owner = buildOwner_.get()) owner->StopCoroutine(*build_);
    build_.reset();
  }
}

void MediasTabScript::Reset() {
  // The build stops before the list is cleared; otherwise it could add cards of the old type to
  // the emptied list.
  StopBuild();
  if (auto* list = CardListManager.get()) list->Reset();
  mediaCardById_.clear();
  displayedResourceType_.reset();
}

// The routine may run on the experience component, so the end of this tab does not stop it by
// itself.
void MediasTabScript::OnDestroy() { StopBuild(); }

}  // namespace editor
