/*
 * Exercises the layout on disk with a shell script standing in for the client: a run of installs,
 * archives that must be refused, and updates killed at each step. Most verdicts come from starting
 * the executable through `current` and reading the version it prints, so the link, the folder and
 * the execute bit must all be right. The last test forks a local HTTP server and one updater per
 * step; parent and children meet only through the files, as a restarted client would.
 */
#include "update/install_layout.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "update/test_archive.h"
#include "update/test_keys.h"
#include "update/update_job.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;

std::string run_output(const fs::path& executable) {
  // The command goes through a shell, so the quotes keep a path with spaces together. With stderr
  // merged in, a client that does not start shows the shell's message in the failed comparison.
  std::string command = "'";
  command.append(executable.string()).append("' 2>&1");
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

class InstallLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A process id can be reused, so a folder left by an earlier run is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "old/bin");
    testing::write_text(dir_ / "old/bin/vellumora", "#!/bin/sh\necho 26.2.11\n");
    // `adopt` refuses a build whose executable lacks the owner's execute bit.
    fs::permissions(dir_ / "old/bin/vellumora", fs::perms::owner_all);
    ASSERT_TRUE(layout_.adopt("26.2.11", dir_ / "old"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What a user would see: the installed client starts and names its version.
  std::string started_version() const { return run_output(layout_.current_executable()); }

  // Counts folders only: a leftover download file does not show, but a leftover staging folder
  // does.
  std::size_t versions_on_disk() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(layout_.versions()))
      count += entry.is_directory() ? 1 : 0;
    return count;
  }

  // The process id keeps test processes running side by side apart. Must stay declared before
  // `layout_`, whose initializer uses it.
  const fs::path dir_ = fs::temp_directory_path() / ("vmr-install-" + std::to_string(::getpid()));
  InstallLayout layout_{dir_ / "root"};
};

TEST_F(InstallLayoutTest, InstallsANewVersionAndKeepsOneToRollBackTo) {
  for (const char* version : {"26.2.12", "26.3.0", "26.4.0"}) {
    testing::write_archive(dir_ / "build.tar.gz", testing::build_entries(version));
    ASSERT_TRUE(layout_.install(version, dir_ / "build.tar.gz"));
    EXPECT_EQ(started_version(), std::string(version) + "\n");
  }
  // Each install keeps itself and the version before it. Starting from 26.2.11, the second install
  // drops 26.2.11 and the third drops 26.2.12, which leaves 26.3.0 and 26.4.0.
  EXPECT_EQ(versions_on_disk(), 2u);
  EXPECT_TRUE(fs::exists(layout_.versions() / "26.3.0"));
  ASSERT_TRUE(InstallLayout::containing(layout_.versions() / "26.4.0/bin/vellumora"));
  // Two folders above this executable is "old", and its parent is not named "versions".
  EXPECT_FALSE(InstallLayout::containing(dir_ / "old/bin/vellumora"));
}

TEST_F(InstallLayoutTest, RefusesUnsafeArchivesBeforeWritingAnything) {
  // The extra entry follows a complete build, so it alone can cause the refusal, and the check has
  // to read to the end to find it.
  auto with = [](ArchiveEntry extra) {
    auto entries = testing::build_entries("26.2.12");
    entries.push_back(std::move(extra));
    return entries;
  };
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  // All but the last case are refused while the headers are checked. "no executable" unpacks
  // without error and fails afterwards, so it also covers removing a staging folder that has
  // contents.
  const Case cases[] = {
      {"parent path", with({"../escaped", AE_IFREG, "x"})},
      {"parent inside", with({"bin/../../escaped", AE_IFREG, "x"})},
      {"absolute path", with({dir_.string() + "/escaped", AE_IFREG, "x"})},
      {"link leaving the folder", with({"share/out", AE_IFLNK, "../../escaped"})},
      {"absolute link", with({"share/out", AE_IFLNK, "/etc/passwd"})},
      {"device file", with({"share/dev", AE_IFCHR, ""})},
      {"fifo", with({"share/fifo", AE_IFIFO, ""})},
      {"hard link", with({"share/hard", AE_IFREG, "/etc/passwd", 0644, true})},
      {"no executable", {{"share/readme", AE_IFREG, "x"}}},
  };
  for (const Case& c : cases) {
    testing::write_archive(dir_ / "bad.tar.gz", c.entries);
    EXPECT_FALSE(layout_.install("26.2.12", dir_ / "bad.tar.gz")) << c.name;
    EXPECT_EQ(started_version(), "26.2.11\n") << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "escaped")) << c.name;
    // One folder means that only 26.2.11 is left and the failed install took its staging folder
    // away.
    EXPECT_EQ(versions_on_disk(), 1u) << c.name;
  }
  testing::write_text(dir_ / "garbage.tar.gz", "not an archive");
  EXPECT_FALSE(layout_.install("26.2.12", dir_ / "garbage.tar.gz"));
  // The version is rejected before the archive is opened, so the archive's contents do not matter
  // here.
  EXPECT_FALSE(layout_.install("../../26.2.12", dir_ / "bad.tar.gz"));
  EXPECT_EQ(started_version(), "26.2.11\n");
}

