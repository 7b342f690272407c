// Real-time factor of the offline recognizer: CPU seconds of the whole process (the session
// thread does the work) per second of audio, on sentences spoken by flite, pulled as 44.1 kHz
// 16-bit PCM as the microphone tag hands them over (converted to 16 kHz inside).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/speech/SpeechRecognizer.h"
#include "support/SpokenFixtures.h"

namespace {

constexpr int kRate = 44100;

// Keeps a reference to the vector, not a copy, so the vector must outlive the stream; here it is
// the static one from Speech().
class Samples : public engine::PullAudioInputStreamCallback {
 public:
  explicit Samples(const std::vector<float>& s) : s_(s) {}
  int Read(uint8_t* buffer, int size) override {
    int n = 0;
    // Testing n + 1 leaves room for a whole two-byte sample: a size of 5 takes two samples and
    // returns 4. Once next_ reaches the end the result is 0.
    for (; n + 1 < size && next_ < s_.size(); n += 2, ++next_) {
      auto v = static_cast<int16_t>(s_[next_] * 32767.0f);
      std::memcpy(buffer + n, &v, 2);
    }
    return n;
  }
  void Close() override {}

 private:
  const std::vector<float>& s_;
  size_t next_ = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The sentences are spoken once, on the first call, which the benchmark makes before its timed
// loop.
const std::vector<float>& Speech() {
  static const std::vector<float> all = [] {
    testing_support::SpokenFixtures spoken;
    std::vector<float> out;
    int i = 0;
    for (const char* s : {"open the door", "please close the window", "the red apple is here",
                          "walk into the garden and look at the trees", "turn left at the next corner"}) {
      auto part = testing_support::SpokenFixtures::Samples(spoken.Speak("s" + std::to_string(i++), s), kRate);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }();
  return all;
}

void BM_RecognizeSpokenSentences(benchmark::State& state) {
  const auto& audio = Speech();
  double cpu = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    // A promise can be set only once, so each iteration has its own.
    std::promise<void> stopped;
    auto done = stopped.get_future();
    engine::SpeechConfig config;
    auto r = engine::SpeechRecognizer::Create(
        config, engine::AudioConfig::FromStreamInput(std::make_shared<Samples>(audio), {kRate, 16, 1}));
    std::string heard;
    r->Recognized = [&](const engine::SpeechRecognitionResult& e) { heard += e.Text + " "; };
    r->SessionStopped = [&] { stopped.set_value(); };
    // Counting starts after the recognizer is created: creation is in the wall time but not in
    // cpu_seconds.
    const double c0 = ProcessCpuSeconds();
    r->StartContinuousRecognition();
    done.wait();
    cpu += ProcessCpuSeconds() - c0;
    // The callbacks refer to heard, which is declared after r and would be destroyed before it; r
    // is let go here while heard still exists.
    r.reset();
    ++runs;
    benchmark::DoNotOptimize(heard);
  }
  state.counters["cpu_seconds"] = cpu / static_cast<double>(runs);
  // 441000 samples at 44100 per second are 10 seconds; cpu_seconds divided by this is the
  // real-time factor.
  state.counters["audio_seconds"] = static_cast<double>(audio.size()) / kRate;
}
BENCHMARK(BM_RecognizeSpokenSentences)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
