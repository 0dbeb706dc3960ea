// The paper text index and the built-in engine's summary stream, on the running service: text read
// from cairo-made PDFs by the probe, passages found with their page and quote, and a summary run
// that is metered through the allowance.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ai/engine.h"
#include "ai/text_index.h"
#include "ai_fixtures.h"
#include "db/query.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// One inner list per page, laid out to test how lines are joined. On page 2 a sentence wraps
// between "hundred" and "kelvin", and on page 3 "measure-" and "ments" are two halves of one word.
// The cases below quote these texts literally, so a change here has to be made there too.
const std::vector<std::vector<std::string>> kPaper = {
    {"Protein folding remains a central problem in structural biology.",
     "We propose a new method that predicts protein structures from their sequences."},
    {"The catalyst degrades quickly at temperatures above four hundred",
     "kelvin, which limits its use in industrial reactors."},
    {"Our measure-", "ments confirm the earlier theoretical estimates of folding rates."},
};

// The service runs with its default setup and no provider, so an empty model name leads to the
// built-in engine. Each test gets its own service and reader, which is why the allowance starts at
// 100 percent.
class AiSummaryTest : public ::testing::Test {
 protected:
  RunningService service_;
  LibraryClient reader_{service_, "reader@example.org"};

  std::int64_t upload(const std::string& name, const std::string& pdf) {
    return reader_.upload_pdf(reader_.system_group(), name, pdf).at("id").get<std::int64_t>();
  }

  // The stream's status and body.
  std::pair<int, std::string> summarize(std::int64_t paper, const json& body, const LibraryClient& who) {
    // Post returns after the stream has ended, so the body holds all its events. The caller passes
    // the client whose token is used, which lets a test ask for another user's paper.
    httplib::Client client = service_.client();
    httplib::Result result = client.Post("/api/papers/" + std::to_string(paper) + "/summarize/stream",
                                         httplib::Headers{{"Authorization", "Bearer " + who.token()}},
                                         body.dump(), "application/json");
    EXPECT_TRUE(result);
    return result ? std::pair{result->status, result->body} : std::pair{0, std::string()};
  }

  double remaining() { return reader_.get("/api/me/usage").body.at("remaining_percent").get<double>(); }
};

TEST_F(AiSummaryTest, PaperTextIsReadPageByPageAndFoundWithPageAndQuote) {
  std::int64_t paper = upload("folding.pdf", text_pdf(kPaper));
  ai::PaperTexts& texts = service_.service().ai().texts();
  // Waits for the text to be read instead of relying on background indexing, so the searches below
  // have an index to work on.
  auto status = texts.ensure(reader_.user_id(), paper);
  ASSERT_TRUE(status) << status.problem().detail;
  EXPECT_EQ(status.value().state, ai::TextState::ready);
  EXPECT_EQ(status.value().page_count, 3);

  struct Case {
    const char* query;
    int page;
    const char* quote;
  };
  // The quotes show the text as rejoined: a line break becomes one space, "measure-" plus "ments"
  // becomes "measurements", and the two sentences of page 1 form one passage. Query words need not
  // be neighbours: "predicts sequences" matches although other words stand between them.
  const Case cases[] = {
      {"catalyst reactors", 2,
       "The catalyst degrades quickly at temperatures above four hundred kelvin, which limits its use in "
       "industrial reactors."},
      {"measurements", 3, "Our measurements confirm the earlier theoretical estimates of folding rates."},
      {"predicts sequences", 1,
       "Protein folding remains a central problem in structural biology. We propose a new method that "
       "predicts "
       "protein structures from their sequences."},
  };
  for (const Case& c : cases) {
    auto found = texts.search(paper, c.query, 3);
    ASSERT_TRUE(found);
    ASSERT_FALSE(found.value().empty()) << c.query;
    // Up to three passages are asked for, but only the best one, at index 0, has to be the
    // expected one.
    EXPECT_EQ(found.value()[0].passage.page, c.page) << c.query;
    EXPECT_EQ(found.value()[0].passage.quote, c.quote) << c.query;
  }
  // Query syntax in a question is only text.
  auto hostile = texts.search(paper, "catalyst\" OR body:* NEAR(", 3);
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile.value().at(0).passage.page, 2);
}

