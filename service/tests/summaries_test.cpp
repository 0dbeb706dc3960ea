// Stored summaries on the running service: only their owner reads, reports and exports them, a report
// is taken once, and the Word export is a document a reader no one here wrote can open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ai/summary_docx.h"
#include "ai/summary_store.h"
#include "command_run.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// Each part feeds a check of the Word export: a bold line standing as a heading, the three kinds
// of emphasis, bullets, a TeX fraction, a table whose last row lacks a cell, and markup that must
// come through as plain text.
const char* const kMarkdown =
    "**1. 研究背景**\n\n"
    "The model improves *translation* quality by **4.2 BLEU** on ~~all~~ most sets.\n\n"
    "## 2. Results\n\n"
    "- First finding（第 2 页）\n"
    "- Second with $\\frac{a}{b}$\n\n"
    "| Metric | Value |\n|---|---|\n| BLEU | 31.5 |\n| TER |\n\n"
    "<script>alert(1)</script> & done\n";

// Both clients talk to the same service as different users, so a summary stored for one can be
// requested by the other. service_ is declared first because the clients are constructed from it.
class SummariesTest : public ::testing::Test {
 protected:
  RunningService service_;
  LibraryClient owner_{service_, "owner@example.org"};
  LibraryClient other_{service_, "other@example.org"};

  // Uploads a PDF through the API to get a real paper id, then opens the service's database file
  // directly and saves the summary there, so no summary has to be generated. Returns the id under
  // which the API serves it.
  std::int64_t stored_summary(const std::string& content) {
    std::int64_t paper =
        owner_.upload_pdf(owner_.system_group(), "Attention.pdf", make_pdf()).at("id").get<std::int64_t>();
    auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
    EXPECT_TRUE(database);
    auto saved = ai::save_summary(
        *database.value(), {owner_.user_id(), paper, "academic_summary", "学术总结", content, "builtin"},
        1'780'000'000);
    EXPECT_TRUE(saved);
    return saved.value().at("id").get<std::int64_t>();
  }

  // The body of a GET as raw bytes, with its headers.
  httplib::Result raw_get(const std::string& path, const LibraryClient& who) {
    httplib::Client client = service_.client();
    return client.Get(path, httplib::Headers{{"Authorization", "Bearer " + who.token()}});
  }
};

TEST_F(SummariesTest, OnlyTheOwnerSeesReportsAndExportsASummary) {
  const std::int64_t id = stored_summary(kMarkdown);
  const std::string path = "/api/summaries/" + std::to_string(id);

  json list = owner_.get("/api/summaries").body;
  // An assertion rather than an expectation, since the lines below index the first element.
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0].at("id"), id);
  EXPECT_EQ(list[0].at("filename"), "Attention.pdf");
  EXPECT_EQ(list[0].at("summary_title"), "学术总结");
  EXPECT_EQ(owner_.get(path).body.at("content"), kMarkdown);
  EXPECT_EQ(other_.get("/api/summaries").body, json::array());

  // A foreign summary answers 404, the same status as the unknown id at the end, so the status
  // does not reveal that it exists.
  EXPECT_EQ(other_.get(path).status, 404);
  EXPECT_EQ(other_.get(path + "/report").status, 404);
  EXPECT_EQ(other_.post(path + "/report", {{"reason", "other"}}).status, 404);
  httplib::Result foreign_docx = raw_get(path + "/docx", other_);
  ASSERT_TRUE(foreign_docx);
  EXPECT_EQ(foreign_docx->status, 404);
  EXPECT_EQ(owner_.get("/api/summaries/999999").status, 404);
}

