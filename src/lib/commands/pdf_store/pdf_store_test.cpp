/*
 * Checks the cleaning of file names as a pure text function, then runs the folder operations on
 * real files below a temporary directory, with a platform double supplying the configuration
 * directory and the picker's answer. The setting file ties the calls together: a test or the
 * chooser writes it, and each later operation reads it afresh, so rewriting it between calls
 * changes the outcome. The scope object shows whether a folder was granted, which must happen only
 * for a usable, saved folder.
 */
#include "commands/pdf_store/pdf_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "commands/common/test_support.h"

namespace vmr::pdf_store {
namespace {

namespace fs = std::filesystem;
using test_support::FakePlatform;
using test_support::names_in;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

// Counts units, not bytes: 177 times "文" is 177 characters but 531 bytes, which lets the table
// tell the two kinds of length apart.
std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(SafePdfName, TurnsAnyTitleIntoASafePdfFileName) {
  // The steps run in a fixed order: replace, trim, strip dots and spaces, add the ending, cut. A
  // tab is therefore already '_' when trimming starts and survives it. The limit is 180 with the
  // ending included, so 176 + 4 stays whole while 177 + 4 = 181 keeps the first 176 characters and
  // gets a new lower-case ".pdf".
  const struct {
    const char* label;
    // The ill-formed input is written as two adjacent literals because a 'b' directly after \xff
    // would be read as another hex digit.
    std::string input;
    std::string expected;
  } cases[] = {
      {"reserved characters", "a/b:c*d?.pdf", "a_b_c_d_.pdf"},
      {"the other reserved characters", "<x>\"y\"|z\\", "_x__y__z_.pdf"},
      {"upper-case ending kept, spaces trimmed", "  Report.PDF  ", "Report.PDF"},
      {"ending appended", "notes", "notes.pdf"},
      {"inner spaces and non-ASCII kept", "深度 学习 综述", "深度 学习 综述.pdf"},
      {"only full stops", "...", "paper.pdf"},
      {"only spaces", "   ", "paper.pdf"},
      {"empty", "", "paper.pdf"},
      {"trailing full stop", "x.pdf.", "x.pdf"},
      {"dots and spaces at both ends", "..  name. .", "name.pdf"},
      {"Unicode white space trimmed", "\u3000\u00a0论文\u2003", "论文.pdf"},
      {"tab becomes underscore before trimming", "\tTitle", "_Title.pdf"},
      {"line feed becomes underscore before trimming", "Title\n", "Title_.pdf"},
      {"C1 controls and DEL", "a\u0085b\u009fc\x7f", "a_b_c_.pdf"},
      {"ill-formed UTF-8 kept visible",
       "a\xff"
       "b",
       "a\uFFFDb.pdf"},
      {"300 characters cut to 176 plus ending", repeat("a", 300), repeat("a", 176) + ".pdf"},
      {"177 characters give 181 and are cut", repeat("b", 177), repeat("b", 176) + ".pdf"},
      {"176 characters give exactly 180", repeat("c", 176), repeat("c", 176) + ".pdf"},
      {"180 with upper-case ending stays whole", repeat("d", 176) + ".PDF", repeat("d", 176) + ".PDF"},
      {"181 with upper-case ending is cut, ending lower case", repeat("e", 177) + ".PDF",
       repeat("e", 176) + ".pdf"},
      {"length counts characters, not bytes", repeat("文", 177), repeat("文", 176) + ".pdf"},
      {"176 wide characters stay whole", repeat("文", 176), repeat("文", 176) + ".pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(safe_pdf_name(c.input), c.expected);
  }
}

class PdfStoreTest : public ::testing::Test {
 protected:
  // Only the paper folder is created here. The configuration directory stays missing, so tests
  // start without a setting and the chooser has to create the directory itself.
  PdfStoreTest() {
    config_dir = root.path() / "config" / "com.vellumora.desktop";
    setting_file = config_dir / "pdf-folder.txt";
    folder = root.path() / "papers";
    fs::create_directories(folder);
    platform.config_dir = config_dir;
  }

  // Writes the bytes exactly as given, without a newline, and replaces any earlier setting.
  void save_setting(std::string_view content) {
    fs::create_directories(config_dir);
    write_bytes(setting_file, content);
  }

  // The content is arbitrary, since the store goes by name and file type alone. The folder must
  // already exist.
  void create_files(const std::vector<std::string>& names) {
    for (const std::string& name : names) write_bytes(folder / name, "%PDF-1.4");
  }

  // Declared first and so destroyed last, when the other members no longer need the directory.
  TempDir root;
  FakePlatform platform;
  FsScope scope;
  fs::path config_dir;
  fs::path setting_file;
  fs::path folder;
};

TEST_F(PdfStoreTest, ReadsTheSavedFolderWhateverWhiteSpaceSurroundsIt) {
  const std::string path = folder.string();
  // The last variant mixes an ideographic space with a carriage return and line feed, so trimming
  // only ASCII blanks would not be enough.
  for (const std::string& content : {path, path + "\n", "  " + path + "  ", "\u3000" + path + "\r\n"}) {
    SCOPED_TRACE(content);
    save_setting(content);
    // A new scope for each row, so that the grant checked below must come from this call and not
    // from an earlier row.
    FsScope fresh;
    auto result = get_pdf_folder(platform, fresh);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), path);
    EXPECT_TRUE(fresh.covers(folder / "7_a.pdf")) << "the saved folder is granted again";
  }
}

TEST_F(PdfStoreTest, GivesNoFolderWhenNoneIsSavedOrItIsGone) {
  const struct {
    const char* label;
    // Each content fails a different test: an empty text and "papers" are not absolute paths,
    // "gone" does not exist, and the setting file naming itself exists but is no directory.
    std::optional<std::string> content;  // nullopt: no setting file at all
  } cases[] = {
      {"no setting file", std::nullopt},
      {"empty setting file", ""},
      {"vanished folder", (root.path() / "gone").string()},
      {"a file, not a folder", setting_file.string()},
      {"relative path", "papers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Drops the setting left by the previous row; on the first row there is nothing to remove,
    // which is no error.
    fs::remove(setting_file);
    if (c.content) save_setting(*c.content);
    auto result = get_pdf_folder(platform, scope);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), std::nullopt);
    if (c.content) {
      // Loading only reads the setting, so a folder that comes back later is found again without a
      // new choice.
      EXPECT_EQ(read_bytes(setting_file), *c.content) << "the setting file stays as it was";
    }
  }
  // Loading returns before the grant when there is no usable folder, so the scope shared by all
  // rows is still untouched.
  EXPECT_TRUE(scope.empty());
}