TEST_F(AiSummaryTest, CjkTextIsIndexedAndFound) {
  // The PDF only supplies a paper to attach text to; the Chinese pages are stored directly below,
  // without going through cairo or the probe.
  std::int64_t paper = upload("cjk.pdf", text_pdf({{"placeholder"}}));
  auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(database);
  ai::PageTexts texts{ai::PageTexts::State::read,
                      {"注意力机制显著提升了机器翻译的质量。", "第二页讨论了模型在长文本上的局限。"}};
  database.value()->with_connection(
      [&](db::Connection& connection) { ASSERT_TRUE(ai::store_paper_text(connection, paper, texts, 0)); });
  struct Case {
    const char* query;
    int page;
  };
  // "模型的局限是什么" does not occur as a whole on page 2, which has 模型 and 的局限 apart and no 是什么. Finding
  // it shows that a question matches by its parts.
  for (const Case& c : {Case{"注意力", 1}, Case{"模型的局限是什么", 2}, Case{"机器翻译", 1}}) {
    auto found = service_.service().ai().texts().search(paper, c.query, 3);
    ASSERT_TRUE(found);
    ASSERT_FALSE(found.value().empty()) << c.query;
    EXPECT_EQ(found.value()[0].passage.page, c.page) << c.query;
  }
}

TEST_F(AiSummaryTest, ASummaryRunQuotesThePaperAndIsChargedToTheAllowance) {
  std::int64_t paper = upload("folding.pdf", text_pdf(kPaper));
  const std::string record_path = "/api/papers/" + std::to_string(paper);
  EXPECT_EQ(reader_.get(record_path).body.at("has_summary"), false);
  EXPECT_EQ(remaining(), 100.0);
  auto [status, body] = summarize(paper, {{"model", ""}, {"summary_type", "academic_summary"}}, reader_);
  ASSERT_EQ(status, 200) << body;
  std::vector<Event> events = events_of(body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().type, "status");
  std::string streamed;
  // Points into an element of events, so that vector must stay alive and unchanged while summary
  // is used. It stays null if no complete event came, which the assertion after the loop catches.
  const json* summary = nullptr;
  for (const Event& event : events) {
    EXPECT_NE(event.type, "error") << event.data.dump();
    if (event.type == "delta") streamed += event.data.at("content").get<std::string>();
    if (event.type == "complete") summary = &event.data.at("summary");
  }
  ASSERT_NE(summary, nullptr) << body;
  // The stored summary must be exactly the deltas joined in order, so a client that showed them
  // live has nothing to correct.
  EXPECT_EQ(summary->at("content"), streamed);
  EXPECT_EQ(summary->at("summary_type"), "academic_summary");
  EXPECT_EQ(summary->at("filename"), "folding.pdf");
  EXPECT_NE(streamed.find("内置抽取式引擎"), std::string::npos);
  EXPECT_NE(
      streamed.find(
          "“We propose a new method that predicts protein structures from their sequences.”（第 1 页）"),
      std::string::npos)
      << streamed;

  // The paper's record names its latest summary, alone and in its group's list.
  json record = reader_.get(record_path).body;
  EXPECT_EQ(record.at("has_summary"), true);
  EXPECT_EQ(record.at("summary_id"), summary->at("id"));
  json listed =
      reader_.get("/api/groups/" + std::to_string(record.at("group_id").get<std::int64_t>()) + "/papers")
          .body;
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0].at("summary_id"), summary->at("id"));

  EXPECT_LT(remaining(), 100.0);
  json ledger = reader_.get("/api/membership/ledger?limit=30").body.at("items");
  // Newest first: the settlement of this run, the reservation made before it, and at least one
  // older entry.
  ASSERT_GE(ledger.size(), 3u);
  EXPECT_EQ(ledger[0].at("kind"), "settle");
  EXPECT_LT(ledger[0].at("units_delta").get<std::int64_t>(), 0);
  EXPECT_EQ(ledger[1].at("kind"), "reserve");
}

