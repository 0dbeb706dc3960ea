/*
 * Tests the hand-over from end to end with real locks and sockets in temporary directories. A
 * Primary fixture holds the first instance and its listener, and the test thread itself drives the
 * main loop through run_until while second launches run on another thread or raw sockets play the
 * misbehaving peer. Nothing is accepted or read unless run_until is running.
 */
#include "single_instance/single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "single_instance/launch_listener.h"

namespace vmr {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

// Runs the main context until `done` holds or `limit` has passed; answers `done()`.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Iterating without blocking and napping 1 ms when idle lets both the condition and the deadline
  // be looked at again. The null context is the global default, which the listener also uses
  // because the tests set no thread default of their own.
  while (!done() && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  return done();
}

// A primary in a fresh directory, with its listener collecting what it is handed.
struct Primary {
  fs::path dir;
  std::optional<SingleInstance> instance;
  std::vector<LaunchRequest> received;
  std::unique_ptr<LaunchListener> listener;

  explicit Primary(std::chrono::milliseconds connection_time = LaunchListener::kDefaultConnectionTime) {
    char pattern[] = "/tmp/vmr-instance-XXXXXX";
    // The last component does not exist yet, so acquire has to create it; the destructor removes
    // its parent, which mkdtemp made.
    dir = fs::path(::mkdtemp(pattern)) / "com.vellumora.desktop";  // made by acquire
    auto acquired = SingleInstance::acquire(dir, {});
    EXPECT_TRUE(acquired.ok()) << acquired.error().message;
    EXPECT_EQ(acquired.value().role(), SingleInstance::Role::kPrimary);
    instance.emplace(std::move(acquired).value());
    listener = std::make_unique<LaunchListener>(
        *instance, [this](LaunchRequest launch) { received.push_back(std::move(launch)); }, connection_time);
  }
  ~Primary() {
    // The listener refers to the instance and watches its socket, so it goes first.
    listener.reset();
    fs::remove_all(dir.parent_path());
  }

  // A second launch from another thread; answers its request once the primary has it.
  std::optional<LaunchRequest> hand_over(const LaunchRequest& launch) {
    const std::size_t before = received.size();
    // Each acquire opens the lock file anew, and flock conflicts between separate opens even
    // within one process, so this behaves like a second process.
    auto second = std::async(std::launch::async, [&] { return SingleInstance::acquire(dir, launch); });
    // Waits for a growing count instead of a non-empty list, so the fixture can hand over several
    // launches in turn.
    const bool arrived = run_until([&] { return received.size() > before; });
    auto second_result = second.get();
    EXPECT_TRUE(second_result.ok()) << second_result.error().message;
    if (second_result.ok()) {
      EXPECT_EQ(second_result.value().role(), SingleInstance::Role::kSecondary);
    }
    return arrived ? std::optional(received.back()) : std::nullopt;
  }

  // A raw connection to the socket, as any local process could open.
  UniqueFd connect_raw() const {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
};

// Whether the primary has closed its end of `fd` (what is left unread is drained).
bool closed_by_primary(int fd) {
  char byte;
  // MSG_DONTWAIT lets run_until poll this. Zero is an orderly close; ECONNRESET appears when the
  // primary closed with bytes still unread, as can happen with an oversize message.
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
  Primary first;
  EXPECT_EQ(fs::status(first.dir).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto launch = first.hand_over({{"vellumora", "--x", "vellumora://share/a"}, "/home"});
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->args, (std::vector<std::string>{"vellumora", "--x", "vellumora://share/a"}));
  EXPECT_EQ(launch->cwd, "/home");
}

TEST(SingleInstance, ASecondLaunchWithBytesThatAreNotUtf8StillReachesTheFirst) {
  Primary first;
  const auto launch = first.hand_over({{"vellumora", "caf\xe9.pdf"}, "/home/\xff\xfe"});
  ASSERT_TRUE(launch.has_value());
  // 0xE9 opens a three-byte sequence that the dot breaks off, so one replacement character stands
  // in for it and the dot survives. 0xFF and 0xFE cannot occur in UTF-8 at all and are replaced
  // one by one.
  EXPECT_EQ(launch->args, (std::vector<std::string>{"vellumora", "caf\uFFFD.pdf"}));
  EXPECT_EQ(launch->cwd, "/home/\uFFFD\uFFFD");
}

TEST(SingleInstance, ASilentClientDoesNotHoldUpAHandOverBehindIt) {
  Primary first(60s);  // the silent client would hold a blocking reader far past the bound below
  const UniqueFd silent = first.connect_raw();
  // Waiting until the silent peer has been accepted makes sure that it is ahead of the hand-over.
  ASSERT_TRUE(run_until([&] { return first.listener->open_connections() == 1; }));

  const auto launch = first.hand_over({{"vellumora", "vellumora://share/b"}, "/"});
  ASSERT_TRUE(launch.has_value()) << "the hand-over waited behind the silent client";
  EXPECT_EQ(launch->args.back(), "vellumora://share/b");
  // The count is 1 because the finished hand-over has been closed and only the silent peer
  // remains, with most of its 60 seconds left.
  EXPECT_EQ(first.listener->open_connections(), 1u) << "the silent client is still being waited for";
  EXPECT_FALSE(closed_by_primary(silent.get()));
}

TEST(SingleInstance, BadConnectionsAreDroppedAndTheListenerGoesOn) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The rows cover the ways a connection can end without a launch: the timer, a parse failure, a
  // value of the wrong kind, and 71680 bytes against the limit of 65536.
  const std::vector<Case> cases = {
      {"silent past its time", ""},
      {"not JSON", "{not json\n"},
      {"JSON that is no object", "[\"vellumora\"]\n"},
      {"oversize without an end", std::string(70 * 1024, 'a')},
  };
  // The short time lets the silent row end by its timer well within the 5 seconds of run_until.
  Primary first(50ms);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UniqueFd peer = first.connect_raw();
    if (!c.bytes.empty()) {
      ASSERT_GT(::send(peer.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), 0);
    }
    ASSERT_TRUE(run_until([&] { return closed_by_primary(peer.get()); }));
    // Holds at once, because the entry and its descriptor go together on this same thread.
    EXPECT_EQ(first.listener->open_connections(), 0u);
  }
  EXPECT_TRUE(first.received.empty());
  // A proper launch after all the bad ones shows that the listening source is still attached.
  const auto launch = first.hand_over({{"vellumora"}, "/"});
  ASSERT_TRUE(launch.has_value());
}

TEST(SingleInstance, ANewPrimaryReplacesASocketLeftBehind) {
  char pattern[] = "/tmp/vmr-instance-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  {
    auto first = SingleInstance::acquire(dir, {});
    ASSERT_TRUE(first.ok());
  }  // lock released, socket file stays
  // The lock is free again, but binding would fail on the existing socket file if listen_on did
  // not unlink it first.
  auto again = SingleInstance::acquire(dir, {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value().role(), SingleInstance::Role::kPrimary);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vmr
