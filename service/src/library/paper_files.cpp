/*
 * Stores each user's PDFs on disk as <root>/<user id>/<key>.pdf. An upload is written under an
 * incoming name in the same folder; keep() flushes it and renames it to its final name, and an
 * IncomingFile dropped before that deletes its own file. After a crash, reconcile() compares what
 * lies in the folders with the recorded keys and finishes or removes the leftovers. Folders get
 * mode 0700 and uploads 0600.
 */
#include "library/paper_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "core/errno_error.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kIncomingSuffix = ".part";
constexpr std::string_view kScratchPrefix = ".scratch-";
constexpr std::size_t kKeyBytes = 16;

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a terminating zero, hence the extra byte that pop_back takes off
  // again.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// Creates `folder` with mode 0700 whatever the umask; an existing one is left as it is.
vmr::Status make_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // mkdir applies the umask, which could take bits away from 0700; chmod sets the mode exactly.
    if (::chmod(folder.c_str(), 0700) != 0) return vmr::errno_error(errno, "protecting " + folder.string());
  } else if (errno != EEXIST) {
    return vmr::errno_error(errno, "creating " + folder.string());
  }
  return vmr::Ok{};
}

std::string incoming_name(std::string_view key) {
  return std::string(kIncomingPrefix) + std::string(key) + std::string(kIncomingSuffix);
}

// The key in a stored file's name ("<key>.pdf") or an incoming one's; empty for any other name.
std::string key_in(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return {};
  std::string_view key = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Only 32 lowercase hex digits count, the form new_file_key gives, so files with other names are
  // never taken for papers.
  bool hex =
      key.size() == kKeyBytes * 2 && key.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  return hex ? std::string(key) : std::string();
}

std::optional<std::int64_t> user_of(const std::string& folder_name) {
  std::int64_t id = 0;
  auto [end, error] = std::from_chars(folder_name.data(), folder_name.data() + folder_name.size(), id);
  // The whole name must be a positive number: "12" gives 12, while "12a", "0" and "-3" give
  // nothing.
  if (error != std::errc() || end != folder_name.data() + folder_name.size() || id <= 0) return std::nullopt;
  return id;
}

}  // namespace

