/*
 * Maps a file name to its media type through a small constant table searched from top to bottom.
 * The name is reduced to its last path component, then to the lower-cased text after the last dot;
 * whatever finds no entry gets the fallback type.
 */
#include "http/media_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace vmr::service::http {
namespace {

constexpr std::string_view kFallback = "application/octet-stream";

// Keys are lower case and without the dot, because the lookup compares them with a lower-cased
// extension. The array size is written out and has to grow with each added entry, or the
// initialiser no longer compiles.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kMediaTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
    {"wasm", "application/wasm"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"pdf", "application/pdf"},
    // Binary character maps and Type 1 fonts that the PDF engine fetches.
    {"bcmap", "application/octet-stream"},
    {"pfb", "application/x-font-type1"},
}};

}  // namespace

std::string_view media_type_for(std::string_view file_name) {
  // The directory part goes first, so that a dot in it is not taken for an extension:
  // "v1.js/README" has base "README" and gets the fallback.
  std::size_t slash = file_name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  // A name ending in a dot, such as "page.", has an empty extension and is treated like one
  // without a dot.
  if (dot == std::string_view::npos || dot + 1 == base.size()) return kFallback;
  std::string extension(base.substr(dot + 1));
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kMediaTypes) {
    if (known == extension) return type;
  }
  return kFallback;
}

}  // namespace vmr::service::http
