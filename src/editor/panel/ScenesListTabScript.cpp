/*
 * Builds the scene cards in a routine spread over frames and keeps them in step with the document
 * afterwards. Three records describe the cards: by scene id, by media id for thumbnails, and the
 * order of ids. Showing the page starts a build when none has completed since the last reset;
 * hiding it mid-build discards that build. Each build carries a generation number, so a routine
 * left from an earlier one ends without touching the newer list. Removals are watched by polling
 * the document in Update.
 */
#include "editor/panel/ScenesListTabScript.h"

#include <algorithm>

#include "common/Strings.h"
#include "content/storage/MediaHelper.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditorState.h"
#include "editor/panel/AddSceneActions.h"
#include "editor/panel/MediaCard.h"
#include "editor/panel/PanelSprites.h"
#include "editor/panel/PanelsScript.h"
#include "editor/panel/ThumbnailManager.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CardList.h"
#include "engine/ui/Image.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "model/ResourceManifest.h"

namespace editor {

namespace {

// The original document's world with that id, or none.
std::shared_ptr<model::TopicWorld> OriginalWorld(const std::string& id) {
  // The result is also null when there is no current editor, no document or no world list, so
  // callers need only one test.
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor || !editor->OriginalExperienceData || !editor->OriginalExperienceData->Experience) return nullptr;
  const auto& worlds = editor->OriginalExperienceData->Experience->Worlds;
  if (!worlds) return nullptr;
  for (const auto& w : *worlds)
    if (w && w->Id == id) return w;
  return nullptr;
}

}  // namespace

void ScenesListTabScript::Awake() {
  // Only sprites that are still unset get a default, so ones assigned before Awake are kept.
  if (!DefaultPictureThumbnail) DefaultPictureThumbnail = PanelSprites::DefaultPicture();
  if (!DefaultVideoThumbnail) DefaultVideoThumbnail = PanelSprites::DefaultVideo();
  if (!NoMediaThumbnail) NoMediaThumbnail = PanelSprites::NoMedia();
  if (!AddSceneImage) AddSceneImage = PanelSprites::AddScene();
  engine::Handle<ScenesListTabScript> self(this);
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* t = self.get()) t->Reset();
  });
}

void ScenesListTabScript::Initialize(std::weak_ptr<ThumbnailManager> manager) { thumbnailManager = std::move(manager); }

// A list that was fully built is kept while the page is hidden and is not rebuilt on the next
// show. Only Reset or an interrupted build clears tabCreated.
void ScenesListTabScript::OnEnable() {
  if (!tabCreated) {
    UpdateTab();
    tabCreated = true;
  }
}

void ScenesListTabScript::OnDisable() {
  // Hidden half-way: the build's routine stops with the page, so the list is built again next
  // time it shows.
  if (building_) {
    StopBuild();
    tabCreated = false;
  }
}

// Ends a running build in two ways: the routine is stopped, and the raised generation makes it
// quit at its next check if it still resumes. With generation_ at 4, a build started with 4 finds
// 5 and returns. Calling this with no build running is harmless and just uses up a number.
void ScenesListTabScript::StopBuild() {
  ++generation_;
  building_ = false;
  if (build_) {
    StopCoroutine(*build_);
    build_.reset();
  }
}

void ScenesListTabScript::UpdateTab() {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return;
  if (auto* list = CardListManager.get()) list->Reset();
  // The records must go before the new build starts: BuildCards skips a scene for which CardOf
  // still finds a live card.
  cardsByMediaId_.clear();
  cardsBySceneId_.clear();
  order_.clear();
  removals_.clear();
  StopBuild();
  if (auto* list = CardListManager.get()) {
    engine::SceneObject* add = list->AddCardItem({std::string(app::Strings::AddScene), AddSceneImage});
    add->name = "AddSceneCard";
    engine::Handle<ScenesListTabScript> self(this);
    // The click looks up the tab and its window again through handles, since either may be gone by
    // then; in that case the click does nothing.
    add->GetComponent<engine::Button>()->onClick.Subscribe([self] {
      ScenesListTabScript* tab = self.get();
      if (!tab) return;
      editor::PanelsScript* window = tab->PanelsScript.get();
      if (!window) return;
      engine::SceneObject* popup = window->DisplayPopup(AddScenePopupPath);
      if (!popup) return;
      if (auto* actions = popup->GetComponentInChildren<AddSceneActions>(true)) {
        // These links are set only once DisplayPopup has returned, so the pop-up's actions do not
        // have them while it is being shown.
        actions->PanelsScript = window;
        actions->SceneList = tab;
        actions->ScenesPanel = tab->ScenesPanel;
        actions->MediaSelectionItem = tab->MediaSelectionItem;
      }
    });
  }
  // The ids now: scenes added or removed while the cards are built are handled by their own
  // calls, never twice.
  std::vector<std::string> ids;
  if (editor->OriginalExperienceData && editor->OriginalExperienceData->Experience &&
      editor->OriginalExperienceData->Experience->Worlds)
    for (const auto& w : *editor->OriginalExperienceData->Experience->Worlds)
      if (w) ids.push_back(w->Id);
  // Set before the routine starts, so that a build which finishes at once can still clear the
  // flag.
  building_ = true;
  // StopBuild has already raised generation_ above, so the value passed here belongs to this build
  // alone.
  build_ = StartCoroutine(BuildCards(engine::Handle<ScenesListTabScript>(this), generation_, std::move(ids)));
}

