// The interface's files, compiled into the executable brotli-compressed, and how a request path is
// answered from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr {

struct AssetEntry {
  std::string_view path;  // without the leading '/', e.g. "assets/index-1a2b.js"
  std::size_t offset;     // into the table's blob
  std::size_t compressed_size;
  std::size_t size;  // uncompressed
};

// Entries sorted by path (the packer writes them so).
struct AssetTable {
  std::span<const AssetEntry> entries;
  const std::uint8_t* blob = nullptr;
};

// The table built into this executable.
AssetTable embedded_assets();

struct ServedAsset {
  std::string path;        // the asset actually served
  std::string media_type;  // with "; charset=utf-8" for text
  std::vector<std::uint8_t> bytes;
  bool is_html = false;
};

// Media type for a file name, by extension; "application/octet-stream" when unknown.
std::string_view media_type_for(std::string_view path);

// Answers `request_path` (query and fragment are ignored, percent-escapes decoded): the asset at that
// path, else the path with ".html" appended, else the entry document "index.html". Errors only when
// the path is malformed (a NUL byte, a bad escape) or the entry document itself is missing or corrupt.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace vmr
