#include "shell/text.h"

#include <cstdint>

namespace vmr::service::shell {
namespace {

// The length of the sequence that `lead` starts and the smallest code point it may encode; 0 for a
// byte that cannot start one.
struct Lead {
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t bits = 0;
};

Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1, 0, byte};
  if ((byte & 0xE0) == 0xC0) return {2, 0x80, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0) return {3, 0x800, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0) return {4, 0x10000, byte & 0x07u};
  return {};
}

}  // namespace

std::optional<std::size_t> utf8_characters(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    Lead lead = lead_of(static_cast<unsigned char>(text[i]));
    if (lead.length == 0 || i + lead.length > text.size()) return std::nullopt;
    std::uint32_t code_point = lead.bits;
    for (std::size_t k = 1; k < lead.length; ++k) {
      auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < lead.minimum || surrogate || code_point > 0x10FFFF) return std::nullopt;
    i += lead.length;
  }
  return characters;
}

}  // namespace vmr::service::shell
