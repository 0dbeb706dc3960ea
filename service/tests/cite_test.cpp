// The Word task pane's endpoints: library search over the paper records' fields, CSL records built
// from papers, the CSL style and locale files, the entry template derived from an example, and the
// add-in's latest release.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cite/csl_files.h"
#include "cite/csl_record.h"
#include "cite/format_template.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// These tests drive a running service over HTTP as two users, and call the citation helpers
// directly where no request is needed. The fixture starts a fresh service for each test, makes
// Ana's nested groups, then uploads three of her papers and one of Bob's. The tests read those
// papers back through search, CSL records and derived templates, so the expected titles, names and
// counts depend on this set. Style, pane and release tests instead write small files under the
// service's web or data folder and then ask for them.
class CiteTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers below, so the clients and groups already exist. Each test
  // gets its own three papers for Ana: one in the system group, one in the nested group, one in a
  // separate group.
  void SetUp() override {
    attention_ = ana_.upload_pdf(inbox_, "attention.pdf", make_pdf());
    chinese_ =
        ana_.upload_pdf(sub_, "survey.pdf", make_pdf("深度学习综述研究", {"张三", "李四"}, 1, "", 2020));
    ana_.upload_pdf(other_, "graphs.pdf", make_pdf("Graph Networks", {"Curie, Marie"}, 1, "10.1/x", 2019));
    // The title holds the word "Attention" on purpose: a search that crossed accounts would give
    // Ana two hits for that word where one is expected.
    bob_.upload_pdf(bob_.system_group(), "bob.pdf", make_pdf("Attention Bob Only", {"Bob"}, 1));
  }
  // Takes the query string with its leading "?". It checks the status with EXPECT because gtest's
  // ASSERT macros can't be used in a function that returns a value; an answer without "items"
  // gives an empty list.
  std::vector<std::string> titles(const std::string& query) const {
    LibraryAnswer answer = ana_.get("/api/library/search" + query);
    EXPECT_EQ(answer.status, 200) << query << " " << answer.detail();
    std::vector<std::string> found;
    for (const json& paper : answer.body.value("items", json::array()))
      found.push_back(paper.value("title", ""));
    return found;
  }

  // Members are initialised in the order they are declared: the service must come before the
  // clients, the clients before the groups, and top_ before sub_, which takes it as parent.
  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
  LibraryClient bob_{service_, "bob@example.com"};
  std::int64_t inbox_ = ana_.system_group();
  std::int64_t top_ = ana_.create_group("top");
  std::int64_t sub_ = ana_.create_group("sub", top_);
  std::int64_t other_ = ana_.create_group("other");
  json attention_;
  json chinese_;
};

// Each row gives a query string and the exact list of titles it must return. The rows cover title
// words in any order, an author, part of a DOI, a file name, a field filter, a year, and a group
// with its subgroups.
TEST_F(CiteTest, SearchMatchesFieldsOfTheUsersOwnPapersOnly) {
  const std::string attention = "Attention Mechanisms for Neural Machine Translation";
  struct Case {
    std::string query;
    std::vector<std::string> titles;
  } cases[] = {
      {"?q=attention", {attention}},
      {"?q=neural%20attention", {attention}},
      {"?q=garcia", {attention}},
      {"?q=%E7%BB%BC%E8%BF%B0", {"深度学习综述研究"}},  // 综述: two characters, shorter than a trigram
      {"?q=%E5%BC%A0%E4%B8%89", {"深度学习综述研究"}},  // 张三
      {"?q=test.2021", {attention}},
      {"?q=graphs.pdf", {"Graph Networks"}},
      {"?q=attention&field=journal", {}},
      {"?q=curie&field=authors", {"Graph Networks"}},
      {"?q=&group_id=" + std::to_string(top_), {"深度学习综述研究"}},  // the group's subtree
      {"?q=attention&group_id=" + std::to_string(top_), {}},
      {"?year=2019", {"Graph Networks"}},
      // The full-text index's syntax is plain text here: no error, no match beyond the words.
      {"?q=%22attention", {}},
      {"?q=attention*", {}},
      {"?q=NEAR(attention%20neural)", {}},
      {"?q=-attention", {}},
      {"?q=%25", {}},
      {"?q=a_b", {}},
  };
  // Whole lists are compared, so an extra hit fails as surely as a missing one. "%25" decodes to a
  // lone percent sign, which would match every paper if it reached SQL LIKE as a wildcard.
  for (const Case& c : cases) EXPECT_EQ(titles(c.query), c.titles) << c.query;
}

