/*
 * Parses semantic versions and puts them in order. `SemVer::parse` cuts the text from the right,
 * first the build metadata, then the pre-release, so that three plain numbers remain. `compare`
 * relies on the checks made there: `compare_identifier` can order numeric identifiers by length
 * only because parsing has refused leading zeros.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace vmr {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Gives at least one part and keeps empty ones: "beta..1" yields "beta", "" and "1". The callers
// refuse the empty parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Digits alone are not enough: 99999999999999999999 does not fit in 64 bits, and `from_chars`
// reports it as out of range.
Result<std::uint64_t> number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return Error{"not a number"};
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return Error{"number out of range"};
  return value;
}

// Numeric identifiers are compared as text, so they may exceed 64 bits. "2" is below "11" because
// it is shorter; at equal length, text order is numeric order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  // The message quotes at most 64 characters, so an oversized input is not copied whole.
  const Error invalid{"invalid version: " + std::string(text.substr(0, 64))};
  if (text.empty() || text.size() > kMaxLength) return invalid;
  SemVer version;
  // Build metadata may contain '-', so it has to go first: "1.0.0+a-b" has no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    for (std::string_view part : split(version.build, '.'))
      if (!is_identifier(part)) return invalid;
    text = text.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-a-b" has the single identifier "a-b". For "-1.0.0" the
  // core left over is empty and fails the count below.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0')) return invalid;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return invalid;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = number(core[i]);
    if (!value) return invalid;
    *fields[i] = value.value();
  }
  return version;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // At least one side is a release here. If `b` is, `a` is equal or, as a pre-release, less;
  // otherwise `a` is the release and greater.
  if (a.pre_release.empty() || b.pre_release.empty())
    return b.pre_release.size() == 0
               ? (a.pre_release.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
               : std::strong_ordering::greater;
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vmr
