/*
 * Turns a link into a command and runs it. The link's query is split and decoded, its form and
 * host are checked, and the matching command's constructor rejects unfit parameters. ExecuteLink
 * then waits until the main script has loaded and awaits the command. SetSource must come before
 * Register, which does nothing without a source. The source, the subscription and the start-link
 * flag are static, so one set serves the whole process.
 */
#include "app/DeepLink.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "app/MainScript.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/ServerUrls.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/storage/StorageHelper.h"
#include "content/storage/PathGuard.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/Url.h"
#include "engine/platform/DeepLinkSource.h"
#include "identity/AuthorizationHelper.h"
#include "identity/CodeFormScript.h"
#include "identity/Identity.h"
#include "identity/Rights.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "player/PlayerServices.h"
#include "telemetry/ErrorManager.h"

namespace app::DeepLinking {

namespace {

// Gives -1 for a character that is no hex digit, which Decode uses to tell a real escape from a
// stray percent sign.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works byte by byte, so a UTF-8 character escaped as several bytes is put together again in the
// output. "%41" gives 4 * 16 + 1 = 65, the letter A, while an incomplete or malformed escape such
// as "%4" or "%zz" stays as written.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Hosts go into a regular expression, where a bare dot would match any character.
// "app.morvel.example" becomes "app\.morvel\.example", so "appxmorvel.example" does not match.
std::string EscapeForPattern(const std::string& host) {
  std::string out;
  for (char c : host) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') out += '\\';
    out += c;
  }
  return out;
}

// Callers are mostly on an error path already, so an exception while creating the pop-up is logged
// here and goes no further.
void ShowPopup(const std::string& title, const std::string& body, const std::string& yes,
               std::function<void()> onYes = nullptr) {
  try {
    Popup* p = PopUpManager::CreatePopup(title, body, false);
    if (!p) return;
    p->set_YesText(yes);
    p->DisableNoButton();
    if (onYes) p->set_YesAction(std::move(onYes));
  } catch (const std::exception& e) {
    engine::Log::Error("Deep link: cannot show the pop-up \"{}\": {}", title, e.what());
  }
}

bool Loaded() {
  auto* main = Config::mainScript.get();
  return main && main->AppLoaded;
}

std::shared_ptr<engine::DeepLinkSource>& Source() {
  static std::shared_ptr<engine::DeepLinkSource> source;
  return source;
}
bool& InitialLinkHandled() {
  static bool handled = false;
  return handled;
}

}  // namespace

// ---- link ----

LinkActivation LinkActivation::FromUrl(const std::string& url) {
  LinkActivation link;
  link.Url = url;
  const auto q = url.find('?');
  if (q == std::string::npos) return link;
  std::string query = url.substr(q + 1);
  // The fragment is cut off first, or it would end up in the last parameter's value.
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  size_t start = 0;
  // For "id=a%20b&&lang=en" the pairs are "id=a%20b", an empty one that is skipped, and "lang=en".
  // After the last pair start becomes size + 1, which ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      // The pair is split before decoding, so an escaped "=" or "&" stays part of the name or
      // value. A name without "=" gets an empty value.
      const auto eq = pair.find('=');
      const std::string name = Decode(pair.substr(0, eq));
      const std::string value = eq == std::string::npos ? "" : Decode(pair.substr(eq + 1));
      link.QueryString.emplace(name, value);
    }
    start = end + 1;
  }
  return link;
}

// ---- commands ----

