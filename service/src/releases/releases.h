// Desktop releases kept in the data directory and offered to clients.
//
//   <data>/releases/<platform>/latest.json              the manifest the clients read
//   <data>/releases/<platform>/<version>/<archive>      the signed build it names
//
// GET /releases/<platform>/latest.json answers the manifest, or 204 when nothing has been published
// for the platform; GET /releases/<platform>/<version>/<archive> answers the build. Every segment is
// a plain name; nothing outside the releases folder is read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/problem.h"
#include "http/reply.h"

namespace vmr::service::releases {

inline constexpr std::string_view kPathPrefix = "/releases/";

struct Publication {
  std::string platform = "linux";          // the endpoint's folder
  std::string build_key = "linux-x86_64";  // the manifest's key for the build
  std::filesystem::path archive;
  std::filesystem::path signature;  // the minisign signature file
  std::string version;
  std::optional<std::string> notes;
  std::string pub_date;  // RFC 3339
};

class ReleaseStore {
 public:
  explicit ReleaseStore(std::filesystem::path root) : root_(std::move(root)) {}

  // Answers a GET or HEAD of a decoded path that starts with kPathPrefix.
  http::Outcome<http::Reply> serve(std::string_view path) const;

  // Copies the archive in and then replaces the platform's manifest in one rename, so clients
  // never read a manifest naming a file that is not there yet. Returns the manifest written.
  vmr::Result<std::string> publish(const Publication& publication) const;

 private:
  std::filesystem::path root_;
};

}  // namespace vmr::service::releases