// Static, with the tab passed as a handle, because the tab can be destroyed between two frames;
// tab and generation are therefore checked again on every pass. The ids are taken by value so that
// they outlive the call that started the routine.
engine::Routine ScenesListTabScript::BuildCards(engine::Handle<ScenesListTabScript> tab, unsigned generation,
                                                std::vector<std::string> sceneIds) {
  for (const auto& id : sceneIds) {
    ScenesListTabScript* self = tab.get();
    if (!self || self->generation_ != generation) co_return;
    std::shared_ptr<model::TopicWorld> world = OriginalWorld(id);
    if (world && !self->CardOf(id)) {
      self->AddSceneCard(*world);
      // Only a card that was added costs a frame. With three ids of which the second already has a
      // card, the routine waits twice, not three times.
      co_await engine::NextFrame{};
    }
  }
  // Without the generation test, an outdated routine could mark a newer build as finished.
  if (ScenesListTabScript* self = tab.get(); self && self->generation_ == generation) self->building_ = false;
}

// Used by the build and open to outside callers, so it accepts a scene that already has a card and
// only redraws that one. Nothing happens without a current editor or a card list.
void ScenesListTabScript::AddSceneCard(const model::TopicWorld& scene) {
  if (!EditExperienceScript::Current()) return;
  engine::CardListManager* list = CardListManager.get();
  if (!list) return;
  if (engine::SceneObject* existing = CardOf(scene.Id)) {
    DrawThumbnail(scene, existing);  // one card per scene
    return;
  }
  engine::SceneObject* card = list->AddCardItem({scene.Name.value_or(""), nullptr});
  card->name = "SceneCard " + scene.Id;
  // The callback keeps a copy of the id, because the scene reference may not last until the click.
  const std::string id = scene.Id;
  card->GetComponent<engine::Button>()->onClick.Subscribe([id] {
    if (EditExperienceScript* editor = EditExperienceScript::Current()) editor->ChangeWorld(id);
  });
  cardsBySceneId_[id] = card;
  order_.push_back(id);
  DrawThumbnail(scene, card);
}

// Takes the card's MediaCard out of the media records and destroys it; the card itself stays.
// Handles that have expired are swept out in the same pass, and a media id left with no cards
// loses its entry. A null card, or one without a MediaCard, is left alone.
void ScenesListTabScript::ForgetMediaCard(engine::SceneObject* card) {
  MediaCard* mediaCard = card ? card->GetComponent<MediaCard>() : nullptr;
  if (!mediaCard) return;
  for (auto it = cardsByMediaId_.begin(); it != cardsByMediaId_.end();) {
    auto& cards = it->second;
    cards.erase(std::remove_if(cards.begin(), cards.end(),
                               [mediaCard](const engine::Handle<MediaCard>& c) { return !c || c.get() == mediaCard; }),
                cards.end());
    it = cards.empty() ? cardsByMediaId_.erase(it) : std::next(it);
  }
  engine::Destroy(mediaCard);
}

