/*
 * Turns WAV, OGG, FLAC and MP3 bytes into AudioClips, and clips back into 16-bit WAV. Load reads a
 * file and hands its bytes to Decode, which lets Detect choose between the libsndfile and the
 * mpg123 path; both end in AudioClip::FromSamples. libsndfile reads and writes memory through the
 * Mem callbacks, which share one MemoryFile as their cursor. The resource loader sits on top of
 * Load and turns decode exceptions into a log line and a null clip.
 */
#include "engine/audio/AudioDecoder.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// In-memory stream for libsndfile.
struct MemoryFile {
  // One of the two pointers must be set before use: read for decoding, write for encoding. When
  // write is set it takes precedence.
  const std::vector<uint8_t>* read = nullptr;
  std::vector<uint8_t>* write = nullptr;
  sf_count_t pos = 0;
  sf_count_t size() const {
    return static_cast<sf_count_t>(write ? write->size() : read->size());
  }
};

sf_count_t MemLength(void* u) { return static_cast<MemoryFile*>(u)->size(); }
// Only positions before the start are refused. A position past the end is accepted: a read there
// returns 0, and a write fills the gap with zero bytes.
sf_count_t MemSeek(sf_count_t offset, int whence, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size();
  sf_count_t p = base + offset;
  if (p < 0) return -1;
  m->pos = p;
  return p;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const std::vector<uint8_t>& data = m->write ? *m->write : *m->read;
  // Negative when an earlier seek went past the end, which is why the count is clamped to 0 below.
  sf_count_t left = static_cast<sf_count_t>(data.size()) - m->pos;
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
  if (n > 0) std::memcpy(ptr, data.data() + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}
sf_count_t MemWrite(const void* ptr, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  if (!m->write) return 0;
  size_t end = static_cast<size_t>(m->pos + count);
  // Grows but does not shrink or append blindly, because libsndfile seeks back to rewrite the WAV
  // header once the data length is known.
  if (m->write->size() < end) m->write->resize(end);
  std::memcpy(m->write->data() + m->pos, ptr, static_cast<size_t>(count));
  m->pos += count;
  return count;
}
sf_count_t MemTell(void* u) { return static_cast<MemoryFile*>(u)->pos; }

SF_VIRTUAL_IO MemoryIo() { return SF_VIRTUAL_IO{MemLength, MemSeek, MemRead, MemWrite, MemTell}; }

void InitMpg123() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

bool LooksLikeMpegFrame(const std::vector<uint8_t>& b) {
  // Frame sync (11 bits set), a valid layer and bitrate index.
  if (b.size() < 4) return false;
  // Eight bits from the first byte and the top three of the second make the sync. The bytes FF FB
  // 90, for example, pass with layer bits 1 and bitrate index 9.
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  int layer = (b[1] >> 1) & 3;
  int bitrate = (b[2] >> 4) & 0xF;
  return layer != 0 && bitrate != 0xF;
}

}  // namespace

AudioFormat AudioDecoder::Detect(const std::vector<uint8_t>& b, const std::string& nameHint) {
  auto starts = [&](const char* magic) {
    size_t n = std::strlen(magic);
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
  };
  // RIFF is a container for other content too, so the form type at byte 8 must also match.
  if (starts("RIFF") && b.size() >= 12 && std::memcmp(b.data() + 8, "WAVE", 4) == 0) return AudioFormat::Wav;
  if (starts("OggS")) return AudioFormat::Ogg;
  if (starts("fLaC")) return AudioFormat::Flac;
  if (starts("ID3") || LooksLikeMpegFrame(b)) return AudioFormat::Mp3;
  // Reached only when no signature matched, so a misnamed file is still decoded by what it
  // contains.
  std::string ext = Lower(std::filesystem::path(nameHint).extension().string());
  if (ext == ".wav") return AudioFormat::Wav;
  if (ext == ".ogg" || ext == ".oga") return AudioFormat::Ogg;
  if (ext == ".flac") return AudioFormat::Flac;
  if (ext == ".mp3") return AudioFormat::Mp3;
  return AudioFormat::Unknown;
}

std::shared_ptr<AudioClip> AudioDecoder::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AudioDecodeException("Cannot open sound file " + file.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Decode(bytes, file.string());
}

std::shared_ptr<AudioClip> AudioDecoder::Decode(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.empty()) throw AudioDecodeException("Sound file " + name + " is empty");
  switch (Detect(bytes, name)) {
    case AudioFormat::Mp3:
      return DecodeMp3(bytes, name);
    case AudioFormat::Wav:
    case AudioFormat::Ogg:
    case AudioFormat::Flac:
      return DecodeSndfile(bytes, name);
    case AudioFormat::Unknown:
      break;
  }
  throw AudioDecodeException("Sound file " + name + " is not WAV, OGG, FLAC or MP3");
}

std::shared_ptr<AudioClip> AudioDecoder::DecodeSndfile(const std::vector<uint8_t>& bytes, const std::string& name) {
  MemoryFile mem;
  mem.read = &bytes;
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!f) throw AudioDecodeException("Cannot decode sound file " + name + ": " + sf_strerror(nullptr));
  // The header is checked before it sizes an allocation. Dividing the limit by the channel count,
  // instead of multiplying the frames, keeps the test itself from overflowing; stereo may have up
  // to 1073741824 frames.
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames > (1ll << 31) / info.channels) {
    sf_close(f);
    throw AudioDecodeException("Sound file " + name + " has an unsupported layout");
  }
  std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_float(f, data.data(), info.frames);
  sf_close(f);
  if (got <= 0) throw AudioDecodeException("Sound file " + name + " holds no audio");
  // The decoder may deliver fewer frames than the header announced, so the unread tail is cut off
  // and does not become silence.
  data.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
  return AudioClip::FromSamples(std::filesystem::path(name).stem().string(), std::move(data), info.channels,
                                info.samplerate);
}

