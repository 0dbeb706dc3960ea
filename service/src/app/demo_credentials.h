// The demo account's sign-in, kept in the data directory so that every start can point to it again
// (a new user who missed the first run can still sign in). The password is written only to this file,
// which is private to the user; it never goes to stdout, stderr or the request log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::app {

inline constexpr const char* kDemoCredentialsFileName = "demo-account.txt";

struct DemoCredentials {
  std::string email;
  std::string password;
};

// `data_dir`/demo-account.txt.
std::filesystem::path demo_credentials_path(const std::filesystem::path& data_dir);

// Writes "email=…" and "password=…" lines (after a comment) to demo_credentials_path(data_dir),
// replacing any earlier file as a whole: the text goes to a new file created with mode 0600, which is
// then renamed over the old one, so a reader never sees half a file nor a file readable by others.
vmr::Status write_demo_credentials(const std::filesystem::path& data_dir, const DemoCredentials& credentials);

// The credentials in demo_credentials_path(data_dir); nullopt when the file is missing or lacks either
// line.
std::optional<DemoCredentials> read_demo_credentials(const std::filesystem::path& data_dir);

}  // namespace vmr::service::app