TEST_F(PdfStoreTest, ReportsUnreadableSettingsAndPathLookupFailures) {
  // The bytes FF and FE never occur in UTF-8. The text is rejected before it is treated as a path,
  // so this is an error and not merely "no folder".
  save_setting("/tmp/\xff\xfe");
  auto not_text = get_pdf_folder(platform, scope);
  ASSERT_FALSE(not_text.ok());
  EXPECT_NE(not_text.error().message.find("UTF-8"), std::string::npos) << not_text.error().message;

  // The malformed setting is still on disk, but the directory lookup fails first and its message
  // is the one reported.
  platform.config_dir = Error{"config dir unavailable"};
  for (auto result : {get_pdf_folder(platform, scope), prepare_local_pdf_path(platform, scope, 7, "A.pdf"),
                      find_local_pdf(platform, scope, 7, "A.pdf")}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "config dir unavailable");
  }
  // Checked apart from the others because deleting returns a Status and not a path.
  auto deleted = delete_local_pdf(platform, scope, 7);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().message, "config dir unavailable");
}

// This one call creates both missing levels of the configuration directory, saves the text and
// then grants the folder.
TEST_F(PdfStoreTest, ChoosingAFolderSavesItWithoutNewlineAndGrantsIt) {
  platform.picked = folder;
  auto result = choose_pdf_folder(platform, scope);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), folder.string());
  EXPECT_EQ(platform.picker_titles, std::vector<std::string>{"选择 PDF 保存文件夹"});
  EXPECT_EQ(read_bytes(setting_file), folder.string()) << "configuration directory created, no newline";
  // Neither "sub" nor the file exists; the path is covered because the grant is recursive.
  EXPECT_TRUE(scope.covers(folder / "sub" / "1_x.pdf"));
}

