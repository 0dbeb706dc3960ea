/*
 * Checks the cleaning of suggested names against a table of pairs and one multi-byte case, then
 * reserves files in a temporary folder to see how taken names, names without an extension and a
 * missing folder are handled.
 */
#include "downloads/download_target.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/common/test_support.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;

TEST(SafeDownloadName, KeepsOnlyAPlainNameInsideTheFolder) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Study-notes.pdf", "Study-notes.pdf"},
      {"论文 注释.pdf", "论文 注释.pdf"},
      {"../../.bashrc", "bashrc"},
      {"a/b\\c.pdf", "c.pdf"},
      {"  .hidden.pdf  ", "hidden.pdf"},
      {"line\nbreak\x7f.pdf", "line_break_.pdf"},
      {"", "download"},
      {"...", "download"},
      {"dir/", "download"},
      {std::string(300, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(safe_download_name(suggested), expected) << suggested;

  // A long name of three-byte characters is cut between characters, never inside one.
  std::string wide;
  // Three bytes each, so 300 bytes before the extension.
  for (int i = 0; i < 100; ++i) wide += "文";
  const std::string cut = safe_download_name(wide + ".pdf");
  EXPECT_LE(cut.size(), 200U);
  // ".pdf" leaves 196 bytes for the stem, but byte 196 lies inside the 66th character, so the cut
  // steps back to 195 bytes, 65 whole characters.
  EXPECT_EQ(cut, std::string(wide, 0, 195) + ".pdf");
}

TEST(ReserveDownloadFile, NumbersTakenNamesAndReservesEachOne) {
  test_support::TempDir dir;
  test_support::write_bytes(dir.path() / "paper.pdf", "older");
  std::vector<std::string> names;
  // Nothing is removed between rounds, so each reserved file blocks its name for the next.
  for (int i = 0; i < 3; ++i) {
    auto reserved = reserve_download_file(dir.path(), "paper.pdf");
    ASSERT_TRUE(reserved.ok()) << reserved.error().message;
    EXPECT_TRUE(fs::is_regular_file(reserved.value()));
    names.push_back(reserved.value().filename());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"paper (1).pdf", "paper (2).pdf", "paper (3).pdf"}));
  EXPECT_EQ(test_support::read_bytes(dir.path() / "paper.pdf"), "older") << "an existing file is kept";

  // With no extension to keep in place, the number goes at the very end.
  auto bare = reserve_download_file(dir.path(), "README");
  ASSERT_TRUE(bare.ok());
  auto second = reserve_download_file(dir.path(), "README");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().filename(), "README (1)");

  // The system's own text must come through, not the "no free name" message given when the numbers
  // run out.
  auto missing = reserve_download_file(dir.path() / "missing", "a.pdf");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace vmr
