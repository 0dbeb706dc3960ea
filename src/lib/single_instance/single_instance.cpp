/*
 * Makes the process that holds an exclusive file lock the listener on a Unix socket, and every
 * launch that finds the lock taken a client of it. The winner replaces the socket file and
 * listens; the others send their launch as one JSON line and come back without descriptors. On the
 * receiving side accept_peer filters connections by user, and LaunchMessage gathers bytes across
 * calls until the line is complete. The lock alone decides the role, so a socket file left on disk
 * does not mislead a new launch.
 */
#include "single_instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/errno_error.h"

namespace vmr {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr auto kPrimaryStartWait = std::chrono::seconds(5);

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit as well, so a path exactly as long as sun_path is already too
  // long; the copy below includes that zero.
  if (text.size() >= sizeof address.sun_path) return Error{"socket path too long: " + text};
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Result<UniqueFd> listen_on(const fs::path& path) {
  auto address = socket_address(path);
  if (!address) return address.error();
  ::unlink(path.c_str());  // a socket left by a process that died; we hold the lock, so it is not live
  // Non-blocking, so that accept_peer returns at once when the queue is empty.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return errno_error(errno, "socket");
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0)
    return errno_error(errno, path.string());
  if (::listen(fd.get(), 8) != 0) return errno_error(errno, path.string());
  return fd;
}

Status send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that would end the
    // process. A send may take only part of the bytes, and the loop goes on with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno, "send");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok{};
}

// Connects to the primary, retrying while it is still starting (lock taken, socket not yet bound).
Status hand_over(const fs::path& path, const LaunchRequest& launch) {
  auto address = socket_address(path);
  if (!address) return address.error();
  const auto deadline = std::chrono::steady_clock::now() + kPrimaryStartWait;
  for (;;) {
    // Each attempt gets a fresh socket, because the state of one whose connect failed is not
    // specified.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return errno_error(errno, "socket");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) == 0) {
      // Arguments and directories are bytes, not always UTF-8: invalid sequences travel replaced
      // rather than ending this launch before the running window is asked forward.
      const std::string message = nlohmann::json{{"args", launch.args}, {"cwd", launch.cwd}}.dump(
                                      -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                  "\n";
      // There is no retry once connected. Success means the system took the bytes, not that the
      // primary has read or understood them.
      return send_all(fd.get(), message);
    }
    // Looked at only after a failed attempt, so at least one is made. With 50 ms pauses the 5
    // seconds allow for roughly 100 attempts.
    if (std::chrono::steady_clock::now() > deadline)
      return Error{"the running instance does not answer: " + std::string(std::strerror(errno))};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The system records the peer's user when it connects, so the message itself has no say in it. A
// failed query counts as another user.
bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

}  // namespace

Result<SingleInstance> SingleInstance::acquire(const fs::path& dir, const LaunchRequest& launch) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{dir.string() + ": " + ec.message()};
  ::chmod(dir.c_str(), 0700);

  UniqueFd lock(::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid()) return errno_error(errno, (dir / "instance.lock").string());
  const fs::path socket_path = dir / "instance.sock";
  // The lock belongs to the open descriptor and is released by the system when its holder ends,
  // even by a crash, so the lock file can stay on disk for good.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return errno_error(errno, "lock");
    if (auto sent = hand_over(socket_path, launch); !sent) return sent.error();
    return SingleInstance(Role::kSecondary, UniqueFd(), UniqueFd());
  }
  auto listener = listen_on(socket_path);
  if (!listener) return listener.error();
  // The object takes the lock along: this process stays primary only as long as the returned
  // object lives.
  return SingleInstance(Role::kPrimary, std::move(lock), std::move(listener).value());
}

std::optional<UniqueFd> SingleInstance::accept_peer() const {
  UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!peer.valid()) return std::nullopt;
  // An empty descriptor, unlike nullopt, tells the caller's loop that more connections may be
  // waiting.
  if (!same_user(peer.get())) return UniqueFd();
  return peer;
}

LaunchMessage::Progress LaunchMessage::read_from(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more for now; bytes_ keeps what has come so far and the next call appends to it.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::kMore;
    if (n < 0) return Progress::kFailed;
    if (n == 0) return bytes_.empty() ? Progress::kFailed : Progress::kComplete;  // ended without a newline
    bytes_.append(buffer, static_cast<std::size_t>(n));
    // Tested after appending and before looking for the end: 65536 bytes pass and 65537 fail even
    // with a final newline. As a read adds at most 4096 bytes, bytes_ stays bounded.
    if (bytes_.size() > kMaxMessage) return Progress::kFailed;
    // Looking at the last byte is enough for hand_over's line, since JSON escapes newlines inside
    // strings and the only raw one is the terminator.
    if (bytes_.back() == '\n') return Progress::kComplete;
  }
}

std::optional<LaunchRequest> LaunchMessage::request() const {
  // The false turns exceptions off: malformed text gives a discarded value, which is no object and
  // so ends as nullopt.
  const auto parsed = nlohmann::json::parse(bytes_, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  LaunchRequest launch;
  // Missing or wrongly typed members are passed over: {} is a valid empty launch, and ["a", 1,
  // "b"] gives the arguments "a" and "b".
  if (const auto args = parsed.find("args"); args != parsed.end() && args->is_array())
    for (const auto& arg : *args)
      if (arg.is_string()) launch.args.push_back(arg.get<std::string>());
  if (const auto cwd = parsed.find("cwd"); cwd != parsed.end() && cwd->is_string())
    launch.cwd = cwd->get<std::string>();
  return launch;
}

}  // namespace vmr
