/*
 * Plays a text script of user actions against the running engine. Parse checks the whole script
 * and turns it into steps when it is loaded; after Attach, a poll hook calls Tick, which gives the
 * current step one turn through RunStep. Steps spread over several frames by way of phase_,
 * frames_ and started_, which Tick resets between steps. Targets are found by visible text or
 * object name, then acted on through SDL events or through lines written for a scripted headset
 * runtime. The end of the script, like a failure, pushes SDL_QUIT.
 */
#include "engine/platform/InputScript.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/platform/ShownPage.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr double kDefaultTimeout = 30;
// Frames the pointer rests on a target before the press (hover effects and pointers settle),
// and the frames a drag takes from its start to its end.
constexpr int kRestFrames = 3;
constexpr int kDragFrames = 12;

double Now() {
  using namespace std::chrono;
  // The steady clock doesn't jump when the system time is changed, so timeouts and holds keep
  // their length.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Parse needs to know about the quotes: targets must have them, while keywords such as near, to,
// by and hold count only without them.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words and quoted texts. The line click "Say \"hi\"" 5 # note gives click,
// then Say "hi" marked as quoted, then 5. A # starts a comment only where a token would begin, so
// a#b stays one word.
std::vector<Token> Tokenize(const std::string& line, const std::string& where) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          char n = line[i++];
          // Only \n has a meaning of its own; a backslash before another character gives that
          // character, which is how a quote or a backslash gets into a text.
          t.text += n == 'n' ? '\n' : n;
          continue;
        }
        t.text += c;
      }
      if (!closed) throw std::runtime_error(where + ": a text is not closed with \"");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return out;
}

double Seconds(const Token& t, const std::string& where) {
  char* end = nullptr;
  const double v = std::strtod(t.text.c_str(), &end);
  // The whole token must be used up, so 5s is refused. Writing !(v >= 0) rather than v < 0 also
  // refuses NaN.
  if (t.quoted || t.text.empty() || *end != '\0' || !(v >= 0) || !std::isfinite(v))
    throw std::runtime_error(where + ": \"" + t.text + "\" is not a number of seconds");
  return v;
}

// Where a scene object takes a click: its first active collider, else what it draws, else its
// rectangle or position (depth first, the object itself first).
Vector3 ClickPoint(SceneObject* obj) {
  // An explicit stack in place of recursion. Children are pushed last to first, so they come off
  // in sibling order, and an inactive object is skipped together with everything below it.
  std::vector<SceneObject*> stack{obj};
  std::vector<SceneObject*> order;
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy()) continue;
    order.push_back(o);
    const auto& children = o->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->sceneObject());
  }
  for (SceneObject* o : order)
    for (Collider* c : o->GetComponents<Collider>())
      if (c->isActiveAndEnabled()) return c->bounds().center;
  for (SceneObject* o : order)
    for (Renderer* r : o->GetComponents<Renderer>())
      if (r->isVisible()) return r->bounds().center;
  // Corners 0 and 2 are diagonal, so their mean is the centre. This fallback looks at obj alone,
  // not at its descendants.
  if (auto* rt = obj->GetComponent<RectTransform>()) {
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    return (corners[0] + corners[2]) * 0.5f;
  }
  return obj->transform().position();
}

// Where each match of target is in the world, in scene order: texts first (widgets, then 3D
// labels), then objects of that name.
std::vector<Vector3> WorldMatches(const std::string& target) {
  std::vector<Vector3> out;
  Engine* engine = Engine::Current();
  if (!engine) return out;
  std::vector<SceneObject*> all;
  std::vector<SceneObject*> stack;
  // The same depth-first walk as in ClickPoint, started from the scene's roots in reverse, so that
  // all ends up in scene order.
  auto roots = engine->scene().RootObjects();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy()) continue;
    all.push_back(o);
    const auto& children = o->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->sceneObject());
  }
  // A target ending in "*" matches texts that start with the rest.
  const bool prefix = target.size() > 1 && target.back() == '*';
  // "Level*" looks for texts that begin with "Level". A lone "*" is taken literally, since prefix
  // needs at least one more character.
  const std::string wanted = prefix ? target.substr(0, target.size() - 1) : target;
  auto same = [&](const std::string& text) {
    const std::string t = Trim(text);
    return prefix ? t.rfind(wanted, 0) == 0 : t == wanted;
  };
  std::vector<Vector3> texts, labels, named;
  for (SceneObject* o : all) {
    // A text faded out by its own colour or by its canvas groups doesn't count as seen, so steps
    // wait for a fade-in to begin and wait-gone accepts a finished fade-out.
    if (auto* t = o->GetComponent<Text>(); t && t->isActiveAndEnabled() && same(t->text()) &&
                                            t->color().a > 0.01f && CanvasGroup::EffectiveAlpha(o) > 0.01f) {
      if (auto* rt = o->GetComponent<RectTransform>()) {
        Vector3 corners[4];
        rt->GetWorldCorners(corners);
        texts.push_back((corners[0] + corners[2]) * 0.5f);
      }
    }
    if (auto* m = o->GetComponent<TextMesh>(); m && m->isVisible() && same(m->text())) labels.push_back(m->bounds().center);
    // Names are compared with the whole target, so a trailing "*" is no wildcard here. An object
    // whose text and name both match is listed twice, once in each group.
    if (o->name == target && (!o->GetComponent<RectTransform>() || CanvasGroup::EffectiveAlpha(o) > 0.01f))
      named.push_back(ClickPoint(o));
  }
  out = texts;
  out.insert(out.end(), labels.begin(), labels.end());
  out.insert(out.end(), named.begin(), named.end());
  return out;
}

