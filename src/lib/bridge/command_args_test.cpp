/*
 * Parses JSON text and passes it to `decode_args`, checking which arguments are accepted and what
 * a refusal says. Starting from text matters, because the spelling of a number decides whether
 * nlohmann stores it as signed, unsigned or float, and the decoder branches on that. The last test
 * pins the names in the host's command table.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

#include <array>

#include "commands/command_table.h"

namespace vmr {
namespace {

using nlohmann::json;

constexpr std::array kPaperFile{ArgRule{"paperId", ArgType::kInt64}, ArgRule{"filename", ArgType::kString}};

struct DecodeCase {
  const char* args_json;
  bool accepted;
  // Searched for in the message of a refused case; accepted cases leave it empty and it is not
  // read.
  const char* error_part;
};

class DecodeArgs : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeArgs, AcceptsOnlyDeclaredTypes) {
  const DecodeCase& c = GetParam();
  auto decoded = decode_args("find_local_pdf", kPaperFile, json::parse(c.args_json));
  EXPECT_EQ(decoded.ok(), c.accepted) << c.args_json;
  if (!decoded.ok()) {
    EXPECT_NE(decoded.error().message.find(c.error_part), std::string::npos) << decoded.error().message;
  }
}

// The accepted extremes are the two ends of the signed 64-bit range. One past the top,
// 9223372036854775808, still parses as an unsigned integer and is refused by the range check,
// while 1e3 is refused as a float despite its whole value. A null `paperId` counts as missing, and
// the undeclared `extra` is ignored.
INSTANTIATE_TEST_SUITE_P(
    PaperIdAndFilename, DecodeArgs,
    testing::Values(DecodeCase{R"({"paperId": 42, "filename": "A.pdf"})", true, ""},
                    DecodeCase{R"({"paperId": -3, "filename": ""})", true, ""},
                    DecodeCase{R"({"paperId": 9223372036854775807, "filename": "x"})", true, ""},
                    DecodeCase{R"({"paperId": -9223372036854775808, "filename": "x"})", true, ""},
                    DecodeCase{R"({"paperId": 9223372036854775808, "filename": "x"})", false,
                               "signed 64-bit"},
                    DecodeCase{R"({"paperId": 1.5, "filename": "x"})", false, "fractional"},
                    DecodeCase{R"({"paperId": 1e3, "filename": "x"})", false, "fractional"},
                    DecodeCase{R"({"paperId": "42", "filename": "x"})", false, "got string"},
                    DecodeCase{R"({"paperId": true, "filename": "x"})", false, "got boolean"},
                    DecodeCase{R"({"paperId": null, "filename": "x"})", false, "missing required key"},
                    DecodeCase{R"({"filename": "x"})", false, "`paperId`"},
                    DecodeCase{R"({"paperId": 1, "filename": 7})", false, "`filename`"},
                    DecodeCase{R"({"paperId": 1, "filename": "x", "extra": [1]})", true, ""},
                    DecodeCase{R"([42, "x"])", false, "expected an object"},
                    DecodeCase{R"("text")", false, "expected an object"}));

TEST(DecodeArgs, KeepsTheExactIntegerAndText) {
  // A double cannot hold 9223372036854775807 exactly, so getting it back shows that the value
  // never went through floating point. The file name checks that text outside ASCII comes through
  // unchanged.
  auto decoded =
      decode_args("c", kPaperFile, json::parse(R"({"paperId": 9223372036854775807, "filename": "名.pdf"})"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value().int64("paperId"), 9223372036854775807);
  EXPECT_EQ(decoded.value().text("filename"), "名.pdf");
}

TEST(CommandTable, RegistersExactlyTheEightCommands) {
  std::vector<std::string_view> names;
  for (const CommandEntry& command : host_commands()) names.push_back(command.name);
  // Comparing vectors checks the order too, so adding, removing or moving a command means editing
  // this list.
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "get_pdf_folder", "choose_pdf_folder", "prepare_local_pdf_path", "find_local_pdf",
                       "delete_local_pdf", "open_external_url", "open_browser_store", "install_word_addin"}));
}

}  // namespace
}  // namespace vmr
