#pragma once
// Decoding sound files into clips (WAV, OGG, FLAC through libsndfile; MP3 through mpg123) and
// writing WAV. Every failure is an AudioDecodeException whose message names the file.
// Safe to call from pool threads (no scene access).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

class AudioDecodeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class AudioFormat { Unknown, Wav, Ogg, Flac, Mp3 };

namespace AudioDecoder {

// By content (RIFF, OggS, fLaC, ID3 or an MPEG frame sync), else by the name's extension.
AudioFormat Detect(const std::vector<uint8_t>& bytes, const std::string& nameHint = {});

std::shared_ptr<AudioClip> Load(const std::filesystem::path& file);
// name: used for the clip and in error messages.
std::shared_ptr<AudioClip> Decode(const std::vector<uint8_t>& bytes, const std::string& name);
std::shared_ptr<AudioClip> DecodeMp3(const std::vector<uint8_t>& bytes, const std::string& name);
std::shared_ptr<AudioClip> DecodeSndfile(const std::vector<uint8_t>& bytes, const std::string& name);

// 16-bit PCM WAV. Throws AudioDecodeException when the file cannot be written.
void SaveWav(const std::filesystem::path& file, const AudioClip& clip);
std::vector<uint8_t> EncodeWav(const AudioClip& clip);

// Resources::Load<AudioClip>("Sound/pip") finds resources/Sound/pip.wav, .ogg, .mp3 or .flac.
// Undecodable files are logged and load as none.
void RegisterResourceLoader();
// Resources::Load<AudioClip>, registering the loader first when needed.
std::shared_ptr<AudioClip> LoadResource(const std::string& path);

}  // namespace AudioDecoder

}  // namespace engine