// Every visible match of target on screen, in the order of WorldMatches.
std::vector<Vector2> Matches(const std::string& target) {
  std::vector<Vector2> out;
  Camera* cam = Camera::main();
  if (!cam) return out;
  const int w = Screen::width(), h = Screen::height();
  for (const Vector3& world : WorldMatches(target)) {
    const Vector3 s = cam->WorldToScreenPoint(world);
    // Drops points that aren't in front of the camera or lie outside the picture; the right and
    // upper limits are exclusive. The negated comparison also drops a NaN depth.
    if (!(s.z > 0) || s.x < 0 || s.y < 0 || s.x >= w || s.y >= h) continue;
    out.emplace_back(s.x, s.y);
  }
  return out;
}

// Headset input goes to the runtime (a headset's buttons and poses are the runtime's to report):
// lines appended to the file MORVEL_XR_INPUT, which a scripted runtime reads as its input. Poses
// are in the runtime's tracking space (OpenXR's: right-handed, -Z forward, floor origin).
bool SendHeadsetInput(const std::string& line, std::string& error) {
  const char* path = std::getenv("MORVEL_XR_INPUT");
  if (!path || !*path) {
    error = "headset input needs MORVEL_XR_INPUT (the file a scripted runtime reads its input from)";
    return false;
  }
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << line << '\n';
  // Flushed before the check, because a write error may not show until the buffer goes out.
  out.flush();
  if (!out) {
    error = std::string("cannot write headset input to ") + path;
    return false;
  }
  return true;
}

// The hand held at from (metres right, up and ahead of the head; by default 25 cm below and 20 cm
// beside it), aiming at world point target: its place and rotation in the rig's space (the
// runtime's tracking space, in the engine's axes).
bool AimPose(const std::string& hand, const std::optional<Vector3>& from, const Vector3& target, Vector3& at,
             Quaternion& rotation, std::string& error) {
  Camera* cam = Camera::main();
  if (!cam) {
    error = "no camera";
    return false;
  }
  Transform* rig = cam->transform().parent();
  const Vector3 head = cam->transform().localPosition();
  // The offset is added along the rig's axes; the head's rotation isn't applied to it.
  at = head + from.value_or(Vector3(hand == "left" ? -0.2f : 0.2f, -0.25f, 0));
  // Without a parent, the camera's local space is world space, so the target can be used as it is.
  const Vector3 local = rig ? rig->InverseTransformPoint(target) : target;
  const Vector3 dir = local - at;
  // Closer than a tenth of a millimetre there is no usable direction to build a rotation from.
  if (dir.magnitude() < 1e-4f) {
    error = "the target is at the hand";
    return false;
  }
  rotation = Quaternion::LookRotation(dir.normalized());
  return true;
}

// A controller's input source, as the runtime names it.
std::string Source(const std::string& hand, const std::string& input) { return "/user/hand/" + hand + "/input/" + input; }

// SDL's window coordinates have their origin at the top left.
int SdlY(float screenY) { return static_cast<int>(std::lround(Screen::height() - 1 - screenY)); }

// Goes through SDL's queue like real input. SDL copies the event, so the local may go out of
// scope. With a screen height of 1080, engine y 0 becomes window y 1079. The relative motion
// fields stay zero.
void PushMotion(Vector2 p) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<int>(std::lround(p.x));
  e.motion.y = SdlY(p.y);
  SDL_PushEvent(&e);
}

void PushButton(Vector2 p, bool down, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(std::lround(p.x));
  e.button.y = SdlY(p.y);
  SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Both the key code and the scan code are filled in, so a reader of either one recognises the
  // key.
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

void PushText(const std::string& text) {
  // One event per character (SDL's text events hold at most 31 bytes).
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 1;
    // The first byte of a UTF-8 character tells its length: 0xC3 gives 2, so the two bytes of "é"
    // travel in one event. If the text ends in the middle of a character, substr takes what is
    // left.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    const std::string ch = text.substr(i, n);
    std::snprintf(e.text.text, sizeof e.text.text, "%s", ch.c_str());
    SDL_PushEvent(&e);
    i += n;
  }
}

}  // namespace

