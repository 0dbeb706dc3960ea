// Test helper: writes gzip-compressed tar archives entry by entry, hostile ones included.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vmr::testing {

struct ArchiveEntry {
  std::string path;
  unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR, ...
  std::string data;          // file contents, or the link target
  unsigned mode = 0644;
  bool hardlink = false;  // a hard link to `data`
};

inline void write_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries) {
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  archive_write_open_filename(out, path.c_str());
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    if (e.hardlink) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.data.c_str());
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.c_str());
      if (e.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(out, entry);
    if (e.type == AE_IFREG && !e.hardlink) archive_write_data(out, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

// A build whose executable is a script printing its version.
inline std::vector<ArchiveEntry> build_entries(const std::string& version) {
  return {{"bin", AE_IFDIR, "", 0755},
          {"bin/vellumora", AE_IFREG, "#!/bin/sh\necho " + version + "\n", 0755},
          {"share/applications/vellumora.desktop", AE_IFREG, "[Desktop Entry]\n", 0644}};
}

}  // namespace vmr::testing
