/*
 * Checks or repairs the names a user gives to groups, papers and titles. The check functions trim
 * first, then test from the simplest fault to the length, so the first broken rule decides the
 * message, and they return the trimmed text. The upload path refuses almost nothing: it strips and
 * cuts the name until it fits.
 */
#include "library/names.h"

#include <algorithm>

#include "library/text.h"

namespace vmr::service::library {
namespace {

// Extensions longer than this are treated as part of the name when a name is cut.
constexpr std::size_t kMaxKeptExtension = 16;

std::string limit_text(std::size_t limit) { return std::to_string(limit); }

// `name` cut to `limit` characters; the extension (".pdf") survives the cut.
std::string cut_keeping_extension(std::string_view name, std::size_t limit) {
  if (code_points(name) <= limit) return std::string(name);
  std::size_t dot = name.rfind('.');
  std::string_view extension;
  // A dot in first place starts no extension, so ".pdf" is all stem. The 16 is counted in bytes
  // and includes the dot.
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension) {
    extension = name.substr(dot);
  }
  std::string_view stem = name.substr(0, name.size() - extension.size());
  // The extension has at most 16 bytes, so the subtraction cannot wrap with the limit of 255. A
  // stem of 300 letters plus ".pdf" keeps 251 letters and the 4 of the extension.
  std::string cut(first_code_points(stem, limit - code_points(extension)));
  return std::string(trim(cut)) + std::string(extension);
}

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

http::Outcome<std::string> check_group_name(std::string_view raw) {
  std::string_view name = trim(raw);
  if (name.empty()) return http::bad_request("分组名称不能为空");
  if (!is_clean(name)) return http::bad_request("分组名称不能包含换行或控制字符");
  if (has_invisible_format(name)) return http::bad_request("分组名称不能包含不可见的方向控制或零宽字符");
  // Unlike a file name, a group name may contain "/" and "\".
  if (is_dot_name(name)) return http::bad_request("分组名称不能是 . 或 ..");
  if (code_points(name) > kMaxGroupNameCharacters) {
    return http::bad_request("分组名称不能超过 " + limit_text(kMaxGroupNameCharacters) + " 个字符");
  }
  return std::string(name);
}

http::Outcome<std::string> check_file_name(std::string_view raw) {
  std::string_view name = trim(raw);
  if (name.empty()) return http::bad_request("请输入新的文件名");
  if (name.find_first_of("/\\") != std::string_view::npos) return http::bad_request("文件名不能包含 / 或 \\");
  if (!is_clean(name)) return http::bad_request("文件名不能包含换行或控制字符");
  if (has_invisible_format(name)) return http::bad_request("文件名不能包含不可见的方向控制或零宽字符");
  if (is_dot_name(name)) return http::bad_request("文件名不能是 . 或 ..");
  if (code_points(name) > kMaxFileNameCharacters) {
    return http::bad_request("文件名不能超过 " + limit_text(kMaxFileNameCharacters) + " 个字符");
  }
  return std::string(name);
}

http::Outcome<std::optional<std::string>> check_chinese_title(std::string_view raw) {
  std::string_view title = trim(raw);
  if (title.empty()) return std::optional<std::string>();
  if (!is_clean(title)) return http::bad_request("中文标题不能包含换行或控制字符");
  if (has_invisible_format(title)) return http::bad_request("中文标题不能包含不可见的方向控制或零宽字符");
  if (code_points(title) > kMaxChineseTitleCharacters) {
    return http::bad_request("中文标题不能超过 " + limit_text(kMaxChineseTitleCharacters) + " 个字符");
  }
  return std::optional<std::string>(std::string(title));
}

std::optional<std::string> clean_upload_name(std::string_view raw) {
  std::size_t separator = raw.find_last_of("/\\");
  std::string_view last = separator == std::string_view::npos ? raw : raw.substr(separator + 1);
  // Cleaning comes before trimming, because a removed character may have hidden a blank at either
  // end.
  std::string cleaned = without_invisible_format(clean_text(last));
  std::string name = cut_keeping_extension(trim(cleaned), kMaxFileNameCharacters);
  // all_of is true for an empty range, so an empty name takes this exit too.
  bool only_dots = std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
  if (only_dots) return std::nullopt;  // also the empty name
  return name;
}

}  // namespace vmr::service::library