// Turns each line into one step, or throws with file and line number, so a mistake in the last
// line shows before the first step runs. Blank and comment lines give no step but still count in
// the numbering.
std::vector<InputScript::Step> InputScript::Parse(const std::string& text, const std::string& file) {
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = file + ":" + std::to_string(number);
    auto tokens = Tokenize(line, where);
    if (tokens.empty()) continue;
    Step s;
    s.line = number;
    s.source = Trim(line);
    // This field serves two purposes: a time limit for steps that look for something, and a
    // duration for wait, key hold and stick hold. Branches that need a duration overwrite the
    // default.
    s.seconds = kDefaultTimeout;
    const std::string cmd = tokens[0].text;
    size_t i = 1;
    // This helper and the ones after it take tokens through the shared index i, so the order in
    // which a branch calls them is the order of the words in the command.
    auto quoted = [&](const char* what) {
      if (i >= tokens.size() || !tokens[i].quoted) throw std::runtime_error(where + ": " + cmd + " needs " + what + " in double quotes");
      return tokens[i++].text;
    };
    auto word = [&](const char* what) {
      if (i >= tokens.size() || tokens[i].text.empty()) throw std::runtime_error(where + ": " + cmd + " needs " + what);
      return tokens[i++].text;
    };
    // Takes whatever token comes next as seconds, so it has to be called after the other optional
    // parts have been read.
    auto timeout = [&] {
      if (i < tokens.size()) s.seconds = Seconds(tokens[i++], where);
    };
    auto nearTarget = [&] {
      if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "near") {
        ++i;
        s.near = quoted("the target it is near");
      }
    };
    if (cmd == "click" || cmd == "hover" || cmd == "wait-see") {
      s.kind = cmd == "click" ? Step::Kind::Click : cmd == "hover" ? Step::Kind::Hover : Step::Kind::WaitSee;
      s.target = quoted("a target");
      nearTarget();
      timeout();
    } else if (cmd == "wait-gone") {
      s.kind = Step::Kind::WaitGone;
      s.target = quoted("a target");
      timeout();
    } else if (cmd == "drag") {
      s.kind = Step::Kind::Drag;
      s.target = quoted("a target");
      if (i >= tokens.size() || tokens[i].quoted || tokens[i].text != "to")
        throw std::runtime_error(where + ": drag is written drag \"FROM\" to \"TO\"");
      ++i;
      s.to = quoted("a drop target");
      timeout();
    } else if (cmd == "key") {
      s.kind = Step::Kind::Key;
      s.name = word("a key name");
      // Checked here so that RunStep can look the name up again without testing it. A name with a
      // space in it can be written in quotes, as in key "Left Shift".
      if (SDL_GetKeyFromName(s.name.c_str()) == SDLK_UNKNOWN) throw std::runtime_error(where + ": unknown key " + s.name);
      // With no word after the name, the step stays a tap. With down or up it sends only that
      // edge, so a key can be kept pressed across other steps.
      if (i < tokens.size() && !tokens[i].quoted && (tokens[i].text == "down" || tokens[i].text == "up")) {
        s.kind = tokens[i++].text == "down" ? Step::Kind::KeyDown : Step::Kind::KeyUp;
      } else if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "hold") {
        ++i;
        if (i >= tokens.size()) throw std::runtime_error(where + ": key NAME hold needs a number of seconds");
        s.kind = Step::Kind::KeyHold;
        s.seconds = Seconds(tokens[i++], where);
      }
    } else if (cmd == "press" || cmd == "release") {
      s.kind = cmd == "press" ? Step::Kind::Press : Step::Kind::Release;
      s.name = word("a mouse button (left, right or middle)");
      if (s.name != "left" && s.name != "right" && s.name != "middle")
        throw std::runtime_error(where + ": the mouse button is left, right or middle");
    } else if (cmd == "move") {
      s.kind = Step::Kind::MoveBy;
      if (i >= tokens.size() || tokens[i].quoted || tokens[i].text != "by")
        throw std::runtime_error(where + ": move is written move by DX DY");
      ++i;
      auto pixels = [&] {
        if (i >= tokens.size()) throw std::runtime_error(where + ": move by needs two numbers of pixels");
        const std::string& t = tokens[i++].text;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 100000)
          throw std::runtime_error(where + ": \"" + t + "\" is not a number of pixels");
        return static_cast<float>(v);
      };
      // Two statements rather than two arguments of one call, whose evaluation order C++ leaves
      // open; DX has to be read before DY.
      s.by.x = pixels();
      s.by.y = pixels();
    } else if (cmd == "type") {
      s.kind = Step::Kind::Type;
      s.target = quoted("the text");
    } else if (cmd == "wait-page") {
      s.kind = Step::Kind::WaitPage;
      s.name = word("a page name");
      timeout();
    } else if (cmd == "wait-log") {
      s.kind = Step::Kind::WaitLog;
      s.target = quoted("the text of the line");
      timeout();
    } else if (cmd == "wait") {
      s.kind = Step::Kind::Wait;
      if (i >= tokens.size()) throw std::runtime_error(where + ": wait needs a number of seconds");
      s.seconds = Seconds(tokens[i++], where);
    } else if (cmd == "xr") {
      // The word after xr isn't checked until the chain below, so an unknown one with a valid hand
      // ends in the last else.
      const std::string what = word("aim, trigger, grip, button, stick, turn, drop, lose, return or shot");
      s.name = word(what == "shot" ? "a name" : "a hand (left or right)");
      if (what == "shot") {
        // A slash or two dots could take the path out of the shot folder.
        if (s.name.find('/') != std::string::npos || s.name.find("..") != std::string::npos)
          throw std::runtime_error(where + ": a shot name is a plain file name");
      } else if (s.name != "left" && s.name != "right") {
        throw std::runtime_error(where + ": the hand is left or right");
      }
      // The limit applies to the size of the value, so with limit 1 both -1 and 1 pass. It is a
      // separate helper from pixels because the range and the wording of the error change with the
      // caller.
      auto number = [&](const char* kind, float limit) {
        if (i >= tokens.size()) throw std::runtime_error(where + ": xr " + what + " needs " + kind);
        const std::string& t = tokens[i++].text;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != 0 || !std::isfinite(v) || std::fabs(v) > limit)
          throw std::runtime_error(where + ": \"" + t + "\" is not " + kind);
        return static_cast<float>(v);
      };
      // Leaves the edge empty when neither word follows, which RunStep plays as a press and a
      // release.
      auto edge = [&] {
        if (i < tokens.size() && !tokens[i].quoted && (tokens[i].text == "down" || tokens[i].text == "up"))
          s.edge = tokens[i++].text;
      };
      if (what == "aim") {
        s.kind = Step::Kind::XrAim;
        if (i >= tokens.size() || tokens[i].quoted || tokens[i].text != "at")
          throw std::runtime_error(where + ": aim is written xr aim HAND at \"TARGET\"");
        ++i;
        s.target = quoted("a target");
        nearTarget();
        // The offset must come after near and before the time limit, because timeout() would try
        // to read the word from as a number.
        if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "from") {
          ++i;
          Vector3 from;
          from.x = number("a number of metres", 2);
          from.y = number("a number of metres", 2);
          from.z = number("a number of metres", 2);
          s.from = from;
        }
        timeout();
      } else if (what == "trigger" || what == "grip") {
        s.kind = what == "trigger" ? Step::Kind::XrTrigger : Step::Kind::XrGrip;
        edge();
      } else if (what == "button") {
        s.kind = Step::Kind::XrButton;
        s.button = word("a button (a, b, x, y, menu or stick)");
        if (s.button != "a" && s.button != "b" && s.button != "x" && s.button != "y" && s.button != "menu" &&
            s.button != "stick")
          throw std::runtime_error(where + ": the button is a, b, x, y, menu or stick");
        edge();
      } else if (what == "stick") {
        s.kind = Step::Kind::XrStick;
        // Replaces the default of 30, which RunStep would otherwise take for a hold of 30 seconds.
        // Zero means the stick is left where it was put.
        s.seconds = 0;
        s.stick.x = number("a stick position (-1..1)", 1);
        s.stick.y = number("a stick position (-1..1)", 1);
        if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "hold") {
          ++i;
          if (i >= tokens.size()) throw std::runtime_error(where + ": xr stick ... hold needs a number of seconds");
          s.seconds = Seconds(tokens[i++], where);
        } else if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "to") {
          ++i;
          Vector2 to;
          to.x = number("a stick position (-1..1)", 1);
          to.y = number("a stick position (-1..1)", 1);
          s.slideTo = to;
        }
      } else if (what == "turn") {
        s.kind = Step::Kind::XrTurn;
        if (i >= tokens.size() || tokens[i].quoted || tokens[i].text != "by")
          throw std::runtime_error(where + ": turn is written xr turn HAND by RIGHT [UP]");
        ++i;
        // The turn borrows the stick field for its angles in degrees: x to the right, y upwards.
        s.stick.x = number("a number of degrees", 360);
        if (i < tokens.size()) s.stick.y = number("a number of degrees", 360);
      } else if (what == "drop" || what == "lose" || what == "return") {
        s.kind = what == "drop" ? Step::Kind::XrDrop : what == "lose" ? Step::Kind::XrLose : Step::Kind::XrReturn;
      } else if (what == "shot") {
        s.kind = Step::Kind::XrShot;
      } else {
        throw std::runtime_error(where + ": xr " + what +
                                 " is not a headset command (aim, trigger, grip, button, stick, turn, drop, lose, return, shot)");
      }
    } else if (cmd == "shot") {
      s.kind = Step::Kind::Shot;
      s.name = word("a name");
      if (s.name.find('/') != std::string::npos || s.name.find("..") != std::string::npos)
        throw std::runtime_error(where + ": a shot name is a plain file name");
    } else {
      throw std::runtime_error(where + ": unknown command " + cmd);
    }
    // Catches leftovers of every command: wait 2 3 fails with unexpected "3" rather than ignoring
    // it.
    if (i < tokens.size()) throw std::runtime_error(where + ": unexpected \"" + tokens[i].text + "\"");
    steps.push_back(std::move(s));
  }
  return steps;
}