// Draws the card from scratch, so it serves both new cards and changed scenes. The old MediaCard
// goes first, whichever branch follows; otherwise a scene that switched from m1 to m2 would still
// be listed under m1. Only the last branch, for media found in the manifest, attaches a new one.
void ScenesListTabScript::DrawThumbnail(const model::TopicWorld& scene, engine::SceneObject* card) {
  auto* item = card->GetComponent<engine::CardItem>();
  engine::Image* image = item ? item->image.get() : nullptr;
  ForgetMediaCard(card);
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (scene.Type == model::TopicWorld::WorldTypeEnum::Void) {
    std::shared_ptr<engine::Sprite> sprite;
    if (editor) {
      // A gradient picture is found by an id made from the two colours, with a missing colour
      // passed as empty text. If no local file is known for that id, or it yields no sprite, the
      // default picture is used.
      const std::string id = content::MediaHelper::GetGradientMediaId(scene.Color.value_or(""), scene.SecondColor.value_or(""));
      if (auto it = editor->MediaLocalPaths.find(id); it != editor->MediaLocalPaths.end())
        sprite = ThumbnailManager::LoadThumbnailSprite(it->second);
    }
    if (image) image->set_sprite(sprite ? sprite : DefaultPictureThumbnail);
    return;
  }
  if (!scene.Media || scene.Media->empty()) {
    if (image) image->set_sprite(NoMediaThumbnail);
    return;
  }
  std::shared_ptr<model::Resource> media;
  if (editor && editor->CurrentExperienceData() && editor->CurrentExperienceData()->ResourceManifest) {
    const auto& index = editor->CurrentExperienceData()->ResourceManifest->ResourcesById();
    if (auto it = index.find(*scene.Media); it != index.end()) media = it->second;
  }
  if (!media) {
    // A media the manifest does not list: the type's default picture.
    if (image)
      image->set_sprite(scene.Type == model::TopicWorld::WorldTypeEnum::Video360 ? DefaultVideoThumbnail
                                                                                 : DefaultPictureThumbnail);
    return;
  }
  const std::string mediaId = media->Id().value_or("");
  if (auto manager = thumbnailManager.lock()) {
    engine::Handle<ScenesListTabScript> self(this);
    // The callback carries the media id, not the card, since the card may be redrawn or removed
    // before the download ends.
    manager->StartDownloadMediaThumbnailIfNecessary(*media, [self, mediaId] {
      if (auto* t = self.get()) t->SetThumbnailsOnceDownloaded(mediaId);
    });
  }
  auto* mediaCard = card->AddComponent<MediaCard>();
  mediaCard->Initialize(media, thumbnailManager, DefaultPictureThumbnail, DefaultVideoThumbnail, nullptr, image);
  // Several scenes can share one media. If scenes A and B both use m1, its entry holds two cards,
  // and one finished download marks both as ready.
  cardsByMediaId_[mediaId].push_back(mediaCard);
}

void ScenesListTabScript::SetThumbnailsOnceDownloaded(const std::string& mediaId) {
  auto it = cardsByMediaId_.find(mediaId);
  if (it == cardsByMediaId_.end()) return;
  for (auto& card : it->second)
    if (MediaCard* c = card.get()) c->ThumbnailDownloadState = MediaCard::ThumbnailState::Ready;
}

// Only the scene's Id is read, which lets Update pass an otherwise empty world. An id without a
// card is ignored, and a card object that is already gone still has its records removed.
void ScenesListTabScript::RemoveSceneCard(const model::TopicWorld& scene) {
  auto it = cardsBySceneId_.find(scene.Id);
  if (it == cardsBySceneId_.end()) return;
  engine::SceneObject* card = it->second.get();
  // Must run while the card still exists, because the MediaCard is found through it.
  ForgetMediaCard(card);
  if (card) {
    card->SetActive(false);
    engine::Destroy(card);
  }
  cardsBySceneId_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), scene.Id), order_.end());
  removals_.erase(scene.Id);
}

void ScenesListTabScript::UpdateSceneMedia(const model::TopicWorld& scene) {
  if (engine::SceneObject* card = CardOf(scene.Id)) DrawThumbnail(scene, card);
}

void ScenesListTabScript::WatchRemoval(const std::string& sceneId) { removals_.insert(sceneId); }

// Checks each watched id against the document every frame. A scene that stays keeps its card and
// remains watched until the list is rebuilt or reset.
void ScenesListTabScript::Update() {
  if (removals_.empty()) return;
  // Collected first because RemoveSceneCard erases from removals_, which would invalidate the
  // iterator of the loop over it.
  std::vector<std::string> gone;
  for (const auto& id : removals_)
    if (!OriginalWorld(id)) gone.push_back(id);
  for (const auto& id : gone) {
    model::TopicWorld world;
    world.Id = id;
    RemoveSceneCard(world);
  }
}

// The cards and their scene records stay in place here; UpdateTab clears them when the page is
// next enabled.
void ScenesListTabScript::Reset() {
  StopBuild();
  cardsByMediaId_.clear();
  removals_.clear();
  tabCreated = false;
}

engine::SceneObject* ScenesListTabScript::CardOf(const std::string& sceneId) const {
  auto it = cardsBySceneId_.find(sceneId);
  return it == cardsBySceneId_.end() ? nullptr : it->second.get();
}

// Ids whose card object has been destroyed elsewhere are left out, so the result can be shorter
// than order_.
std::vector<std::string> ScenesListTabScript::CardSceneIds() const {
  std::vector<std::string> out;
  for (const auto& id : order_)
    if (CardOf(id)) out.push_back(id);
  return out;
}

void ScenesListTabScript::OnDestroy() { StopBuild(); }

}  // namespace editor
