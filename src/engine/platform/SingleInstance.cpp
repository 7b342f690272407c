/*
 * Decides by a file lock which process is the running player, and passes one-line messages to it
 * over a Unix stream socket. Claim takes the lock before it touches the socket file, so a process
 * that loses the race leaves the winner's socket alone. HandOver runs in the losing process: it
 * connects, sends its line and waits for the answer that Poll writes. Poll takes what has already
 * arrived and keeps unfinished peers for its next call, so senders get answers only while the
 * owner keeps calling it.
 */
#include "engine/platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"

namespace engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLockName = "player.lock";
constexpr const char* kSocketName = "player.socket";
// A peer that has not sent its whole line by then is dropped.
constexpr auto kPeerPatience = std::chrono::seconds(5);

// Takes the reason from errno, so it has to run before anything else overwrites that.
[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Strictly less, because the terminating zero needs a byte too: a 108-byte sun_path holds a path
// of at most 107 bytes.
bool FitsAddress(const fs::path& p) { return p.native().size() < sizeof(sockaddr_un::sun_path); }

// Xor and multiply per byte, wrapping at 64 bits. The same text gives the same 16 hex digits in
// every process, which lets the listener and the sender work out the same socket name separately.
std::string Hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The copy has no length check of its own: p must have passed FitsAddress. The zeroed struct
// supplies the terminator.
sockaddr_un Address(const fs::path& p) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, p.c_str(), p.native().size());
  return a;
}

// Resets the descriptor to -1, so a second call does nothing and cannot close a number the system
// has since reused.
void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// One accepted connection whose message is still arriving. It owns fd, so erasing the peer closes
// the connection. Time counts from the accept, not from the last byte, so a slow trickle does not
// extend it.
struct SingleInstance::Peer {
  int fd = -1;
  std::string received;
  Clock::time_point since = Clock::now();
  ~Peer() { Close(fd); }
};

// Claim and HandOver both come here, so they must see the same data folder and XDG_RUNTIME_DIR to
// meet. An empty path means that neither place fits a socket address.
fs::path SingleInstance::SocketPath(const fs::path& dataFolder) {
  const fs::path inFolder = dataFolder / kSocketName;
  if (FitsAddress(inFolder)) return inFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    const fs::path there = fs::path(runtime) / ("morvel-player-" + Hash(fs::absolute(dataFolder).string()) + ".socket");
    if (FitsAddress(there)) return there;
  }
  return {};
}

