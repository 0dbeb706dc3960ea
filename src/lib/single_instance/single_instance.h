// One running client per user: a lock file plus a Unix-domain socket in the user's runtime
// directory. Works with or without a session bus.
//
// The first process takes the lock and listens on the socket (primary). A later launch finds the
// lock taken, hands its argument list and working directory to the primary over the socket and is
// told to end (secondary). Only a peer running as the same user is listened to.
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

  // Primary: accepts one pending connection and reads its request. nullopt when nothing valid came
  // (no connection, another user's process, malformed data).
  std::optional<LaunchRequest> accept_launch() const;

 private:
  SingleInstance(Role role, UniqueFd lock, UniqueFd listener)
      : role_(role), lock_(std::move(lock)), listener_(std::move(listener)) {}

  Role role_;
  UniqueFd lock_;
  UniqueFd listener_;
};

}  // namespace vmr
