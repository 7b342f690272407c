/*
 * Takes one experience from a request to files on the device. DownloadExperienceAsync gets the
 * document by the chosen strategy, then runs the media step, which checks the files, the
 * connection and the space, fetches the addresses and queues the transfers. The coroutine ends
 * there; the transfers finish later, and polling Status() is what counts the finished files and
 * settles the download. _internalStatus steers the flow, alive_ tells a resumed coroutine that its
 * downloader is gone, and the helper's files lock covers the records shared with the transfers.
 */
#include "content/download/ExperienceDownloader.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "common/Config.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "content/db/Databases.h"
#include "content/download/DownloadEvents.h"
#include "content/download/ExperienceHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/net/Url.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/ExperienceEssentials.h"
#include "telemetry/ErrorManager.h"

namespace content {

using Status_ = ExperienceDownloadStatus;

namespace {

std::mutex& QuestionMutex() {
  static std::mutex m;
  return m;
}
ExperienceDownloader::VersionQuestion& Question() {
  static ExperienceDownloader::VersionQuestion q;
  return q;
}

// The name the user knows a file by.
std::string FileName(const DownloadingFile& f) {
  // A resource's own name comes first, a gradient is named by its two colours, and any other file
  // by the last part of its local path.
  if (auto* m = dynamic_cast<const DownloadingMedia*>(&f); m && m->Resource && m->Resource->Name)
    return *m->Resource->Name;
  if (auto* g = dynamic_cast<const DownloadingGradient*>(&f)) return g->Color1 + "-" + g->Color2;
  return std::filesystem::path(f.LocalPath).filename().string();
}

bool IsFinal(Status_ s) { return s == Status_::Completed || s == Status_::Error || s == Status_::Canceled; }

// The transitions of the status machine (see the header).
[[maybe_unused]] bool Allowed(Status_ from, Status_ to) {
  // A cancel is accepted from every state, a final one included, so cancelling a download that has
  // just settled does not trip the assertion.
  if (to == Status_::Canceled) return true;
  switch (from) {
    case Status_::Queued: return to == Status_::Initializing;
    case Status_::Initializing: return to == Status_::Error || to == Status_::Pending;
    case Status_::Pending: return to == Status_::Error || to == Status_::Completed;
    default: return false;
  }
}

// The pointer must hold an exception, since rethrowing a null one is undefined behaviour.
std::string Message(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Reported unless it is an abort.
void ReportUnlessAbort(std::exception_ptr e) {
  std::string m = Message(e);
  // Lower-casing first makes "Aborted" and "ABORT" match as well.
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (m.find("abort") == std::string::npos) telemetry::ErrorManager::Report(e);
}

struct Answer {
  bool given = false;
  bool yes = false;
};

// The pop-up's answer; a pop-up replaced before an answer counts as No (keep the stored copy).
engine::Task<bool> AskWithPopup() {
  // The pop-up's actions share ownership of the answer, so an action that runs after this
  // coroutine has ended still writes to live memory.
  auto answer = std::make_shared<Answer>();
  app::PopUpRequest question;
  question.mainText = app::Strings::ExperienceUpdated.ToString();
  question.secondaryText = app::Strings::UpdateExperienceQuestion.ToString();
  question.yesText = app::Strings::UpdateResponse.ToString();
  question.yesAction = [answer] { *answer = {true, true}; };
  question.noAction = [answer] { *answer = {true, false}; };
  engine::Handle<engine::Component> handle = app::Shell::ShowPopUp(question);
  // Without a pop-up nobody can answer, which counts as No.
  if (!handle) co_return false;
  // Both conditions are needed: the answer ends the wait normally, and the handle ends it when the
  // pop-up goes away without one.
  while (!answer->given && handle.alive()) {
    auto wait = engine::Delay(1);
    co_await wait;
  }
  co_return answer->given && answer->yes;
}

}  // namespace

void ExperienceDownloader::SetVersionQuestion(VersionQuestion question) {
  // ChooseExperienceVersionAsync takes the same lock to copy the question, so a replacement
  // affects later choices and not one already being asked.
  std::lock_guard lock(QuestionMutex());
  Question() = std::move(question);
}

bool ExperienceDownloader::IsOnline() {
  // A shell session decides alone when there is one; only without it does the HTTP layer's offline
  // mode count.
  if (const app::IShellSession* shell = app::Shell::Session()) return shell->IsOnline();
  return !identity::HttpClientHelpers::IsOfflineMode();
}

// The helper must be declared before the id, the language and the progress in the class: it reads
// both strings before they are moved from, and the progress keeps a pointer to it.
ExperienceDownloader::ExperienceDownloader(ExperienceMetadataDownloadStrategy metadataStrategy,
                                           ExperienceMediaDownloadStrategy mediaStrategy, std::string experienceId,
                                           std::string language,
                                           std::shared_ptr<model::ExperienceEssentials> alreadySynced)
    : _experienceDownloaderHelper(std::make_unique<ExperienceDownloaderHelper>(experienceId, language)),
      _experienceId(std::move(experienceId)),
      _language(std::move(language)),
      _alreadySyncedExperienceEssentials(std::move(alreadySynced)),
      _metadataDownloadStrategy(metadataStrategy),
      _mediaDownloadStrategy(mediaStrategy),
      _downloadingProgress(std::make_unique<content::DownloadingProgress>(*_experienceDownloaderHelper)) {}

// The flag is cleared before anything is torn down. Suspended coroutines share ownership of it, so
// on resuming they can read it and return without touching the destroyed members.
ExperienceDownloader::~ExperienceDownloader() {
  *alive_ = false;
  Dispose();
}

void ExperienceDownloader::Dispose() {
  if (_experienceDownloaderHelper) _experienceDownloaderHelper->Dispose();
}

// --- Whole download --------------------------------------------------------------------------

engine::Task<void> ExperienceDownloader::DownloadExperienceAsync() {
  // This copy lives in the coroutine frame and outlasts the downloader. It has to be tested after
  // a co_await before a member is used again; the other coroutines here follow the same rule.
  auto alive = alive_;
  if (_internalStatus != Status_::Queued) co_return;  // cancelled before it started, or run twice
  TransitionTo(Status_::Initializing);
  std::shared_ptr<model::ExperienceEssentials> doc;
  switch (_metadataDownloadStrategy) {
    case ExperienceMetadataDownloadStrategy::ForceUpdate: {
      auto step = ForceUpdate();
      doc = co_await step;
      break;
    }
    case ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate:
    case ExperienceMetadataDownloadStrategy::AllMediaCheckOptionalUpdate: {
      auto step = OptionalUpdate();
      doc = co_await step;
      break;
    }
    default: throw std::out_of_range("Unknown document strategy");
  }
  if (!*alive) co_return;
  DownloadedExperienceMetadata_ = doc;
  // A cancel (or a failure) during the document step is final: no media step.
  if (IsFinal(_internalStatus)) co_return;
  TransitionTo(Status_::Pending);
  try {
    auto media = DownloadExperienceMediasAsync(doc);
    auto paths = co_await media;
    if (!*alive) co_return;
    // A value here opens the gate in Status(), which reports Pending until then whatever the file
    // counts say. A media step that failed returns none and leaves the gate shut.
    MediaLocalPaths_ = std::move(paths);
  } catch (...) {
    if (!*alive) co_return;
    // The media step broke after Pending: settle as failed instead of waiting for ever.
    auto e = std::current_exception();
    engine::Log::Error("The media step of {} failed: {}", _experienceId, engine::Url::RedactInText(Message(e)));
    ReportUnlessAbort(e);
    // Transfers are stopped first, then the files that never started are marked, so that no record
    // is left waiting for a callback that will not come.
    _experienceDownloaderHelper->CancelTransfers();
    SettleUnstartedFiles();
    // The step may already have settled the status, or a cancel may have; only a download still
    // Pending becomes an error here.
    if (_internalStatus == Status_::Pending) Fail(identity::Error::DownloadError());
  }
}

void ExperienceDownloader::TransitionTo(ExperienceDownloadStatus next) {
  // The check exists only in builds without NDEBUG; the assignment on the next line happens either
  // way, which is why Allowed is marked maybe_unused.
  assert(Allowed(_internalStatus, next) && "not a transition of the download status machine");
  _internalStatus = next;
}

void ExperienceDownloader::Fail(identity::Error error) {
  // The first final state wins: a step that breaks because of a cancel leaves the status Canceled
  // and sends no failure event.
  if (IsFinal(_internalStatus)) return;
  Error_ = std::move(error);
  TransitionTo(Status_::Error);
  SendEndDownloadEvent(DownloadEventType::Failure, Error_->Message);
}

// --- Document strategies ---------------------------------------------------------------------

engine::Task<std::shared_ptr<model::ExperienceEssentials>> ExperienceDownloader::ForceUpdate() {
  auto alive = alive_;
  if (!IsOnline()) {
    Fail(identity::Error::OfflineError());
    co_return nullptr;
  }
  auto& helper = *_experienceDownloaderHelper;
  try {
    // The stored copy is the previous document: changed media are fetched again and dropped
    // ones cleaned.
    std::shared_ptr<model::ExperienceEssentials> stored;
    // An unreadable stored copy is treated as no copy. The inner try keeps that from failing a
    // download which is going to replace the document anyway.
    try {
      auto read = StorageHelper::ReadExperienceDataAsync(helper.ExperienceId(), _language, false);
      stored = co_await read;
    } catch (...) {
      stored = nullptr;
    }
    if (!*alive) co_return nullptr;
    // A document the caller has already synced saves the request to the server.
    std::shared_ptr<model::ExperienceEssentials> doc = _alreadySyncedExperienceEssentials;
    if (!doc) {
      auto fetch = helper.DownloadExperienceEssentials(std::nullopt);
      doc = co_await fetch;
      if (!*alive) co_return nullptr;
    }
    auto use = helper.UseExpDataAsync(doc, stored);
    co_await use;
    co_return doc;
  } catch (...) {
    if (!*alive) co_return nullptr;
    ReportUnlessAbort(std::current_exception());
    // Does nothing after a cancel, so the status stays Canceled even though this handler runs.
    Fail(identity::Error::DownloadError());
    co_return nullptr;
  }
}

bool ExperienceDownloader::ExperienceEssentialsChanged(const model::ExperienceEssentials& server,
                                                       const model::ExperienceEssentials& stored) {
  // The strategy picks which of the two comparisons decides. ForceUpdate has none and throws;
  // OptionalUpdate, the caller, runs only for the two strategies handled here.
  switch (_metadataDownloadStrategy) {
    case ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate:
      return ExperienceHelper::IsExperienceEssentialsChanged(server, stored);
    case ExperienceMetadataDownloadStrategy::AllMediaCheckOptionalUpdate:
      return ExperienceHelper::IsExperienceEssentialsChangedCheckAllMedias(server, stored);
    default: throw std::out_of_range("The forced update never asks");
  }
}

// Settles on the stored copy when the device is offline, when update checks are switched off, when
// both documents match or when the update attempt throws. The user is asked only if both documents
// exist and differ. The download fails only where a copy is needed and none is stored.
engine::Task<std::shared_ptr<model::ExperienceEssentials>> ExperienceDownloader::OptionalUpdate() {
  auto alive = alive_;
  auto& helper = *_experienceDownloaderHelper;
  auto read = StorageHelper::ReadExperienceDataAsync(helper.ExperienceId(), _language, true);
  std::shared_ptr<model::ExperienceEssentials> stored;
  try {
    stored = co_await read;
  } catch (...) {
    // Reading goes on as if nothing were stored, so a damaged copy leads to a fresh fetch when
    // online and to the offline error otherwise.
    ReportUnlessAbort(std::current_exception());
  }
  if (!*alive) co_return nullptr;
  if (!IsOnline()) {
    if (stored) {
      // The second argument is the previous document. It is null because the stored copy itself
      // stays in use and replaces nothing.
      auto use = helper.UseExpDataAsync(stored, nullptr);
      co_await use;
      co_return stored;
    }
    Fail(identity::Error::OfflineError());
    co_return nullptr;
  }
  auto settings = app::Config::settings();
  // Without a settings object the update check goes ahead; only an explicit false skips it.
  if (stored && settings && !settings->CheckForUpdate) {
    auto use = helper.UseExpDataAsync(stored, nullptr);
    co_await use;
    co_return stored;
  }
  // A co_await is not allowed inside a catch handler, so the exception is kept and the fall-back
  // to the stored copy runs after the block.
  std::exception_ptr failure;
  try {
    std::shared_ptr<model::ExperienceEssentials> server = _alreadySyncedExperienceEssentials;
    if (!server) {
      auto fetch = helper.DownloadExperienceEssentials(std::nullopt);
      server = co_await fetch;
      if (!*alive) co_return nullptr;
    }
    if (!stored) {
      auto use = helper.UseExpDataAsync(server, nullptr);
      co_await use;
      co_return server;
    }
    if (!ExperienceEssentialsChanged(*server, *stored)) {
      auto use = helper.UseExpDataAsync(stored, nullptr);
      co_await use;
      co_return stored;
    }
    auto choose = ChooseExperienceVersionAsync(server, stored);
    co_return co_await choose;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return nullptr;
  ReportUnlessAbort(failure);
  // With a stored copy the failed update is reported but does not fail the download.
  if (stored) {
    auto use = helper.UseExpDataAsync(stored, nullptr);
    co_await use;
    co_return stored;
  }
  Fail(identity::Error::DownloadError());
  co_return nullptr;
}

engine::Task<std::shared_ptr<model::ExperienceEssentials>> ExperienceDownloader::ChooseExperienceVersionAsync(
    std::shared_ptr<model::ExperienceEssentials> server, std::shared_ptr<model::ExperienceEssentials> stored) {
  // The copy is called outside the lock and stays in this frame until the answer is in. A question
  // written as a coroutine lambda therefore keeps its captures even if SetVersionQuestion replaces
  // the shared one meanwhile.
  VersionQuestion question;
  {
    std::lock_guard lock(QuestionMutex());
    question = Question();
  }
  auto alive = alive_;
  auto ask = question ? question() : AskWithPopup();
  const bool yes = co_await ask;
  if (!*alive) co_return nullptr;
  auto& helper = *_experienceDownloaderHelper;
  if (yes) {
    // The stored copy goes along as the previous document, as in ForceUpdate; on No it is used
    // itself and there is no previous one.
    auto use = helper.UseExpDataAsync(server, stored);
    co_await use;
    co_return server;
  }
  auto use = helper.UseExpDataAsync(stored, nullptr);
  co_await use;
  co_return stored;
}

// --- Media step ------------------------------------------------------------------------------

std::map<std::string, std::string> ExperienceDownloader::ComputeFilesToDownloadAndPathMapping(
    const model::ExperienceEssentials& doc) {
  // UsedMedia limits the download to media of the scenes reachable in this document, while
  // AllMedia takes the helper's full list.
  switch (_mediaDownloadStrategy) {
    case ExperienceMediaDownloadStrategy::UsedMedia: {
      auto worlds = model::Metadata::GetReachableScenes(doc.Experience.get(), false);
      return _experienceDownloaderHelper->ComputeFilesToDownloadAndPathMapping(worlds);
    }
    case ExperienceMediaDownloadStrategy::AllMedia: return _experienceDownloaderHelper->ListAllMedias();
  }
  throw std::out_of_range("Unknown media strategy");
}

// Carries only the type, the workspace and the session; the sizes and counts keep their zero
// defaults. It does not set endEventSent_, so an end event can still follow.
void ExperienceDownloader::SendSimpleEvent(DownloadEventType type) {
  DownloadEvent ev;
  ev.type = type;
  ev.workspaceId = _experienceDownloaderHelper->WorkspaceId();
  ev.downloadSessionId = _experienceDownloaderHelper->InstanceId;
  DownloadEvents::Send(ev);
}

// A returned map means that the step ran through, not that the files have arrived: transfers may
// only just have been queued. None means that there was no document, that the step has set an
// error, or that the downloader is gone.
engine::Task<std::optional<std::map<std::string, std::string>>> ExperienceDownloader::DownloadExperienceMediasAsync(
    std::shared_ptr<model::ExperienceEssentials> doc) {
  auto alive = alive_;
  auto& helper = *_experienceDownloaderHelper;
  if (!doc) co_return std::nullopt;
  auto paths = ComputeFilesToDownloadAndPathMapping(*doc);
  std::vector<std::string> used;
  for (const auto& [id, path] : paths) used.push_back(id);
  helper.CleanUnusedMedia(used);

  std::vector<identity::Error::MissingDownload> missing;
  {
    std::lock_guard lock(helper.filesMutex());
    // In a missing entry LocalPath holds the media id, so the error lists ids and not file paths.
    for (const auto& f : helper.MissingResources) missing.push_back({false, std::nullopt, f->LocalPath});
  }
  if (!missing.empty()) {
    Fail(identity::Error::GetMissingResourcesError(missing));
    co_return std::nullopt;
  }
  // The status stays Pending here. Once the caller has stored the paths, the next Status() finds 0
  // of 0 files finished and settles the download as Completed.
  if (helper.FilesToDownload.empty()) {
    SendSimpleEvent(DownloadEventType::AlreadyDownloaded);
    co_return paths;
  }
  if (!IsOnline()) {
    // Set by hand because Fail would send a Failure end event; the more specific event below takes
    // its place. The space check does the same.
    Error_ = identity::Error::OfflineError();
    TransitionTo(Status_::Error);
    SendSimpleEvent(DownloadEventType::LaunchingOfflineError);
    co_return std::nullopt;
  }
  std::int64_t neededKb = 0;
  {
    std::lock_guard lock(helper.filesMutex());
    for (const auto& [id, f] : helper.FilesToDownload.Items()) neededKb += f->GetExpectedSizeInKb();
  }
  const std::int64_t freeKb = ExperienceDownloaderHelper::AvailableSpaceInKb();
  // The download must leave 102400 KB, which is 100 MB, to spare: with 50000 KB needed, 152399 KB
  // free is refused and 152400 KB passes. A free figure of 0 or less skips the check.
  if (freeKb > 0 && freeKb < neededKb + 102400) {
    Error_ = identity::Error::NoSpaceError();
    TransitionTo(Status_::Error);
    SendSimpleEvent(DownloadEventType::NoSpaceLeft);
    co_return std::nullopt;
  }
  DownloadEvent start;
  start.type = DownloadEventType::Start;
  start.workspaceId = helper.WorkspaceId();
  start.downloadSessionId = helper.InstanceId;
  start.alreadyDownloadedSizeInBytes = helper.AlreadyDownloadedBytes;
  // Paths without a file to fetch count as already present: 10 paths and 4 files to download give
  // 6.
  start.alreadyDownloadedMediaCount = static_cast<std::int32_t>(paths.size() - helper.FilesToDownload.size());
  start.expectedDownloadSizeInBytes = neededKb * 1024;
  start.expectedMediaCount = static_cast<std::int32_t>(helper.FilesToDownload.size());
  DownloadEvents::Send(start);

  // Started ahead of the address requests, so the time sent with the end event includes them.
  helper.StartDownloadWatch();
  auto urls = helper.GetAndFillDownloadUrlsAsync();
  co_await urls;
  if (!*alive) co_return std::nullopt;
  // The wait may have added paths to the helper's map. emplace adds new ids only and leaves a path
  // computed earlier as it is.
  for (const auto& [id, path] : helper.MediaLocalPaths) paths.emplace(id, path);
  if (_internalStatus == Status_::Canceled) {
    // Cancelled while the addresses were fetched: nothing is started.
    SettleUnstartedFiles();
    co_return paths;
  }
  // Until every file is in, the experience is not complete on the device, whatever a later
  // start finds there.
  StorageHelper::SetDownloadIncomplete(helper.ExperienceId(), _language, true);
  // The document in use is already the new one: an old copy of a file to fetch must not pass
  // for the new one if this download stops part-way.
  helper.RemoveStaleCopies();
  // From here on transfer callbacks can write the records on pool threads, so the incomplete mark
  // and the removal of old copies have to come before this call.
  helper.AddAllFilesToDownloadQueue();
  co_return paths;
}

// Marks a file without a transfer as failed and finished at once. Finished lets the count in
// Status() reach the total, and failed keeps that total from passing as a success. Files that have
// started are left to their own callbacks.
void ExperienceDownloader::SettleUnstartedFiles() {
  auto& helper = *_experienceDownloaderHelper;
  std::lock_guard lock(helper.filesMutex());
  for (const auto& [id, f] : helper.FilesToDownload.Items()) {
    if (f->IsFinished || helper.HasStarted(*f)) continue;
    f->Failed = true;
    helper.MissingResources.push_back(f);
    f->IsFinished = true;
  }
}

// --- Status and events -----------------------------------------------------------------------

void ExperienceDownloader::RefreshLocalValues() {
  // The refresh is secondary to the download: a database error is logged and the status change
  // goes on.
  try {
    Databases::Get().ExperienceLanguageTable().UpdateLocalValues(_experienceDownloaderHelper->ExperienceId(), _language);
  } catch (const std::exception& e) {
    engine::Log::Warning("The catalogue's local values of {} were not refreshed: {}", _experienceId, e.what());
  }
}

// Reports the status and also settles it. While Pending, once the media step has delivered its
// paths and all files are finished, this call decides between Completed and Error, refreshes the
// catalogue and sends the end event. A download that is not polled therefore stays Pending.
ExperienceDownloadStatus ExperienceDownloader::Status() {
  if (_internalStatus != Status_::Pending || !MediaLocalPaths_) return _internalStatus;
  // The accessor recomputes the figures, so the comparison below uses current counts: 3 finished
  // of 4 keeps the status, 4 of 4 goes on.
  auto& progress = DownloadingProgress();
  if (progress.DownloadedMediaNumber != progress.TotalMediaNumber) return _internalStatus;
  bool missing;
  std::optional<identity::Error> fileError;
  {
    auto& helper = *_experienceDownloaderHelper;
    std::lock_guard lock(helper.filesMutex());
    missing = !helper.MissingResources.empty();
    // The first record with a known cause supplies the message; if none has one, the general
    // download error is used.
    for (const auto& f : helper.MissingResources)
      if (f->Failure) {
        fileError = identity::Error::DownloadFileError(*f->Failure, FileName(*f));
        break;
      }
  }
  // The block above has released the files lock by now. IsFailed takes it again, and so does the
  // end event that Fail sends.
  if (progress.IsFailed() || missing) {
    RefreshLocalValues();
    Fail(fileError.value_or(identity::Error::DownloadError()));
  } else {
    // Every file is in: the experience is complete on the device.
    StorageHelper::SetDownloadIncomplete(_experienceDownloaderHelper->ExperienceId(), _language, false);
    // Partial files of an earlier, interrupted run have nothing left to resume.
    _experienceDownloaderHelper->SweepPartialFiles();
    // DownloadQueue reads the catalogue entry as soon as it sees Completed, so the local values
    // must be up to date before this call returns.
    RefreshLocalValues();
    TransitionTo(Status_::Completed);
    SendEndDownloadEvent(DownloadEventType::Success, std::nullopt);
  }
  return _internalStatus;
}

// Can settle the download, since it goes through Status(). True means settled in any way,
// including an error or a cancel.
bool ExperienceDownloader::IsFinished() { return IsFinal(Status()); }

content::DownloadingProgress& ExperienceDownloader::DownloadingProgress() {
  // Each call refreshes the same object, so a reference kept from an earlier call shows the new
  // figures too.
  _downloadingProgress->Update();
  return *_downloadingProgress;
}

engine::Routine ExperienceDownloader::CancelDownload(std::function<void()> reset) {
  // The status becomes final before the helper stops the transfers, so errors caused by the stop
  // cannot turn the cancel into a failure. No event is sent here; SendCancellationDownloadEvent is
  // a separate call.
  TransitionTo(Status_::Canceled);
  RefreshLocalValues();
  return _experienceDownloaderHelper->CancelDownloads(std::move(reset));
}

bool ExperienceDownloader::IsFileDownloaded(const std::string& id) {
  auto& helper = *_experienceDownloaderHelper;
  auto f = helper.FilesToDownload.Find(id);
  // An id that is not on the list has nothing to fetch and counts as downloaded.
  if (!f) return true;
  std::lock_guard lock(helper.filesMutex());
  return f->IsFinished;
}

// The path says where the file belongs and does not prove that it has arrived; IsFileDownloaded
// tells about that.
std::optional<std::string> ExperienceDownloader::LocalPathOf(const std::string& mediaId) const {
  if (MediaLocalPaths_)
    if (auto it = MediaLocalPaths_->find(mediaId); it != MediaLocalPaths_->end()) return it->second;
  // The media step's own map: filled as each media is checked, before any transfer ends.
  const auto& paths = _experienceDownloaderHelper->MediaLocalPaths;
  if (auto it = paths.find(mediaId); it != paths.end()) return it->second;
  return std::nullopt;
}

void ExperienceDownloader::SendFailureDownloadEvent(const std::optional<identity::Error>& error) {
  std::optional<std::string> message;
  // The given error wins if it has a text, then the download's own error; with neither, the event
  // goes out without a message.
  if (error && !error->Message.empty()) message = error->Message;
  else if (Error_) message = Error_->Message;
  SendEndDownloadEvent(DownloadEventType::Failure, message);
}

void ExperienceDownloader::SendCancellationDownloadEvent() {
  SendEndDownloadEvent(DownloadEventType::Cancellation, std::nullopt);
}

void ExperienceDownloader::SendEndDownloadEvent(DownloadEventType type, std::optional<std::string> errorMessage) {
  // Only the first end event goes out. A caller that reports a failure after Fail has already sent
  // one therefore adds no duplicate.
  if (endEventSent_) return;
  endEventSent_ = true;
  auto& helper = *_experienceDownloaderHelper;
  auto& progress = DownloadingProgress();
  DownloadEvent ev;
  ev.type = type;
  ev.workspaceId = DownloadedExperienceMetadata_ && DownloadedExperienceMetadata_->Experience
                       ? DownloadedExperienceMetadata_->Experience->GroupName.value_or("")
                       : std::string();
  ev.downloadSessionId = helper.InstanceId;
  // BytesLoaded includes what was on the device before, so that part comes off: 700 loaded with
  // 200 already there gives 500.
  ev.downloadedSizeInBytes = progress.BytesLoaded - helper.AlreadyDownloadedBytes;
  ev.mediaCount = progress.DownloadedMediaNumber;
  ev.downloadTimeInSec = helper.StopWatchAndGetTime();
  ev.errorMessage = std::move(errorMessage);
  DownloadEvents::Send(ev);
  // The counts are copied under the lock and sent after it is released, so the sink does not run
  // while transfer callbacks wait for the lock.
  std::map<std::string, int> retries;
  {
    std::lock_guard lock(helper.filesMutex());
    retries = helper.FilesDownloadRetry;
  }
  for (const auto& [address, count] : retries) {
    DownloadEvent r;
    r.type = count < 3 ? DownloadEventType::FileRetrySuccess : DownloadEventType::FileRetryFailure;
    r.workspaceId = ev.workspaceId;
    r.downloadSessionId = helper.InstanceId;
    r.filePath = address;
    r.numberRetry = count < 3 ? count : 0;
    DownloadEvents::Send(r);
  }
}

}  // namespace content