TEST_F(AiSummaryTest, BadRequestsAreRefusedWithADetailAndCostNothing) {
  std::int64_t paper = upload("folding.pdf", text_pdf(kPaper));
  LibraryClient other(service_, "other@example.org");
  struct Case {
    const char* name;
    json body;
    const LibraryClient* who;
    int status;
    const char* detail;
  };
  // Each case is stopped before a stream begins, so the answer is a JSON detail with an error
  // status. The last two leave out the model, which is allowed. Another user's paper gives 404, as
  // if it did not exist, rather than admitting that it does.
  const Case cases[] = {
      {"unknown model",
       {{"model", "gpt-unknown"}, {"summary_type", "academic_summary"}},
       &reader_,
       400,
       "未知的 AI 模型：gpt-unknown"},
      {"vision mode without a vision model",
       {{"model", ""}, {"summary_type", "figure_summary"}},
       &reader_,
       400,
       "所选模型不支持识图，无法生成 Figure 总结；请选择支持识图的模型"},
      {"unknown mode", {{"summary_type", "poem"}}, &reader_, 400, "未知的总结模式：poem"},
      {"another user's paper", {{"summary_type", "academic_summary"}}, &other, 404, "文献不存在"},
  };
  for (const Case& c : cases) {
    auto [status, body] = summarize(paper, c.body, *c.who);
    EXPECT_EQ(status, c.status) << c.name << ": " << body;
    EXPECT_EQ(json::parse(body, nullptr, false).value("detail", ""), c.detail) << c.name;
  }
  EXPECT_EQ(remaining(), 100.0);

  // A paper without text: the stream says so, and the hold is refunded.
  std::int64_t blank = upload("scan.pdf", text_pdf({{}, {}}));
  auto [status, body] = summarize(blank, {{"summary_type", "academic_summary"}}, reader_);
  // The missing text comes to light after the stream has started, so the status is 200 and the
  // error is its last event.
  ASSERT_EQ(status, 200);
  std::vector<Event> events = events_of(body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "error");
  EXPECT_EQ(events.back().data.at("message"), ai::kNoExtractableText);
  EXPECT_EQ(remaining(), 100.0);
  EXPECT_EQ(reader_.get("/api/membership/ledger").body.at("items")[0].at("kind"), "refund");

  // Nothing left: refused before any work.
  auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(database);
  // Setting the used units equal to the granted ones leaves exactly nothing, without having to run
  // summaries until the allowance is spent.
  database.value()->with_connection([](db::Connection& connection) {
    ASSERT_TRUE(db::run_sql(connection, "UPDATE allowance_cycles SET used_units = granted_units"));
  });
  auto [spent, refusal] = summarize(paper, {{"summary_type", "academic_summary"}}, reader_);
  EXPECT_EQ(spent, 402);
  EXPECT_EQ(json::parse(refusal).at("detail"), membership::kAllowanceUsedUp);
}

TEST_F(AiSummaryTest, MembershipRecordsDescribeThePlanAndStorage) {
  // The upload is needed for the storage figures below; without it used_bytes could be zero.
  upload("folding.pdf", text_pdf(kPaper));
  json plans = reader_.get("/api/membership/plans").body.at("plans");
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[0].at("code"), "free");
  EXPECT_EQ(plans[2].at("weekly_token_multiplier"), 15.0);
  json me = reader_.get("/api/membership/me").body;
  EXPECT_EQ(me.at("plan_code"), "free");
  EXPECT_EQ(me.at("quota_enabled"), true);
  EXPECT_EQ(me.at("remaining_percent"), 100.0);
  EXPECT_EQ(me.at("entitlements").at("paper_chat_limit"), 20);
  json storage = reader_.get("/api/membership/storage").body;
  EXPECT_GT(storage.at("used_bytes").get<std::int64_t>(), 0);
  // 1073741824 bytes is 1024 * 1024 * 1024, or 1 GiB.
  EXPECT_EQ(storage.at("limit_bytes"), 1073741824);
  EXPECT_EQ(storage.at("over_limit"), false);
  EXPECT_EQ(reader_.get("/api/membership/ledger?limit=abc").status, 400);

  // An upload that would pass the plan's storage limit is refused, and nothing of it is kept.
  auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(database);
  database.value()->with_connection([&](db::Connection& connection) {
    // The new limit lies 100 bytes above the current use, so the user is not over it yet. The
    // second PDF is far larger than 100 bytes, so it is this upload that would cross the limit.
    ASSERT_TRUE(db::run_sql(connection,
                            "UPDATE membership_plans SET storage_limit_bytes = ? WHERE code = 'free'",
                            storage.at("used_bytes").get<std::int64_t>() + 100));
  });
  LibraryAnswer refused = reader_.upload(reader_.system_group(), {{"second.pdf", text_pdf(kPaper)}});
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.detail(), library::kStorageFull);
  // Compared with the figure read before the refused upload: an unchanged total shows that no
  // bytes of second.pdf were counted.
  EXPECT_EQ(reader_.get("/api/membership/storage").body.at("used_bytes"), storage.at("used_bytes"));
}

}  // namespace
}  // namespace vmr::service::testing
