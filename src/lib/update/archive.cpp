/*
 * Unpacks a gzip-compressed tar in two passes over the same file. The first walks the headers,
 * checks each entry's name, type and link target, and adds up count and size; the second opens the
 * file again, repeats the entry check and writes through libarchive's disk writer. A bad last
 * entry is therefore found before the destination is touched. Each pass needs a reader of its own,
 * because a reader moves only forward.
 */
#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace vmr {
namespace fs = std::filesystem;
namespace {

// Reading and writing handles share the type `archive`, so the pointer type is what pairs each one
// with its own free function.
struct ReaderDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
using ReaderPtr = std::unique_ptr<archive, ReaderDeleter>;
using WriterPtr = std::unique_ptr<archive, WriterDeleter>;

const Error kRefused{"更新包内容不安全，已拒绝安装"};

Result<ReaderPtr> open_reader(const fs::path& path) {
  ReaderPtr reader(archive_read_new());
  if (!reader) return Error{"cannot read the update archive"};
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The message is copied into a string before `reader` goes out of scope, since the text belongs
  // to the handle.
  if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
    return Error{std::string("cannot read the update archive: ") + archive_error_string(reader.get())};
  return reader;
}

// A relative path that stays below the archive's root, written without "." or ".." tricks.
bool is_contained(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  // Whole components are compared: "a..b" passes, while "a/../b" is refused even though it would
  // resolve inside the root.
  for (const fs::path& part : relative)
    if (part == "..") return false;
  return true;
}

bool link_target_is_contained(const fs::path& entry, const char* target) {
  if (!target || !*target) return false;
  const fs::path link(target);
  if (link.is_absolute()) return false;
  // Resolved from the folder that holds the link, as the system does it. For the entry
  // "share/out", "../bin/x" becomes "bin/x" and passes; "../../escaped" becomes "../escaped" and
  // is refused.
  const fs::path resolved = (entry.parent_path() / link).lexically_normal();
  return is_contained(resolved) || resolved == ".";
}

Status check_entry(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (!name) return kRefused;
  const fs::path path(name);
  if (!is_contained(path)) return kRefused;
  // A hard link can carry the type of a regular file, so the switch below would let it through.
  if (archive_entry_hardlink(entry)) return kRefused;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return Ok{};
    case AE_IFLNK:
      return link_target_is_contained(path, archive_entry_symlink(entry)) ? Status(Ok{}) : Status(kRefused);
    default:
      return kRefused;  // devices, FIFOs, sockets
  }
}

// Pass one: every header is read and checked; no data is written anywhere.
Status check_all(const fs::path& path, const ArchiveLimits& limits) {
  auto reader = open_reader(path);
  if (!reader) return reader.error();
  archive_entry* entry = nullptr;
  std::size_t count = 0;
  std::uint64_t total = 0;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(reader.value().get(), &entry)) == ARCHIVE_OK) {
    if (auto ok = check_entry(entry); !ok) return ok;
    const auto size = archive_entry_size(entry);
    // The declared size is signed; a negative one counts as zero instead of turning into a huge
    // unsigned number.
    total += size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // Exactly `max_entries` entries or `max_total_bytes` bytes still pass; with the default, the
    // 20001st entry fails.
    if (++count > limits.max_entries || total > limits.max_total_bytes) return Error{"更新包过大"};
  }
  // The loop stops on any result but ARCHIVE_OK, so a libarchive warning counts as damage too;
  // only a proper end of archive passes.
  if (rc != ARCHIVE_EOF) return Error{"更新包已损坏"};
  if (count == 0) return Error{"更新包为空"};
  return Ok{};
}

// Copies one entry block by block. Each block brings its offset, so gaps in a sparse file stay
// where they were.
Status copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK)
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
      return Error{std::string("cannot write the update: ") + archive_error_string(writer)};
  if (rc != ARCHIVE_EOF) return Error{"更新包已损坏"};
  return Ok{};
}

}  // namespace

Status unpack_archive(const fs::path& archive_path, const fs::path& destination,
                      const ArchiveLimits& limits) {
  if (auto ok = check_all(archive_path, limits); !ok) return ok;
  auto reader = open_reader(archive_path);
  if (!reader) return reader.error();
  WriterPtr writer(archive_write_disk_new());
  // The secure flags repeat pass one's checks at write time: no "..", nothing written through a
  // link. Absolute names were refused in pass one; the ones written here are the destination's own.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(reader.value().get(), &entry)) == ARCHIVE_OK) {
    // Must come before the pathname is replaced: the joined path may be absolute, which the check
    // refuses.
    if (auto ok = check_entry(entry); !ok) return ok;
    const std::string target = (destination / archive_entry_pathname(entry)).string();
    archive_entry_set_pathname(entry, target.c_str());
    // Drops set-id and sticky bits and the write bits of group and others: 04777 becomes 0755,
    // 0666 becomes 0644.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return Error{std::string("cannot write the update: ") + archive_error_string(writer.get())};
    if (archive_entry_size(entry) > 0)
      if (auto ok = copy_data(reader.value().get(), writer.get()); !ok) return ok;
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return Error{std::string("cannot write the update: ") + archive_error_string(writer.get())};
  }
  if (rc != ARCHIVE_EOF) return Error{"更新包已损坏"};
  // Closing applies work the writer put off, such as final folder permissions, so its result
  // counts; the deleter would discard an error.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return Error{std::string("cannot write the update: ") + archive_error_string(writer.get())};
  return Ok{};
}

}  // namespace vmr
