#include "commands/pdf_store/pdf_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "commands/common/file_io.h"
#include "commands/pdf_store/unicode_text.h"
#include "core/errno_error.h"

namespace vmr::pdf_store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSettingFileName = "pdf-folder.txt";
constexpr std::string_view kPickerTitle = "选择 PDF 保存文件夹";
constexpr std::string_view kFallbackName = "paper.pdf";
constexpr std::string_view kPdfEnding = ".pdf";
constexpr std::size_t kMaxNameLength = 180;
constexpr std::string_view kPickerAlreadyOpen = "文件夹选择窗口已打开";

// The picker waits in a nested main loop, where another call to choose a folder can arrive; only one
// picker is shown at a time. Main thread only, like every command.
bool picker_open = false;

class PickerOpen {
 public:
  PickerOpen() { picker_open = true; }
  PickerOpen(const PickerOpen&) = delete;
  PickerOpen& operator=(const PickerOpen&) = delete;
  ~PickerOpen() { picker_open = false; }
};

// Paths travel to the page as text; names that are not UTF-8 get replacement characters.
std::string path_text(const fs::path& path) { return unicode::to_utf8_lossy(path.native()); }

std::string paper_prefix(std::int64_t paper_id) { return std::to_string(paper_id) + "_"; }

bool is_existing_directory(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file_at(int dir_fd, const char* name) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool ends_with_pdf_ignoring_case(std::string_view name) {
  if (name.size() < kPdfEnding.size()) return false;
  const std::string_view ending = name.substr(name.size() - kPdfEnding.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = ending[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kPdfEnding[i]) return false;
  }
  return true;
}

// Whether a folder entry belongs to the paper: the prefix identifies it, the rest of the name is
// the user's to change as long as it stays a PDF.
bool is_paper_file_name(std::string_view raw_name, std::string_view prefix) {
  const std::string name = unicode::to_utf8_lossy(raw_name);
  return name.starts_with(prefix) && ends_with_pdf_ignoring_case(name);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Names of the paper's files directly in `folder`, in the order the file system lists them.
// Entries that cannot be examined (a dangling link, a file removed meanwhile) are skipped.
Result<std::vector<std::string>> list_paper_files(const fs::path& folder, std::int64_t paper_id) {
  const DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return errno_error(errno, folder.native());
  const std::string prefix = paper_prefix(paper_id);
  std::vector<std::string> names;
  // readdir gives NULL both at the end and on an error; a failing entry ends the walk like the end.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!is_paper_file_name(name, prefix)) continue;
    if (!is_regular_file_at(::dirfd(dir.get()), entry->d_name)) continue;
    names.emplace_back(name);
  }
  return names;
}

fs::path paper_file_path(const fs::path& folder, std::int64_t paper_id, std::string_view filename) {
  return folder / (paper_prefix(paper_id) + safe_pdf_name(filename));
}

Result<std::optional<fs::path>> read_saved_folder(const fs::path& setting_file) {
  if (!path_exists(setting_file)) return std::optional<fs::path>{};
  auto content = file_io::read_file(setting_file);
  if (!content) return content.error();
  if (!unicode::is_valid_utf8(content.value()))
    return Error{setting_file.native() + ": 内容不是有效的 UTF-8 文本"};
  const std::u32string text = unicode::decode_lossy(content.value());
  const fs::path folder = unicode::encode(unicode::trim_white_space(text));
  // The file holds an absolute path; anything else would depend on the host's working directory.
  if (!folder.is_absolute() || !is_existing_directory(folder)) return std::optional<fs::path>{};
  return std::optional<fs::path>{folder};
}

Result<MaybePath> as_text(const Result<std::optional<fs::path>>& path) {
  if (!path) return path.error();
  if (!path.value()) return MaybePath{};
  return MaybePath{path_text(*path.value())};
}

}  // namespace

Result<fs::path> pdf_folder_config_path(const Platform& platform) {
  auto dir = platform.app_config_dir();
  if (!dir) return dir.error();
  return dir.value() / kSettingFileName;
}

