/*
 * Builds the names under which files are delivered. The header builder runs one name through two
 * encoders, a lossy ASCII one and a reversible percent encoder, while the annotated name is made
 * by swapping the suffix.
 */
#include "api/download_names.h"

#include <cctype>

#include "library/text.h"

namespace vmr::service::api {
namespace {

constexpr std::string_view kDefaultName = "paper.pdf";

bool is_attribute_character(unsigned char c) {
  return std::isalnum(c) != 0 ||
         std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (is_attribute_character(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// Works on UTF-8 bytes: a lead byte becomes "_" and its continuation bytes are skipped, so a
// three-byte character leaves one underscore, not three.
std::string ascii_fallback(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) continue;  // the rest of a character already replaced
    bool plain = byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '%';
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace

std::string content_disposition(std::string_view disposition, std::string_view filename) {
  std::string_view name = filename.empty() ? kDefaultName : filename;
  return std::string(disposition) + "; filename=\"" + ascii_fallback(name) + "\"; filename*=UTF-8''" +
         percent_encoded(name);
}

std::string annotated_file_name(std::string_view filename) {
  std::string name(filename.empty() ? kDefaultName : filename);
  // Only a lowercased copy is compared, so the part that is kept retains its letter case.
  if (library::ascii_lower(name).ends_with(".pdf")) name.resize(name.size() - 4);
  return name + "-notes.pdf";
}

}  // namespace vmr::service::api