TEST_F(SummariesTest, AReportIsTakenOncePerUserAndChecked) {
  const std::int64_t id = stored_summary(kMarkdown);
  const std::string path = "/api/summaries/" + std::to_string(id) + "/report";
  EXPECT_EQ(owner_.get(path).body, json({{"reported", false}}));

  struct Case {
    json body;
    int status;
    const char* detail;
  };
  // The first reason is not on the accepted list; the second is, but its 201 characters are one
  // over the limit.
  const Case refused[] = {
      {{{"reason", "spam"}}, 400, "请选择举报原因"},
      {{{"reason", "other"}, {"details", std::string(201, 'x')}}, 400, "补充说明最多 200 字"},
  };
  for (const Case& c : refused) {
    LibraryAnswer answer = owner_.post(path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.detail(), c.detail) << c.body;
  }
  // 200 characters of Chinese are 600 bytes and still within the limit.
  std::string details;
  for (int i = 0; i < 200; ++i) details += "错";
  // This first valid report also shows that the refused ones were not recorded; otherwise it would
  // get the 409 expected further down.
  EXPECT_EQ(owner_.post(path, {{"reason", "misinformation"}, {"details", details}}).status, 200);
  EXPECT_EQ(owner_.get(path).body, json({{"reported", true}}));
  // A different reason does not make it a new report: one per user and summary is the rule.
  LibraryAnswer again = owner_.post(path, {{"reason", "other"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.detail(), "你已举报过该内容");
}

TEST_F(SummariesTest, TheWordExportReadsBackWithHeadingsListsTablesAndEmphasis) {
  const std::int64_t id = stored_summary(kMarkdown);
  httplib::Result answer = raw_get("/api/summaries/" + std::to_string(id) + "/docx", owner_);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(answer->get_header_value("Content-Type"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  // The filename* form carries a percent-encoded UTF-8 name. It starts with the paper's file name
  // without its .pdf ending.
  EXPECT_NE(answer->get_header_value("Content-Disposition").find("filename*=UTF-8''Attention-"),
            std::string::npos);

  const auto dir = service_.data_dir();
  const auto file = dir / "summary.docx";
  // The stream is a temporary, closed at the end of the statement, so the document is completely
  // on disk before Python opens it. Binary mode keeps the bytes unchanged.
  std::ofstream(file, std::ios::binary) << answer->body;
  const auto script = dir / "read.py";
  std::ofstream(script) << R"(import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    marks = ''.join(('B' if r.bold else '') + ('I' if r.italic else '') + ('S' if r.font.strike else '') for r in p.runs)
    print(p.style.name + '|' + p.text + '|' + marks)
for t in d.tables:
    for row in t.rows:
        print('row|' + '/'.join(c.text for c in row.cells))
)";
  // Standard error is merged into the output, so a Python traceback appears in the failure
  // message.
  auto [status, out] = run_command("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1");
  ASSERT_EQ(status, 0) << out;
  // These are substrings of the printed lines. "row|TER/" shows the short row filled up with an
  // empty cell, and \frac{a}{b} has become (a)/(b).
  for (const char* expected : {
           "Title|学术总结：",
           "Heading 1|1. 研究背景|",
           "Heading 2|2. Results|",
           "List Bullet|• First finding（第 2 页）|",
           "List Bullet|• Second with (a)/(b)|",
           "row|Metric/Value",
           "row|BLEU/31.5",
           "row|TER/",
           "Normal|<script>alert(1)</script> & done|",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  // IBS comes from three runs in reading order: italic "translation", bold "4.2 BLEU" and struck
  // "all". Plain runs add no letter.
  EXPECT_NE(out.find("Normal|The model improves translation quality by 4.2 BLEU on all most sets.|IBS"),
            std::string::npos)
      << out;
}

TEST(TexAsText, KeepsMathReadableWithoutExpandingIt) {
  struct Case {
    const char* tex;
    const char* text;
  };
  // In the \def case nothing is defined or expanded: unknown commands only lose their backslash
  // and the braces vanish, leaving "def" and four times "a". A self-referring macro therefore
  // cannot make the text grow.
  const Case cases[] = {
      {"\\frac{a+b}{2}", "(a+b)/(2)"},
      {"x^{2} + \\alpha_i", "x^(2) + α_i"},
      {"\\text{loss} \\leq \\infty", "loss ≤ ∞"},
      {"\\def\\a{\\a\\a}\\a", "defaaaa"},
      {"\\left( x \\right)", "( x )"},
  };
  for (const Case& c : cases) EXPECT_EQ(ai::tex_to_linear_text(c.tex), c.text) << c.tex;
}

}  // namespace
}  // namespace vmr::service::testing