// Ana has three papers, so pages of two hold 2 and then 1, while "total" stays 3 and leaves out
// Bob's paper. Out-of-range and non-numeric values, an unknown field and a number too large for 64
// bits must give 400 rather than be clamped or ignored.
TEST_F(CiteTest, SearchPagesCountTheWholeMatchAndRefuseBadParameters) {
  LibraryAnswer first = ana_.get("/api/library/search?size=2&page=1");
  LibraryAnswer second = ana_.get("/api/library/search?size=2&page=2");
  EXPECT_EQ(first.body.at("total"), 3);
  EXPECT_EQ(first.body.at("items").size(), 2U);
  EXPECT_EQ(second.body.at("items").size(), 1U);
  for (const char* bad :
       {"?page=0", "?size=101", "?group_id=abc", "?field=password", "?page=99999999999999999999"})
    EXPECT_EQ(ana_.get(std::string("/api/library/search") + bad).status, 400) << bad;
}

// Of the six ids sent, only two distinct ones name Ana's papers. The malformed, overflowing,
// negative and repeated ids are dropped without failing the request, and the rest keep the order
// in which they were asked for.
TEST_F(CiteTest, CslRecordsSkipMalformedAndForeignIdsAndSplitLatinNamesOnly) {
  std::string id = std::to_string(attention_.at("id").get<std::int64_t>());
  std::string zh = std::to_string(chinese_.at("id").get<std::int64_t>());
  // The Chinese paper's id goes first although that paper was uploaded second, so the checks on
  // index 0 and 1 also show that the answer follows the request and not the upload order.
  LibraryAnswer answer =
      ana_.post("/api/cite/csl", {{"ids", {zh, "abc", "99999999999999999999", id, "-1", id}}});
  ASSERT_EQ(answer.status, 200) << answer.detail();
  ASSERT_EQ(answer.body.size(), 2U);
  const json& chinese = answer.body.at(0).at("csl");
  EXPECT_EQ(answer.body.at(0).at("paper_id"), chinese_.at("id"));
  EXPECT_EQ(chinese.at("author"), json::parse(R"([{"literal":"张三"},{"literal":"李四"}])"));
  EXPECT_EQ(chinese.at("language"), "zh-CN");
  const json& latin = answer.body.at(1).at("csl");
  EXPECT_EQ(latin.at("author").at(1), json::parse(R"({"family":"Garcia","given":"Maria"})"));
  EXPECT_EQ(latin.at("issued"), json::parse(R"({"date-parts":[[2021]]})"));
  EXPECT_EQ(latin.at("DOI"), "10.5555/test.2021.0042");
  // Another user's id is treated like an unknown one: Bob gets an empty array, not an error that
  // would confirm the paper exists.
  EXPECT_EQ(bob_.post("/api/cite/csl", {{"ids", {id}}}).body, json::array());
  // A string in place of the array is a malformed request, unlike a bad id inside an array, which
  // is skipped.
  EXPECT_EQ(ana_.post("/api/cite/csl", {{"ids", "1"}}).status, 400);
}