// A moved-from path need not be empty, and a path left behind would make the old object's
// destructor delete the file; exchange empties it for certain.
IncomingFile::IncomingFile(IncomingFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      key_(std::move(other.key_)),
      fd_(std::move(other.fd_)),
      size_(other.size_) {}

IncomingFile& IncomingFile::operator=(IncomingFile&& other) noexcept {
  if (this != &other) {
    // The file this object held so far is deleted before it takes over the other one.
    discard();
    path_ = std::exchange(other.path_, {});
    key_ = std::move(other.key_);
    fd_ = std::move(other.fd_);
    size_ = other.size_;
  }
  return *this;
}

IncomingFile::~IncomingFile() { discard(); }

void IncomingFile::discard() {
  fd_.reset();
  // An empty path means the file was kept or moved away, so there is nothing to delete.
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

vmr::Status IncomingFile::write(std::string_view bytes) {
  if (!fd_.valid()) return vmr::Error{"writing an upload that is already closed"};
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return vmr::errno_error(errno, "writing " + path_.string());
    // write may take only part of the bytes; the loop goes on with the rest, and size_ counts what
    // was really written.
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return vmr::Ok{};
}

vmr::Status IncomingFile::finish() {
  // Already closed, so a second call does nothing and succeeds.
  if (!fd_.valid()) return vmr::Ok{};
  // The record will point at this file: its bytes must be on the disk before the record is.
  if (::fsync(fd_.get()) != 0) return vmr::errno_error(errno, "saving " + path_.string());
  // release() gives up the descriptor first, so it is not closed a second time even when close
  // fails.
  if (::close(fd_.release()) != 0) return vmr::errno_error(errno, "closing " + path_.string());
  return vmr::Ok{};
}

PaperFiles::PaperFiles(std::filesystem::path root) : root_(std::move(root)) {}

vmr::Result<std::filesystem::path> PaperFiles::user_folder(std::int64_t user_id) const {
  std::filesystem::path folder = root_ / std::to_string(user_id);
  // The root comes first, since mkdir does not create missing parents.
  for (const std::filesystem::path& directory : {root_, folder}) {
    if (vmr::Status made = make_private_folder(directory); !made) return made.error();
  }
  return folder;
}

vmr::Result<IncomingFile> PaperFiles::receive(std::int64_t user_id) const {
  vmr::Result<std::filesystem::path> folder = user_folder(user_id);
  if (!folder) return folder.error();
  std::string key = new_file_key();
  std::filesystem::path path = folder.value() / incoming_name(key);
  // O_EXCL makes an existing file of that name an error instead of overwriting it.
  vmr::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return vmr::errno_error(errno, "creating " + path.string());
  IncomingFile file(std::move(path), std::move(key), std::move(fd));
  // The IncomingFile already owns the path here, so a failure deletes the new file on return.
  if (::fchmod(file.fd_.get(), 0600) != 0)
    return vmr::errno_error(errno, "protecting " + file.path_.string());
  return file;
}

vmr::Status PaperFiles::keep(IncomingFile& file, std::int64_t user_id) const {
  if (file.path_.empty()) return vmr::Error{"keeping an upload that is gone"};
  if (vmr::Status finished = file.finish(); !finished) return finished;
  std::filesystem::path target = path_of(user_id, file.key_);
  // Both names lie in the same user folder, so the rename is atomic: the final name never shows a
  // half-written PDF.
  if (::rename(file.path_.c_str(), target.c_str()) != 0) {
    return vmr::errno_error(errno, "storing " + target.string());
  }
  // From here the file belongs to the store; without this the destructor would try to unlink the
  // old name. On the failures above the path stays set, so the upload is still deleted.
  file.path_.clear();
  return vmr::Ok{};
}

void PaperFiles::remove(std::int64_t user_id, std::string_view file_key) const {
  std::filesystem::path path = path_of(user_id, file_key);
  // A file already gone counts as removed; other failures are only logged, and the caller is not
  // told.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "error: %s\n", vmr::errno_error(errno, "removing " + path.string()).message.c_str());
  }
}

vmr::Result<vmr::UniqueFd> PaperFiles::scratch_file() const {
  if (vmr::Status made = make_private_folder(root_); !made) return made.error();
  std::string path = (root_ / (std::string(kScratchPrefix) + "XXXXXX")).string();
  // mkostemp replaces the X's in place, so path must be a writable string, and the unlink below
  // then uses the real name.
  vmr::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd.valid()) return vmr::errno_error(errno, "creating a scratch file in " + root_.string());
  // With the name gone, the file lives only as long as its descriptor, and the system frees it
  // even after a crash.
  if (::unlink(path.c_str()) != 0) return vmr::errno_error(errno, "unlinking " + path);
  return fd;
}

std::filesystem::path PaperFiles::path_of(std::int64_t user_id, std::string_view file_key) const {
  return root_ / std::to_string(user_id) / (std::string(file_key) + ".pdf");
}

// Must not run alongside uploads, whose incoming files would be removed as leftovers. A stored
// file without a record is deleted, an incoming file with a record gets its final name, and other
// incoming files are deleted. Files with unrelated names stay.
void PaperFiles::reconcile(const std::function<bool(std::int64_t, const std::string&)>& is_recorded) const {
  std::error_code error;
  auto remove = [&](const std::filesystem::path& path) {
    // remove gives false without an error when the file was already missing, which deserves no
    // warning.
    if (!std::filesystem::remove(path, error) && error) {
      std::fprintf(stderr, "warning: cannot remove %s: %s\n", path.c_str(), error.message().c_str());
    }
  };
  for (const auto& entry : std::filesystem::directory_iterator(root_, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(kScratchPrefix)) remove(entry.path());
    std::optional<std::int64_t> user_id = user_of(name);
    if (!user_id || !entry.is_directory(error)) continue;
    for (const auto& file : std::filesystem::directory_iterator(entry.path(), error)) {
      std::string file_name = file.path().filename().string();
      if (std::string key = key_in(file_name, "", ".pdf"); !key.empty()) {
        if (!is_recorded(*user_id, key)) remove(file.path());
      } else if (std::string incoming = key_in(file_name, kIncomingPrefix, kIncomingSuffix);
                 !incoming.empty() && is_recorded(*user_id, incoming)) {
        std::filesystem::rename(file.path(), path_of(*user_id, incoming), error);
        if (error)
          std::fprintf(stderr, "warning: cannot store %s: %s\n", file.path().c_str(),
                       error.message().c_str());
      } else if (file_name.starts_with(kIncomingPrefix)) {
        remove(file.path());
      }
    }
  }
}

std::string PaperFiles::new_file_key() { return random_hex(kKeyBytes); }

}  // namespace vmr::service::library
