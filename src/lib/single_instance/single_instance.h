// One running client per user: a lock file plus a Unix-domain socket in the user's runtime
// directory. Works with or without a session bus.
//
// The first process takes the lock and listens on the socket (primary). A later launch finds the
// lock taken, hands its argument list and working directory to the primary over the socket and is
// told to end (secondary). Only a peer running as the same user is listened to. The primary reads
// the connections without blocking (launch_listener.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vmr {

struct LaunchRequest {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  enum class Role { kPrimary, kSecondary };

  // `dir` is created (mode 0700) when missing. As secondary, `launch` has been delivered when this
  // returns. Errors: the directory, lock or socket could not be set up, or the primary never
  // answered.
  static Result<SingleInstance> acquire(const std::filesystem::path& dir, const LaunchRequest& launch);

  Role role() const { return role_; }

  // Primary: the listening socket, to watch for readability from the main loop.
  int listen_fd() const { return listener_.get(); }

  // Primary: accepts one pending connection, non-blocking. nullopt when none is pending; an invalid
  // descriptor when the peer runs as another user (it is closed at once).
  std::optional<UniqueFd> accept_peer() const;

 private:
  SingleInstance(Role role, UniqueFd lock, UniqueFd listener)
      : role_(role), lock_(std::move(lock)), listener_(std::move(listener)) {}

  Role role_;
  UniqueFd lock_;
  UniqueFd listener_;
};

// One launch request as it arrives on a non-blocking connection: a JSON line of at most 64 KiB.
class LaunchMessage {
 public:
  enum class Progress { kMore, kComplete, kFailed };

  // Reads what `fd` has now. kFailed for an error, an oversize message or an end without bytes.
  Progress read_from(int fd);
  // Once complete: the request, or nullopt when the bytes are not one.
  std::optional<LaunchRequest> request() const;

 private:
  std::string bytes_;
};

}  // namespace vmr