TEST_F(PdfStoreTest, CancellingThePickerKeepsTheEarlierChoice) {
  save_setting(folder.string());
  // A cancelled picker makes the chooser return before it looks up or writes the setting, so the
  // earlier text stays byte for byte.
  platform.picked = std::nullopt;
  auto result = choose_pdf_folder(platform, scope);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), std::nullopt);
  EXPECT_EQ(read_bytes(setting_file), folder.string());
  EXPECT_EQ(get_pdf_folder(platform, scope).value(), folder.string());
}

// The picker's nested main loop can deliver a second call while the first picker is open.
class ReenteringPlatform final : public FakePlatform {
 public:
  // Borrowed, and dereferenced as soon as the picker runs, so it must be set before a folder is
  // chosen.
  FsScope* scope = nullptr;
  // Result of the nested call; empty until that call has returned.
  std::optional<Result<MaybePath>> inner;

  std::optional<fs::path> pick_folder(std::string_view title) override {
    // The outer call has already marked the picker as open, so this one is refused before it gets
    // here again. `inner` is filled only on return, so without that refusal the calls would nest
    // without end.
    if (!inner) inner = choose_pdf_folder(*this, *scope);
    return FakePlatform::pick_folder(title);
  }
};

TEST_F(PdfStoreTest, RefusesASecondPickerWhileOneIsOpen) {
  ReenteringPlatform reentering;
  reentering.config_dir = config_dir;
  reentering.picked = folder;
  reentering.scope = &scope;
  auto result = choose_pdf_folder(reentering, scope);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), folder.string());
  // A title is recorded only when the base picker is reached, and the refused call never gets that
  // far.
  EXPECT_EQ(reentering.picker_titles.size(), 1U) << "one picker shown";
  ASSERT_TRUE(reentering.inner.has_value());
  ASSERT_FALSE(reentering.inner->ok());
  EXPECT_EQ(reentering.inner->error().message, "文件夹选择窗口已打开");

  // Emptying `inner` makes the next picker re-enter once more, so the second round repeats the
  // whole situation.
  reentering.inner.reset();
  reentering.picker_titles.clear();
  // Works because the open mark is cleared as soon as the picker returns, whatever it answered.
  ASSERT_TRUE(choose_pdf_folder(reentering, scope).ok()) << "the picker can be opened again afterwards";
  EXPECT_EQ(reentering.picker_titles.size(), 1U);
}

TEST_F(PdfStoreTest, ChoosingFailsWithTheSystemTextWhenTheSettingCannotBeWritten) {
  // A regular file in the middle of the path makes creating the directory below it fail with
  // ENOTDIR.
  write_bytes(root.path() / "blocker", "");
  platform.config_dir = root.path() / "blocker" / "com.vellumora.desktop";
  platform.picked = folder;
  auto result = choose_pdf_folder(platform, scope);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find(std::strerror(ENOTDIR)), std::string::npos) << result.error().message;
  // The grant is the last step of choosing, after the write, so a failed save cannot leave a
  // folder granted but not remembered.
  EXPECT_TRUE(scope.empty()) << "nothing granted when the choice was not saved";
}