// Loads and parses the script but runs nothing until Attach. Throws when the file can't be read or
// a line is wrong. Without a shot folder, pictures go beside the script.
InputScript::InputScript(const fs::path& file, fs::path shotFolder)
    : file_(file), shots_(shotFolder.empty() ? file.parent_path() : std::move(shotFolder)) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the input script " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  steps_ = Parse(text.str(), file.filename().string());
  // Lines from the start of the run count for wait-log.
  log_ = std::make_unique<Log::Capture>();
}

// The hook holds this, so it has to be gone before the object is.
InputScript::~InputScript() { Detach(); }

// Gives null when no script is named, which a caller has to tell apart from the exception thrown
// for a script that can't be read or parsed.
std::unique_ptr<InputScript> InputScript::FromEnvironment() {
  const char* file = std::getenv("MORVEL_INPUT_SCRIPT");
  if (!file || !*file) return nullptr;
  const char* shots = std::getenv("MORVEL_INPUT_SHOTS");
  return std::make_unique<InputScript>(file, shots && *shots ? fs::path(shots) : fs::path());
}

// Detaches first, so that attaching twice doesn't leave two hooks driving the same steps. The
// clock starts here, so time between loading and attaching doesn't count against the first step.
void InputScript::Attach(Engine& engine, std::function<bool(const fs::path&)> screenshot) {
  Detach();
  engine_ = &engine;
  screenshot_ = std::move(screenshot);
  hook_ = engine.AddPollHook([this] { Tick(); });
  started_ = Now();
  Log::Info("Input script {}: {} commands", file_.string(), steps_.size());
}

