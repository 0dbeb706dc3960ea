// Serving the website build: files with their media types, the entry document for application
// addresses, cache headers, and nothing from outside the web root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_service.h"

namespace vmr::service::testing {
namespace {

// Every test gets its own service and web root, because the fixture is built anew for each one; a
// file written in one test is never seen by another.
class StaticSiteTest : public ::testing::Test {
 protected:
  // The service is already serving when these files appear, so the tests also rely on it finding
  // files added after its start. web/index.html is already there from the default ServiceSetup.
  void SetUp() override {
    service_.dir().write("web/about.html", "<p>about</p>");
    service_.dir().write("web/assets/app-3f2a.js", "console.log(1)");
    service_.dir().write("web/docs/index.html", "<p>docs</p>");
  }

  // Gives a marker instead of dereferencing an empty result, so a failed connection shows up as a
  // wrong body in the comparison.
  std::string get_body(const std::string& path) {
    auto result = service_.client().Get(path);
    return result ? result->body : "<no response>";
  }

  RunningService service_;
};

TEST_F(StaticSiteTest, FilesAreServedWithTheirMediaType) {
  struct Case {
    const char* file;
    const char* type;
  };
  // Three rules hide among the plain pairs: the extension is matched without regard to case
  // (A.JPG), only the last extension counts (a.js.map is JSON, not JavaScript), and an unknown or
  // absent extension falls back to application/octet-stream.
  const Case cases[] = {
      {"page.html", "text/html; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.json", "application/json"},
      {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"A.JPG", "image/jpeg"},
      {"favicon.ico", "image/x-icon"},
      {"a.webp", "image/webp"},
      {"a.woff", "font/woff"},
      {"a.woff2", "font/woff2"},
      {"a.ttf", "font/ttf"},
      {"robots.txt", "text/plain; charset=utf-8"},
      {"a.xml", "application/xml"},
      {"a.wasm", "application/wasm"},
      {"a.js.map", "application/json"},
      {"site.webmanifest", "application/manifest+json"},
      {"paper.pdf", "application/pdf"},
      {"cmaps/UniGB-UCS2-H.bcmap", "application/octet-stream"},
      {"fonts/FoxitSans.pfb", "application/x-font-type1"},
      {"unknown.xyz", "application/octet-stream"},
      {"LICENSE", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each file's content names the file, so an answer taken from another file, or from the entry
    // document, fails the body check.
    service_.dir().write(std::string("web/") + c.file, std::string("content of ") + c.file);
    auto result = service_.client().Get(std::string("/") + c.file);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(result->body, std::string("content of ") + c.file);
  }
}

TEST_F(StaticSiteTest, ApplicationAddressesGetTheEntryDocument) {
  // A path that matches no file answers 200 with the entry document, even if it looks like a
  // script (/missing.js) or lies below a real directory (/docs/nothing/).
  for (const char* path : {"/", "/app", "/app/paper/12", "/share/abc123", "/missing.js", "/docs/nothing/"}) {
    SCOPED_TRACE(path);
    auto result = service_.client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, kIndexHtml);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(result->get_header_value("Cache-Control"), "no-cache");
  }
}

TEST_F(StaticSiteTest, PathsFallBackToTheirHtmlFileAndDirectoryIndex) {
  // /about has no file of that exact name and resolves to about.html, while /docs/ resolves to
  // docs/index.html. The query string plays no part in the lookup.
  EXPECT_EQ(get_body("/about"), "<p>about</p>");
  EXPECT_EQ(get_body("/docs/"), "<p>docs</p>");
  EXPECT_EQ(get_body("/app/paper/12?tab=notes"), kIndexHtml);
}

TEST_F(StaticSiteTest, ApiPathsNeverGetTheEntryDocument) {
  // An unknown API path must stay a JSON 404; with the entry document's 200 a caller would take
  // HTML for a successful answer. /api/index.html shows that the prefix decides, not the file
  // name.
  for (const char* path : {"/api/x", "/api/", "/api/app/paper/12", "/api/index.html"}) {
    SCOPED_TRACE(path);
    auto result = service_.client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body, R"({"detail":"Not Found"})");
  }
}

TEST_F(StaticSiteTest, HashedAssetsAreCachedLongAndPagesRevalidated) {
  auto asset = service_.client().Get("/assets/app-3f2a.js");
  ASSERT_TRUE(asset);
  // 31536000 seconds are 365 days. Such a lifetime suits a name that changes with its content,
  // whereas index.html keeps its name and so has to be revalidated.
  EXPECT_EQ(asset->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  auto page = service_.client().Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
}

TEST_F(StaticSiteTest, HeadAnswersWithoutABody) {
  auto result = service_.client().Head("/assets/app-3f2a.js");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(result->body.empty());
}

TEST_F(StaticSiteTest, SymbolicLinksOutOfTheWebRootAreRefused) {
  // The directory is a sibling of web/ inside the same TempDir, so the links below really leave
  // the web root yet are removed with the test.
  service_.dir().write("outside/secret.txt", "top secret");
  std::filesystem::create_symlink(service_.dir().path() / "outside/secret.txt",
                                  service_.web_root() / "leak.txt");
  std::filesystem::create_directory_symlink(service_.dir().path() / "outside", service_.web_root() / "out");
  // This link is reached through the .html fallback: /leak names no file, so the lookup tries
  // leak.html and has to apply the same check there.
  std::filesystem::create_symlink(service_.dir().path() / "outside/secret.txt",
                                  service_.web_root() / "leak.html");
  // A link that stays inside the root is fine.
  std::filesystem::create_symlink(service_.web_root() / "about.html", service_.web_root() / "about-us.html");

  for (const char* path : {"/leak.txt", "/out/secret.txt", "/leak"}) {
    SCOPED_TRACE(path);
    auto result = service_.client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body.find("top secret"), std::string::npos);
  }
  EXPECT_EQ(get_body("/about-us.html"), "<p>about</p>");
}

TEST(StaticSiteWithoutBuild, AnswersUnavailableForPagesButKeepsTheApi) {
  // The first two values turn off the test endpoints and the index file; the web root directory
  // itself still exists, but empty.
  RunningService service(ServiceSetup{false, false, {}, {}, {}});
  for (const char* path : {"/", "/app/paper/12", "/about"}) {
    SCOPED_TRACE(path);
    auto result = service.client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_NE(result->body.find("no interface build"), std::string::npos);
  }
  // The missing build affects pages only, so the API has to go on answering normally.
  EXPECT_EQ(service.client().Get("/api/health")->status, 200);
}

}  // namespace
}  // namespace vmr::service::testing
