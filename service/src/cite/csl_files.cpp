/*
 * Checks the form of style ids and locale tags and turns well-formed ones into file paths below a
 * root folder, without looking at the disk.
 */
#include "cite/csl_files.h"

namespace vmr::service::cite {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the C locale.
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_style_id(const std::string& id) {
  if (id.empty() || id.size() > 120 || id.front() == '-' || id.back() == '-') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Looking at id[i - 1] cannot run before the start, because a leading hyphen was rejected
    // above.
    if (id[i] == '-' ? id[i - 1] == '-' : !is_lower_alnum(id[i])) return false;
  }
  return true;
}

bool is_locale_tag(const std::string& tag) {
  std::size_t dash = tag.find('-');
  // Without a dash, find() gives npos and substr() takes the whole tag as the language.
  std::string language = tag.substr(0, dash);
  if (language.size() < 2 || language.size() > 3) return false;
  for (char c : language) {
    if (c < 'a' || c > 'z') return false;
  }
  if (dash == std::string::npos) return true;
  std::string region = tag.substr(dash + 1);
  if (region.size() != 2) return false;
  for (char c : region) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::optional<std::filesystem::path> style_file(const std::filesystem::path& root, const std::string& id) {
  if (!is_style_id(id)) return std::nullopt;
  return root / "styles" / (id + ".csl");
}

std::optional<std::filesystem::path> locale_file(const std::filesystem::path& root, const std::string& tag) {
  if (!is_locale_tag(tag)) return std::nullopt;
  return root / "locales" / (tag + ".xml");
}

}  // namespace vmr::service::cite
