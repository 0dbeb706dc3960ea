/*
 * Runs the scope against a real directory tree under /tmp that is built anew for each test: a
 * folder to grant, a sibling that must stay out of reach, and links between them. The tests go
 * through the scope's public calls and judge it by whether an open succeeds, by the refusal text
 * and by what is left on disk.
 */
#include "scope/fs_scope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

namespace vmr {
namespace fs = std::filesystem;
namespace {

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vmr-scope-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "papers" / "sub");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    std::ofstream(root_ / "papers" / "7_A.pdf") << "%PDF";
    // The two links in papers lead out of it in different places, one as the last component and
    // one as a folder on the way, so each reaches its own refusal in open. The alias link gives
    // papers a second spelling.
    fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "papers" / "link.pdf");
    fs::create_directory_symlink(root_ / "outside", root_ / "papers" / "linkdir");
    fs::create_directory_symlink(root_ / "papers", root_ / "alias");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates or empties the file when it succeeds, so it must not be pointed at a file whose
  // content a test still needs.
  bool can_write(const fs::path& path) { return scope_.open(path, O_WRONLY | O_CREAT | O_TRUNC).ok(); }
  bool can_read(const fs::path& path) { return scope_.open(path, O_RDONLY).ok(); }

  fs::path root_;
  FsScope scope_;
};

// Both paths would work on the plain file system, so the failures come from the empty list of
// roots.
TEST_F(FsScopeTest, RefusesEverythingBeforeAGrant) {
  EXPECT_FALSE(can_read(root_ / "papers" / "7_A.pdf"));
  EXPECT_FALSE(can_write(root_ / "papers" / "new.pdf"));
}

TEST_F(FsScopeTest, AllowsTheGrantedFolderAndBelowOnly) {
  ASSERT_TRUE(scope_.grant_recursive(root_ / "papers").ok());
  EXPECT_TRUE(can_read(root_ / "papers" / "7_A.pdf"));
  EXPECT_TRUE(can_write(root_ / "papers" / "new.pdf"));
  EXPECT_TRUE(can_write(root_ / "papers" / "sub" / "deep.pdf"));
  EXPECT_FALSE(can_write(root_ / "next-to-it.pdf"));
  EXPECT_FALSE(can_read(root_ / "outside" / "secret.txt"));
  EXPECT_FALSE(can_read(root_ / "papers"));  // the folder itself is not a file
}

TEST_F(FsScopeTest, RefusesDotsRelativePathsAndLinksThatLeave) {
  ASSERT_TRUE(scope_.grant_recursive(root_ / "papers").ok());
  // The first three are refused on their text alone; the two links pass the lookup and are stopped
  // by O_NOFOLLOW. Checking the message as well keeps an ordinary error, such as a missing file,
  // from passing as a refusal.
  const std::vector<fs::path> refused{
      root_ / "papers" / ".." / "outside" / "secret.txt",
      root_ / "papers" / "." / "7_A.pdf",
      fs::path("papers/7_A.pdf"),
      root_ / "papers" / "link.pdf",
      root_ / "papers" / "linkdir" / "secret.txt",
  };
  for (const fs::path& path : refused) {
    auto opened = scope_.open(path, O_RDONLY);
    ASSERT_FALSE(opened.ok()) << path;
    EXPECT_NE(opened.error().message.find("not allowed on the configured scope"), std::string::npos)
        << opened.error().message;
  }
  // A failed result alone would not show that nothing was created on the way, so the link's target
  // folder is inspected too.
  EXPECT_FALSE(can_write(root_ / "papers" / "linkdir" / "planted.txt"));
  EXPECT_FALSE(fs::exists(root_ / "outside" / "planted.txt"));
}

TEST_F(FsScopeTest, AcceptsTheFormTheFolderWasGrantedUnder) {
  ASSERT_TRUE(scope_.grant_recursive(root_ / "alias").ok());
  // The scope stored the alias and the folder it resolves to, so the first path matches by the
  // granted form and the second by the real one.
  EXPECT_TRUE(can_read(root_ / "alias" / "7_A.pdf"));
  EXPECT_TRUE(can_read(root_ / "papers" / "7_A.pdf"));
}

TEST_F(FsScopeTest, HandsOutRegularFilesOnlyWithoutWaitingOnAFifo) {
  ASSERT_TRUE(scope_.grant_recursive(root_ / "papers").ok());
  const fs::path fifo = root_ / "papers" / "8_pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The two flag sets end differently: a non-blocking read-only open of a FIFO succeeds and is
  // then refused as not regular, while a write-only open without a reader fails in openat itself.
  for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC}) {
    SCOPED_TRACE(flags);
    // Opening on a second thread turns a hang into a timeout that the test can report.
    auto opening = std::async(std::launch::async, [&] { return scope_.open(fifo, flags).ok(); });
    if (opening.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
      ADD_FAILURE() << "opening a FIFO waits for a peer";
      const int peer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // lets the waiting open return
      opening.wait();
      ::close(peer);
    }
    EXPECT_FALSE(opening.get());
  }
  // A read-only open of a directory succeeds, so this case depends on the regular-file check.
  EXPECT_FALSE(can_read(root_ / "papers" / "sub")) << "a folder is not a file";

  auto file = scope_.open(root_ / "papers" / "7_A.pdf", O_RDONLY);
  ASSERT_TRUE(file.ok()) << file.error().message;
  EXPECT_EQ(::fcntl(file.value().get(), F_GETFL) & O_NONBLOCK, 0) << "blocking mode restored";
}

TEST_F(FsScopeTest, GrantFailsForAMissingFolder) {
  auto granted = scope_.grant_recursive(root_ / "missing");
  ASSERT_FALSE(granted.ok());
  // The path is resolved before a root is stored, so a failed grant leaves the scope as it was.
  EXPECT_TRUE(scope_.empty());
}

}  // namespace
}  // namespace vmr