std::shared_ptr<AudioClip> AudioDecoder::DecodeMp3(const std::vector<uint8_t>& bytes, const std::string& name) {
  InitMpg123();
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) throw AudioDecodeException("Cannot decode " + name + ": " + mpg123_plain_strerror(err));
  // Frees the handle on every way out, including the throws below. The error texts are built from
  // mh before unwinding reaches this destructor.
  struct Closer {
    mpg123_handle* h;
    ~Closer() {
      mpg123_close(h);
      mpg123_delete(h);
    }
  } closer{mh};
  // Float output lets the loop copy decoded bytes straight into the sample vector; the format
  // check in the loop confirms it.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
  if (mpg123_open_feed(mh) != MPG123_OK)
    throw AudioDecodeException("Cannot decode " + name + ": " + mpg123_strerror(mh));
  // The whole input is fed at once, so a later MPG123_NEED_MORE means the end of the data and is
  // not an error.
  if (mpg123_feed(mh, bytes.data(), bytes.size()) != MPG123_OK)
    throw AudioDecodeException("Cannot decode " + name + ": " + mpg123_strerror(mh));

  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<float> data;
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(mh, chunk.data(), chunk.size(), &done);
    // Reported when the stream's format becomes known, so rate and channels are filled in here and
    // the loop goes on reading.
    if (r == MPG123_NEW_FORMAT) {
      mpg123_getformat(mh, &rate, &channels, &encoding);
      if (encoding != MPG123_ENC_FLOAT_32 || channels < 1)
        throw AudioDecodeException("Cannot decode " + name + ": unexpected sample format");
    }
    // Samples are taken before the status is examined, since the call that ends the loop can still
    // deliver some. A full chunk of 65536 bytes adds 16384 floats.
    if (done > 0) {
      size_t n = done / sizeof(float);
      size_t old = data.size();
      data.resize(old + n);
      std::memcpy(data.data() + old, chunk.data(), n * sizeof(float));
    }
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
      throw AudioDecodeException("Cannot decode " + name + ": " + mpg123_strerror(mh));
  }
  if (channels < 1 || rate < 1 || data.empty()) throw AudioDecodeException("Sound file " + name + " holds no MPEG audio");
  // Drops an incomplete last frame, which FromSamples would reject: 7 stereo values become 6.
  data.resize(data.size() - data.size() % static_cast<size_t>(channels));
  return AudioClip::FromSamples(std::filesystem::path(name).stem().string(), std::move(data), channels,
                                static_cast<int>(rate));
}

std::vector<uint8_t> AudioDecoder::EncodeWav(const AudioClip& clip) {
  std::vector<uint8_t> out;
  MemoryFile mem;
  mem.write = &out;
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  info.channels = clip.channels();
  info.samplerate = clip.frequency();
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
  if (!f) throw AudioDecodeException(std::string("Cannot encode WAV: ") + sf_strerror(nullptr));
  // Makes samples outside -1..1 saturate at the 16-bit limits; without it they could wrap round to
  // the opposite sign.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // CopyData pads unwritten frames with zeros, so the buffer really holds the samples() frames
  // written next.
  std::vector<float> data = clip.CopyData();
  sf_writef_float(f, data.data(), clip.samples());
  // Closing completes the header in out, so it has to come before the return.
  sf_close(f);
  return out;
}

void AudioDecoder::SaveWav(const std::filesystem::path& file, const AudioClip& clip) {
  std::vector<uint8_t> bytes = EncodeWav(clip);
  std::filesystem::path tmp = file;
  // The bytes go to a neighbouring file that is then renamed over the target, so a failed write
  // leaves an existing file as it was. The block around the stream closes it before the rename.
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw AudioDecodeException("Cannot write " + file.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw AudioDecodeException("Cannot write " + file.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    throw AudioDecodeException("Cannot write " + file.string());
  }
}

void AudioDecoder::RegisterResourceLoader() {
  Resources::RegisterLoader<AudioClip>([](const std::string& path) -> std::shared_ptr<AudioClip> {
    fs::path base = Resources::Resolve(path);
    if (base.empty()) return nullptr;
    // The empty extension comes first, so a path that already names its file is taken as it is.
    // The first regular file wins, and if it fails to decode, the remaining extensions are not
    // tried.
    for (const char* ext : {"", ".wav", ".ogg", ".mp3", ".flac"}) {
      fs::path f = base;
      f += ext;
      std::error_code ec;
      if (!fs::is_regular_file(f, ec)) continue;
      try {
        auto clip = Load(f);
        // Decode named the clip after the file's stem; this replaces it with the last part of the
        // requested path, so asking for "Sound/pip.wav" gives "pip.wav" and not "pip".
        clip->name = fs::path(path).filename().string();
        return clip;
      } catch (const AudioDecodeException& e) {
        Log::Error("{}", e.what());
        return nullptr;
      }
    }
    return nullptr;
  });
}

std::shared_ptr<AudioClip> AudioDecoder::LoadResource(const std::string& path) {
  // A null result may mean that no loader is registered or that there is no such clip, so a miss
  // registers the loader and asks once more.
  if (auto c = Resources::Load<AudioClip>(path)) return c;
  RegisterResourceLoader();
  return Resources::Load<AudioClip>(path);
}

}  // namespace engine