namespace Commands {

// Validation runs before the id is read, so at() cannot fail here and a missing or unfit parameter
// surfaces as InvalidParamsException.
LaunchExperience::LaunchExperience(const Params& params) {
  if (!ValidParams(params)) throw InvalidParamsException();
  _id = params.at("id");
  auto lang = params.find("lang");
  _lang = lang == params.end() ? "" : lang->second;
}

bool LaunchExperience::ValidParams(const Params& params) const {
  auto id = params.find("id");
  if (id == params.end()) return false;
  // The id and the language become folder names and address parts: plain names only.
  auto lang = params.find("lang");
  return content::PathGuard::IsSafeExperienceKey(id->second, false) &&
         (lang == params.end() || content::PathGuard::IsSafeExperienceKey(lang->second, true));
}

void LaunchExperience::Launch() {
  auto* main = Config::mainScript.get();
  if (!main) return;
  // With a fetched document the launch works from that document; otherwise it goes by the id
  // alone.
  if (_fetched) main->LaunchExperience(_fetched, _lang);
  else main->LaunchExperience(_id, _lang, false);
}

void LaunchExperience::PermissionError() {
  ShowPopup(UnauthorizedTitle, UnauthorizedBody, "OK");
  if (auto* main = Config::mainScript.get()) main->ShowMainState(std::nullopt);
}

void LaunchExperience::UnknownError(bool online) {
  ShowPopup(UnknownTitle, online ? UnknownOnlineBody : UnknownOfflineBody, "OK");
  if (auto* main = Config::mainScript.get()) main->ShowMainState(std::nullopt);
}

// A missing database and a failed read both give nullopt, so the caller goes on as if the
// catalogue had no entry.
std::optional<content::ExperienceMetadataLanguages> LaunchExperience::CatalogueEntry() const {
  if (!Statics::Databases()) return std::nullopt;
  try {
    return Statics::Queries().GetExpMetadataLang(_id);
  } catch (const std::exception& e) {
    engine::Log::Warning("Deep link: the catalogue cannot be read: {}", e.what());
    return std::nullopt;
  }
}

std::string LaunchExperience::LanguageFor(const std::optional<content::ExperienceMetadataLanguages>& entry) {
  if (!entry) return "";
  // A stored language first (the one launched last, then the default one), so the link opens
  // what the device holds; else the default one, which a download fetches.
  const auto local = entry->GetLocalLanguages();
  for (const auto& l : local)
    if (l.IsLastLaunched) return l.Lang;
  for (const auto& l : local)
    if (l.IsDefault) return l.Lang;
  if (!local.empty()) return local.front().Lang;
  if (auto d = entry->GetDefaultLanguage()) return d->Lang;
  return "";
}

void LaunchExperience::OfflineError() {
  ShowPopup(OfflineTitle, OfflineBody, "OK");
  if (auto* main = Config::mainScript.get()) main->ShowMainState(std::nullopt);
}

// Decides whether the user may open the experience, then launches it or explains why not. Offline
// the stored copy decides; online the server's current document does, even when a copy is stored.
// Access needs a public experience or the Read right on its group.
engine::Task<void> LaunchExperience::Execute() {
  auto* main = Config::mainScript.get();
  if (!main) co_return;
  std::shared_ptr<identity::UserIdentity> user = main->CurrentUser;
  const auto entry = CatalogueEntry();
  // A link without a language opens the experience in a language the catalogue has for it.
  if (_lang.empty()) {
    std::string known = LanguageFor(entry);
    // The catalogue's language becomes a folder name just like one from the link, so it passes the
    // same check. An unfit one leaves _lang empty.
    if (content::PathGuard::IsSafeExperienceKey(known, true)) _lang = std::move(known);
  }
  const std::string id = _id, lang = _lang;
  auto read = content::StorageHelper::ReadExperienceDataAsync(id, lang, true);
  // Stays null when the read fails, so an unreadable copy counts as not stored: online the
  // document is downloaded, offline the user gets a message.
  std::shared_ptr<model::ExperienceEssentials> stored;
  try {
    stored = co_await read;
  } catch (const std::exception& e) {
    engine::Log::Warning("Deep link: the stored experience {} cannot be read: {}", id, e.what());
  }
  auto settings = Config::settings();
  const bool offlineMode = settings && settings->OfflineMode;
  // Fetched again because the main script may have gone away during the await.
  main = Config::mainScript.get();
  const bool online = main && main->IsOnline() && !offlineMode;
  bool allowed = false, notFound = false;
  if (!online && !stored) {
    // Nothing stored and nothing to fetch it from; an id the device never heard of says so.
    if (entry) OfflineError();
    else UnknownError(false);
    co_return;
  }
  try {
    std::shared_ptr<model::ExperienceEssentials> doc;
    if (!online) {
      doc = stored;  // offline, the stored copy decides
    } else if (stored) {
      std::string url = identity::ServerUrls::GetUrl(identity::ApiUrl::GetExperienceData, {id, "", ""});
      const bool classroom = settings && settings->IsClassroomContext();
      // The language is left out of the request when it is unknown or in a classroom context.
      if (!lang.empty() && !classroom) url += "&lang=" + engine::Url::EscapeDataString(lang);
      auto get = identity::HttpClientHelpers::GetAsync<model::ExperienceEssentials>(url, identity::TokenSourceOf(user));
      doc = std::make_shared<model::ExperienceEssentials>(co_await get);
    } else {
      content::ExperienceDownloaderHelper helper(id, lang);
      auto download = helper.DownloadExperienceEssentials(std::nullopt);
      doc = co_await download;
      // Not on the device: the launch downloads it from this document.
      if (doc && doc->Experience && doc->Experience->Id == id) _fetched = doc;
    }
    // A missing document or one without an experience counts as not allowed.
    allowed = doc && doc->Experience &&
              (doc->Experience->isPublic ||
               identity::AuthorizationHelper::Can(user.get(), identity::WorkspaceRights::Read, doc->Experience->GroupName));
  } catch (const engine::HttpRequestException& e) {
    engine::Log::Warning("Deep link: the experience {} cannot be fetched: {}", id, e.what());
    // Status 404 alone means that the service does not know the experience, which gets its own
    // message instead of the permission one.
    notFound = e.StatusCode == 404;
  } catch (const std::exception& e) {
    engine::Log::Warning("Deep link: the experience {} cannot be fetched: {}", id, e.what());
    allowed = false;
  }
  // The awaits above may have outlived the main script, and without it there is no page to launch
  // from or return to.
  if (!Config::mainScript.get()) co_return;
  if (allowed) {
    Launch();
    co_return;
  }
  if (notFound) {
    UnknownError(true);
    co_return;
  }
  telemetry::ErrorManager::Report(PermissionReport);
  PermissionError();
}

Code::Code(const Params& params) {
  if (!ValidParams(params)) throw InvalidParamsException();
  _code = params.at("code");
}

bool Code::ValidParams(const Params& params) const {
  auto code = params.find("code");
  return code != params.end() && !code->second.empty();
}

// Does nothing when there is no main script or ShowCode gives no form.
void Code::Submit() {
  auto* main = Config::mainScript.get();
  if (!main) return;
  if (auto* form = main->ShowCode()) form->StartCoroutine(form->LaunchExperienceByCode(_code));
}

namespace {
// Takes the code by value because the coroutine must hold its own copy across the awaits.
engine::Task<void> LeaveThenSubmit(std::string code) {
  if (auto* main = Config::mainScript.get()) {
    auto exit = main->ExitExperienceAsync();
    co_await exit;
  }
  // The page the exit goes back to is shown by the frames that follow: the code page comes after.
  for (int frames = 0; frames < 2 || MainScript::ShouldChangeState; ++frames) {
    // Gives up waiting after 601 frames and submits anyway, so a state change that never settles
    // cannot hold the link forever.
    if (frames > 600) break;
    engine::NextFrame next;
    co_await next;
  }
  Params params{{"code", code}};
  Code(params).Submit();
}
}  // namespace

// Inside an experience this only puts up the question and returns; the code is submitted later, if
// the user chooses to leave.
engine::Task<void> Code::Execute() {
  if (Config::InExperience()) {
    // Leaving loses the learner's progress: ask first.
    try {
      Popup* p = PopUpManager::CreatePopup(LeaveTitle, LeaveBody, false);
      if (p) {
        // The pop-up outlives this command, which ExecuteLink destroys when it finishes, so the
        // callback captures a copy of the code and not the command.
        const std::string code = _code;
        p->set_YesText("Leave");
        p->set_NoText("Stay");
        p->set_YesTask([code] { return LeaveThenSubmit(code); });
      }
    } catch (const std::exception& e) {
      engine::Log::Error("Deep link: cannot ask before leaving the experience: {}", e.what());
    }
    co_return;
  }
  Submit();
  co_return;
}

}  // namespace Commands