TEST(CslNames, LatinNamesAreSplitAndCjkNamesKeptWhole) {
  struct Case {
    std::string author;
    // nlohmann::json turns a list of two-element lists that each start with a string into an
    // object, so the rows below are objects and not arrays.
    json name;
  } cases[] = {
      {"Ada Lovelace", {{"family", "Lovelace"}, {"given", "Ada"}}},
      {"Lovelace, Ada King", {{"family", "Lovelace"}, {"given", "Ada King"}}},
      {"Plato", {{"family", "Plato"}}},
      {"欧阳 修", {{"literal", "欧阳 修"}}},
      {"山田太郎", {{"literal", "山田太郎"}}},
  };
  // With a comma, the part before it is the family name; without one, the last word is. A single
  // word gives a family name alone. "欧阳 修" stays whole despite its space, because the script
  // decides before the spacing does.
  for (const Case& c : cases) EXPECT_EQ(cite::csl_name(c.author), c.name) << c.author;
}

TEST_F(CiteTest, StyleAndLocaleFilesAreReadOnlyByWellFormedNames) {
  // The folders must be made first, since std::ofstream creates a file but not its parent folder.
  std::filesystem::path root = service_.web_root() / "word-addin" / "csl";
  std::filesystem::create_directories(root / "styles");
  std::filesystem::create_directories(root / "locales");
  // Each temporary stream is closed at the end of its statement, so the content is on disk before
  // the first request.
  std::ofstream(root / "styles" / "apa.csl") << "<style/>";
  std::ofstream(root / "locales" / "zh-CN.xml") << "<locale/>";
  std::ofstream(root / "styles.json") << R"([{"id":"apa","title":"APA"}])";
  EXPECT_EQ(ana_.get("/api/cite/styles").body, json::parse(R"([{"id":"apa","title":"APA"}])"));
  httplib::Client client = service_.client();
  EXPECT_EQ(client.Get("/api/cite/styles/apa.csl")->body, "<style/>");
  EXPECT_EQ(client.Get("/api/cite/locales/zh-CN.xml")->body, "<locale/>");
  // These cover an encoded path out of the folder, an upper-case id, a missing extension, and
  // "nature", which is well formed but has no file here.
  for (const char* bad :
       {"/api/cite/styles/..%2Fstyles.json.csl", "/api/cite/styles/APA.csl", "/api/cite/styles/apa",
        "/api/cite/locales/..%2F..%2Fx.xml", "/api/cite/styles/nature.csl"}) {
    // Paths with ".." are refused before any route (400); other malformed names find no file (404).
    int status = client.Get(bad)->status;
    EXPECT_TRUE(status == 400 || status == 404) << bad << " " << status;
  }
  // The name checks are also called directly, so they are tested apart from the routing, which may
  // refuse a path before a name is looked at.
  EXPECT_FALSE(cite::is_style_id("../apa"));
  EXPECT_FALSE(cite::is_style_id("a--b"));
  EXPECT_FALSE(cite::is_locale_tag("zh-CN/.."));
}

