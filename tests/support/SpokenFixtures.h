#pragma once
// Spoken sentences for speech tests: flite (voice rms, which the en-US model hears best) speaks each into a WAV file of a private temporary
// folder (removed with the fixture); the samples come back mono at the rate asked for.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/speech/Resampler.h"

namespace testing_support {

class SpokenFixtures {
 public:
  SpokenFixtures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvel-speech-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
  }
  ~SpokenFixtures() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SpokenFixtures(const SpokenFixtures&) = delete;
  SpokenFixtures& operator=(const SpokenFixtures&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // The sentence (letters, digits and spaces only) spoken into <name>.wav, with leading and
  // trailing silence of the given seconds (sox).
  std::filesystem::path Speak(const std::string& name, const std::string& sentence, double padSeconds = 0.5) {
    for (char c : sentence)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ')) throw std::invalid_argument("sentence: " + sentence);
    const auto raw = dir_ / (name + "-raw.wav");
    const auto out = dir_ / (name + ".wav");
    const std::string speak = "flite -voice rms -t '" + sentence + "' -o '" + raw.string() + "'";
    if (std::system(speak.c_str()) != 0) throw std::runtime_error("flite failed");
    const std::string pad = "sox '" + raw.string() + "' '" + out.string() + "' pad " + std::to_string(padSeconds) + " " +
                            std::to_string(padSeconds);
    if (std::system(pad.c_str()) != 0) throw std::runtime_error("sox failed");
    return out;
  }

  // The file's samples, mixed to mono, at that rate.
  static std::vector<float> Samples(const std::filesystem::path& file, int rate) {
    auto clip = engine::AudioDecoder::Load(file);
    std::vector<float> in = clip->CopyData();
    const int ch = clip->channels();
    std::vector<float> mono(static_cast<size_t>(clip->samples()));
    for (size_t f = 0; f < mono.size(); ++f) {
      float s = 0;
      for (int c = 0; c < ch; ++c) s += in[f * static_cast<size_t>(ch) + static_cast<size_t>(c)];
      mono[f] = s / static_cast<float>(ch);
    }
    engine::Resampler resampler(clip->frequency(), rate);
    return resampler.Process(mono, true);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace testing_support
