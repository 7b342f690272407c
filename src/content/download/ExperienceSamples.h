#pragma once
// The sample experiences anyone may open from the Samples page, signed in or not. Online, the
// server's list decides which samples the catalogue holds; offline, the samples with a language
// on the device are listed. Main thread only.
//
// Beyond the server's word, two things are kept: a sample the server stops offering is removed
// only when neither the user's nor the device's list holds it (otherwise it just stops being a
// sample), and a failed request lists the samples already on the device and is asked again by
// the first call RetryDelay after it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Task.h"

namespace content {

struct ExperienceSamples {
  static constexpr const char* SamplesWorkspaceName = "PublicDemos";

  static constexpr std::chrono::seconds RetryDelay{30};

  // A list was produced at least once in this run.
  static bool HasLoadedSamples;

  static engine::Task<std::vector<ExperienceMetadataLanguages>> GetSampleExperiencesAsync();
  // The catalogue's samples, newest change first; with onlyLocal, those with a language on the
  // device (and only those languages).
  static std::vector<ExperienceMetadataLanguages> FetchSamplesFromDatabase(bool onlyLocal);
  // The server's samples in its order, the catalogue brought in line with them. A failure is
  // reported and gives what was gathered before it.
  static engine::Task<std::vector<ExperienceMetadataLanguages>> FetchOnlineSamplesAsync();

  // Whether the app is online: the main component's status unless a test sets another.
  static void SetOnlineCheck(std::function<bool()> isOnline);
  static void Reset();

 private:
  static bool wasLoadedOffline;
  static bool lastFetchFailed;
  // When the last failed request ended (its retry waits RetryDelay); none after a success.
  static std::optional<std::chrono::system_clock::time_point> failedAt;
};

}  // namespace content