TEST_F(PdfStoreTest, PreparesThePathFromPaperIdAndSafeNameWithoutCreatingIt) {
  EXPECT_EQ(prepare_local_pdf_path(platform, scope, 7, "A.pdf").value(), std::nullopt) << "no folder yet";

  save_setting(folder.string());
  EXPECT_EQ(prepare_local_pdf_path(platform, scope, 7, "A.pdf").value(), (folder / "7_A.pdf").string());
  // The sign is part of the prefix: id -3 gives "-3_", and "a/b" becomes "a_b.pdf", so the slash
  // cannot lead into a subfolder.
  EXPECT_EQ(prepare_local_pdf_path(platform, scope, -3, "a/b").value(), (folder / "-3_a_b.pdf").string());
  // A name of blanks is trimmed to nothing and gets the fallback name, still behind the paper's
  // prefix.
  EXPECT_EQ(prepare_local_pdf_path(platform, scope, 1234, "  ").value(),
            (folder / "1234_paper.pdf").string());
  EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(PdfStoreTest, FindsAPapersFileByItsPrefixOnly) {
  // In the first row both files carry the prefix, but the exact name is tried before the folder is
  // listed, so only "7_A.pdf" will do. With two renamed files the listing order decides, so either
  // is accepted. In the last row the file is found by its raw name, but the returned text holds a
  // replacement character.
  const struct {
    const char* label;
    std::vector<std::string> files;
    std::int64_t paper_id;
    std::string filename;
    std::set<std::string> acceptable;  // empty: nothing may be found
  } cases[] = {
      {"expected name", {"7_A.pdf", "7_other.pdf"}, 7, "A.pdf", {"7_A.pdf"}},
      {"renamed by the user", {"7_renamed.PDF"}, 7, "A.pdf", {"7_renamed.PDF"}},
      {"other papers and separators", {"70_A.pdf", "7-A.pdf", "17_A.pdf"}, 7, "A.pdf", {}},
      {"other endings", {"7_A.pdf.txt", "7_A"}, 7, "A.pdf", {}},
      {"negative id", {"3_A.pdf", "-3_A.pdf"}, -3, "other", {"-3_A.pdf"}},
      {"several candidates", {"7_x.pdf", "7_y.pdf"}, 7, "z", {"7_x.pdf", "7_y.pdf"}},
      {"name that is not UTF-8", {"7_\xff.pdf"}, 7, "z", {"7_\uFFFD.pdf"}},
  };
  // Saved once for all rows: the folder is removed and rebuilt at the same path, so the setting
  // stays valid.
  save_setting(folder.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder);
    // Decoys for every row: a directory whose name fits the pattern but is no regular file, and a
    // matching file one level down, which the listing does not enter.
    fs::create_directories(folder / "7_dir.pdf");
    fs::create_directories(folder / "sub");
    write_bytes(folder / "sub" / "7_nested.pdf", "");
    create_files(c.files);

    auto result = find_local_pdf(platform, scope, c.paper_id, c.filename);
    ASSERT_TRUE(result.ok()) << result.error().message;
    if (c.acceptable.empty()) {
      EXPECT_EQ(result.value(), std::nullopt);
      continue;
    }
    ASSERT_TRUE(result.value().has_value());
    const fs::path found = *result.value();
    EXPECT_EQ(found.parent_path(), folder);
    EXPECT_TRUE(c.acceptable.count(found.filename())) << found;
  }
}

TEST_F(PdfStoreTest, FindGivesNothingWithoutAFolder) {
  // The file exists, but without a setting nothing leads the store to its folder.
  create_files({"7_A.pdf"});
  EXPECT_EQ(find_local_pdf(platform, scope, 7, "A.pdf").value(), std::nullopt);
}

TEST_F(PdfStoreTest, DeletesEveryFileOfThePaperAndNothingElse) {
  save_setting(folder.string());
  // Only the first two names qualify for id 7, the ending being compared without regard to case.
  // "70_a.pdf" and "-7_a.pdf" do not start with "7_", and "7_c.txt" has the wrong ending.
  create_files({"7_a.pdf", "7_b.PDF", "7_c.txt", "70_a.pdf", "7-a.pdf", "-7_a.pdf", "8_a.pdf"});
  fs::create_directories(folder / "7_dir.pdf");
  fs::create_directories(folder / "sub");
  write_bytes(folder / "sub" / "7_nested.pdf", "");

  auto result = delete_local_pdf(platform, scope, 7);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const std::vector<std::string> left = names_in(folder);
  // Compared as sets because directory order is unspecified. The extra parentheses around the
  // expected set keep the macro from splitting it at its commas.
  EXPECT_EQ(
      std::set<std::string>(left.begin(), left.end()),
      (std::set<std::string>{"7_c.txt", "70_a.pdf", "7-a.pdf", "-7_a.pdf", "8_a.pdf", "7_dir.pdf", "sub"}));
  EXPECT_TRUE(fs::exists(folder / "sub" / "7_nested.pdf"));

  // The same folder now loses the file of the negative id, which the first call had left alone.
  ASSERT_TRUE(delete_local_pdf(platform, scope, -7).ok());
  EXPECT_FALSE(fs::exists(folder / "-7_a.pdf"));
}

TEST_F(PdfStoreTest, DeletingSucceedsAtOnceWithoutAFolder) {
  create_files({"7_a.pdf"});
  EXPECT_TRUE(delete_local_pdf(platform, scope, 7).ok());
  // Covers the second way to have no folder: the setting exists but names a missing directory, so
  // deleting returns before any listing could fail.
  save_setting((root.path() / "gone").string());
  EXPECT_TRUE(delete_local_pdf(platform, scope, 7).ok());
  EXPECT_TRUE(fs::exists(folder / "7_a.pdf"));
}

}  // namespace
}  // namespace vmr::pdf_store
