// Where the PDFs of the library live: one folder per user under <data dir>/library/<user id>/, each
// file named by a random key (never by anything the user chose), so that no name from outside ever
// becomes part of a path.
//
// An upload is written to an IncomingFile in the user's folder first and renamed to its final name
// once its record is stored; an IncomingFile that is never kept removes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vmr::service::library {

// A file being received. Move-only; removes its file on destruction unless kept.
class IncomingFile {
 public:
  IncomingFile(IncomingFile&& other) noexcept;
  IncomingFile& operator=(IncomingFile&& other) noexcept;
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;
  ~IncomingFile();

  // Appends `bytes`.
  vmr::Status write(std::string_view bytes);
  // Flushes the bytes to the disk and closes the file; call before reading it back or keeping it.
  vmr::Status finish();

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class PaperFiles;
  IncomingFile(std::filesystem::path path, vmr::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  void discard();

  std::filesystem::path path_;  // empty once kept or moved from
  vmr::UniqueFd fd_;
  std::uint64_t size_ = 0;
};

class PaperFiles {
 public:
  // `root` is <data dir>/library; it is created (mode 0700) when first needed.
  explicit PaperFiles(std::filesystem::path root);

  // A new, empty file in the user's folder.
  vmr::Result<IncomingFile> receive(std::int64_t user_id) const;
  // Gives a finished incoming file its final name, as the stored file of `file_key`.
  vmr::Status keep(IncomingFile& file, std::int64_t user_id, std::string_view file_key) const;
  // Removes a stored file; a file already gone is not an error. Failures are logged, not returned:
  // the record is gone already and the file can only be left behind.
  void remove(std::int64_t user_id, std::string_view file_key) const;

  std::filesystem::path path_of(std::int64_t user_id, std::string_view file_key) const;
  const std::filesystem::path& root() const { return root_; }

  // Removes incoming files that an earlier run left behind (it stopped during an upload). Call at
  // start-up, before requests are served.
  void remove_leftovers() const;

  // A new random file key (32 hex digits).
  static std::string new_file_key();

 private:
  vmr::Result<std::filesystem::path> user_folder(std::int64_t user_id) const;

  std::filesystem::path root_;
};

}  // namespace vmr::service::library
