#include "commands/word_addin/word_addin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "build_settings.h"
#include "commands/common/file_io.h"
#include "core/errno_error.h"
#include "word_addin_manifest.h"

namespace vmr::word_addin {
namespace {

namespace fs = std::filesystem;

// Word's sandbox container; its presence means Word is installed and has been started once.
constexpr std::string_view kWordContainer = "Library/Containers/com.microsoft.Word";
// Word loads the manifests it finds here (side-loading).
constexpr std::string_view kSideLoadFolder = "Data/Documents/wef";
constexpr std::string_view kManifestSuffix = ".vellumora-word-addin.xml";

constexpr std::string_view kInstalled = "installed";
constexpr std::string_view kCurrent = "current";

constexpr std::string_view kWordMissing = "未检测到 Microsoft Word，请先安装并打开一次 Word。";
constexpr std::string_view kVerificationFailed = "Word 插件写入后校验失败";
constexpr std::string_view kWrapBefore = "无法安装 Word 插件：";
constexpr std::string_view kWrapAfter =
    "。如果曾拒绝系统权限，请在“系统设置 → 隐私与安全性 → App 数据”中允许 Vellumora 访问 Microsoft Word。";

bool is_existing_directory(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Failures inside Word's container most often come from a refused system permission, so the
// message says where to grant it.
Error wrapped(const Error& error) {
  return Error{std::string(kWrapBefore) + error.message + std::string(kWrapAfter)};
}

bool is_installed(const fs::path& manifest_path, std::string_view manifest) {
  auto existing = file_io::read_file(manifest_path);
  return existing && existing.value() == manifest;
}

// Writes the manifest beside its final name and renames it into place, so Word never sees a
// half-written manifest.
Status replace_manifest(const fs::path& folder, std::string_view manifest) {
  const std::string name = manifest_file_name();
  const fs::path target = folder / name;
  const fs::path temporary = folder / ("." + name + "." + std::to_string(::getpid()) + ".tmp");

  if (auto written = file_io::write_file(temporary, manifest, /*durable=*/true); !written) return written;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return errno_error(err, target.native());
  }

  auto stored = file_io::read_file(target);
  if (!stored) return stored.error();
  if (stored.value() != manifest) return Error{std::string(kVerificationFailed)};
  return Ok{};
}

}  // namespace

std::string_view compiled_manifest() {
  return {reinterpret_cast<const char*>(generated::kManifestBytes), sizeof generated::kManifestBytes};
}

std::string manifest_file_name() {
  return std::string(settings::kWordAddinId) + std::string(kManifestSuffix);
}

Result<std::string> install_word_addin(const Platform& platform, std::string_view manifest) {
  auto home = platform.home_dir();
  if (!home) return home.error();
  const fs::path container = home.value() / kWordContainer;
  if (!is_existing_directory(container)) return Error{std::string(kWordMissing)};

  const fs::path folder = container / kSideLoadFolder;
  if (auto created = file_io::create_directories(folder); !created) return wrapped(created.error());
  if (is_installed(folder / manifest_file_name(), manifest)) return std::string(kCurrent);
  if (auto replaced = replace_manifest(folder, manifest); !replaced) return wrapped(replaced.error());
  return std::string(kInstalled);
}

}  // namespace vmr::word_addin
