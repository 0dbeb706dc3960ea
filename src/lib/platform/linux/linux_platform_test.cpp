/*
 * Checks the directory lookup against controlled environment variables, and the starting of tools
 * against small shell scripts. The fixture points PATH at a temporary directory, so the scripts
 * installed there stand in for the opener and the browsers. Answers that come from the GLib main
 * loop are collected by running that loop in the test.
 */
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "commands/common/test_support.h"
#include "core/unique_fd.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_bytes;

constexpr const char* kIdentifier = "com.vellumora.desktop";

TEST(LinuxPlatform, FindsTheConfigurationDirectoryTheXdgWay) {
  const struct {
    const char* label;
    std::optional<std::string> xdg_config_home;
    std::string expected;
  } cases[] = {
      {"absolute XDG_CONFIG_HOME", "/srv/conf", "/srv/conf/com.vellumora.desktop"},
      {"unset", std::nullopt, "/home/ada/.config/com.vellumora.desktop"},
      {"empty", "", "/home/ada/.config/com.vellumora.desktop"},
      {"relative paths are ignored", "conf", "/home/ada/.config/com.vellumora.desktop"},
  };
  // HOME is fixed so that the fallback cases have a known result; only the first case does not use
  // it.
  const ScopedEnv home("HOME", "/home/ada");
  const LinuxPlatform platform(kIdentifier, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg_config_home);
    auto dir = platform.app_config_dir();
    ASSERT_TRUE(dir.ok()) << dir.error().message;
    EXPECT_EQ(dir.value(), c.expected);
  }
}

TEST(LinuxPlatform, TakesTheHomeDirectoryFromTheUserDatabaseWithoutHome) {
  // With HOME unset, `home_dir` has to fall back to the database entry that the test reads for
  // itself.
  const ScopedEnv home("HOME", std::nullopt);
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  auto dir = LinuxPlatform(kIdentifier, nullptr).home_dir();
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  EXPECT_EQ(dir.value(), entry->pw_dir);
}

class LinuxToolsTest : public ::testing::Test {
 protected:
  // `perms` lets a test install a file that exists but cannot be executed.
  void install(const std::string& name, const std::string& body, fs::perms perms = fs::perms::owner_all) {
    write_bytes(tools.path() / name, "#!/bin/sh\n" + body);
    fs::permissions(tools.path() / name, perms);
  }

  std::optional<Result<int>> open_link(std::string_view url) {
    return test_support::answer_from_main_loop<Result<int>>(
        [&](Platform::ToolDone done) { platform.open_url(url, std::move(done)); });
  }

  // Members are initialised in this order: `path` needs the directory of `tools` to exist already.
  TempDir tools;
  ScopedEnv path{"PATH", tools.path().string()};
  LinuxPlatform platform{kIdentifier, nullptr};
};

TEST_F(LinuxToolsTest, GivesTheOpenersExitStatus) {
  // 7 is neither success nor the 1 used for a missing browser, so it can only have come from the
  // script.
  install("xdg-open", "exit 7\n");
  auto status = open_link("https://example.com/");
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(status->ok()) << status->error().message;
  EXPECT_EQ(status->value(), 7);
}

TEST_F(LinuxToolsTest, ReturnsBeforeTheOpenerEndsAndReportsItsEndFromTheMainLoop) {
  // Where no desktop is recognised, the opener runs the browser in the foreground until it ends.
  const fs::path release = tools.path() / "release";
  // The script runs until the release file appears. `sleep` needs its full path because PATH holds
  // only the test's directory.
  install("xdg-open", "while [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.05; done\nexit 0\n");
  // Shared with the callback, so that it outlives the test body if an assertion leaves early while
  // the watch is still pending.
  auto answer = std::make_shared<std::optional<Result<int>>>();
  platform.open_url("https://example.com/", [answer](Result<int> status) { answer->emplace(status); });
  EXPECT_FALSE(answer->has_value()) << "the host waited for the opener";
  // Only now can the script end, so the check above cannot pass or fail by timing.
  write_bytes(release, "");
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!answer->has_value() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE((*answer)->ok());
  EXPECT_EQ((*answer)->value(), 0);
}

// A failed start calls back before `open_url` returns, so the main loop is not run here and
// capturing `answer` by reference is enough.
TEST_F(LinuxToolsTest, ReportsAnOpenerThatCannotStartAtOnce) {
  std::optional<Result<int>> answer;
  platform.open_url("https://example.com/", [&answer](Result<int> status) { answer.emplace(status); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message, "xdg-open: No such file or directory");
}

TEST_F(LinuxToolsTest, KeepsTheHostsDescriptorsFromTools) {
  // A descriptor the host opened without close-on-exec, such as a lock file, must not leak into a
  // tool (or a browser that outlives the host).
  const UniqueFd leaked(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(leaked.valid());
  // Exits with 1 if the descriptor number is open in the script's own process, and with 0 if not.
  install("xdg-open", "[ -e /proc/self/fd/" + std::to_string(leaked.get()) + " ] && exit 1\nexit 0\n");
  auto status = open_link("https://example.com/");
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(status->ok()) << status->error().message;
  EXPECT_EQ(status->value(), 0);
}

TEST_F(LinuxToolsTest, CountsABrowserThatIsNotAnExecutableFileAsNotInstalled) {
  // A directory passes an execute-permission check, so this covers the test for a regular file;
  // the `chromium` file below covers the missing execute permission.
  fs::create_directories(tools.path() / "google-chrome");
  install("chromium", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
  auto chrome = platform.open_url_in_browser("com.google.Chrome", "https://example.com/");
  ASSERT_TRUE(chrome.ok()) << chrome.error().message;
  EXPECT_NE(chrome.value(), 0);

  // An identifier outside the table gives a status as well, not an error.
  auto unknown = platform.open_url_in_browser("org.mozilla.firefox", "https://example.com/");
  ASSERT_TRUE(unknown.ok()) << unknown.error().message;
  EXPECT_NE(unknown.value(), 0);
}

}  // namespace
}  // namespace vmr