// ---- manager ----

std::string Manager::ProdDomain = "morvel.example";
std::string Manager::DevDomain = "dev.morvel.example";
std::string Manager::AppDomain = "app.morvel.example";
engine::Subscription Manager::subscription_;

// The hosts are read at each call, so changed values apply from the next link on. The parentheses
// form a capture group that TreatLink counts on.
std::string Manager::LinkDomain() {
  return "(" + EscapeForPattern(ProdDomain) + "|" + EscapeForPattern(DevDomain) + "|" + EscapeForPattern(AppDomain) + ")";
}

std::unique_ptr<Command> Manager::TreatLink(const LinkActivation& link) {
  // Anchored: the whole link up to its query must have this form, so a known host cannot be
  // smuggled into the path or the query of another one.
  const std::regex pattern("^(https?|" + std::string(Scheme) + "|morvelplayer)://" + LinkDomain() +
                           "/[a-zA-Z]+/([a-zA-Z/0-9]+)\\?[^#]*(#.*)?$");
  std::smatch m;
  if (!std::regex_match(link.Url, m, pattern)) return nullptr;
  // Group 1 is the scheme and group 2 the host from LinkDomain, so the command name is group 3.
  // Adding a group before it shifts this index.
  const std::string name = m[3].str();
  std::optional<CommandType> type;
  if (name == "LaunchExperience") type = CommandType::LaunchExperience;
  else if (name == "Launch") type = CommandType::Launch;
  else if (name == "Code") type = CommandType::Code;
  else if (name == "CodeConnect") type = CommandType::CodeConnect;
  else if (!name.empty() && name.size() < 10 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // A command may also be given by its CommandType number: "2" selects Code, while "7" names no
    // command. The limit of nine digits keeps stoi from overflowing.
    const int v = std::stoi(name);
    if (v >= 0 && v <= 3) type = static_cast<CommandType>(v);
  }
  if (!type) return nullptr;
  switch (*type) {
    case CommandType::LaunchExperience:
    case CommandType::Launch:
      return std::make_unique<Commands::LaunchExperience>(link.QueryString);
    case CommandType::Code:
    case CommandType::CodeConnect:
      return std::make_unique<Commands::Code>(link.QueryString);
  }
  return nullptr;
}

