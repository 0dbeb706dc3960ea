// Where the PDFs of the library live: one folder per user under <data dir>/library/<user id>/, each
// file named by a random key (never by anything the user chose), so that no name from outside ever
// becomes part of a path.
//
// An upload is written to an IncomingFile in the user's folder first (".incoming-<key>.part", its key
// chosen at once) and renamed to its final name "<key>.pdf" only after the transaction that records
// it has committed; an IncomingFile that is never kept removes itself. After a crash, start-up
// finishes what the records name and removes every other file (reconcile).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
  // The file key the stored file will have; the record names it.
  const std::string& key() const { return key_; }

 private:
  friend class PaperFiles;
  IncomingFile(std::filesystem::path path, std::string key, vmr::UniqueFd fd)
      : path_(std::move(path)), key_(std::move(key)), fd_(std::move(fd)) {}
  void discard();

  std::filesystem::path path_;  // empty once kept or moved from
  std::string key_;
  vmr::UniqueFd fd_;
  std::uint64_t size_ = 0;
};

class PaperFiles {
 public:
  // `root` is <data dir>/library; it is created (mode 0700) when first needed.
  explicit PaperFiles(std::filesystem::path root);

  // A new, empty file in the user's folder.
  vmr::Result<IncomingFile> receive(std::int64_t user_id) const;
  // Gives a finished incoming file its final name, as the stored file of its key. Call only once the
  // record naming that key is committed.
  vmr::Status keep(IncomingFile& file, std::int64_t user_id) const;
  // Removes a stored file; a file already gone is not an error. Failures are logged, not returned:
  // the record is gone already and the file can only be left behind.
  void remove(std::int64_t user_id, std::string_view file_key) const;

  // A new empty file for work in progress (an export being written), already unlinked: it takes
  // disk space, never memory, and is gone when the descriptor is closed, whatever happens.
  vmr::Result<vmr::UniqueFd> scratch_file() const;

  std::filesystem::path path_of(std::int64_t user_id, std::string_view file_key) const;
  const std::filesystem::path& root() const { return root_; }

  // What an earlier run left half done, put right at start-up, before requests are served: an
  // incoming file whose key `is_recorded` (the run stopped between the commit and the rename) gets
  // its final name; every other incoming file, every stored file whose key is not recorded and every
  // scratch file is removed. `is_recorded(user_id, key)`.
  void reconcile(const std::function<bool(std::int64_t, const std::string&)>& is_recorded) const;

  // A new random file key (32 hex digits).
  static std::string new_file_key();

 private:
  vmr::Result<std::filesystem::path> user_folder(std::int64_t user_id) const;

  std::filesystem::path root_;
};

}  // namespace vmr::service::library
