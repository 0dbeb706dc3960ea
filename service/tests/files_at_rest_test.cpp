// The library's files on disk: private modes whatever the umask, and a start-up that puts right what
// a stop in the middle of an upload left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library_client.h"

namespace vmr::service::testing {
namespace {

// Sets the process's umask for the guard's lifetime.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> sorted_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesAtRest, TheDataFolderAndDatabaseAreTheOwnersAloneWhateverTheUmask) {
  // A umask that strips even the owner's bits: what the service asks of mkdir and SQLite alone
  // would leave it unable to keep its data private (or, for anyone but root, to use it at all).
  Umask umask(0277);
  RunningService service;
  LibraryClient ana(service, "ana@example.com");
  ana.upload_pdf(ana.system_group(), "a.pdf", make_pdf());
  std::filesystem::path data = service.data_dir();
  std::string database = (data / app::kDatabaseFileName).string();
  const std::pair<std::filesystem::path, mode_t> expected[] = {
      {data, 0700},
      {database, 0600},
      {database + "-wal", 0600},
      {database + "-shm", 0600},
      {data / "library", 0700},
      {data / "library" / std::to_string(ana.user_id()), 0700},
  };
  for (const auto& [path, mode] : expected) EXPECT_EQ(mode_of(path), mode) << path;
}

TEST(FilesAtRest, StartUpFinishesRecordedUploadsAndRemovesFilesNoRecordNames) {
  TempDir dir;
  ServiceSetup setup;
  setup.configure = [&](app::Options& options) { options.data_dir = dir.path() / "data"; };
  std::string pdf = make_pdf();
  std::filesystem::path library = dir.path() / "data" / "library";
  std::filesystem::path folder;
  std::string stored;
  {
    RunningService service(setup);
    LibraryClient ana(service, "ana@example.com");
    ana.upload_pdf(ana.system_group(), "kept.pdf", pdf);
    folder = library / std::to_string(ana.user_id());
    std::vector<std::string> files = sorted_names(folder);
    ASSERT_EQ(files.size(), 1u);
    stored = files[0];
  }
  // A stop between the commit and the rename leaves the recorded file under its incoming name;
  // other files are strays that no record names.
  std::string key = stored.substr(0, stored.size() - 4);
  std::filesystem::rename(folder / stored, folder / (".incoming-" + key + ".part"));
  std::ofstream(folder / "0123456789abcdef0123456789abcdef.pdf") << "%PDF-1.4 stray";
  std::ofstream(folder / ".incoming-fedcba9876543210fedcba9876543210.part") << "%PDF-1.4 half";
  std::ofstream(library / ".scratch-AbC123") << "an export in progress";

  RunningService again(setup);
  EXPECT_EQ(sorted_names(folder), std::vector<std::string>{stored});
  EXPECT_EQ(read_file(folder / stored), pdf);
  EXPECT_EQ(sorted_names(library), std::vector<std::string>{folder.filename().string()});
}

}  // namespace
}  // namespace vmr::service::testing
