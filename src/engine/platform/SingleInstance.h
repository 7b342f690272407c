#pragma once
// One player per data folder. The first player of a data folder holds an exclusive lock on
// "player.lock" there for its whole run and listens on a Unix socket; a later player started
// with a link hands the link over that socket and exits without opening a window.
//
// Where the socket lives: in the data folder ("player.socket"), because the data folder is what
// makes one user's player (its catalogue and secure store live there) and it is owner-only
// (0700), so only its owner can reach the socket; the socket itself is 0600 and every peer's
// user id is checked. A data folder too deep for a socket address uses
// $XDG_RUNTIME_DIR/morvel-player-<hash of the data folder>.socket instead (also owner-only).
//
// What crosses the socket is one line of at most MaxMessageBytes bytes, answered "ok\n"; a
// longer message, a peer of another user or a peer that stays silent is dropped. The running
// player treats a link it receives exactly as one it was started with.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SingleInstance {
 public:
  static constexpr size_t MaxMessageBytes = 4096;

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // This process becomes the running player of dataFolder and listens; none when another
  // player holds it. Throws std::system_error when the lock or the socket cannot be made.
  static std::unique_ptr<SingleInstance> Claim(const std::filesystem::path& dataFolder);

  // Gives message to the running player of dataFolder, waiting up to `wait` for it to listen
  // and answer; an empty text on success, else what went wrong.
  static std::string HandOver(const std::filesystem::path& dataFolder, const std::string& message,
                              std::chrono::milliseconds wait = std::chrono::seconds(15));

  // The socket's address for dataFolder.
  static std::filesystem::path SocketPath(const std::filesystem::path& dataFolder);

  // Without waiting: the messages fully received since the last call (main thread).
  std::vector<std::string> Poll();

 private:
  struct Peer;
  SingleInstance() = default;

  int lock_ = -1;
  int listen_ = -1;
  std::filesystem::path socket_;
  std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace engine
