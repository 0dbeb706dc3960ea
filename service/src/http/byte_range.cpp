/*
 * Parses a Range header by hand and clamps the one range it accepts to the file size. Text that
 * does not parse falls through to the default decision, the whole file; `unsatisfiable` is kept
 * for well-formed ranges that select no byte.
 */
#include "http/byte_range.h"

#include <charconv>

namespace vmr::service::http {
namespace {

// Empty text, a sign, trailing characters and overflow all give nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header || !header->starts_with("bytes=")) return {};
  std::string_view ranges = header->substr(6);
  while (!ranges.empty() && ranges.front() == ' ') ranges.remove_prefix(1);
  while (!ranges.empty() && ranges.back() == ' ') ranges.remove_suffix(1);
  if (ranges.find(',') != std::string_view::npos) return {};  // several ranges: the whole file
  std::size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view first_text = ranges.substr(0, dash);
  std::optional<std::uint64_t> first = number(first_text);
  std::string_view last_text = ranges.substr(dash + 1);
  if (!first && !first_text.empty()) return {};
  // An empty first part means "the last n bytes": for size 1000, "-200" gives first 800 and length
  // 200, and "-5000" is cut to all 1000 bytes.
  if (!first) {
    std::optional<std::uint64_t> suffix = number(last_text);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {RangeAnswer::unsatisfiable, {}};
    std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeAnswer::partial, {size - length, length}};
  }
  std::optional<std::uint64_t> last =
      last_text.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(last_text);
  if (!last || *last < *first) return {};
  // This must precede `size - 1`: an empty file always returns here, so the subtraction cannot
  // wrap. For size 1000, "900-2000" then ends at 999 and has length 100.
  if (*first >= size) return {RangeAnswer::unsatisfiable, {}};
  std::uint64_t end = *last < size - 1 ? *last : size - 1;
  return {RangeAnswer::partial, {*first, end - *first + 1}};
}

}  // namespace vmr::service::http
