#include "library/paper_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/errno_error.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kIncomingSuffix = ".part";
constexpr std::size_t kKeyBytes = 16;

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace

IncomingFile::IncomingFile(IncomingFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)), size_(other.size_) {}

IncomingFile& IncomingFile::operator=(IncomingFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
    size_ = other.size_;
  }
  return *this;
}

IncomingFile::~IncomingFile() { discard(); }

void IncomingFile::discard() {
  fd_.reset();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

vmr::Status IncomingFile::write(std::string_view bytes) {
  if (!fd_.valid()) return vmr::Error{"writing an upload that is already closed"};
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return vmr::errno_error(errno, "writing " + path_.string());
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return vmr::Ok{};
}

vmr::Status IncomingFile::finish() {
  if (!fd_.valid()) return vmr::Ok{};
  // The record will point at this file: its bytes must be on the disk before the record is.
  if (::fsync(fd_.get()) != 0) return vmr::errno_error(errno, "saving " + path_.string());
  if (::close(fd_.release()) != 0) return vmr::errno_error(errno, "closing " + path_.string());
  return vmr::Ok{};
}

PaperFiles::PaperFiles(std::filesystem::path root) : root_(std::move(root)) {}

vmr::Result<std::filesystem::path> PaperFiles::user_folder(std::int64_t user_id) const {
  std::filesystem::path folder = root_ / std::to_string(user_id);
  for (const std::filesystem::path& directory : {root_, folder}) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      return vmr::errno_error(errno, "creating " + directory.string());
    }
  }
  return folder;
}

vmr::Result<IncomingFile> PaperFiles::receive(std::int64_t user_id) const {
  vmr::Result<std::filesystem::path> folder = user_folder(user_id);
  if (!folder) return folder.error();
  std::filesystem::path path =
      folder.value() / (std::string(kIncomingPrefix) + random_hex(kKeyBytes) + std::string(kIncomingSuffix));
  vmr::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return vmr::errno_error(errno, "creating " + path.string());
  return IncomingFile(std::move(path), std::move(fd));
}

vmr::Status PaperFiles::keep(IncomingFile& file, std::int64_t user_id, std::string_view file_key) const {
  if (file.path_.empty()) return vmr::Error{"keeping an upload that is gone"};
  if (vmr::Status finished = file.finish(); !finished) return finished;
  std::filesystem::path target = path_of(user_id, file_key);
  if (::rename(file.path_.c_str(), target.c_str()) != 0) {
    return vmr::errno_error(errno, "storing " + target.string());
  }
  file.path_.clear();
  return vmr::Ok{};
}

void PaperFiles::remove(std::int64_t user_id, std::string_view file_key) const {
  std::filesystem::path path = path_of(user_id, file_key);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "error: %s\n", vmr::errno_error(errno, "removing " + path.string()).message.c_str());
  }
}

std::filesystem::path PaperFiles::path_of(std::int64_t user_id, std::string_view file_key) const {
  return root_ / std::to_string(user_id) / (std::string(file_key) + ".pdf");
}

void PaperFiles::remove_leftovers() const {
  std::error_code error;
  for (const auto& folder : std::filesystem::directory_iterator(root_, error)) {
    if (!folder.is_directory(error)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(), error)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(kIncomingPrefix) && name.ends_with(kIncomingSuffix)) {
        std::filesystem::remove(entry.path(), error);
      }
    }
  }
}

std::string PaperFiles::new_file_key() { return random_hex(kKeyBytes); }

}  // namespace vmr::service::library
