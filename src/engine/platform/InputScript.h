#pragma once
// Scripted input for unattended runs of the real program (MORVEL_INPUT_SCRIPT=FILE): each frame
// it pushes into SDL's event queue the mouse, key and text events a user would make, so the
// event pump and everything above it run as they do for a person at the keyboard.
//
// One command a line; "#" starts a comment; texts are in double quotes (\" and \\ inside):
//   click "Samples"              the visible widget whose text is this, or else the scene object of
//                                this name (its first active collider, else what it draws); the
//                                pointer rests there, then a press and a release in later frames
//   click "marker" near "360"    of the matches, the one nearest on screen to the second target
//   wait-see "Progress\n*"       a text ending in * matches the texts that start with the rest
//   hover "Samples"              only moves the pointer there
//   drag "part" to "socket"      press on the first, move across frames, release on the second
//   key Escape                   a key (SDL key names: Return, Backspace, Tab, Escape, a...)
//   key Up hold 0.8              the key held down that many seconds, then released
//   key Up down / key Up up      the key pressed and left down / released (lines between run)
//   press right                  a mouse button (left, right or middle) down where the pointer is
//   release right                that button up where the pointer is
//   move by 120 -40              the pointer moved that many window pixels (right, down) across
//                                frames, buttons as they are
//   type "ann@example.com"       text input, as a keyboard's characters
//   wait-page Home [SECONDS]     until the shell publishes that page (ShownPage)
//   wait-log "text" [SECONDS]    until a log line written after the last matched one holds it
//   wait-see "text" [SECONDS]    until such a target is visible on screen
//   wait-gone "text" [SECONDS]   until no such target is visible
//   wait 1.5                     let that much real time pass
//   shot NAME                    the last frame as NAME.png in the shot folder
//   xr aim right at "Play" near "Discover"   (near: as for click, nearest in the world)
//   xr aim right at "door"       a headset controller (left or right) 25 cm below and 20 cm beside
//                                the head aims at the target (as click finds it, on screen or not)
//   xr aim right at "door" from 0 -0.1 0.3   the controller held that many metres right, up and
//                                ahead of the head (here just in front of the eyes)
//   xr trigger right             that controller's trigger pulled, and released frames later
//   xr trigger right down / up   pulled and held (lines between run), or let go
//   xr grip right [down|up]      the grip (squeeze), as the trigger
//   xr button right a [down|up]  a button of that hand: a, b, x, y, menu or stick (its click)
//   xr stick right 0 1 hold 0.8  the thumb on the stick (or touchpad) at x, y (-1..1) that many
//                                seconds, then off it; without hold the thumb stays there
//                                (xr stick right 0 0 takes it off)
//   xr stick right 0 0.1 to 0 1  the thumb put down at the first place, slid across frames to
//                                the second, then lifted
//   xr turn right by 20 -5       the aimed controller turned that many degrees to the right and
//                                up across frames, about its own place
//   xr drop right / xr return right   the controller goes out of reach (the runtime reports it
//                                disconnected, its pose invalid) / comes back where it was
//   xr lose right                still connected, out of the headset's sight: its pose goes
//                                unlocated, its buttons still work (xr return ends it)
//   xr shot NAME                 the headset's eye images of the next frame: the runtime writes
//                                NAME-left.ppm, NAME-right.ppm and NAME.fov in the shot folder
// Headset input goes to the headset runtime: lines appended to the file MORVEL_XR_INPUT, which a
// scripted runtime (the tests' fake) reads; without it an xr line fails.
// click, hover and drag wait for their targets as wait-see does. Waits time out after 30 s
// unless given SECONDS. A time-out logs the failing line, saves "failure.png", closes the
// window and leaves failed() set (the program then ends with a non-zero status). After the last
// line the window is closed as a user closes it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Engine;
namespace Log {
class Capture;
}

class InputScript {
 public:
  struct Step {
    enum class Kind {
      Click, Hover, Drag, Key, KeyHold, KeyDown, KeyUp, Press, Release, MoveBy, Type, WaitPage, WaitLog, WaitSee, WaitGone, Wait,
      Shot, XrAim, XrTrigger, XrGrip, XrButton, XrStick, XrTurn, XrDrop, XrLose, XrReturn, XrShot
    };
    Kind kind = Kind::Wait;
    std::string target;   // click, hover, drag, wait-see, wait-gone; the text of type and wait-log
    std::string near;     // "" for none
    std::string to;       // drag: the drop target
    std::string name;     // key, page, shot, the mouse button of press and release
    Vector2 by{0, 0};     // move by: window pixels, right and down
    double seconds = 0;   // wait; the time-out of the others; xr stick's hold (0: none)
    std::string edge;     // xr trigger, grip and button: "down", "up" or "" (pulled and let go)
    std::string button;   // xr button: a, b, x, y, menu or stick
    Vector2 stick{0, 0};  // xr stick: where the thumb is; xr turn: degrees right and up
    std::optional<Vector2> slideTo;  // xr stick ... to X Y
    std::optional<Vector3> from;     // xr aim ... from X Y Z
    int line = 0;
    std::string source;   // the line as written
  };

  // Reads the script; throws std::runtime_error naming the file and line of a bad command.
  // Screenshots go to shotFolder (empty: the script's folder).
  InputScript(const std::filesystem::path& file, std::filesystem::path shotFolder = {});
  ~InputScript();
  InputScript(const InputScript&) = delete;
  InputScript& operator=(const InputScript&) = delete;

  // MORVEL_INPUT_SCRIPT (MORVEL_INPUT_SHOTS for the shot folder); none when it is unset.
  static std::unique_ptr<InputScript> FromEnvironment();
  // The parsed commands of text (file names the errors).
  static std::vector<Step> Parse(const std::string& text, const std::string& file);

  // Runs one step of the script at the start of each frame of engine; screenshot writes the
  // last frame.
  void Attach(Engine& engine, std::function<bool(const std::filesystem::path&)> screenshot);
  void Detach();

  bool failed() const { return failed_; }
  bool finished() const { return done_; }

  // Where a target is on screen now (screen coordinates, origin at the lower left), if visible.
  static std::optional<Vector2> Locate(const std::string& target, const std::string& near = {});

 private:
  void Tick();
  bool RunStep(const Step& step);  // true when the step is over
  void Fail(const Step& step, const std::string& why);
  void Finish();
  bool TimedOut(const Step& step) const;
  double Elapsed() const;

  // Where the script last put each controller (the rig's space), which turns start from.
  struct HandPose {
    Vector3 at;
    Quaternion rotation;
  };
  bool SendHand(const std::string& hand, const HandPose& pose, std::string& error);

  std::filesystem::path file_;
  std::filesystem::path shots_;
  std::vector<Step> steps_;
  size_t current_ = 0;
  int phase_ = 0;
  int frames_ = 0;
  double started_ = 0;
  Vector2 from_, to_;
  size_t logCursor_ = 0;
  bool failed_ = false, done_ = false;
  std::unique_ptr<Log::Capture> log_;
  std::function<bool(const std::filesystem::path&)> screenshot_;
  Engine* engine_ = nullptr;
  uint64_t hook_ = 0;
  std::map<std::string, HandPose> hands_;
  HandPose turnFrom_;
};

}  // namespace engine