std::string Manager::Redact(const std::string& url) {
  const auto cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

// The link is taken by value so that it lives in the coroutine's frame; callers pass temporaries
// that are gone while the wait goes on.
engine::Task<void> Manager::ExecuteLink(LinkActivation link) {
  // Holds an exception from parsing or running, so that both kinds of failure share the report and
  // pop-up at the end.
  std::exception_ptr error;
  std::unique_ptr<Command> command;
  try {
    command = TreatLink(link);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    // The start-up runs on this thread: wait frame by frame, holding nothing (an engine that
    // shuts down first drops the wait).
    while (!Loaded()) {
      engine::NextFrame next;
      co_await next;
    }
    try {
      // An unrecognised link is turned into an exception here to take the same error path.
      if (!command) throw std::invalid_argument("the link names no command");
      auto run = command->Execute();
      co_await run;
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!error) co_return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    telemetry::ErrorManager::Report(e, std::string(ErrorReport) + Redact(link.Url));
  }
  ShowPopup(ErrorTitle, ErrorBody, "Ok");
}

// Drops the old subscription and clears the flag, so the new source's start link is still handled.
// Nothing is listened to until Register is called.
void Manager::SetSource(std::shared_ptr<engine::DeepLinkSource> source) {
  Unregister();
  Source() = std::move(source);
  InitialLinkHandled() = false;
}

void Manager::Register() {
  auto source = Source();
  if (!source) return;
  // Registering twice must not leave two subscriptions, or each link would run twice.
  subscription_.Unsubscribe();
  subscription_ = source->linkActivated().Subscribe([](const std::string& url) {
    auto run = ExecuteLink(LinkActivation::FromUrl(url));
    (void)run;
  });
  if (InitialLinkHandled()) return;
  // Set before the link runs, so a later Register on the same source does not open the start link
  // again, even after Unregister.
  InitialLinkHandled() = true;
  if (auto initial = source->initialLink()) {
    engine::Log::Info("Opening the link {}", Redact(*initial));
    auto run = ExecuteLink(LinkActivation::FromUrl(*initial));
    (void)run;
  }
}

void Manager::Unregister() { subscription_.Unsubscribe(); }

// Besides dropping the source, this puts back the default hosts, which callers may have changed.
void Manager::Reset() {
  Unregister();
  Source().reset();
  InitialLinkHandled() = false;
  ProdDomain = "morvel.example";
  DevDomain = "dev.morvel.example";
  AppDomain = "app.morvel.example";
}

}  // namespace app::DeepLinking
