/*
 * Cleans, checks, trims and counts UTF-8 text. The cleaning and checking functions walk the text
 * with decode, which validates one sequence at a time, and differ in what they do with a bad byte
 * or an unwanted character. The counting and cutting functions look just at the byte patterns and
 * do not validate.
 */
#include "library/text.h"

#include <cstdint>

#include "common/trim.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// The length of the valid UTF-8 sequence at the start of `text`, with its code point; 0 when the
// bytes there do not form one (overlong forms and surrogates included).
std::size_t decode(std::string_view text, std::uint32_t& code_point) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

// Covers tab and line breaks too, so clean_text has to test is_space_like first or those would
// vanish and join the words around them.
bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

bool is_space_like(std::uint32_t code_point) {
  return code_point == '\t' || code_point == '\n' || code_point == '\r' || code_point == '\v' ||
         code_point == '\f';
}

// Bidirectional embeddings, overrides, isolates and marks, and the zero-width characters: invisible,
// yet they change how the text around them reads (or hide that two names differ).
bool is_invisible_format(std::uint32_t code_point) {
  return (code_point >= 0x200B && code_point <= 0x200F) || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2060 && code_point <= 0x2069) || code_point == 0x061C || code_point == 0xFEFF;
}

}  // namespace

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode(text, code_point);
    if (length == 0) {
      out += kReplacement;
      // Skips a single byte, so that a valid character right after it is not lost. A sequence cut
      // short, such as E3 80 at the end, gives two replacement characters.
      text.remove_prefix(1);
      continue;
    }
    if (is_space_like(code_point)) {
      out += ' ';
    } else if (!is_control(code_point)) {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

// clean_text has already turned tabs and line breaks into spaces, so merging runs of ' ' is
// enough: "a\n\tb" becomes "a b". Invisible format characters are kept.
std::string clean_line(std::string_view text) {
  std::string cleaned = clean_text(text);
  std::string out;
  out.reserve(cleaned.size());
  for (char c : cleaned) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return std::string(trim(out));
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// Stricter than is_valid_utf8: tabs and line breaks fail as well. What clean_text returns passes.
bool is_clean(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode(text, code_point);
    if (length == 0 || is_control(code_point)) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool has_invisible_format(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode(text, code_point);
    if (length != 0 && is_invisible_format(code_point)) return true;
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return false;
}

// Invalid bytes are copied through unchanged, so this does not replace clean_text.
std::string without_invisible_format(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode(text, code_point);
    bool dropped = length != 0 && is_invisible_format(code_point);
    if (length == 0) length = 1;
    if (!dropped) out += text.substr(0, length);
    text.remove_prefix(length);
  }
  return out;
}

std::string_view trim(std::string_view text) {
  // Repeats until a pass removes nothing, because stripping one kind of space can uncover the
  // other. The start value, one above the size, makes the first pass run.
  for (std::size_t before = text.size() + 1; text.size() != before;) {
    before = text.size();
    text = common::trim(text);
    if (text.starts_with(kIdeographicSpace)) text.remove_prefix(kIdeographicSpace.size());
    if (text.ends_with(kIdeographicSpace)) text.remove_suffix(kIdeographicSpace.size());
  }
  return text;
}

// Needs at < text.size(). A stray byte or a sequence cut off by the end comes back as itself with
// length 1, so a caller can always advance. Continuation bytes are not checked.
std::pair<unsigned, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xE  ? 3
                       : (byte >> 3) == 0x1E ? 4
                                             : 1;
  if (at + length > text.size() || length == 1) return {byte, 1};
  // Masks off the length bits of the lead: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  unsigned code = byte & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  return {code, length};
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx; counting the others counts the characters of
    // valid text.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stops at the lead byte of the first character too many. With "aéb" and limit 2, 'b' at index
    // 3 finds count at 2, and the first 3 bytes are returned.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A to Z, so UTF-8 stays intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vmr::service::library