void InputScript::Detach() {
  // The hook is removed only while that engine is still the current one; the pointer is compared,
  // not followed, in case the engine has already gone.
  if (engine_ && Engine::Current() == engine_) engine_->RemoveHook(hook_);
  engine_ = nullptr;
  hook_ = 0;
}

double InputScript::Elapsed() const { return Now() - started_; }

bool InputScript::TimedOut(const Step& step) const { return Elapsed() > step.seconds; }

// Picks the first match on screen, or with near the one closest in pixels to the first match of
// that text. With matches at x 100 and 400 and the other text at x 380 in the same row, 400 wins
// (20 against 280). On a tie the earlier match stays. If the near text isn't visible there is no
// result, even when the target is.
std::optional<Vector2> InputScript::Locate(const std::string& target, const std::string& near) {
  const auto found = Matches(target);
  if (found.empty()) return std::nullopt;
  if (near.empty()) return found.front();
  const auto anchors = Matches(near);
  if (anchors.empty()) return std::nullopt;
  const Vector2 a = anchors.front();
  Vector2 best = found.front();
  float bestDistance = std::numeric_limits<float>::max();
  for (const Vector2& p : found) {
    const float d = (p - a).magnitude();
    if (d < bestDistance) {
      bestDistance = d;
      best = p;
    }
  }
  return best;
}

// Gives the current step one turn. When it finishes, the phase, the frame count and the clock
// start afresh, and the next step begins at the next call, so two steps never share a frame.
void InputScript::Tick() {
  if (failed_ || done_) return;
  if (current_ >= steps_.size()) {
    Finish();
    return;
  }
  const Step& step = steps_[current_];
  // Both counters are zero only on a step's first turn, which keeps a waiting step from logging
  // its line on each frame.
  if (phase_ == 0 && frames_ == 0) Log::Info("Input script line {}: {}", step.line, step.source);
  if (!RunStep(step)) {
    // Counted after the turn, so a phase that sets frames_ to 0 and returns false sees 1 on its
    // next turn. The phases below rely on this for their timing.
    ++frames_;
    return;
  }
  ++current_;
  phase_ = 0;
  frames_ = 0;
  started_ = Now();
}

