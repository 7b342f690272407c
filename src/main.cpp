// morvel-player: opens the window, builds the application's scene and runs the frame loop until
// the window is closed (or the application quits).
//
// Environment for unattended runs: MORVEL_FRAMES=N closes the window after N frames, as a user
// would; MORVEL_SCREENSHOT=<file.png> saves the last frame before leaving; MORVEL_INPUT_SCRIPT=FILE
// feeds a script of user input (engine/platform/InputScript.h) and ends with status 2 when one of
// its waits times out.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/Application.h"
#include "app/DeepLink.h"
#include "app/MainScene.h"
#include "app/MainScript.h"
#include "common/Config.h"
#include "content/migration/MigrationHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/DeepLinkSource.h"
#include "engine/platform/InputScript.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/ResourceRoot.h"
#include "engine/platform/SingleInstance.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/RenderResources.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "engine/xr/XR.h"
#include "identity/Identity.h"
#include "identity/SecretStorePreferences.h"
#include "player/ExperienceScript.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryClient.h"

namespace {

// Who and where for error reports. The experience comes from the player's snapshot (any thread);
// the user is read on the main thread only.
telemetry::ReportContext CurrentContext() {
  telemetry::ReportContext context;
  auto play = player::ExperienceScript::RunningContext();
  context.experienceId = play.experienceId;
  context.experienceName = play.experienceName;
  context.workspace = play.workspace;
  if (!engine::MainThread::IsMainThread()) return context;
  if (app::MainScript* main = app::Config::mainScript.get())
    if (main->CurrentUser && !main->CurrentUser->Id.empty()) context.userId = main->CurrentUser->Id;
  return context;
}

constexpr const char* kUsage =
    "Usage: morvel-player [--help] [LINK]\n"
    "\n"
    "Plays immersive learning experiences in a window; closing the window quits.\n"
    "LINK (zeruradorero://<host>/player/LaunchExperience?id=<id>&lang=<lang>, or .../Code?code=<code>)\n"
    "opens that experience once the player has started; given while a player runs (one per data\n"
    "folder), it is handed to that player and this start exits without a window.\n"
    "\n"
    "Environment:\n"
    "  MORVEL_RESOURCES_DIR  the resources folder (default: ../share/morvel-player beside the executable)\n"
    "  XDG_DATA_HOME         the data folder is $XDG_DATA_HOME/morvel-player (default ~/.local/share/morvel-player)\n"
    "  MORVEL_FRAMES=N       close the window after N frames\n"
    "  MORVEL_SCREENSHOT=F   save the last frame as the PNG file F\n"
    "  MORVEL_INPUT_SCRIPT=F play the user input scripted in F (shots in MORVEL_INPUT_SHOTS or F's folder)\n"
    "  MORVEL_XR_INPUT=F     the file the input script's xr lines go to (a scripted runtime's input)\n"
    "  XR_RUNTIME_JSON=F     the OpenXR runtime to play in a headset with (default: the system's active one)\n"
    "  SDL_VIDEODRIVER=offscreen, ALSOFT_DRIVERS=null  run without a display or a sound card\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (!engine::ResourceRoot::Select(argc > 0 ? argv[0] : nullptr,
                                    engine::ResourceRoot::Development{MORVEL_SOURCE_RESOURCES_DIR, MORVEL_BUILD_TREE}))
    return 1;
  long frameLimit = -1;
  if (const char* f = std::getenv("MORVEL_FRAMES")) frameLimit = std::strtol(f, nullptr, 10);
  const char* screenshot = std::getenv("MORVEL_SCREENSHOT");
  std::unique_ptr<engine::InputScript> inputScript;
  try {
    inputScript = engine::InputScript::FromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-player: %s\n", e.what());
    return 2;
  }

  // The layers below report failures, count sign-in steps and read the device profile through the
  // common entry points; these are their sinks for the whole run.
  telemetry::ErrorManager::InstallAsReportSink();
  telemetry::InsightsManager::InstallAsUsageSink();
  devices::DeviceSettings::InstallAsDeviceProfile();

  // Before anything writes there: the data folder and all the player creates in it are owner-only.
  try {
    engine::DataFolder::PrepareAtStart();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-player: cannot prepare the data folder: %s\n", e.what());
  }

  // One player per data folder: a later start hands its link to the running player and leaves
  // before opening a window or touching the stores.
  auto deepLinks = std::make_shared<engine::CommandLineDeepLinkSource>(argc, argv);
  try {
    auto instance = engine::SingleInstance::Claim(engine::DataFolder::Path());
    if (!instance) {
      const auto link = deepLinks->initialLink();
      if (!link) {
        std::fputs("morvel-player: the player is already running\n", stderr);
        return 0;
      }
      const std::string failure = engine::SingleInstance::HandOver(engine::DataFolder::Path(), *link);
      if (!failure.empty()) {
        std::fprintf(stderr, "morvel-player: the link could not be given to the running player: %s\n", failure.c_str());
        return 1;
      }
      std::fputs("morvel-player: the link was handed to the running player\n", stderr);
      return 0;
    }
    deepLinks->Listen(std::move(instance));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-player: links cannot reach this player while it runs: %s\n", e.what());
  }

  std::unique_ptr<engine::SdlWindow> window;
  try {
    window = std::make_unique<engine::SdlWindow>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-player: cannot open the window: %s\n", e.what());
    return 1;
  }

  int code = 0;
  {
    engine::Engine eng;
    telemetry::ErrorManager::InstallAsUnhandledReporter();
    telemetry::ErrorManager::SetContextSource(CurrentContext);
    window->Attach(eng);
    std::unique_ptr<engine::GlRenderer> renderer;
    try {
      renderer = std::make_unique<engine::GlRenderer>(*window);
      renderer->Attach(eng);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "morvel-player: cannot render: %s\n", e.what());
      return 1;
    }
    app::Application::SetQuitHandler([&] { window->RequestQuit(); });
    if (inputScript)
      inputScript->Attach(eng, [&](const std::filesystem::path& path) { return renderer->Screenshot(path); });

    // Textures, fonts and sounds by resource path; text meshes drawn by the text module.
    // The secure preferences persist in the data folder's owner-only store.
    try {
      // One player-preference store for the run: the legacy secure entries move out of it, and
      // the start-up migrations read it.
      auto prefs = std::make_shared<engine::FilePlayerPrefs>();
      content::MigrationHelper::SetPrefs(prefs);
      identity::SecretStorePreferences::InstallPersistent(prefs);
    } catch (const std::exception& e) {
      engine::Log::Error("The secure preference store cannot be opened; this run keeps them in memory: {}", e.what());
    }
    engine::RegisterRenderResourceLoaders();
    engine::Font::RegisterResourceLoader();
    engine::AudioDecoder::RegisterResourceLoader();
    engine::InstallTextMeshLayout();
    // Falls back to the silent backend, with a warning, where no sound device opens.
    engine::AudioSystem::UseOpenAL();

    // A link the desktop hands over (the desktop entry's %u) arrives as the first argument.
    app::DeepLinking::Manager::SetSource(deepLinks);
    // The desktop start: with a headset runtime answering, the choice of VR or this screen; the
    // player scene follows it (at once in the flat view where none answers).
    app::MainScene::BuildDesktopStart();

    long frames = 0;
    eng.Run([&] {
      deepLinks->Pump();
      if (frameLimit >= 0 && frames++ == frameLimit) {
        // Closing the window, as a user would.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      return !window->quitRequested();
    });
    engine::Log::Info("Window closed after {} frames", eng.frameCount());
    // Before the scene and the pools go: the session of a play in progress is closed, and what
    // telemetry has not sent yet is stored for the next start (the exit waits 1.5 s at most).
    if (app::MainScript* main = app::Config::mainScript.get()) main->OnApplicationQuit();
    telemetry::TelemetryClient::CloseAtExit(std::chrono::milliseconds(1500));
    if (screenshot && !renderer->Screenshot(screenshot)) {
      std::fprintf(stderr, "morvel-player: cannot write %s\n", screenshot);
      code = 1;
    }
    if (inputScript) {
      inputScript->Detach();
      if (inputScript->failed()) code = 2;
    }
    // The headset session and its GL objects go while the window's context lives.
    engine::XR::Shutdown();
    renderer->Detach();
    window->Detach();
    app::Application::SetQuitHandler({});
  }
  telemetry::ErrorManager::Reset();
  window.reset();
  return code;
}
