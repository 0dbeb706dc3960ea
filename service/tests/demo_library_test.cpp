// The demo library that --seed-demo gives the demo account: nested groups, multi-page PDFs written by
// the service that read back with their metadata, and a seed that can run again and again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "library/pdf_metadata.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using library::Group;
using library::Paper;

constexpr std::int64_t kDemoUser = 1;  // the first and only account

// The demo user's groups and papers by group name, read through the library itself.
std::map<std::string, std::pair<Group, std::vector<Paper>>> contents(RunningService& service) {
  library::Library& library = service.service().library();
  std::map<std::string, std::pair<Group, std::vector<Paper>>> by_name;
  http::Outcome<std::vector<Group>> groups = library.groups().list(kDemoUser);
  if (!groups) {
    ADD_FAILURE() << groups.problem().detail;
    return by_name;
  }
  for (const Group& group : groups.value()) {
    http::Outcome<std::vector<Paper>> papers = library.papers().in_group(kDemoUser, group.id);
    EXPECT_TRUE(papers);
    if (papers) by_name[group.name] = {group, papers.value()};
  }
  return by_name;
}

class DemoLibraryTest : public ::testing::Test {
 protected:
  // A service on the test's data directory, started with --seed-demo.
  std::unique_ptr<RunningService> seeded() {
    return std::make_unique<RunningService>(ServiceSetup{false,
                                                         true,
                                                         {},
                                                         [this](app::Options& options) {
                                                           options.data_dir = data_.path();
                                                           options.seed_demo = true;
                                                         },
                                                         nullptr});
  }
  TempDir data_;
};

TEST_F(DemoLibraryTest, SeedBuildsNestedGroupsOfReadableMultiPagePdfs) {
  std::unique_ptr<RunningService> started = seeded();
  RunningService& service = *started;
  auto library = contents(service);
  ASSERT_EQ(library.size(), 5u);  // with the system group
  std::int64_t machine_learning = library.at("机器学习").first.id;
  EXPECT_EQ(library.at("Transformer").first.parent_id, machine_learning);
  EXPECT_EQ(library.at("强化学习").first.parent_id, machine_learning);
  EXPECT_FALSE(library.at("材料科学").first.parent_id);
  EXPECT_EQ(library.at("Transformer").second.size(), 2u);
  EXPECT_EQ(library.at("材料科学").second.size(), 2u);
  for (const auto& [name, group] : library) {
    for (const Paper& paper : group.second) {
      SCOPED_TRACE(paper.filename);
      EXPECT_TRUE(paper.title && paper.doi && paper.year && !paper.authors.empty());
      EXPECT_GE(paper.page_count, 3);
      EXPECT_LE(paper.page_count, 12);
    }
  }
  // Every stored file is a PDF that reads back on its own.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data_.path() / "library" / "1")) {
    vmr::Result<library::PdfMetadata> read = library::read_pdf_metadata(entry.path());
    ASSERT_TRUE(read) << entry.path();
    EXPECT_TRUE(read.value().title);
    ++files;
  }
  EXPECT_EQ(files, 6);
  EXPECT_EQ(service.service().library().papers().favorites(kDemoUser).value().size(), 2u);
}

TEST_F(DemoLibraryTest, SeedingAgainAddsNothingAndRestoresWhatWasDeleted) {
  auto first = seeded();
  auto before = contents(*first);
  first.reset();

  auto second = seeded();
  EXPECT_EQ(contents(*second).size(), before.size());
  for (const auto& [name, group] : contents(*second)) {
    EXPECT_EQ(group.first.id, before.at(name).first.id) << name;
    EXPECT_EQ(group.second.size(), before.at(name).second.size()) << name;
  }
  const Paper& removed = before.at("强化学习").second.at(0);
  ASSERT_TRUE(second->service().library().papers().remove(kDemoUser, removed.id));
  second.reset();

  auto third = seeded();
  auto after = contents(*third);
  ASSERT_EQ(after.at("强化学习").second.size(), 1u);
  EXPECT_EQ(after.at("强化学习").second[0].filename, removed.filename);
  EXPECT_NE(after.at("强化学习").second[0].id, removed.id);
}

}  // namespace
}  // namespace vmr::service::testing