// One turn of a step: true means it is finished, false means call again on the next frame. Phase 0
// does the first act, or keeps looking for the target until the time limit; later phases let
// frames pass, so that the engine can react to one event before the next is pushed.
bool InputScript::RunStep(const Step& s) {
  using K = Step::Kind;
  switch (s.kind) {
    case K::Click:
    case K::Hover:
      if (phase_ == 0) {
        auto at = Locate(s.target, s.near);
        if (!at) {
          if (TimedOut(s)) Fail(s, "\"" + s.target + "\" is not on screen");
          return false;
        }
        // The place is remembered, so the press and the release go to the same point even if the
        // target moves in the meantime.
        from_ = *at;
        PushMotion(from_);
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      if (s.kind == K::Hover) return frames_ >= kRestFrames;
      // With 3 rest frames, a motion on frame 0 is followed by the press on frame 3, the release
      // on frame 4 and the end of the step on frame 5. Press and release are kept apart so that a
      // frame passes with the button down.
      if (phase_ == 1 && frames_ >= kRestFrames) {
        PushButton(from_, true);
        phase_ = 2;
        return false;
      }
      if (phase_ == 2) {
        PushButton(from_, false);
        phase_ = 3;
        return false;
      }
      return phase_ == 3;
    case K::Drag:
      if (phase_ == 0) {
        // Both ends must be visible at the same moment before the drag begins, so a drop target
        // that appears only during a drag can't be reached this way.
        auto a = Locate(s.target), b = Locate(s.to);
        if (!a || !b) {
          // When the start was found, the missing one must be the drop target, so that is the name
          // reported.
          if (TimedOut(s)) Fail(s, "\"" + (a ? s.to : s.target) + "\" is not on screen");
          return false;
        }
        from_ = *a;
        to_ = *b;
        PushMotion(from_);
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      if (phase_ == 1 && frames_ >= kRestFrames) {
        PushButton(from_, true);
        phase_ = 2;
        frames_ = 0;
        return false;
      }
      if (phase_ == 2) {
        // frames_ is already 1 on the first turn of this phase, so t runs from 2/12 to 12/12 in 11
        // motions. The min and the test below make the last motion land on to_.
        const float t = std::min(1.0f, static_cast<float>(frames_ + 1) / kDragFrames);
        PushMotion(from_ + (to_ - from_) * t);
        if (t >= 1.0f) {
          phase_ = 3;
          frames_ = 0;
        }
        return false;
      }
      // The pointer rests on the drop target before letting go, so hover handling there has a
      // chance to run.
      if (phase_ == 3 && frames_ >= kRestFrames) {
        PushButton(to_, false);
        phase_ = 4;
        return false;
      }
      return phase_ == 4;
    case K::Key:
      if (phase_ == 0) {
        // Down on one frame and up on the next, so a frame passes with the key held.
        PushKey(SDL_GetKeyFromName(s.name.c_str()), true);
        phase_ = 1;
        return false;
      }
      if (phase_ == 1) {
        PushKey(SDL_GetKeyFromName(s.name.c_str()), false);
        phase_ = 2;
        return false;
      }
      return true;
    case K::KeyDown:
    case K::KeyUp:
      if (phase_ == 0) {
        PushKey(SDL_GetKeyFromName(s.name.c_str()), s.kind == K::KeyDown);
        phase_ = 1;
        return false;
      }
      return true;
    case K::KeyHold:
      if (phase_ == 0) {
        PushKey(SDL_GetKeyFromName(s.name.c_str()), true);
        phase_ = 1;
        return false;
      }
      if (phase_ == 1) {
        // Measured from the start of the step. The key is released on the first frame at or after
        // that time, so the hold is never cut short by the frame rate.
        if (Elapsed() < s.seconds) return false;
        PushKey(SDL_GetKeyFromName(s.name.c_str()), false);
        phase_ = 2;
        return false;
      }
      return true;
    case K::Press:
    case K::Release: {
      if (phase_ == 0) {
        // Acts wherever the pointer is now, so a hover or move step before it decides what gets
        // pressed.
        const Vector3 at = Input::mousePosition();
        const Uint8 button = s.name == "right" ? SDL_BUTTON_RIGHT : s.name == "middle" ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
        PushButton({at.x, at.y}, s.kind == K::Press, button);
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      return frames_ >= 1;
    }
    case K::MoveBy:
      if (phase_ == 0) {
        const Vector3 at = Input::mousePosition();
        from_ = {at.x, at.y};
        // Engine y grows upwards while the script counts as the window does: from (100, 500), move
        // by 10 20 ends at (110, 480).
        to_ = from_ + Vector2(s.by.x, -s.by.y);  // window y grows downwards
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      if (phase_ == 1) {
        const float t = std::min(1.0f, static_cast<float>(frames_ + 1) / kDragFrames);
        PushMotion(from_ + (to_ - from_) * t);
        if (t >= 1.0f) {
          phase_ = 2;
          frames_ = 0;
        }
        return false;
      }
      return frames_ >= kRestFrames;
    case K::Type:
      if (phase_ == 0) {
        // All characters are queued in this one frame; the step ends on the next.
        PushText(s.target);
        phase_ = 1;
        return false;
      }
      return true;
    case K::WaitPage:
      if (ShownPage::Name() == s.name) return true;
      // The limit is tested after the check, so a page that appears just as time runs out still
      // passes.
      if (TimedOut(s)) Fail(s, "the page shown is \"" + ShownPage::Name() + "\"");
      return false;
    case K::WaitLog: {
      const auto lines = log_->lines();
      // The search begins after the line the previous wait-log matched, so two equal waits need
      // two lines. Lines logged before this step began also count. The script's own echo of each
      // command is left out, since it contains the text being waited for.
      for (size_t i = logCursor_; i < lines.size(); ++i)
        if (lines[i].text.find(s.target) != std::string::npos &&
            lines[i].text.rfind("Input script line ", 0) != 0) {
          logCursor_ = i + 1;
          return true;
        }
      if (TimedOut(s)) Fail(s, "no such log line");
      return false;
    }
    case K::WaitSee:
      if (Locate(s.target, s.near)) return true;
      if (TimedOut(s)) Fail(s, "\"" + s.target + "\" is not on screen");
      return false;
    case K::WaitGone:
      // Gone means not visible on screen: a target that is faded out, inactive or beyond the edge
      // of the picture passes, and so does one that was never there.
      if (!Locate(s.target)) return true;
      if (TimedOut(s)) Fail(s, "\"" + s.target + "\" is still on screen");
      return false;
    case K::Wait:
      return Elapsed() >= s.seconds;
    case K::XrAim: {
      if (phase_ == 0) {
        // Works with world positions, not screen ones, so a hand can aim at something outside the
        // camera's view.
        auto points = WorldMatches(s.target);
        if (!s.near.empty() && !points.empty()) {
          // Of the matches, the one nearest the first match of the other target.
          auto anchors = WorldMatches(s.near);
          // A missing near target is treated like a missing target: the step goes on looking until
          // its time limit.
          if (anchors.empty()) points.clear();
          else
            std::stable_sort(points.begin(), points.end(), [&](const Vector3& a, const Vector3& b) {
              // Squared distances give the same order as true ones, and the stable sort keeps
              // scene order among equals. Only the front element is used.
              return (a - anchors.front()).sqrMagnitude() < (b - anchors.front()).sqrMagnitude();
            });
        }
        if (points.empty()) {
          if (TimedOut(s)) Fail(s, "\"" + s.target + "\" is not in the scene");
          return false;
        }
        std::string error;
        HandPose pose;
        // Unlike a target that isn't there yet, an error here fails the step at once, since
        // neither call is tried again.
        if (!AimPose(s.name, s.from, points.front(), pose.at, pose.rotation, error) || !SendHand(s.name, pose, error)) {
          Fail(s, error);
          return false;
        }
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      // The ray rests on the target before anything else happens.
      return frames_ >= kRestFrames;
    }
    case K::XrShot: {
      // The headset's own pictures: the runtime writes what each eye showed at its next frame.
      if (phase_ == 0) {
        std::string error;
        // The path goes out without an extension, unlike the .png of the Shot step below.
        if (!SendHeadsetInput("shot " + (shots_ / s.name).string(), error)) {
          Fail(s, error);
          return false;
        }
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      return frames_ >= kRestFrames;
    }
    case K::XrTrigger:
    case K::XrGrip:
    case K::XrButton: {
      // A pull without an edge is held a few frames, as a finger does, then let go.
      std::string error;
      // Builds the input's path: xr button right a sends "bool /user/hand/right/input/a/click 1".
      const std::string source =
          s.kind == K::XrTrigger ? Source(s.name, "trigger/value")
          : s.kind == K::XrGrip  ? Source(s.name, "squeeze/value")
          : s.button == "stick"  ? Source(s.name, "thumbstick/click")
                                 : Source(s.name, s.button + "/click");
      const char* type = s.kind == K::XrButton ? "bool " : "float ";
      if (phase_ == 0) {
        // Only up sends 0 here; both down and no edge begin with 1.
        if (!SendHeadsetInput(type + source + (s.edge == "up" ? " 0" : " 1"), error)) {
          Fail(s, error);
          return false;
        }
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      // With an edge given, nothing is sent to undo it: after down the input stays pressed until a
      // later step lets it go.
      if (!s.edge.empty()) return frames_ >= 1;
      if (phase_ == 1 && frames_ >= kRestFrames) {
        if (!SendHeadsetInput(type + source + " 0", error)) {
          Fail(s, error);
          return false;
        }
        phase_ = 2;
        return false;
      }
      return phase_ == 2;
    }
    case K::XrStick: {
      // The thumb on the stick: its place and its touch, as a runtime reports both.
      std::string error;
      auto thumb = [&](Vector2 at) {
        char buffer[160];
        // The thumb counts as touching unless the stick is exactly centred, so sending (0, 0) also
        // lifts the touch.
        const bool on = at.x != 0 || at.y != 0;
        std::snprintf(buffer, sizeof buffer, "vec2 %s %.4f %.4f", Source(s.name, "thumbstick").c_str(), at.x, at.y);
        if (SendHeadsetInput(buffer, error) &&
            SendHeadsetInput("bool " + Source(s.name, "thumbstick/touch") + (on ? " 1" : " 0"), error))
          return true;
        Fail(s, error);
        return false;
      };
      if (phase_ == 0) {
        if (!thumb(s.stick)) return false;
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      if (s.slideTo) {
        if (phase_ == 1) {
          // Slides from the first position to the second, then rests and recentres. From (0, 0) to
          // (0, 1) the first slide position is y = 2/12, about 0.1667, and the last is exactly 1.
          const float t = std::min(1.0f, static_cast<float>(frames_ + 1) / kDragFrames);
          if (!thumb(s.stick + (*s.slideTo - s.stick) * t)) return false;
          if (t >= 1.0f) {
            phase_ = 2;
            frames_ = 0;
          }
          return false;
        }
        if (phase_ == 2 && frames_ >= kRestFrames) {
          if (!thumb({0, 0})) return false;
          phase_ = 3;
          frames_ = 0;
          return false;
        }
        return phase_ == 3 && frames_ >= 1;
      }
      // Without a hold the stick isn't recentred; it keeps this position until another xr stick
      // step moves it.
      if (s.seconds <= 0) return frames_ >= 1;
      if (phase_ == 1) {
        if (Elapsed() < s.seconds) return false;
        if (!thumb({0, 0})) return false;
        phase_ = 2;
        frames_ = 0;
        return false;
      }
      return frames_ >= 1;
    }
    case K::XrTurn: {
      std::string error;
      if (phase_ == 0) {
        // The turn is relative, so it needs the pose last sent for this hand, which SendHand keeps
        // in hands_.
        auto it = hands_.find(s.name);
        if (it == hands_.end()) {
          Fail(s, "the " + s.name + " controller was never aimed: xr aim it first");
          return false;
        }
        // There is no return in this block, so the first part of the turn goes out on the same
        // frame, with t = 1/12.
        turnFrom_ = it->second;
        phase_ = 1;
        frames_ = 0;
      }
      if (phase_ == 1) {
        // Right about the vertical, then up about the controller's own right (the engine's
        // positive x turn looks down).
        const float t = std::min(1.0f, static_cast<float>(frames_ + 1) / kDragFrames);
        // Each frame starts again from the pose before the turn, so rounding doesn't build up. For
        // a turn of 90 degrees the sixth pose stands at 45.
        HandPose pose = turnFrom_;
        pose.rotation = Quaternion::Euler(0, s.stick.x * t, 0) * turnFrom_.rotation * Quaternion::Euler(-s.stick.y * t, 0, 0);
        if (!SendHand(s.name, pose, error)) {
          Fail(s, error);
          return false;
        }
        if (t >= 1.0f) {
          phase_ = 2;
          frames_ = 0;
        }
        return false;
      }
      return frames_ >= kRestFrames;
    }
    case K::XrDrop:
    case K::XrLose:
    case K::XrReturn: {
      std::string error;
      if (phase_ == 0) {
        const std::string hand = " /user/hand/" + s.name;
        // Return sends both connected and tracked, so it undoes a drop as well as a lose without
        // having to know which came before.
        const bool sent = s.kind == K::XrDrop   ? SendHeadsetInput("connected" + hand + " 0", error)
                          : s.kind == K::XrLose ? SendHeadsetInput("tracked" + hand + " 0", error)
                                                : SendHeadsetInput("connected" + hand + " 1", error) &&
                                                      SendHeadsetInput("tracked" + hand + " 1", error);
        if (!sent) {
          Fail(s, error);
          return false;
        }
        phase_ = 1;
        frames_ = 0;
        return false;
      }
      return frames_ >= kRestFrames;
    }
    case K::Shot: {
      const fs::path path = shots_ / (s.name + ".png");
      std::error_code ec;
      // An error here is ignored, because a folder that couldn't be made shows up as a failed
      // screenshot on the next line.
      fs::create_directories(shots_, ec);
      if (!screenshot_ || !screenshot_(path)) Fail(s, "cannot write " + path.string());
      // True even after Fail: failed_ is set by then, and Tick stops on it before another step can
      // start.
      return true;
    }
  }
  return true;
}

bool InputScript::SendHand(const std::string& hand, const HandPose& pose, std::string& error) {
  // OpenXR's axes: right-handed, -Z forward (z and the rotation's x and y flip).
  const Quaternion& q = pose.rotation;
  char buffer[256];
  // Both poses of the controller get the same place and rotation. A hand at (0.2, 1.3, 0.5) goes
  // out as 0.20000 1.30000 -0.50000.
  for (const char* kind : {"aim", "grip"}) {
    std::snprintf(buffer, sizeof buffer, "pose /user/hand/%s/input/%s/pose %.5f %.5f %.5f %.6f %.6f %.6f %.6f",
                  hand.c_str(), kind, pose.at.x, pose.at.y, -pose.at.z, -q.x, -q.y, q.z, q.w);
    if (!SendHeadsetInput(buffer, error)) return false;
  }
  // Kept only once both lines are written, in the engine's axes, so a later turn starts from what
  // the runtime was told.
  hands_[hand] = pose;
  return true;
}

// Ends the run at the first failure: logs the reason, takes a picture of the screen as it is, then
// asks the application to close. A second call does nothing, so the first reason stands.
void InputScript::Fail(const Step& s, const std::string& why) {
  if (failed_) return;
  failed_ = true;
  // One log line, whatever the texts hold.
  std::string reason = why;
  // Each line break becomes the two characters \n, and the search goes on after them (at + 2).
  for (size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at + 2)) reason.replace(at, 1, "\\n");
  Log::Error("Input script {} line {} failed: {} ({} after {:.1f} s)", file_.filename().string(), s.line, s.source,
             reason, Elapsed());
  if (screenshot_) {
    std::error_code ec;
    fs::create_directories(shots_, ec);
    // The result is ignored; the failure is already logged and the run ends either way.
    screenshot_(shots_ / "failure.png");
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// Reached on the turn after the last step has finished. done_ keeps later turns from pushing
// another quit event while the application is closing.
void InputScript::Finish() {
  done_ = true;
  Log::Info("Input script finished");
  // Closing the window, as a user would.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace engine
