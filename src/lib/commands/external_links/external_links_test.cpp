/*
 * Drives both link-opening calls through the real Linux platform while PATH holds nothing but
 * small shell scripts, so a test can see which program was started and with which arguments. The
 * fixture writes a script into one temporary directory, and the script leaves its record in a
 * second one that the assertions read. A default-handler link is answered from the main loop after
 * the opener has ended, so its record can be read at once. A store link returns while the browser
 * may still be running, so its record has to be waited for.
 */
#include "commands/external_links/external_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "build_settings.h"
#include "commands/common/test_support.h"
#include "platform/linux/linux_platform.h"

namespace vmr::external_links {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_bytes;

// The constants in external_links.cpp have internal linkage, so the texts are repeated here; a
// wording changed there must be changed here too.
constexpr const char* kUntrusted = "只允许打开可信的 HTTPS 链接";
constexpr const char* kInvalid = "链接格式无效";
constexpr const char* kCredentials = "链接中不允许包含登录凭据";
constexpr const char* kStoreInvalid = "扩展商店链接格式无效";
constexpr const char* kStoreUntrusted = "只允许打开可信的 HTTPS 扩展商店链接";
constexpr const char* kStoreMismatch = "浏览器与扩展商店链接不匹配";

// Collects only pieces closed by a NUL: "a\0b\0" gives {"a", "b"}, and bytes after the last NUL
// are dropped. Empty input gives an empty list, whereas a tool run without arguments still prints
// one NUL and gives {""}.
std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(bytes.substr(start, end - start));
  return parts;
}

// The stand-in tools live alone on PATH, so the real xdg-open and any installed browser stay out of
// reach. Each records its argument vector (NUL-separated, renamed into place when complete) and exits
// with the status it was given.
class ExternalLinksTest : public ::testing::Test {
 protected:
  void install_tool(const std::string& name, int exit_status = 0) {
    const fs::path record = records.path() / name;
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s\\0' \"$@\" > '" +
        record.string() +
        ".tmp'\n"
        "/bin/mv '" +
        record.string() + ".tmp' '" + record.string() +
        "'\n"
        "exit " +
        std::to_string(exit_status) + "\n";
    write_bytes(tools.path() / name, script);
    // A file made through a stream has no execute permission, and without it the platform could
    // not start the script.
    fs::permissions(tools.path() / name, fs::perms::owner_all);
  }

  bool ran(const std::string& name) const { return fs::exists(records.path() / name); }

  // A missing record reads as no bytes and gives an empty list, so a comparison with expected
  // arguments fails instead of throwing.
  std::vector<std::string> arguments_of(const std::string& name) const {
    return split_nul(read_bytes(records.path() / name));
  }

  // Browsers are started without waiting for them to end, so their record appears a little later.
  std::vector<std::string> wait_for_arguments_of(const std::string& name) const {
    // Gives up after 1000 waits of 10 ms, about 10 seconds; the list is then empty and the
    // caller's comparison fails.
    for (int i = 0; i < 1000 && !ran(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return arguments_of(name);
  }

  // Counts a record still under its ".tmp" name too, so a tool that has only begun writing is
  // noticed.
  bool anything_ran() const { return !test_support::names_in(records.path()).empty(); }

  // The command answers from the main loop once the opener has ended.
  Status open_link(std::string_view url) {
    // Capturing by reference works because the helper calls this lambda before it returns. A
    // refused link answers inside that call, so the loop is not turned at all.
    auto answer = test_support::answer_from_main_loop<Status>(
        [&](std::function<void(Status)> done) { open_external_url(platform, url, std::move(done)); });
    if (!answer) return Error{"no answer"};
    return *answer;
  }

  // Declaration order matters: `path` reads `tools` while it is constructed, and `platform` is
  // built with PATH already replaced. Destruction runs backwards, so PATH is restored before the
  // directories are removed.
  TempDir tools;
  TempDir records;
  ScopedEnv path{"PATH", tools.path().string()};
  LinuxPlatform platform{"com.vellumora.desktop", nullptr};
  // The address is stripped of trailing slashes before it is compared with these, so a setting
  // ending in '/' would match no link.
  const StoreAddresses stores{std::string(settings::kChromeStoreUrl), std::string(settings::kEdgeStoreUrl)};
};

TEST_F(ExternalLinksTest, OpensTrustedLinksInTheirNormalisedFormAndRefusesTheRest) {
  const struct {
    const char* url;
    const char* error;   // nullptr: opened
    const char* opened;  // the argument xdg-open gets
  } cases[] = {
      {"https://example.com/paper?id=1#p2", nullptr, "https://example.com/paper?id=1#p2"},
      {"https://example.com", nullptr, "https://example.com/"},
      {"HTTPS://example.com/a/../b", nullptr, "https://example.com/b"},
      {"http://localhost:5173/app", nullptr, "http://localhost:5173/app"},
      {"http://LOCALHOST:5173/", nullptr, "http://LOCALHOST:5173/"},
      {"http://127.0.0.1:8000/x", nullptr, "http://127.0.0.1:8000/x"},
      {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
      {"http://example.com/", kUntrusted, nullptr},
      {"http://127.0.0.2/", kUntrusted, nullptr},
      {"http://localhost.example.com/", kUntrusted, nullptr},
      {"ftp://example.com/file", kUntrusted, nullptr},
      {"file:///etc/passwd", kUntrusted, nullptr},
      {"https://user@example.com/", kCredentials, nullptr},
      {"https://:secret@example.com/", kCredentials, nullptr},
      {"http://user:pw@localhost/", kCredentials, nullptr},
      {"http://user@example.com/", kUntrusted, nullptr},
      {"hello", kInvalid, nullptr},
      {"", kInvalid, nullptr},
      {"https://exa mple.com/", kInvalid, nullptr},
      {"https://example.com/a b", kInvalid, nullptr},
      {" https://example.com/", kInvalid, nullptr},
      {"javascript:alert(1)", kUntrusted, nullptr},
      {"JavaScript:alert(1)", kUntrusted, nullptr},
      {"mailto:someone@example.com", kUntrusted, nullptr},
      {"data:text/html,<b>x</b>", kUntrusted, nullptr},
      {"vellumora://share/abc", kUntrusted, nullptr},
      {"tel:+1-555", kUntrusted, nullptr},
      {"1http:x", kInvalid, nullptr},
      {":no-scheme", kInvalid, nullptr},
  };
  // Present for the refused rows as well, so a link wrongly passed on would leave a record.
  install_tool("xdg-open");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Clears the previous row's record, which would otherwise make a refused link look opened;
    // removing a missing file is no error.
    fs::remove(records.path() / "xdg-open");
    const Status result = open_link(c.url);
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.error);
      EXPECT_FALSE(anything_ran());
    } else {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(arguments_of("xdg-open"), std::vector<std::string>{c.opened});
    }
  }
}

