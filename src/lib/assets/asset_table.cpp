/*
 * Answers a request path with a file decompressed from the table. The path is cut and decoded into
 * a key, the key is looked up as it stands, then with .html added, and index.html is the last
 * resort. Keys are only compared with table entries and never reach the file system, so a path
 * with ../ in it simply finds no match. Nothing is cached: each request decompresses its entry
 * again.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vmr {
namespace {

// Suffixes must be lower case, since the lookup lowers the extension first. The size is spelled
// out: an entry too many fails to compile, and one too few leaves an empty pair, which no
// extension matches because each starts with a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kMediaTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
    {".bcmap", "application/octet-stream"},
    {".pfb", "application/octet-stream"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".csl", "application/xml"},
}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "/a/b%20c.js?x#y" -> "a/b c.js"
Result<std::string> asset_key(std::string_view request_path) {
  // Query and fragment are cut off before decoding, so an escaped %3F stays part of the name.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  std::string key;
  key.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%') {
      // lo stays -1 when hi is bad or fewer than two characters follow, so one check covers every
      // malformed escape. For %20 the digits 2 and 0 give 2 * 16 + 0 = 32, a space.
      const int hi = i + 2 < request_path.size() ? hex_value(request_path[i + 1]) : -1;
      const int lo = hi >= 0 ? hex_value(request_path[i + 2]) : -1;
      if (lo < 0) return Error{"malformed percent-escape in asset path"};
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Checked after decoding, so it catches a raw NUL as well as %00.
    if (c == '\0') return Error{"NUL byte in asset path"};
    key += c;
  }
  return key;
}

// The binary search relies on the entries being sorted by path; the result points into the table.
const AssetEntry* find_entry(const AssetTable& table, std::string_view path) {
  const auto it = std::ranges::lower_bound(table.entries, path, {}, &AssetEntry::path);
  return it != table.entries.end() && it->path == path ? &*it : nullptr;
}

Result<ServedAsset> decompress(const AssetTable& table, const AssetEntry& entry) {
  ServedAsset asset{std::string(entry.path), std::string(media_type_for(entry.path)), {}, false};
  asset.bytes.resize(entry.size);
  // decoded goes in as the buffer's capacity and comes back as the length written, so data longer
  // or shorter than entry.size is reported as corrupt.
  std::size_t decoded = entry.size;
  const auto rc =
      BrotliDecoderDecompress(entry.compressed_size, table.blob + entry.offset, &decoded, asset.bytes.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
    return Error{"embedded asset is corrupt: " + asset.path};
  asset.is_html = entry.path.ends_with(".html");
  return asset;
}

}  // namespace

std::string_view media_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: in dir.d/noextension the dot is at 3 and
  // the slash at 5, so there is no extension.
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string extension(path.substr(dot));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [suffix, type] : kMediaTypes)
    if (suffix == extension) return type;
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // A path that cannot name an asset (a malformed escape, an escaped NUL) is an address inside the
  // interface like any other unknown one: the entry document answers it.
  const auto key = asset_key(request_path);
  // A failed key becomes an empty path, just like a bare slash, and both skip straight to
  // index.html.
  const std::string path = key ? key.value() : std::string();
  const AssetEntry* entry = path.empty() ? nullptr : find_entry(table, path);
  if (!entry && !path.empty()) entry = find_entry(table, path + ".html");
  if (!entry) entry = find_entry(table, "index.html");
  if (!entry) return Error{"the entry document index.html is missing from the embedded assets"};
  return decompress(table, *entry);
}

}  // namespace vmr
