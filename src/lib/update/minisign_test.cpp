/*
 * Checks minisign parsing and verification against keys and signatures made by the external
 * `minisign` program. The fixture creates two key pairs and one archive in a temporary directory,
 * and `verify` runs a signature text through parsing, file hashing and verification. The refusal
 * cases start from real signatures and alter or exchange parts of them.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "update/test_keys.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKeys;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helpers need the program, so without it the tests are skipped instead of failing.
    if (std::system("command -v minisign >/dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("vmr-minisign-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    keys_ = MinisignKeys::generate(dir_, "build");
    other_ = MinisignKeys::generate(dir_, "other");
    archive_ = dir_ / "build.tar.gz";
    // At 100009 bytes the archive exceeds the 65536-byte read buffer of `verify_minisign_file`, so
    // the hash is built from more than one update.
    testing::write_text(archive_, std::string(100000, 'x') + "the build");
  }
  void TearDown() override { fs::remove_all(dir_); }

  MinisignPublicKey build_key() const {
    // The build setting's form: the whole public-key file in Base64.
    return MinisignPublicKey::parse(base64_encode(testing::read_text(keys_.public_file))).value();
  }

  // Parse errors and verification errors both come back as a failed status, so a refusal does not
  // show which stage refused.
  Status verify(const std::string& signature_text) const {
    auto signature = MinisignSignature::parse(signature_text);
    if (!signature) return signature.error();
    return verify_minisign_file(build_key(), signature.value(), archive_);
  }

  fs::path dir_, archive_;
  MinisignKeys keys_, other_;
};

TEST_F(MinisignTest, AcceptsAnArchiveSignedWithTheBuildKey) { EXPECT_TRUE(verify(keys_.sign(archive_))); }

TEST_F(MinisignTest, TheKeyParsesFromEachOfItsWrittenForms) {
  const std::string file = testing::read_text(keys_.public_file);
  // Everything after the first line, with its newline still attached; `parse` trims that.
  const std::string line = file.substr(file.find('\n') + 1);
  for (const std::string& form : {file, line, base64_encode(file)}) {
    auto key = MinisignPublicKey::parse(form);
    ASSERT_TRUE(key) << form;
    EXPECT_EQ(key.value().key, build_key().key);
  }
  // 152 characters are 38 groups of four, which stand for 112 to 114 bytes of key file.
  EXPECT_EQ(base64_encode(file).size(), 152u);
  EXPECT_FALSE(MinisignPublicKey::parse("not a key"));
}

TEST_F(MinisignTest, RefusesEveryAlteredOrForeignSignature) {
  const std::string good = keys_.sign(archive_);
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const auto good_lines = lines(good);
  const std::string legacy = keys_.sign(archive_, /*legacy=*/true);
  const std::string foreign = other_.sign(archive_);
  // A trusted comment taken from another valid signature of the same key.
  testing::write_text(dir_ / "second", "another file");
  const auto second_lines = lines(keys_.sign(dir_ / "second"));
  const std::string swapped_comment = good_lines[0] + "\n" + good_lines[1] + "\n" +
                                      "trusted comment: timestamp:0\tfile:other\n" + good_lines[3] + "\n";
  // The comment and global signature belong together here, but that global signature was made over
  // the second file's signature bytes, so it fails beside the first file's signature.
  const std::string swapped_global =
      good_lines[0] + "\n" + good_lines[1] + "\n" + second_lines[2] + "\n" + second_lines[3] + "\n";

  struct Case {
    const char* name;
    std::string signature;
  };
  const Case cases[] = {
      {"another key", foreign},
      {"truncated", good.substr(0, good.size() / 2)},
      {"swapped trusted comment", swapped_comment},
      {"trusted comment and global signature of another file", swapped_global},
      {"legacy form", legacy},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(verify(c.signature)) << c.name;

  // One changed byte of the archive.
  std::string bytes = testing::read_text(archive_);
  // Flips the lowest bit of byte 50004, turning an 'x' into a 'y'. Size, key id and signature
  // format stay valid, so the refusal must come from the signature over the hash.
  bytes[bytes.size() / 2] ^= 1;
  testing::write_text(archive_, bytes);
  EXPECT_FALSE(verify(good));
}

}  // namespace
}  // namespace vmr