TEST_F(ExternalLinksTest, ReportsAFailingOrMissingOpener) {
  // Any nonzero exit status becomes the same fixed message; the 3 itself is not reported.
  install_tool("xdg-open", 3);
  auto failed = open_link("https://example.com/");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "打开链接失败");
  EXPECT_TRUE(ran("xdg-open"));

  // An opener that cannot be started is a different failure: the platform's own error text reaches
  // the caller unchanged.
  fs::remove(tools.path() / "xdg-open");
  auto missing = open_link("https://example.com/");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "xdg-open: No such file or directory");
}

TEST_F(ExternalLinksTest, OpensOnlyTheMatchingStoreListingInItsBrowser) {
  const std::string chrome = stores.chrome;
  const std::string edge = stores.edge;
  const struct {
    std::string browser;
    std::string url;
    const char* error;
  } refusals[] = {
      {"chrome", chrome + "?x=1", kStoreMismatch},
      {"chrome", chrome + "#top", kStoreMismatch},
      {"chrome", edge, kStoreMismatch},
      {"edge", chrome, kStoreMismatch},
      {"Chrome", chrome, kStoreMismatch},
      {"firefox", chrome, kStoreMismatch},
      {"chrome", chrome + "/extra", kStoreMismatch},
      {"chrome", "http" + chrome.substr(5), kStoreUntrusted},
      {"chrome", "https://user@" + chrome.substr(8), kStoreUntrusted},
      {"chrome", "chromewebstore", kStoreInvalid},
  };
  install_tool("google-chrome");
  install_tool("microsoft-edge");
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.browser + " " + c.url);
    const Status result = open_browser_store(platform, stores, c.browser, c.url);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.error);
  }
  EXPECT_FALSE(anything_ran());

  // The slash is ignored only for the comparison; the browser receives the raw text with it.
  ASSERT_TRUE(open_browser_store(platform, stores, "chrome", chrome + "/").ok());
  EXPECT_EQ(wait_for_arguments_of("google-chrome"), std::vector<std::string>{chrome + "/"})
      << "the browser gets the address exactly as received";
  ASSERT_TRUE(open_browser_store(platform, stores, "edge", edge).ok());
  EXPECT_EQ(wait_for_arguments_of("microsoft-edge"), std::vector<std::string>{edge});
}

// The requested name stays "chrome", as "chromium" is not an accepted browser argument; the
// platform picks the substitute.
TEST_F(ExternalLinksTest, FallsBackToChromiumForChrome) {
  install_tool("chromium");
  ASSERT_TRUE(open_browser_store(platform, stores, "chrome", stores.chrome).ok());
  EXPECT_EQ(wait_for_arguments_of("chromium"), std::vector<std::string>{stores.chrome});
}

TEST_F(ExternalLinksTest, NamesTheBrowserThatIsNotInstalled) {
  // With a working default opener on PATH, the final check proves that a store link does not fall
  // back to it when its browser is missing.
  install_tool("xdg-open");
  auto edge = open_browser_store(platform, stores, "edge", stores.edge);
  ASSERT_FALSE(edge.ok());
  EXPECT_EQ(edge.error().message, "未检测到 Microsoft Edge，请先安装浏览器后重试。");

  auto chrome = open_browser_store(platform, stores, "chrome", stores.chrome);
  ASSERT_FALSE(chrome.ok());
  EXPECT_EQ(chrome.error().message, "未检测到 Google Chrome，请先安装浏览器后重试。");
  EXPECT_FALSE(anything_ran());
}

}  // namespace
}  // namespace vmr::external_links
