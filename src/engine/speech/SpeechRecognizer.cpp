/*
 * Chooses the backend behind SpeechRecognizer::Create: the factory set through SetFactory, or
 * pocketsphinx when there is none. The factory and its network flag are process-wide and change
 * together under one mutex. Recognizers that already exist are unaffected by a later change.
 */
#include "engine/speech/SpeechRecognizer.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "engine/speech/pocketsphinx/PocketSphinxRecognizer.h"

namespace engine {

std::shared_ptr<AudioConfig> AudioConfig::FromStreamInput(std::shared_ptr<PullAudioInputStreamCallback> stream,
                                                          AudioStreamFormat format) {
  auto c = std::make_shared<AudioConfig>();
  c->stream_ = std::move(stream);
  c->format_ = format;
  return c;
}

SpeechConfig SpeechConfig::FromSubscription(std::string key, std::string region) {
  SpeechConfig c;
  c.subscriptionKey = std::move(key);
  c.region = std::move(region);
  return c;
}

namespace {
std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
// A function-local static is built on first use, so static initialisers in other sources can set a
// factory too.
SpeechRecognizer::Factory& CurrentFactory() {
  static SpeechRecognizer::Factory f;
  return f;
}
bool& RequiresNetwork() {
  static bool r = false;
  return r;
}
}  // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::Create(const SpeechConfig& config,
                                                           std::shared_ptr<AudioConfig> audio) {
  Factory f;
  {
    std::lock_guard lock(FactoryMutex());
    f = CurrentFactory();
  }
  // Runs on a copy, outside the lock, so a factory may itself call SetFactory or
  // BackendRequiresNetwork without deadlock.
  if (f) return f(config, std::move(audio));
  return std::make_unique<PocketSphinxRecognizer>(config, std::move(audio));
}

void SpeechRecognizer::SetFactory(Factory factory, bool requiresNetwork) {
  std::lock_guard lock(FactoryMutex());
  // Must come before the move below, which empties factory. A null factory means pocketsphinx, so
  // the flag is forced to false.
  RequiresNetwork() = factory ? requiresNetwork : false;
  CurrentFactory() = std::move(factory);
}

void SpeechRecognizer::ResetFactory() { SetFactory(nullptr); }

bool SpeechRecognizer::BackendRequiresNetwork() {
  std::lock_guard lock(FactoryMutex());
  return RequiresNetwork();
}

bool HasOfflineModel(const std::string& language) {
  std::string l = language;
  // tolower needs a non-negative value, hence the unsigned char. "EN-us" becomes "en-us" and
  // matches; "en-GB" does not.
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return l == "en-us" || l == "en_us" || l == "en";
}

std::string NoModelMessage(const std::string& language) { return "no model for this language: " + language; }

}  // namespace engine
