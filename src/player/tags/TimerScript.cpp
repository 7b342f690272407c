/*
 * Counts whole seconds down in a coroutine and writes the remainder to a text. Update polls the
 * tag's activation edges and starts or stops that coroutine; StartTimer goes through StopTimer
 * first, so a single handle covers the running count.
 */
#include "player/tags/TimerScript.h"

#include <cstdio>

#include "engine/ui/Text.h"
#include "player/tags/TopicScript.h"

namespace player {

std::string TimerScript::Format(int seconds) {
  char buf[16];
  // Minutes are not wrapped into hours: 75 seconds give "01:15", 3600 give "60:00".
  std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  return buf;
}

void TimerScript::SetText(const std::string& s) {
  shown_ = s;
  if (textObject) textObject->set_text(s);
}

void TimerScript::StartTimer() {
  // A second countdown beside the first would take two seconds off each second.
  StopTimer();
  timeLeft = secLength < 0 ? 0 : secLength;
  countdown_ = StartCoroutine(Countdown());
}

void TimerScript::StopTimer() {
  if (!countdown_.done()) StopCoroutine(countdown_);
  countdown_ = {};
}

engine::Routine TimerScript::Countdown() {
  while (timeLeft > 0) {
    SetText(Format(timeLeft));
    --timeLeft;
    co_await engine::WaitForSeconds(1.0f);
  }
  HasCompleted = true;
  // Trigger may destroy this component, so the handle is checked before the last text is written.
  engine::Handle<TimerScript> self(this);
  if (topic) topic->Trigger(false);
  if (self) SetText("00:00");
}

void TimerScript::Update() {
  switch (watch_.Poll(topic.get())) {
    case TagActivationWatch::Edge::Activated: StartTimer(); break;
    case TagActivationWatch::Edge::Deactivated: StopTimer(); break;
    default: break;
  }
}

}  // namespace player
