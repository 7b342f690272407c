#pragma once
// The countdown of a timer tag, shown as mm:ss: started when its tag activates, stopped when it
// deactivates; at zero it shows "00:00", marks itself completed and triggers its tag as the
// learner would. Starting it while it runs starts the count again (one countdown at a time).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "player/tags/TagControllerScript.h"

namespace engine {
class Text;
}

namespace player {

class TopicScript;

class TimerScript : public engine::Component {
 public:
  engine::Handle<engine::Text> textObject;
  int secLength = -1;  // whole seconds of the tag's Duration
  int timeLeft = 0;    // seconds
  engine::Handle<TopicScript> topic;
  bool HasCompleted = false;

  void StartTimer();
  void StopTimer();
  // Starts and stops with the tag's activations.
  void Update() override;

  // "mm:ss", each part with a leading zero below 10.
  static std::string Format(int seconds);
  // What the text shows (also without a text object).
  const std::string& shownText() const { return shown_; }

 private:
  engine::Routine Countdown();
  void SetText(const std::string& s);
  engine::RoutineHandle countdown_;
  TagActivationWatch watch_;
  std::string shown_;
};

}  // namespace player