std::unique_ptr<SingleInstance> SingleInstance::Claim(const fs::path& dataFolder) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  fs::create_directories(dataFolder);
  const fs::path lock = dataFolder / kLockName;
  // The lock belongs to the open file, not to the file's existence, so a leftover file does no
  // harm. O_CLOEXEC matters: a started program that inherited the descriptor would keep the lock
  // after the player ended.
  self->lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (self->lock_ < 0) Fail("cannot open " + lock.string());
  if (::flock(self->lock_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;  // another player runs on this data folder
    Fail("cannot lock " + lock.string());
  }
  self->socket_ = SocketPath(dataFolder);
  // The claim still succeeds here: listen_ stays -1 and Poll returns nothing.
  if (self->socket_.empty()) {
    Log::Warning("The data folder's path is too long for the link socket: links cannot reach this player while it runs");
    return self;
  }
  // Holding the lock, any socket file left is a dead player's.
  ::unlink(self->socket_.c_str());
  // Non-blocking, so that the accept loop in Poll ends when no connection waits.
  self->listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (self->listen_ < 0) Fail("cannot make the link socket");
  const sockaddr_un address = Address(self->socket_);
  // Created owner-only whatever the umask, then made sure of.
  const mode_t old = ::umask(077);
  const int bound = ::bind(self->listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(old);
  if (bound != 0) Fail("cannot bind " + self->socket_.string());
  ::chmod(self->socket_.c_str(), S_IRUSR | S_IWUSR);
  // Until this call a connect is refused, which HandOver meets by trying again. Up to about 8
  // connections can then queue between two Polls.
  if (::listen(self->listen_, 8) != 0) Fail("cannot listen on " + self->socket_.string());
  return self;
}

// The socket file goes while the lock is still held. Released earlier, the lock could let a new
// player bind the same path, and this would delete that player's socket. A claim that lost the
// lock has listen_ at -1 and removes nothing.
SingleInstance::~SingleInstance() {
  peers_.clear();
  if (listen_ >= 0) {
    Close(listen_);
    ::unlink(socket_.c_str());
  }
  Close(lock_);
}

std::vector<std::string> SingleInstance::Poll() {
  std::vector<std::string> out;
  if (listen_ < 0) return out;
  for (;;) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    // The kernel supplies these credentials, so the check does not depend on anything the peer
    // sends. On refusal the peer goes out of scope, which closes its descriptor.
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != ::getuid()) {
      Log::Warning("A link from another user was refused");
      continue;
    }
    peers_.push_back(std::move(peer));
  }
  for (auto it = peers_.begin(); it != peers_.end();) {
    Peer& p = **it;
    bool done = false, drop = false;
    char buf[1024];
    // Reads until a line, the end of the stream, an error or no more data for now. In that last
    // case neither flag is set and the peer stays for the next Poll.
    for (;;) {
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n > 0) {
        p.received.append(buf, static_cast<size_t>(n));
        if (p.received.find('\n') != std::string::npos) {
          done = true;
          break;
        }
        // Exactly 4096 bytes without a newline are still allowed, since the newline may come in
        // the next read.
        if (p.received.size() > MaxMessageBytes) {
          drop = true;
          break;
        }
        continue;
      }
      if (n == 0) done = true;  // the peer closed its side: its message is whole
      else if (errno == EINTR) continue;
      else if (errno != EAGAIN && errno != EWOULDBLOCK) drop = true;
      break;
    }
    if (done) {
      // Without a newline find gives npos and substr takes everything received. Bytes after the
      // first newline are ignored.
      std::string message = p.received.substr(0, p.received.find('\n'));
      // Checked again because the read that brings the newline can also pass the limit: 4000 bytes
      // held plus 1024 more with the newline at 4500 makes a message of 4500.
      if (message.size() > MaxMessageBytes) {
        drop = true;
      } else {
        // The size minus one leaves out the terminating zero, as HandOver compares with exactly
        // "ok\n". MSG_NOSIGNAL keeps a sender that has already gone from ending the player with
        // SIGPIPE; its message counts all the same.
        static const char ok[] = "ok\n";
        (void)!::send(p.fd, ok, sizeof ok - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        out.push_back(std::move(message));
      }
    }
    if (drop) Log::Warning("A message on the link socket was refused (too long or broken)");
    // A message that completes late is still taken; only an unfinished one runs out of time.
    if (!done && !drop && Clock::now() - p.since > kPeerPatience) drop = true;
    if (done || drop) it = peers_.erase(it);
    else ++it;
  }
  return out;
}

std::string SingleInstance::HandOver(const fs::path& dataFolder, const std::string& message,
                                     std::chrono::milliseconds wait) {
  // The limits Poll applies, tested before connecting. A newline inside the message would end it
  // early on the other side.
  if (message.size() > MaxMessageBytes || message.find('\n') != std::string::npos)
    return "the link is too long or holds a line break";
  const fs::path path = SocketPath(dataFolder);
  if (path.empty()) return "the data folder's path is too long for the link socket";
  // One deadline for connecting and answering together: with 15 s to wait and 4 s spent
  // connecting, 11 s remain for the answer.
  const auto end = Clock::now() + wait;
  // The running player may still be starting: its socket comes a moment after its lock.
  int fd = -1;
  for (;;) {
    // A fresh socket for each try, because the state of a socket after a failed connect is not
    // specified.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    const sockaddr_un address = Address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    // Saved first, since closing may change errno.
    const int err = errno;
    Close(fd);
    if (Clock::now() > end) return "the running player does not answer (" + std::string(std::strerror(err)) + ")";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string line = message + "\n";
  size_t sent = 0;
  // A stream send may take only part of the line, so it goes on from the first unsent byte.
  while (sent < line.size()) {
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close(fd);
      return std::string("cannot send the link: ") + std::strerror(errno);
    }
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // Also keeps a negative time from poll, which would take it as waiting forever.
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[16];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  Close(fd);
  // A timeout, an early close or any other answer all end up here as a failure.
  return answer == "ok\n" ? "" : "the running player did not take the link";
}

}  // namespace engine
