/*
 * Turns raw bytes into Unicode scalar values and back, and tests and trims white space on the
 * decoded form. Both the lossy decoder and the validity check loop over decode_one, which takes
 * one character off the front of the view, so they agree on what is ill-formed. Each step consumes
 * at least one byte, which is what ends those loops.
 */
#include "commands/pdf_store/unicode_text.h"

#include <cstdint>

namespace vmr::pdf_store::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar;     // kReplacement when the sequence is ill-formed
  std::size_t length;  // bytes consumed, at least 1
  bool well_formed;
};

Decoded ill_formed(std::size_t length) { return {kReplacement, length, false}; }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at the start of `bytes` (not empty). An ill-formed sequence consumes its
// longest prefix that could still have begun a well-formed one.
Decoded decode_one(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t scalar = 0;
  // The permitted range of the second byte narrows for some leads, which excludes overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms and F5 to FF only values above U+10FFFF, so they
  // fall to the last branch together with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return ill_formed(1);
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return ill_formed(i);
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    // The offending byte is left unconsumed because it may start a character of its own: E2 82 41
    // gives one U+FFFD for the first two bytes, then 'A'.
    if (!in_range) return ill_formed(i);
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    scalar = (scalar << 6) | (byte & 0x3F);
  }
  return {scalar, length, true};
}

}  // namespace

std::u32string decode_lossy(std::string_view bytes) {
  std::u32string out;
  // A scalar takes at least one byte, so the byte count is an upper bound.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded d = decode_one(bytes);
    out.push_back(d.scalar);
    bytes.remove_prefix(d.length);
  }
  return out;
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (const char32_t c : scalars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Decoded d = decode_one(bytes);
    if (!d.well_formed) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // The result can be longer than the input: a lone FF becomes the three bytes EF BF BD.
  return encode(decode_lossy(bytes));
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into the caller's text, which must outlive it; text that is all white space
// gives an empty view.
std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace vmr::pdf_store::unicode
