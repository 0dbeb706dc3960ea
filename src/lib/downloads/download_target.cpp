/*
 * Turns a suggested name into one plain path component and claims a file for it. The name is first
 * stripped of folders, control characters and outer padding and cut to length; reservation then
 * tries it bare and with rising numbers, letting exclusive creation decide whether a name is free.
 */
#include "downloads/download_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr {
namespace {

constexpr std::string_view kFallbackName = "download";
// The number is added after the cut, so a reserved name can reach 207 bytes with " (9999)", still
// under Linux's usual limit of 255.
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNumber = 9999;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Cuts `text` to at most `size` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t size) {
  // Past this check text[size] exists; while that first dropped byte is a continuation byte
  // (10xxxxxx), the cut would split a character.
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// "name.pdf" -> {"name", ".pdf"}; a name whose only dot leads has no extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered(std::string_view name, int number) {
  if (number == 0) return std::string(name);
  const auto [stem, extension] = split_extension(name);
  return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  if (const std::size_t slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name += byte < 0x20 || byte == 0x7F ? '_' : c;
  }
  std::string_view trimmed = name;
  while (!trimmed.empty() && (is_space(trimmed.front()) || trimmed.front() == '.')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && is_space(trimmed.back())) trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::string(kFallbackName);
  if (trimmed.size() <= kMaxNameBytes) return std::string(trimmed);
  const auto [stem, extension] = split_extension(trimmed);
  // An extension of 100 bytes or more is cut along with the rest; a shorter one leaves the stem at
  // least 101 bytes.
  if (extension.size() >= kMaxNameBytes / 2) return std::string(cut_utf8(trimmed, kMaxNameBytes));
  return std::string(cut_utf8(stem, kMaxNameBytes - extension.size())) + std::string(extension);
}

Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& dir,
                                                    std::string_view suggested) {
  const std::string name = safe_download_name(suggested);
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::filesystem::path candidate = dir / numbered(name, number);
    // O_EXCL makes the test and the creation one step, so two callers cannot both win a name.
    UniqueFd file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.valid()) return candidate;
    // Another number helps only when the name is taken; a missing folder, say, ends the search at
    // once.
    if (errno != EEXIST) return errno_error(errno, candidate.native());
  }
  return Error{dir.native() + ": no free name for " + name};
}

}  // namespace vmr