// The updater process dies at each step of an update; the client must still start afterwards,
// and the next update must go through.
TEST_F(InstallLayoutTest, AKilledUpdateLeavesAClientThatStarts) {
  if (std::system("command -v minisign >/dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
  const auto keys = testing::MinisignKeys::generate(dir_, "build");
  testing::write_archive(dir_ / "build.tar.gz", testing::build_entries("26.2.12"));
  const std::string archive = testing::read_text(dir_ / "build.tar.gz");
  auto signature = MinisignSignature::parse(keys.sign(dir_ / "build.tar.gz")).value();
  const auto key = MinisignPublicKey::parse(testing::read_text(keys.public_file)).value();

  httplib::Server server;
  server.Get("/build.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(archive, "application/gzip");
  });
  // Bound before the fork, so the parent knows the port and the child serves on the socket it
  // inherits.
  const int port = server.bind_to_any_port("127.0.0.1");
  // The server runs in a process of its own, so that this one has no other thread when it forks the
  // updaters below (a child forked beside running threads may find an allocator lock held for ever).
  const pid_t server_process = ::fork();
  ASSERT_GE(server_process, 0);
  if (server_process == 0) {
    server.listen_after_bind();
    ::_exit(0);
  }
  // A failed ASSERT returns from the test early; the destructor still ends the server process and
  // reaps it.
  struct Serving {
    pid_t pid;
    ~Serving() {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } serving{server_process};
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  OfferedRelease offer{Release{"26.2.12", {}, {}, "", "", {}}, origin + "/build.tar.gz", signature};

  // The first two steps are reached in `download_and_verify`, the other three in `install`; both
  // get the same hook.
  for (UpdateStep stop_at : {UpdateStep::kDownloading, UpdateStep::kVerified, UpdateStep::kUnpacking,
                             UpdateStep::kBeforeSwitch, UpdateStep::kAfterSwitch}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // SIGKILL cannot be caught and runs no destructors, so the files stay just as the step left
      // them.
      const StepHook die = [stop_at](UpdateStep step) {
        if (step == stop_at) ::raise(SIGKILL);
      };
      auto scope = std::make_shared<const HttpScope>(HttpScope::create(origin).value());
      const auto path = layout_.new_download_path().value();
      // A step that fails instead of being reached says why, so that a failure here names its cause.
      const auto downloaded = download_and_verify(
          scope, offer, key, path, {}, [](const nlohmann::json&) {}, die);
      if (!downloaded) {
        std::fprintf(stderr, "download failed: %s\n", downloaded.error().message.c_str());
        ::_exit(3);
      }
      // Each way out of the child is an _exit, or it would carry on with the parent's loop and
      // clean up the shared folder. Codes 3 and 4 tell a failed download from a failed install; 0
      // means the step was never reached.
      const auto installed = layout_.install("26.2.12", path, die);
      if (!installed) std::fprintf(stderr, "install failed: %s\n", installed.error().message.c_str());
      ::_exit(installed ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only death by signal proves that the hook fired at this step; a normal exit is reported with
    // its code.
    ASSERT_TRUE(WIFSIGNALED(status)) << "step " << static_cast<int>(stop_at) << " exit "
                                     << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // At kBeforeSwitch the folder 26.2.12 is already complete, yet the link still names 26.2.11;
    // only after the switch does the new version start.
    const bool switched = stop_at == UpdateStep::kAfterSwitch;
    EXPECT_EQ(started_version(), switched ? "26.2.12\n" : "26.2.11\n") << static_cast<int>(stop_at);

    // Back to the old version for the next round, through a normal install over the leftovers.
    if (switched) {
      ASSERT_TRUE(layout_.adopt("26.2.11", dir_ / "old"));
    }
    testing::write_archive(dir_ / "next.tar.gz", testing::build_entries("26.2.13"));
    const Status next = layout_.install("26.2.13", dir_ / "next.tar.gz");
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(started_version(), "26.2.13\n");
    // The two are 26.2.13 and the 26.2.11 it replaced; a staging folder or an unused 26.2.12 from
    // the killed update must have been pruned.
    EXPECT_LE(versions_on_disk(), 2u);
    // Puts 26.2.11 back as the version the next round expects. The 26.2.13 folder stays, and the
    // next round's install clears it before renaming its own into place.
    ASSERT_TRUE(layout_.adopt("26.2.11", dir_ / "old"));
  }
}

}  // namespace
}  // namespace vmr