Result<std::optional<fs::path>> load_pdf_folder(const Platform& platform, FsScope& scope) {
  auto setting_file = pdf_folder_config_path(platform);
  if (!setting_file) return setting_file.error();
  auto folder = read_saved_folder(setting_file.value());
  if (!folder || !folder.value()) return folder;
  if (auto granted = scope.grant_recursive(*folder.value()); !granted) return granted.error();
  return folder;
}

std::string safe_pdf_name(std::string_view name) {
  std::u32string text = unicode::decode_lossy(name);
  for (char32_t& c : text) {
    const bool reserved = c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' ||
                          c == U'?' || c == U'\\' || c == U'|';
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (reserved || control) c = U'_';
  }

  std::u32string_view trimmed = unicode::trim_white_space(text);
  // Trailing dots and spaces vanish on some file systems, and leading dots hide the file.
  while (!trimmed.empty() && (trimmed.front() == U'.' || trimmed.front() == U' ')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == U'.' || trimmed.back() == U' ')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::string(kFallbackName);

  std::string result = unicode::encode(trimmed);
  std::size_t length = trimmed.size();
  if (!ends_with_pdf_ignoring_case(result)) {
    result += kPdfEnding;
    length += kPdfEnding.size();
  }
  if (length <= kMaxNameLength) return result;

  const std::u32string_view stem = trimmed.substr(0, kMaxNameLength - kPdfEnding.size());
  return unicode::encode(stem) + std::string(kPdfEnding);
}

Result<MaybePath> get_pdf_folder(const Platform& platform, FsScope& scope) {
  return as_text(load_pdf_folder(platform, scope));
}

Result<MaybePath> choose_pdf_folder(Platform& platform, FsScope& scope) {
  if (picker_open) return Error{std::string(kPickerAlreadyOpen)};
  const std::optional<fs::path> chosen = [&] {
    const PickerOpen open;
    return platform.pick_folder(kPickerTitle);
  }();
  if (!chosen) return MaybePath{};

  auto setting_file = pdf_folder_config_path(platform);
  if (!setting_file) return setting_file.error();
  if (const fs::path parent = setting_file.value().parent_path(); !parent.empty()) {
    if (auto created = file_io::create_directories(parent); !created) return created.error();
  }
  const std::string folder_text = path_text(*chosen);
  if (auto written = file_io::write_file(setting_file.value(), folder_text); !written) return written.error();
  if (auto granted = scope.grant_recursive(*chosen); !granted) return granted.error();
  return MaybePath{folder_text};
}

Result<MaybePath> prepare_local_pdf_path(const Platform& platform, FsScope& scope, std::int64_t paper_id,
                                         std::string_view filename) {
  auto folder = load_pdf_folder(platform, scope);
  if (!folder) return folder.error();
  if (!folder.value()) return MaybePath{};
  return MaybePath{path_text(paper_file_path(*folder.value(), paper_id, filename))};
}

Result<MaybePath> find_local_pdf(const Platform& platform, FsScope& scope, std::int64_t paper_id,
                                 std::string_view filename) {
  auto folder = load_pdf_folder(platform, scope);
  if (!folder) return folder.error();
  if (!folder.value()) return MaybePath{};

  const fs::path expected = paper_file_path(*folder.value(), paper_id, filename);
  if (is_regular_file_at(AT_FDCWD, expected.c_str())) return MaybePath{path_text(expected)};

  // The user may have renamed the file; the paper prefix still identifies it.
  auto names = list_paper_files(*folder.value(), paper_id);
  if (!names || names.value().empty()) return MaybePath{};
  return MaybePath{path_text(*folder.value() / names.value().front())};
}

Status delete_local_pdf(const Platform& platform, FsScope& scope, std::int64_t paper_id) {
  auto folder = load_pdf_folder(platform, scope);
  if (!folder) return folder.error();
  if (!folder.value()) return Ok{};

  auto names = list_paper_files(*folder.value(), paper_id);
  if (!names) return names.error();
  for (const std::string& name : names.value()) {
    const fs::path file = *folder.value() / name;
    // A file that vanished since the listing is as deleted as it gets.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return errno_error(errno, file.native());
  }
  return Ok{};
}

}  // namespace vmr::pdf_store
