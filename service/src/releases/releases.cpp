/*
 * Stores desktop builds under a root folder and answers requests for them. Publishing checks its
 * input, copies the archive into the folder for its platform and version, and last replaces the
 * platform's latest.json, which points at that copy. Serving splits the request path into segments
 * and maps two of them to the manifest and three to an archive. The two sides share only the files
 * on disk, with no state in memory, so a separate process can publish while the service runs.
 */
#include "releases/releases.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

namespace vmr::service::releases {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kMaxSignatureBytes = 4096;

// A name that is safe as one path segment and in a URL without escaping.
bool is_plain_name(std::string_view name) {
  // "." and ".." consist of allowed characters, so the loop below would accept them; as path
  // segments they would name the folder itself or its parent.
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-' || c == '_' || c == '+'))
      return false;
  return true;
}

// Strict enough that the version can name a folder: a semantic version without leading zeros.
bool is_version(const std::string& text) {
  static const std::regex pattern(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$)");
  return text.size() <= 128 && std::regex_match(text, pattern);
}

// The parts are views into the given path and are valid only as long as its text. An empty part in
// the middle is kept, so "a//b" gives "a", "" and "b", and is_plain_name then refuses it. One
// trailing slash adds no part.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto end = path.find('/');
    parts.push_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

// Compares the shape only: four lines, with the two comment lines in their places. getline drops
// line ends, so a final newline makes no difference to the count.
bool looks_like_signature(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  return lines.size() == 4 && lines[0].starts_with("untrusted comment: ") &&
         lines[2].starts_with("trusted comment: ");
}

// Writes a sibling file and renames it over the target, so a reader sees either the old text or
// the new. Being in the same folder keeps the rename within one file system. The inner scope
// closes the stream before the sync, and the sync comes before the rename so that the new name
// doesn't reach the disk ahead of its contents.
vmr::Status write_atomically(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return vmr::Error{"cannot write " + temporary.string()};
  }
  if (int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) return vmr::Error{path.string() + ": " + error.message()};
  return vmr::Ok{};
}

std::string base64(const std::string& bytes) {
  // The encoded length from libsodium counts a terminating NUL: 3 bytes need 4 characters, so the
  // buffer is 5 long and is cut to 4 at the end.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

http::Outcome<http::Reply> ReleaseStore::serve(std::string_view path) const {
  path.remove_prefix(kPathPrefix.size());
  const auto parts = segments(path);
  for (std::string_view part : parts)
    if (!is_plain_name(part)) return http::not_found();
  fs::path file;
  if (parts.size() == 2 && parts[1] == "latest.json") {
    file = root_ / parts[0] / "latest.json";
    std::error_code error;
    // Having no manifest is a normal answer here, 204 and not 404, so a client can tell "nothing
    // published" from a wrong address.
    if (!fs::is_regular_file(file, error)) return http::Reply::empty(204);
    vmr::Result<http::Reply> reply = http::Reply::file_at(file, "application/json");
    if (!reply) return http::Reply::empty(204);  // replaced or removed while being read
    reply.value().with_header("Cache-Control", "no-cache");
    return std::move(reply).value();
  }
  if (parts.size() != 3) return http::not_found();
  file = root_ / parts[0] / parts[1] / parts[2];
  std::error_code error;
  // is_regular_file follows links, so the symlink test is what turns away a link to a regular
  // file.
  if (fs::is_symlink(file, error) || !fs::is_regular_file(file, error)) return http::not_found();
  vmr::Result<http::Reply> reply = http::Reply::file_at(file, "application/gzip");
  if (!reply) return http::not_found();
  return std::move(reply).value();
}

vmr::Result<std::string> ReleaseStore::publish(const Publication& publication) const {
  if (!is_version(publication.version)) return vmr::Error{"not a semantic version: " + publication.version};
  if (!is_plain_name(publication.platform) || !is_plain_name(publication.build_key))
    return vmr::Error{"invalid platform name"};
  // Only the last component goes into the store and the URL: /tmp/out/app.tar.gz becomes
  // /releases/linux/1.2.0/app.tar.gz.
  const std::string archive_name = publication.archive.filename().string();
  if (!is_plain_name(archive_name)) return vmr::Error{"the archive's file name must be a plain name"};
  std::error_code error;
  if (!fs::is_regular_file(publication.archive, error))
    return vmr::Error{"no such archive: " + publication.archive.string()};
  // The size is checked before the whole file is read into memory. If file_size fails it returns
  // the largest value, which also lands in this error.
  if (!fs::is_regular_file(publication.signature, error) ||
      fs::file_size(publication.signature, error) > kMaxSignatureBytes)
    return vmr::Error{"no signature file: " + publication.signature.string()};
  std::ifstream in(publication.signature, std::ios::binary);
  const std::string signature((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!looks_like_signature(signature))
    return vmr::Error{"not a minisign signature file: " + publication.signature.string()};

  const fs::path folder = root_ / publication.platform / publication.version;
  fs::create_directories(folder, error);
  if (error) return vmr::Error{folder.string() + ": " + error.message()};
  const fs::path copied = folder / archive_name;
  // The copy grows under a ".part" name and takes its real name once complete. Publishing the same
  // version and file name again replaces the earlier archive.
  const fs::path partial = copied.string() + ".part";
  fs::copy_file(publication.archive, partial, fs::copy_options::overwrite_existing, error);
  if (error) return vmr::Error{copied.string() + ": " + error.message()};
  fs::rename(partial, copied, error);
  if (error) return vmr::Error{copied.string() + ": " + error.message()};

  // Built from nothing each time, so it lists just this build_key; entries from an earlier
  // manifest of the platform are not carried over.
  nlohmann::json manifest{{"version", publication.version}, {"pub_date", publication.pub_date}};
  if (publication.notes) manifest["notes"] = *publication.notes;
  manifest["platforms"][publication.build_key] = {{"url", std::string(kPathPrefix) + publication.platform +
                                                              "/" + publication.version + "/" + archive_name},
                                                  {"signature", base64(signature)}};
  const std::string text = manifest.dump(2) + "\n";
  if (vmr::Status written = write_atomically(root_ / publication.platform / "latest.json", text); !written)
    return written.error();
  return text;
}

}  // namespace vmr::service::releases
