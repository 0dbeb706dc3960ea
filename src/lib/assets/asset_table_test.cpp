/*
 * Checks the lookup order, decompression and media types against small tables compressed in
 * memory. PackedAssets builds a table from a map of paths to texts, and the tests share the
 * constant kSite, except where a table without index.html is needed. served reduces an answer to
 * the path that was served, or to the error text, so that the cases can be written as pairs of
 * strings.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

namespace vmr {
namespace {

// A small table packed the way the asset packer packs, sorted by path.
class PackedAssets {
 public:
  // The map iterates in key order, which gives the sorted entries that the lookup's binary search
  // needs.
  explicit PackedAssets(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
      std::size_t size = packed.size();
      // size goes in as the buffer's capacity and comes back as the compressed length, so only
      // that much is added to the blob.
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      paths_.push_back(path);
      // The offset is the blob's size before this file is appended. The path stays empty for now
      // because paths_ may reallocate while it grows, which would leave views into its strings
      // dangling; the loop below sets them once it is complete.
      entries_.push_back({"", blob_.size(), size, text.size()});
      blob_ += packed.substr(0, size);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].path = paths_[i];
  }
  // The table only borrows from this object, so it must not outlive it.
  AssetTable table() const { return {entries_, reinterpret_cast<const std::uint8_t*>(blob_.data())}; }

 private:
  std::vector<std::string> paths_;
  std::vector<AssetEntry> entries_;
  std::string blob_;
};

const PackedAssets kSite({{"index.html", "<!doctype html>entry"},
                          {"assets/app-1.js", "console.log(1)"},
                          {"features.html", "features page"},
                          {"platform-icons/知网.svg", "<svg/>"},
                          {"robots.txt", "User-agent: *"}});

std::string served(std::string_view request) {
  auto asset = serve_asset(kSite.table(), request);
  if (!asset) return "error: " + asset.error().message;
  return asset.value().path;
}

// The escaped icon name decodes to the UTF-8 bytes of the two characters in its key, three bytes
// each. The last cases hold an escaped NUL, a non-hexadecimal digit and escapes cut short, which
// fall back to the entry document instead of failing.
TEST(ServeAsset, FollowsTheLookupOrder) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app-1.js", "assets/app-1.js"},
      {"/assets/app-1.js?v=2#top", "assets/app-1.js"},
      {"/features", "features.html"},
      {"/app/paper/12", "index.html"},
      {"/assets/missing.js", "index.html"},
      {"/platform-icons/%E7%9F%A5%E7%BD%91.svg", "platform-icons/知网.svg"},
      {"/../../etc/passwd", "index.html"},
      {"/%00", "index.html"},
      {"/assets/app-1.js%00", "index.html"},
      {"/bad%zzescape", "index.html"},
      {"/bad%", "index.html"},
      {"/bad%4", "index.html"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(served(request), expected) << request;
}

// An application route gets the entry document's bytes and type, while a script must not be marked
// as HTML.
TEST(ServeAsset, DecompressesAndTypesTheAnswer) {
  auto page = serve_asset(kSite.table(), "/app/paper/12");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(std::string(page.value().bytes.begin(), page.value().bytes.end()), "<!doctype html>entry");
  EXPECT_TRUE(page.value().is_html);
  EXPECT_EQ(page.value().media_type, "text/html; charset=utf-8");
  auto script = serve_asset(kSite.table(), "/assets/app-1.js");
  ASSERT_TRUE(script.ok());
  EXPECT_FALSE(script.value().is_html);
  EXPECT_EQ(script.value().media_type, "text/javascript; charset=utf-8");
}

// Without index.html an unknown path has nothing to fall back on, but an exact match still
// succeeds.
TEST(ServeAsset, FailsOnlyWithoutAnEntryDocument) {
  const PackedAssets no_entry(std::map<std::string, std::string>{{"a.js", "x"}});
  EXPECT_FALSE(serve_asset(no_entry.table(), "/anything").ok());
  EXPECT_TRUE(serve_asset(no_entry.table(), "/a.js").ok());
}

// Covers an upper-case extension, a name with two dots, where the last one counts, and a dot in a
// directory name.
TEST(MediaType, ByExtensionCaseInsensitively) {
  EXPECT_EQ(media_type_for("a/b.WOFF2"), "font/woff2");
  EXPECT_EQ(media_type_for("pdf.worker.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(media_type_for("vellumora-word-addin.xml"), "application/xml");
  EXPECT_EQ(media_type_for("site.webmanifest"), "application/manifest+json");
  EXPECT_EQ(media_type_for("dir.d/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace vmr
