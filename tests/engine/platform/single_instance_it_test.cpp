// One player per data folder: the lock, the link socket between two processes, and the secret
// store written by two processes at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/DeepLinkSource.h"
#include "engine/platform/SecretStore.h"
#include "engine/platform/SingleInstance.h"

namespace {

namespace fs = std::filesystem;
using engine::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("morvel-single-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Polls until n messages arrived (or the other side gave up).
  static std::vector<std::string> Receive(SingleInstance& running, size_t n, pid_t child) {
    std::vector<std::string> got;
    for (;;) {
      for (auto& m : running.Poll()) got.push_back(m);
      if (got.size() >= n) break;
      int status = 0;
      if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
        for (auto& m : running.Poll()) got.push_back(m);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }

  fs::path folder;
};

// A second start in another process finds the folder taken and hands its link over; the
// running side gets exactly that text, and the sender is told it was taken.
TEST_F(SingleInstanceTest, ALaterProcessHandsItsLinkToTheRunningOne) {
  auto running = SingleInstance::Claim(folder);
  ASSERT_TRUE(running);
  struct stat st {};
  ASSERT_EQ(::stat(SingleInstance::SocketPath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket is its owner's only";

  const std::string link = "zeruradorero://app.morvel.example/player/LaunchExperience?id=x&lang=en";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool taken = SingleInstance::Claim(folder) == nullptr;
    const std::string failure = SingleInstance::HandOver(folder, link);
    ::_exit(taken && failure.empty() ? 0 : 1);
  }
  const auto got = Receive(*running, 1, -1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process was not told the link was taken";
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], link);

  // Once the running player is gone, the folder can be taken again (its socket file replaced).
  running.reset();
  EXPECT_FALSE(fs::exists(SingleInstance::SocketPath(folder)));
  EXPECT_TRUE(SingleInstance::Claim(folder));
}

// What a peer may send: one line within the bound. Longer texts and texts that never end are
// dropped without reaching the player, and the running side keeps answering afterwards.
TEST_F(SingleInstanceTest, OverlongOrUnfinishedMessagesAreDropped) {
  auto running = SingleInstance::Claim(folder);
  ASSERT_TRUE(running);
  EXPECT_FALSE(SingleInstance::HandOver(folder, std::string(SingleInstance::MaxMessageBytes + 1, 'a')).empty());

  // A raw peer pushing past the bound without a line break.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = SingleInstance::SocketPath(folder).string();
  std::memcpy(a.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string flood(3 * SingleInstance::MaxMessageBytes, 'b');
  size_t sent = 0;
  // The running side reads as it polls; the flood is refused once past the bound.
  while (sent < flood.size()) {
    const ssize_t n = ::send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN) break;
    EXPECT_TRUE(running->Poll().empty());
  }
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(running->Poll().empty());
  ::close(fd);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(SingleInstance::HandOver(folder, "after").empty() ? 0 : 1);
  const auto got = Receive(*running, 1, -1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "after");
}

// The command-line source raises handed links only once the application listens, and on the
// thread that pumps it.
TEST_F(SingleInstanceTest, HandedLinksWaitForTheApplicationToListen) {
  const char* argv[] = {"morvel-player"};
  engine::CommandLineDeepLinkSource source(1, argv);
  source.Listen(SingleInstance::Claim(folder));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(SingleInstance::HandOver(folder, "zeruradorero://x/p/Code?code=1").empty() ? 0 : 1);
  int status = 0;
  // Pumped before anyone listens: the link is kept.
  while (::waitpid(child, &status, WNOHANG) != child) {
    source.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  source.Pump();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> got;
  auto sub = source.linkActivated().Subscribe([&](const std::string& link) { got.push_back(link); });
  source.Pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "zeruradorero://x/p/Code?code=1");
}

// Two processes writing the one secret store at once: every name each wrote is there after.
TEST_F(SingleInstanceTest, TwoProcessesWritingTheSecretStoreLoseNothing) {
  const fs::path file = folder / "secure-preferences.json";
  constexpr int kNames = 40;
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      engine::SecretStore store(file);
      for (int i = 0; i < kNames; ++i) store.Set("p" + std::to_string(c) + "-" + std::to_string(i), "v");
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  engine::SecretStore after(file);
  EXPECT_EQ(after.Names().size(), 2u * kNames);
}

}  // namespace