// Passes no paper record, so each field must be recognised from the example's form alone. "[1]"
// and "2." both become {序号} whole, "12(3): 1-10" becomes "{卷}({期}): {页码}", and outer blanks and
// newlines are dropped. Full-width punctuation is kept as typed, and the dots inside a URL do not
// split it.
TEST(FormatTemplate, DerivedFromTheFormOfAnExample) {
  struct Case {
    std::string example;
    std::string derived;
  } cases[] = {
      {"[1] 作者甲, 作者乙. 论文标题[J]. 期刊名称, 2026, 12(3): 1-10.",
       "{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}, {卷}({期}): {页码}."},
      {"\n  2. Smith J, Doe A. Deep nets[J]. Nature, 2015, 521(7553): 436-444. doi:10.1038/nature14539\n",
       "{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}, {卷}({期}): {页码}. doi:{DOI}"},
      {"[2] 张三，李四. 深度学习综述[J]. 计算机学报，2020，41(3)：1-10。",
       "{序号} {作者}. {标题}[{类型}]. {期刊}，{年份}，{卷}({期})：{页码}。"},
      {"Kim Y. https://example.org/paper. 2020.", "{作者}. {URL}. {年份}."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cite::derive_template(c.example, std::nullopt), c.derived) << c.example;
}

TEST_F(CiteTest, FormatTemplateUsesAMatchingRecordAndRefusesEmptyAndHugeExamples) {
  // The description names the authors, title and year of the paper uploaded in SetUp. It has no
  // type mark, journal or number, so the template holds just the three fields and the punctuation
  // between them.
  LibraryAnswer answer =
      ana_.post("/api/cite/format-template",
                {{"description",
                  "Lin Wang, Maria Garcia. Attention Mechanisms for Neural Machine Translation. 2021."}});
  ASSERT_EQ(answer.status, 200) << answer.detail();
  EXPECT_EQ(answer.body.at("template"), "{作者}. {标题}. {年份}.");
  // Blank text counts as empty and gives 400, while an example that is too long gives 413, so a
  // caller can tell the two apart.
  EXPECT_EQ(ana_.post("/api/cite/format-template", {{"description", "  "}}).status, 400);
  EXPECT_EQ(ana_.post("/api/cite/format-template", {{"description", std::string(64 * 1024, 'x')}}).status,
            413);
  // A body far over the limit is refused before it is read whole: 413, or the connection closed.
  EXPECT_NE(
      ana_.post("/api/cite/format-template", {{"description", std::string(5 * 1024 * 1024, 'x')}}).status,
      200);
}

// The pane's policy must name the Office host or its script could not load, and the site's root
// page must not gain the same permission. The page is written first so that there is a pane to
// serve.
TEST_F(CiteTest, OnlyTheTaskPanePageMayLoadTheOfficeRuntime) {
  std::filesystem::create_directories(service_.web_root() / "word-addin");
  std::ofstream(service_.web_root() / "word-addin" / "taskpane.html") << "<!doctype html>";
  httplib::Client client = service_.client();
  const std::string office = "https://appsforoffice.microsoft.com";
  EXPECT_NE(client.Get("/word-addin/taskpane.html")->get_header_value("Content-Security-Policy").find(office),
            std::string::npos);
  EXPECT_EQ(client.Get("/")->get_header_value("Content-Security-Policy").find(office), std::string::npos);
}

TEST_F(CiteTest, LatestAddinReleaseIsAnsweredWithoutSignIn) {
  const std::filesystem::path pane = service_.web_root() / "word-addin";
  const std::filesystem::path releases = service_.data_dir() / "releases" / "word-addin";
  std::filesystem::create_directories(pane);
  std::filesystem::create_directories(releases);
  // Sends a new request on each call, so every check sees the files as they are at that moment.
  // The steps below depend on their order, each adding a file to what the one before left.
  auto latest = [&] { return service_.client().Get("/api/word-addin/latest"); };

  // Nothing served and nothing published: no version to give.
  EXPECT_EQ(latest()->status, 503);

  // Without a published release, the version of the pane being served.
  std::ofstream(pane / "version.json") << R"({"version":"1.4.0","build":"1.4.0+0badcafe"})";
  // version.json gives only the version here; the answer still carries requires_reinstall as false
  // and downloads as an empty object, so the add-in finds the same keys in both cases.
  json served = json::parse(latest()->body);
  EXPECT_EQ(served.at("version"), "1.4.0");
  EXPECT_EQ(served.at("requires_reinstall"), false);
  EXPECT_EQ(served.at("downloads"), json::object());

  // A published release is answered as published.
  const json published = {{"version", "2.0.0"},
                          {"requires_reinstall", true},
                          {"notes", "新的安装器"},
                          {"downloads", {{"windows", "/downloads/addin.exe"}}}};
  std::ofstream(releases / "latest.json") << published.dump();
  // The pane's version.json is still there with 1.4.0, so this also shows that the published
  // release takes precedence. The whole object is compared: nothing may be added or lost.
  EXPECT_EQ(json::parse(latest()->body), published);
}

}  // namespace
}  // namespace vmr::service::testing
